/*
 * Turns the command-line arguments into CliOptions or into a Spanish error text, and supplies the
 * usage, help and option-name texts. parse_arguments() runs a one-shot Parser in which the first
 * argument picks the command. convert and carousel then share one loop, while check and settings
 * each have a small parser of their own. Broadcast setting options come from one table, which
 * setting_option_name() also reads. Their values are checked with setting_text_refusal() and
 * stored by key in setting_overrides. When the error is non-empty, the options may be partly
 * filled.
 */
#include "cli/cli_options.h"

#include "app_core/app_info.h"

#include <optional>

namespace vaskel::cli {

namespace {

// Prefix of the first line of usage_hint.
const QString kProgram = QStringLiteral("vaskelconverter-cli");
// Bounds of --seconds and --image-seconds, also printed in the range error.
constexpr int kMinSeconds = 1;
constexpr int kMaxSeconds = 3600;

// One line per command, shared by usage_hint and help_text.
QString synopsis()
{
    return QStringLiteral(
        "Uso: vaskelconverter-cli convert  -o SALIDA.ts [--image-seconds N] [AJUSTES] [--force] "
        "[--verbose] ENTRADA...\n"
        "     vaskelconverter-cli carousel -o SALIDA.ts [--seconds N] [--audio AUDIO] "
        "[--silent-audio | --no-silent-audio] [AJUSTES] [--force] [--verbose] IMAGEN...\n"
        "     vaskelconverter-cli check    ARCHIVO.ts [--json]\n"
        "     vaskelconverter-cli settings\n"
        "     vaskelconverter-cli --help\n"
        "     vaskelconverter-cli --version\n");
}

// The options that set one broadcast setting for a run, and its key.
struct SettingOption {
    QLatin1String name;
    QString key;
};

// The broadcast settings that take a value on the command line. The carousel's silent-audio flags
// are handled apart because they take none.
const QList<SettingOption> &setting_options()
{
    using namespace setting_keys;
    static const QList<SettingOption> options{
        {QLatin1String("--service-name"), kServiceName},
        {QLatin1String("--provider"), kProviderName},
        {QLatin1String("--program-number"), kProgramNumber},
        {QLatin1String("--transport-stream-id"), kTransportStreamId},
        {QLatin1String("--network-id"), kOriginalNetworkId},
        {QLatin1String("--pmt-pid"), kPmtPid},
        {QLatin1String("--start-pid"), kStartPid},
        {QLatin1String("--loudness"), kLoudness},
    };
    return options;
}

// Exact, case-sensitive match of the name without any "=value" part; anything else gives nullptr.
const SettingOption *setting_option(const QString &name)
{
    for (const SettingOption &option : setting_options())
        if (name == option.name)
            return &option;
    return nullptr;
}

// Only plain decimal digits count: "5", "0005"; never "+5", "5.0", " 5" or "5s".
std::optional<int> whole_seconds(const QString &text)
{
    // Nine digits always fit an int, so toInt cannot overflow before the range check. "0005"
    // passes and gives 5, while "0" is out of range.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int value = text.toInt();
    if (value < kMinSeconds || value > kMaxSeconds)
        return std::nullopt;
    return value;
}

// Keeps a reference to the argument list, so it must not outlive that list; parse_arguments uses
// it as a temporary. Index 0 of the list is the command, not the program.
class Parser {
public:
    explicit Parser(const QStringList &arguments) : args_(arguments) {}

    ParseResult parse()
    {
        ParseResult result;
        // The error is empty on success.
        result.error = parse_into(result.options);
        return result;
    }

private:
    QString parse_into(CliOptions &options)
    {
        if (args_.isEmpty())
            return QStringLiteral("falta la orden: convert, carousel, check o settings");

        // Help and version are recognised here only in first position, and later anywhere in the
        // loops. check and settings leave before the shared loop.
        const QString &first = args_.first();
        if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
            options.command = Command::Help;
            return {};
        }
        if (first == QLatin1String("--version")) {
            options.command = Command::Version;
            return {};
        }
        if (first == QLatin1String("check")) {
            options.command = Command::Check;
            return parse_check(options);
        }
        if (first == QLatin1String("settings")) {
            options.command = Command::Settings;
            return parse_settings(options);
        }
        if (first == QLatin1String("convert"))
            options.command = Command::Convert;
        else if (first == QLatin1String("carousel"))
            options.command = Command::Carousel;
        else if (first.startsWith(QLatin1Char('-')))
            return QStringLiteral("opción desconocida: '%1'").arg(first);
        else
            return QStringLiteral(
                       "orden desconocida: '%1' (use convert, carousel, check o settings)")
                .arg(first);

