#pragma once

#include "app_core/loudness/loudness_norm.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace vaskel {

// The station's settings for what it puts on air, kept across runs. The defaults are
// what the encoder writes when it is told nothing, so a run at the defaults is a run
// without settings: receivers list the channel as "Service01" from "FFmpeg", program
// 1, PMT on PID 4096, the elementary streams from PID 256.
struct BroadcastSettings {
    QString service_name = QStringLiteral("Service01");  // SDT service descriptor
    QString provider_name = QStringLiteral("FFmpeg");
    int program_number = 1;  // service id, in the PAT, the PMT and the SDT
    int transport_stream_id = 1;
    int original_network_id = 0xFF01;
    int pmt_pid = 0x1000;
    int start_pid = 0x100;  // the video's PID; the audio's is the next one
    LoudnessNorm loudness = LoudnessNorm::Off;
    // A carousel without a song gets a silent stereo track instead of no audio stream.
    bool carousel_silent_audio = false;

    bool operator==(const BroadcastSettings &other) const;
    bool operator!=(const BroadcastSettings &other) const { return !(*this == other); }
};

// The keys of the settings file. Every value is also handled as the text a user types
// in the dialog or passes on the command line, and read through one path.
namespace setting_keys {
inline const QString kServiceName = QStringLiteral("emision/nombre_servicio");
inline const QString kProviderName = QStringLiteral("emision/proveedor");
inline const QString kProgramNumber = QStringLiteral("emision/numero_programa");
inline const QString kTransportStreamId = QStringLiteral("emision/id_flujo_transporte");
inline const QString kOriginalNetworkId = QStringLiteral("emision/id_red_original");
inline const QString kPmtPid = QStringLiteral("emision/pid_pmt");
inline const QString kStartPid = QStringLiteral("emision/pid_inicial");
inline const QString kLoudness = QStringLiteral("emision/sonoridad");
inline const QString kCarouselSilentAudio = QStringLiteral("emision/carrusel_pista_silencio");

// In the order the dialog and the tool show them.
const QStringList &all();
}  // namespace setting_keys

// Settings as texts by key; a key that is missing stands for its default.
using SettingTexts = QMap<QString, QString>;

// The texts of `settings`, one per key, as they are stored: decimal numbers, the
// loudness norm's key ("off", "r128", "a85"), "true" or "false".
SettingTexts setting_texts(const BroadcastSettings &settings);

// Whole numbers accept decimal digits ("4096") or hexadecimal after "0x" ("0x1000").
// Names keep every character as typed, blanks included. Nothing is ever brought into
// range: a value out of range is refused.
struct SettingsReading {
    BroadcastSettings settings;  // the values read; only meaningful when ok()
    QString refusal;             // why the texts were refused: one Spanish sentence
    bool ok() const { return refusal.isEmpty(); }
};
SettingsReading read_settings(const SettingTexts &texts);

// The refusal of one value on its own, empty when it is acceptable. A value can be
// acceptable alone and still be refused with the others (a PMT PID that is also an
// elementary PID).
QString setting_text_refusal(const QString &key, const QString &text);

// "Nombre del servicio", "PID de la PMT", ...: the name of a setting as the dialog
// and the tool's listing show it.
QString setting_label(const QString &key);

// The range of a whole-number setting as a hint, "de 32 a 8186"; empty for the others.
QString setting_range_text(const QString &key);

}  // namespace vaskel
