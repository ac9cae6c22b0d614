/*
 * On Windows, looks up the explicit application-identity function in shell32 at run time and calls
 * it only when it is found.
 */
#include "gui_views/platform_identity.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace vaskel {

void set_windows_app_identity()
{
#ifdef Q_OS_WIN
    using SetIdFn = HRESULT(WINAPI *)(PCWSTR);
    if (HMODULE shell32 = LoadLibraryW(L"shell32.dll")) {
        auto fn = reinterpret_cast<SetIdFn>(
            GetProcAddress(shell32, "SetCurrentProcessExplicitAppUserModelID"));
        if (fn)
            fn(L"mycompany.vaskelconverter.v2");
    }
#endif
}

}  // namespace vaskel