        // One loop serves both commands. Only the name of the seconds option, --audio and the
        // silent-audio flags depend on carousel.
        const bool carousel = options.command == Command::Carousel;
        const QString seconds_option =
            carousel ? QStringLiteral("--seconds") : QStringLiteral("--image-seconds");
        bool seen_output = false;
        bool seen_seconds = false;
        bool seen_audio = false;
        bool only_inputs = false;

        // Parsing stops at the first error, so earlier problems win. "convert --bogus --help"
        // reports the unknown option, while "convert --help --bogus" shows the help without
        // checking anything else.
        for (int i = 1; i < args_.size(); ++i) {
            const QString &arg = args_.at(i);
            // A lone "-" and anything after "--" are inputs even though they start with '-'. An
            // empty argument is refused rather than taken as a file.
            if (only_inputs || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
                if (arg.isEmpty())
                    return QStringLiteral("un archivo de entrada no puede ser un texto vacío");
                options.inputs << arg;
                continue;
            }
            if (arg == QLatin1String("--")) {
                only_inputs = true;
                continue;
            }
            if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
                options.command = Command::Help;
                return {};
            }
            if (arg == QLatin1String("--version")) {
                options.command = Command::Version;
                return {};
            }

            // "--name=value" is accepted as well as "--name value".
            QString name = arg;
            std::optional<QString> inline_value;
            const int eq = arg.indexOf(QLatin1Char('='));
            // Only long options are split, and eq > 2 keeps "--=x" whole. "-o=x" therefore stays
            // one unknown name.
            if (arg.startsWith(QLatin1String("--")) && eq > 2) {
                name = arg.left(eq);
                inline_value = arg.mid(eq + 1);
            }

            // The option's value, inline or the next argument; none when it is missing
            // or empty.
            const auto take_value = [&]() -> std::optional<QString> {
                // The next argument is taken whatever it looks like, so "-o --force" makes
                // "--force" the output file. "--output=" and an option at the very end both count
                // as a missing value.
                if (!inline_value && i + 1 >= args_.size())
                    return std::nullopt;
                const QString value = inline_value ? *inline_value : args_.at(++i);
                return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
            };

            // Repeating --force or --verbose is allowed and changes nothing.
            if (name == QLatin1String("--force") || name == QLatin1String("--verbose")) {
                if (inline_value)
                    return QStringLiteral("la opción %1 no admite valor").arg(name);
                (name == QLatin1String("--force") ? options.force : options.verbose) = true;
                continue;
            }

            if (carousel
                && (name == QLatin1String("--silent-audio")
                    || name == QLatin1String("--no-silent-audio"))) {
                if (inline_value)
                    return QStringLiteral("la opción %1 no admite valor").arg(name);
                // Both flags write the same key, so any second occurrence, of the same flag or of
                // the other, is refused.
                if (options.setting_overrides.contains(setting_keys::kCarouselSilentAudio))
                    return QStringLiteral("--silent-audio y --no-silent-audio: solo se admite "
                                          "una de las dos, una vez");
                options.setting_overrides.insert(setting_keys::kCarouselSilentAudio,
                                                 name == QLatin1String("--silent-audio")
                                                     ? QStringLiteral("true")
                                                     : QStringLiteral("false"));
                continue;
            }

            // A repeated setting is refused before its value is read. A non-empty refusal from
            // setting_text_refusal() stops parsing, with the option name put in front. A valid
            // value is stored as given, under the setting's key.
            if (const SettingOption *setting = setting_option(name)) {
                if (options.setting_overrides.contains(setting->key))
                    return QStringLiteral("la opción %1 se indicó más de una vez").arg(name);
                const std::optional<QString> value = take_value();
                if (!value)
                    return QStringLiteral("falta el valor de la opción %1").arg(name);
                const QString refusal = setting_text_refusal(setting->key, *value);
                if (!refusal.isEmpty())
                    return name + QStringLiteral(": ") + refusal;
                options.setting_overrides.insert(setting->key, *value);
                continue;
            }

            // seen points at the flag of the option found and later chooses where the value goes.
            // Each of these options may appear once. Any other name is unknown, including --audio
            // outside carousel and the other command's seconds option.
            bool *seen = nullptr;
            if (name == QLatin1String("-o") || name == QLatin1String("--output"))
                seen = &seen_output;
            else if (name == seconds_option)
                seen = &seen_seconds;
            else if (carousel && name == QLatin1String("--audio"))
                seen = &seen_audio;
            else
                return QStringLiteral("opción desconocida: '%1'").arg(arg);

