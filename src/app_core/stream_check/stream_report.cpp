/*
 * Formats the outcome of checking one transport stream in three ways: a Spanish text report, a
 * JSON object and a one-line log summary. All three look at `cancelled` before `readable()`, so a
 * cancelled run is never reported as a read error, and each stops after the file name when the
 * stream could not be judged. The text report and the summary share `check_line`, so a failed
 * check reads the same in both. `spanish_decimal` and `grouped` format every number with a Spanish
 * decimal comma and Spanish grouping, through `QLocale`.
 */
#include "app_core/stream_check/stream_report.h"

#include <QJsonArray>
#include <QLocale>

namespace vaskel {

namespace {

// Stable ASCII verdict for JSON; `NotApplicable` and any value outside the enum both fall through
// to "not_applicable".
QString verdict_word(CheckVerdict verdict)
{
    switch (verdict) {
    case CheckVerdict::Pass:
        return QStringLiteral("pass");
    case CheckVerdict::Fail:
        return QStringLiteral("fail");
    case CheckVerdict::NotApplicable:
        break;
    }
    return QStringLiteral("not_applicable");
}

// All three labels are eight characters wide, so the check names after them line up in one column.
QString verdict_label(CheckVerdict verdict)
{
    switch (verdict) {
    case CheckVerdict::Pass:
        return QStringLiteral("[ OK ]  ");
    case CheckVerdict::Fail:
        return QStringLiteral("[FALLA] ");
    case CheckVerdict::NotApplicable:
        break;
    }
    return QStringLiteral("[ N/A ] ");
}

// At least four lower-case hex digits after "0x", e.g. 17 gives "0x0011" and 0x1fff gives
// "0x1fff".
QString pid_text(int pid)
{
    return QStringLiteral("0x%1").arg(pid, 4, 16, QLatin1Char('0'));
}

// Integer with the Spanish locale's group separator, used for file size and packet count in the
// text report.
QString grouped(std::int64_t value)
{
    return QLocale(QLocale::Spanish, QLocale::Spain).toString(qlonglong(value));
}

// E.g. "Repetición del PCR: máx. 20,5 ms (límite: ≤ 40 ms)"; the bracket is left out when `limit`
// is empty.
QString check_line(const CheckResult &check)
{
    QString line = check.title + QStringLiteral(": ") + check.figure;
    if (!check.limit.isEmpty())
        line += QStringLiteral(" (límite: %1)").arg(check.limit);
    return line;
}

}  // namespace

// Grouping is turned off, so 1234.5 with 2 decimals gives "1234,50", not "1.234,50".
QString spanish_decimal(double value, int decimals)
{
    QLocale locale(QLocale::Spanish, QLocale::Spain);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

// A readable report with no checks, or with only passed and not-applicable checks, conforms.
bool StreamReport::conforms() const
{
    return readable() && failed_checks().isEmpty();
}

// Linear search that returns the first check with this name, or null. The pointer goes into
// `checks` and is invalidated by anything that reallocates that vector.
const CheckResult *StreamReport::check(const QString &name) const
{
    for (const CheckResult &c : checks)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Names in the order the checks are stored; only `Fail` counts, not `NotApplicable`.
QStringList StreamReport::failed_checks() const
{
    QStringList names;
    for (const CheckResult &c : checks)
        if (c.failed())
            names << c.name;
    return names;
}

QString report_text(const StreamReport &report)
{
    QString text = QStringLiteral("Archivo: %1\n").arg(report.path);
    if (report.cancelled)
        return text + QStringLiteral("Verificación cancelada.\n");
    // `readable()` is also false when cancelled, which is why the cancelled case is tested first.
    if (!report.readable())
        return text + report.error_message + QLatin1Char('\n');

    const StreamFacts &f = report.facts;
    text += QStringLiteral("Tamaño: %1 bytes, %2 paquetes, %3 s\n")
                .arg(grouped(f.file_size), grouped(f.packets), spanish_decimal(f.duration, 2));
    // The service line appears when either name or provider is known; the ids are printed as
    // stored, zero when the SDT was missing.
    if (!f.service_name.isEmpty() || !f.service_provider.isEmpty())
        text += QStringLiteral("Servicio: %1, de %2 (flujo de transporte %3, red original %4)\n")
                    .arg(f.service_name, f.service_provider)
                    .arg(f.transport_stream_id)
                    .arg(f.original_network_id);
    // A negative `pmt_pid` means no PAT program was found, so the program line is left out.
    if (f.pmt_pid >= 0)
        text += QStringLiteral("Programa %1 (PMT en PID %2)\n")
                    .arg(f.program_number)
                    .arg(pid_text(f.pmt_pid));
    if (f.video_pid >= 0) {
        // Profile and level are appended to the codec part itself, e.g. "H.264 Main 4.0", rather
        // than listed as separate parts.
        QStringList parts{f.video_codec};
        if (!f.video_profile.isEmpty())
            parts.last() += QLatin1Char(' ') + f.video_profile + QLatin1Char(' ') + f.video_level;
        if (f.width > 0)
            parts << QStringLiteral("%1×%2").arg(f.width).arg(f.height);
        if (f.frame_rate)
            parts << QStringLiteral("%1 fps").arg(spanish_decimal(*f.frame_rate, 2));
        if (!f.chroma_format.isEmpty())
            parts << f.chroma_format;
        // The frame count is always shown, even when no other video detail was read.
        parts << QStringLiteral("%1 imágenes").arg(f.video_frames);
        text += QStringLiteral("Vídeo (PID %1): %2\n").arg(pid_text(f.video_pid), parts.join(", "));
    }
    if (f.audio_pid >= 0) {
        QStringList parts{f.audio_codec};
        if (f.sample_rate > 0) {
            // Any channel count other than 1 is shown as "estéreo". Rate, mode and bitrate are
            // only listed when a sample rate was read.
            parts << QStringLiteral("%1 Hz").arg(f.sample_rate)
                  << (f.channels == 1 ? QStringLiteral("mono") : QStringLiteral("estéreo"))
                  << QStringLiteral("%1 kbit/s").arg(f.audio_bitrate_kbps);
        }
        text += QStringLiteral("Audio (PID %1): %2\n").arg(pid_text(f.audio_pid), parts.join(", "));
    }

    // Starts empty, so checks with an empty group before the first named group get no heading.
    QString group;
    int failed = 0;
    for (const CheckResult &check : report.checks) {
        // A heading is printed each time the group differs from the check before it, so checks
        // must be stored grouped together or a heading repeats.
        if (check.group != group) {
            group = check.group;
            text += QLatin1Char('\n') + group + QLatin1Char('\n');
        }
        // `leftJustified` pads names to 18 characters and does not cut longer ones, which then
        // push the line right.
        text += QStringLiteral("  ") + verdict_label(check.verdict) + check.name.leftJustified(18)
                + QLatin1Char(' ') + check_line(check) + QLatin1Char('\n');
        if (!check.detail.isEmpty())
            text += QStringLiteral("          %1\n").arg(check.detail);
        if (check.failed())
            ++failed;
    }
    text += QLatin1Char('\n');
    if (failed == 0)
        text += QStringLiteral("Resultado: conforme.\n");
    else
        text += QStringLiteral("Resultado: no conforme, %1 de %2 comprobaciones fallan.\n")
                    .arg(failed)
                    .arg(report.checks.size());
    return text;
}

// Cancelled and unreadable reports carry only "file", "result" and, for errors, "error". Facts and
// checks are written only for a judged stream.
QJsonObject report_json(const StreamReport &report)
{
    QJsonObject json;
    json["file"] = report.path;
    if (report.cancelled) {
        json["result"] = "cancelled";
        return json;
    }
    if (!report.readable()) {
        json["result"] = "error";
        json["error"] = report.error_message;
        return json;
    }
    json["result"] = report.conforms() ? "pass" : "fail";

    const StreamFacts &f = report.facts;
    QJsonObject facts;
    // 64-bit counts are written as JSON doubles, which are exact up to 2^53.
    facts["file_size"] = double(f.file_size);
    facts["packets"] = double(f.packets);
    facts["duration"] = f.duration;
    // A missing optional becomes JSON null, so consumers see every key whether or not it was
    // measured.
    facts["mux_rate"] = f.mux_rate ? QJsonValue(*f.mux_rate) : QJsonValue();
    facts["service_name"] = f.service_name;
    facts["service_provider"] = f.service_provider;
    facts["program_number"] = f.program_number;
    facts["pmt_pid"] = f.pmt_pid;
    facts["transport_stream_id"] = f.transport_stream_id;
    facts["original_network_id"] = f.original_network_id;
    QJsonObject video;
    video["pid"] = f.video_pid;
    video["streams"] = f.video_streams;
    video["codec"] = f.video_codec;
    video["profile"] = f.video_profile;
    video["level"] = f.video_level;
    video["width"] = f.width;
    video["height"] = f.height;
    video["frame_rate"] = f.frame_rate ? QJsonValue(*f.frame_rate) : QJsonValue();
    video["chroma_format"] = f.chroma_format;
    video["frames"] = double(f.video_frames);
    video["duration"] = f.video_duration;
    facts["video"] = video;
    QJsonObject audio;
    audio["pid"] = f.audio_pid;
    audio["streams"] = f.audio_streams;
    audio["codec"] = f.audio_codec;
    audio["sample_rate"] = f.sample_rate;
    audio["channels"] = f.channels;
    audio["bitrate_kbps"] = f.audio_bitrate_kbps;
    audio["frames"] = double(f.audio_frames);
    audio["duration"] = f.audio_duration;
    facts["audio"] = audio;
    json["facts"] = facts;

    QJsonArray checks;
    for (const CheckResult &c : report.checks) {
        QJsonObject check;
        check["name"] = c.name;
        check["group"] = c.group;
        check["title"] = c.title;
        check["verdict"] = verdict_word(c.verdict);
        check["figure"] = c.figure;
        check["limit"] = c.limit;
        check["detail"] = c.detail;
        check["value"] = c.value ? QJsonValue(*c.value) : QJsonValue();
        checks.append(check);
    }
    json["checks"] = checks;
    return json;
}

QString report_summary(const StreamReport &report)
{
    const QString lead = QStringLiteral("Verificación del flujo: ");
    if (report.cancelled)
        return lead + QStringLiteral("cancelada.");
    if (!report.readable())
        return lead + QStringLiteral("Error. ") + report.error_message;

    QStringList failed;
    for (const CheckResult &c : report.checks)
        if (c.failed())
            failed << check_line(c);
    // When any check fails, the line lists each failed check through `check_line`, joined by "; ",
    // and drops the highlights.
    if (!failed.isEmpty())
        return lead
               + QStringLiteral("falló en %1 de %2 comprobaciones: ")
                     .arg(failed.size())
                     .arg(report.checks.size())
               + failed.join(QStringLiteral("; ")) + QLatin1Char('.');

    QStringList highlights;
    // Uses the numeric value, not the figure text, rounded to one decimal, e.g. 20.46 gives "PCR
    // máx. 20,5 ms".
    if (const CheckResult *pcr = report.check(QStringLiteral("pcr_interval")); pcr && pcr->value)
        highlights << QStringLiteral("PCR máx. %1 ms").arg(spanish_decimal(*pcr->value, 1));
    // bit/s turned into Mbit/s, e.g. 10000000 gives "10,00 Mbit/s constante".
    if (report.facts.mux_rate)
        highlights << QStringLiteral("%1 Mbit/s constante")
                          .arg(spanish_decimal(*report.facts.mux_rate / 1e6, 2));
    // The buffer figure is shown only when that check passed; a missing or not-applicable check
    // adds nothing.
    if (const CheckResult *hrd = report.check(QStringLiteral("hrd_buffer"));
        hrd && hrd->verdict == CheckVerdict::Pass)
        highlights << QStringLiteral("búfer de vídeo ") + hrd->figure;
    QString line = lead + QStringLiteral("conforme");
    if (!highlights.isEmpty())
        line += QStringLiteral(" (") + highlights.join(QStringLiteral(", ")) + QLatin1Char(')');
    return line;
}

}  // namespace vaskel