            if (*seen)
                return QStringLiteral("la opción %1 se indicó más de una vez").arg(name);
            *seen = true;

            const std::optional<QString> taken = take_value();
            if (!taken)
                return QStringLiteral("falta el valor de la opción %1").arg(name);
            const QString value = *taken;

            if (seen == &seen_output) {
                options.output = value;
            } else if (seen == &seen_audio) {
                options.audio = value;
            } else {
                // Example: "--seconds 0" or "--seconds 3601" fails here with the 1-to-3600
                // message. Without the option, options.seconds keeps whatever CliOptions starts
                // with.
                const std::optional<int> seconds = whole_seconds(value);
                if (!seconds)
                    return QStringLiteral("%1 debe ser un número entero de %2 a %3, no '%4'")
                        .arg(name)
                        .arg(kMinSeconds)
                        .arg(kMaxSeconds)
                        .arg(value);
                options.seconds = *seconds;
            }
        }

        // These are checked only after the loop, so the output and the inputs may come in any
        // order. An early return for help or version skips them.
        if (options.output.isEmpty())
            return QStringLiteral("falta el archivo de salida (-o SALIDA.ts)");
        if (options.inputs.isEmpty())
            return carousel ? QStringLiteral("falta al menos una imagen")
                            : QStringLiteral("falta al menos un archivo de entrada");
        return {};
    }

    // check ARCHIVO.ts [--json]: one file, one flag.
    QString parse_check(CliOptions &options)
    {
        // --json may be repeated. Any other option is unknown here, even one that convert accepts.
        bool only_inputs = false;
        for (int i = 1; i < args_.size(); ++i) {
            const QString &arg = args_.at(i);
            if (only_inputs || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
                if (arg.isEmpty())
                    return QStringLiteral("el archivo que comprobar no puede ser un texto vacío");
                options.inputs << arg;
            } else if (arg == QLatin1String("--")) {
                only_inputs = true;
            } else if (arg == QLatin1String("--json")) {
                options.json = true;
            } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
                options.command = Command::Help;
                return {};
            } else if (arg.startsWith(QLatin1String("--json="))) {
                // --json with a value gets its own message instead of counting as an unknown
                // option.
                return QStringLiteral("la opción --json no admite valor");
            } else {
                return QStringLiteral("opción desconocida: '%1'").arg(arg);
            }
        }
        if (options.inputs.isEmpty())
            return QStringLiteral("falta el archivo que comprobar (check ARCHIVO.ts)");
        // Every input is collected first, so the message can give the count: "check a.ts b.ts" is
        // refused with 2.
        if (options.inputs.size() > 1)
            return QStringLiteral("check comprueba un solo archivo, no %1")
                .arg(options.inputs.size());
        return {};
    }

    // settings: no files, no options but the help.
    QString parse_settings(CliOptions &options)
    {
        // Only the first argument matters: help wins, and anything else is refused at once.
        for (int i = 1; i < args_.size(); ++i) {
            const QString &arg = args_.at(i);
            if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
                options.command = Command::Help;
                return QString();
            }
            if (arg.startsWith(QLatin1Char('-')))
                return QStringLiteral("opción desconocida: '%1'").arg(arg);
            return QStringLiteral("settings no admite argumentos, no '%1'").arg(arg);
        }
        return QString();
    }

    const QStringList &args_;
};

}  // namespace

// Reverse of setting_option(): the option that sets a key, for messages that name it. The
// silent-audio key maps to both of its flags, and an unknown key gives an empty string.
QString setting_option_name(const QString &key)
{
    if (key == setting_keys::kCarouselSilentAudio)
        return QStringLiteral("--silent-audio | --no-silent-audio");
    for (const SettingOption &option : setting_options())
        if (option.key == key)
            return option.name;
    return QString();
}

ParseResult parse_arguments(const QStringList &arguments)
{
    return Parser(arguments).parse();
}

// The error line, the synopsis and a pointer to --help, each ending in a newline.
QString usage_hint(const QString &error)
{
    return kProgram + QStringLiteral(": ") + error + QLatin1Char('\n') + synopsis()
           + QStringLiteral("Pruebe 'vaskelconverter-cli --help' para más información.\n");
}

// Only kCurrentVersion is filled in. The 1-to-3600 range stated in the text is written out by hand
// rather than taken from kMinSeconds and kMaxSeconds, so the two must be changed together.
QString help_text()
{
    return QStringLiteral("VaskelConverter %1: prepara archivos de transporte MPEG (.ts) para el "
                          "modulador HD,\nsin ventana, desde una terminal o un guion.\n\n")
               .arg(kCurrentVersion)
           + synopsis()
           + QStringLiteral(
               "\nÓrdenes:\n"
               "  convert    Convierte los vídeos e imágenes ENTRADA..., en el orden dado, en un "
               "único\n"
               "             archivo .ts. Cada imagen se muestra N segundos.\n"
               "  carousel   Crea un carrusel con las imágenes IMAGEN..., cada una durante N "
               "segundos,\n"
               "             con un audio de fondo opcional que se repite.\n"
               "  check      Comprueba que ARCHIVO.ts sirve al modulador: paquetes, tablas, "
               "PCR, tasa\n"
               "             constante de 10 Mbit/s, perfil de vídeo y audio, y modelo de búfer "
               "H.264.\n"
               "             Escribe el informe en la salida estándar.\n"
               "  settings   Muestra los ajustes de emisión guardados, los mismos que el botón "
               "Ajustes\n"
               "             de la ventana, y el archivo que los guarda. convert y carousel los "
               "usan\n"
               "             salvo los que se cambien con las opciones de ajustes.\n\n"
               "Opciones:\n"
               "  -o, --output SALIDA.ts   Archivo de salida (obligatorio).\n"
               "  --image-seconds N        convert: segundos por imagen, entero de 1 a 3600 "
               "(5 por defecto).\n"
               "  --seconds N              carousel: segundos por imagen, entero de 1 a 3600 "
               "(5 por defecto).\n"
               "  --audio AUDIO            carousel: audio de fondo (.mp3, .wav, .aac, .ogg, "
               ".m4a).\n"
               "  --silent-audio           carousel sin --audio: una pista estéreo de silencio "
               "en lugar\n"
               "                           de ninguna pista de audio.\n"
               "  --no-silent-audio        carousel sin --audio: ninguna pista de audio.\n"
               "  --force                  Reemplaza el archivo de salida si ya existe.\n"
               "  --verbose                Muestra también las líneas del codificador "
               "(carousel).\n"
               "  --json                   check: el informe en JSON en lugar de texto.\n"
               "  -h, --help               Muestra esta ayuda.\n"
               "  --version                Muestra la versión.\n"
               "  --                       Lo que sigue son archivos, aunque empiecen por '-'.\n\n"
               "Opciones de ajustes (convert y carousel; solo para esta ejecución, AJUSTES):\n"
               "  --service-name NOMBRE    Nombre del servicio que muestran los receptores "
               "(SDT).\n"
               "  --provider NOMBRE        Nombre del proveedor del servicio (SDT).\n"
               "  --program-number N       Número de programa (service id), de 1 a 65535.\n"
               "  --transport-stream-id N  Identificador del flujo de transporte, de 1 a "
               "65535.\n"
               "  --network-id N           Identificador de la red original, de 1 a 65535.\n"
               "  --pmt-pid PID            PID de la PMT, de 32 a 8186.\n"
               "  --start-pid PID          Primer PID elemental, de 32 a 8186: el del vídeo; "
               "el audio\n"
               "                           usa el siguiente.\n"
               "  --loudness NORMA         Sonoridad: off (sin cambios), r128 (EBU R128, -23 "
               "LUFS,\n"
               "                           -1 dBTP) o a85 (ATSC A/85, -24 LKFS, -2 dBTP).\n"
               "Los números admiten también la forma hexadecimal 0x1000. Un valor fuera de "
               "rango no se\n"
               "corrige: se rechaza y no se empieza nada.\n\n"
               "El progreso y los mensajes se escriben en la salida de errores.\n\n"
               "Códigos de salida:\n"
               "  0    el trabajo terminó con éxito\n"
               "  1    el trabajo falló (el último mensaje explica por qué) o la salida ya "
               "existe\n"
               "  2    uso incorrecto; no se ha tocado ningún archivo\n"
               "  130  interrumpido (SIGINT o SIGTERM); no quedan archivos temporales\n"
               "\nCon check: 0 si el archivo supera todas las comprobaciones, 1 si falla "
               "alguna, 2 si no es\n"
               "un flujo de transporte o no se puede leer, 130 si se interrumpe.\n");
}

}  // namespace vaskel::cli
