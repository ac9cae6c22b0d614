/*
 * Turns what a StreamInspector counted while reading into the named, grouped checks of a
 * StreamReport, with Spanish figures and details. report() fills the file facts first, then builds
 * the groups in a fixed order: transport, timing, rate, profile and the H.264 buffer model. The
 * order matters: the timing group pushes an unjudged pcr_accuracy entry, and the rate group judges
 * it later, once the rate constancy is known. Each check is made with make_check and settled by
 * judge (pass or fail, with figure, optional value and detail) or by not_applicable. The
 * inspector's members are only read here, except cpb_ and the report being filled.
 */
#include "app_core/stream_check/stream_inspector.h"
#include "app_core/stream_check/stream_types.h"

#include <cmath>

namespace vaskel::inspection {

namespace {

// Seconds shown as milliseconds: 0.0375 with one decimal is 37.5, written by spanish_decimal with
// " ms" after it.
QString ms(double seconds, int decimals = 1)
{
    return spanish_decimal(seconds * 1000, decimals) + QStringLiteral(" ms");
}

// PIDs are shown as four zero-padded hex digits: 256 becomes 0x0100.
QString pid_text(int pid)
{
    return QStringLiteral("0x%1").arg(pid, 4, 16, QLatin1Char('0'));
}

// Fills only the identity of the check (name, group, title, limit); the verdict stays at its
// default until judge or not_applicable sets it.
CheckResult make_check(const char *name, const QString &group, const QString &title,
                       const QString &limit)
{
    CheckResult c;
    c.name = QLatin1String(name);
    c.group = group;
    c.title = title;
    c.limit = limit;
    return c;
}

// Replaces the verdict, figure, value and detail all at once. Omitting value or detail clears
// them.
void judge(CheckResult &c, bool pass, const QString &figure, std::optional<double> value = {},
           const QString &detail = {})
{
    c.verdict = pass ? CheckVerdict::Pass : CheckVerdict::Fail;
    c.figure = figure;
    c.value = value;
    c.detail = detail;
}

// Sets the verdict, figure and detail but leaves value as it was.
void not_applicable(CheckResult &c, const QString &why)
{
    c.verdict = CheckVerdict::NotApplicable;
    c.figure = QStringLiteral("—");
    c.detail = why;
}

// The singular is used only when n is 1, so 0 and 3 both take the plural.
QString count_text(std::int64_t n, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

}  // namespace

void StreamInspector::add_transport_checks(StreamReport &r, const TsReadResult &read)
{
    const QString group = QStringLiteral("Transporte");

    CheckResult sync =
        make_check("sync", group, QStringLiteral("Sincronía (paquetes de 188 bytes, 0x47)"),
                   QStringLiteral("0 errores"));
    QStringList problems;
    if (read.sync_byte_errors > 0)
        problems << count_text(read.sync_byte_errors, QStringLiteral("byte de sincronía erróneo"),
                               QStringLiteral("bytes de sincronía erróneos"));
    if (read.sync_losses > 0)
        problems << count_text(read.sync_losses, QStringLiteral("pérdida de sincronía"),
                               QStringLiteral("pérdidas de sincronía"));
    if (read.skipped_bytes > 0)
        problems << QStringLiteral("%1 bytes fuera de paquete").arg(read.skipped_bytes);
    if (read.trailing_bytes > 0)
        problems << QStringLiteral("el archivo termina a mitad de un paquete (%1 bytes sobrantes)")
                        .arg(read.trailing_bytes);
    // Each bad sync byte and each loss counts once, but stray bytes and a trailing partial packet
    // count once each however many bytes there are. For example, 2 bad sync bytes, 1 loss and 300
    // skipped bytes give 4 errors.
    const std::int64_t sync_errors = read.sync_byte_errors + read.sync_losses
                                     + (read.skipped_bytes > 0) + (read.trailing_bytes > 0);
    judge(sync, sync_errors == 0,
          count_text(sync_errors, QStringLiteral("error"), QStringLiteral("errores")),
          double(sync_errors), problems.join(QStringLiteral("; ")));
    r.checks.push_back(sync);

    CheckResult tei =
        make_check("transport_error", group, QStringLiteral("Indicador de error de transporte"),
                   QStringLiteral("0 paquetes"));
    judge(tei, transport_errors_ == 0,
          count_text(transport_errors_, QStringLiteral("paquete"), QStringLiteral("paquetes")),
          double(transport_errors_));
    r.checks.push_back(tei);

    CheckResult cc = make_check("continuity", group, QStringLiteral("Contadores de continuidad"),
                                QStringLiteral("0 errores"));
    std::int64_t cc_errors = 0;
    QStringList where;
    // pids_ is indexed by PID. The errors of every PID are summed, but only the first six PIDs
    // with errors, in PID order, are named in the detail.
    for (int pid = 0; pid < int(pids_.size()); ++pid) {
        if (pids_[pid].continuity_errors == 0)
            continue;
        cc_errors += pids_[pid].continuity_errors;
        if (where.size() < 6)
            where << QStringLiteral("PID %1: %2")
                         .arg(pid_text(pid))
                         .arg(pids_[pid].continuity_errors);
    }
    judge(cc, cc_errors == 0,
          count_text(cc_errors, QStringLiteral("error"), QStringLiteral("errores")),
          double(cc_errors), where.join(QStringLiteral(", ")));
    r.checks.push_back(cc);

    // PAT and PMT: present, and never more than 0.5 s apart (from the start of the file).
    auto table_check = [&](const char *name, const QString &title, const std::vector<int> &pids,
                           const QString &table) {
        // One repetition check over a set of table PIDs. An empty set fails as absent, and so does
        // any PID with no table seen. Otherwise the worst interval over all PIDs is judged against
        // kTableRepetitionLimit, and the PIDs that were ever late are listed.
        CheckResult c = make_check(name, group, title, QStringLiteral("≤ 500 ms"));
        if (pids.empty()) {
            judge(c, false, QStringLiteral("ausente"), {},
                  table + QStringLiteral(" no encontrada"));
            return c;
        }
        double worst = 0;
        QStringList missing, late;
        for (int pid : pids) {
            const auto found = table_repetition_.find(pid);
            // A PID present in the map but with a count of zero is treated the same as one never
            // seen.
            if (found == table_repetition_.end() || found->second.count == 0) {
                missing << QStringLiteral("PID %1").arg(pid_text(pid));
                continue;
            }
            worst = std::max(worst, found->second.max_interval);
            if (found->second.over > 0)
                late << QStringLiteral("PID %1: %2 veces")
                            .arg(pid_text(pid))
                            .arg(found->second.over);
        }
        if (!missing.isEmpty()) {
            judge(c, false, QStringLiteral("ausente"), {},
                  table + QStringLiteral(" ausente en ") + missing.join(QStringLiteral(", ")));
            return c;
        }
        // The verdict rests on the worst interval alone; the late list only explains it. The
        // figure is shown in ms with no decimals, and the value is in ms too.
        judge(c, worst <= kTableRepetitionLimit, QStringLiteral("máx. ") + ms(worst, 0),
              worst * 1000, late.join(QStringLiteral(", ")));
        return c;
    };
    r.checks.push_back(table_check("pat_repetition", QStringLiteral("PAT presente y repetida"),
                                   {ts::kPatPid}, QStringLiteral("PAT")));
    // The PMT PIDs are those the PAT names, except program 0, plus any PID where a PMT was decoded
    // that the PAT did not name. Each is added once.
    std::vector<int> pmt_pids;
    for (const PatProgram &program : pat_programs_)
        if (program.program_number != 0)
            pmt_pids.push_back(program.pid);
    for (const auto &[pid, map] : pmts_)
        if (std::find(pmt_pids.begin(), pmt_pids.end(), pid) == pmt_pids.end())
            pmt_pids.push_back(pid);
    r.checks.push_back(table_check("pmt_repetition", QStringLiteral("PMT presente y repetida"),
                                   pmt_pids, QStringLiteral("PMT")));

    CheckResult named = make_check("pmt_pids", group, QStringLiteral("PID de la PMT presentes"),
                                   QStringLiteral("todos"));
    if (pmts_.empty()) {
        not_applicable(named, QStringLiteral("sin PMT"));
    } else {
        std::vector<int> wanted;
        for (const auto &[pid, map] : pmts_) {
            for (const PmtStream &s : map.streams)
                remember(wanted, s.pid);
            // A PCR PID below the null PID is expected to carry packets; at or above it, it is not
            // added.
            if (map.pcr_pid < ts::kNullPid)
                remember(wanted, map.pcr_pid);
        }
        QStringList missing;
        // pids_ is indexed here without a bound check, so it must cover every PID a PMT can name.
        for (int pid : wanted)
            if (pids_[pid].packets == 0)
                missing << pid_text(pid);
        judge(named, missing.isEmpty(),
              QStringLiteral("%1 de %2").arg(wanted.size() - missing.size()).arg(wanted.size()),
              double(wanted.size() - missing.size()),
              missing.isEmpty()
                  ? QString()
                  : QStringLiteral("sin paquetes: ") + missing.join(QStringLiteral(", ")));
    }
    r.checks.push_back(named);

    CheckResult crc =
        make_check("crc", group, QStringLiteral("CRC de las secciones PAT, PMT y SDT"),
                   QStringLiteral("0 errores"));
    // The total includes both good and bad sections. For example, 498 good and 2 bad give the
    // figure "2 de 500 secciones".
    std::int64_t crc_errors = 0, sections = 0;
    for (const auto &reader : psi_) {
        crc_errors += reader->crc_errors();
        sections += reader->good_sections() + reader->crc_errors();
    }
    judge(crc, crc_errors == 0, QStringLiteral("%1 de %2 secciones").arg(crc_errors).arg(sections),
          double(crc_errors));
    r.checks.push_back(crc);
}

void StreamInspector::add_timing_checks(StreamReport &r)
{
    const QString group = QStringLiteral("Tiempos");
    const PcrTimeline::Figures &f = timeline_.figures();

    CheckResult interval = make_check("pcr_interval", group, QStringLiteral("Repetición del PCR"),
                                      QStringLiteral("≤ 40 ms"));
    // The verdict counts the intervals over the limit. The figure and value show the worst
    // interval in ms.
    judge(interval, f.intervals_over_limit == 0, QStringLiteral("máx. ") + ms(f.max_interval),
          f.max_interval * 1000,
          f.intervals_over_limit
              ? QStringLiteral("%1 intervalos de más de 40 ms").arg(f.intervals_over_limit)
              : QString());
    r.checks.push_back(interval);

    CheckResult jumps =
        make_check("pcr_discontinuity", group,
                   QStringLiteral("Discontinuidades del PCR sin indicador"), QStringLiteral("0"));
    // Only unsignalled jumps decide the verdict. Jumps signalled with the discontinuity indicator
    // are mentioned in the detail only.
    judge(jumps, f.jumps_without_indicator == 0, QString::number(f.jumps_without_indicator),
          double(f.jumps_without_indicator),
          f.signalled_discontinuities
              ? QStringLiteral("%1 señaladas con el indicador").arg(f.signalled_discontinuities)
              : QString());
    r.checks.push_back(jumps);

    // Judged after the rate: against a line only where the rate is constant.
    r.checks.push_back(make_check("pcr_accuracy", group, QStringLiteral("Precisión del PCR"),
                                  QStringLiteral("±500 ns")));

    CheckResult pts = make_check("pts_interval", group, QStringLiteral("Repetición del PTS"),
                                 QStringLiteral("≤ 700 ms"));
    // Streams with no PTS interval yet are skipped. If none has any, the check fails as "sin PTS"
    // rather than becoming not applicable.
    double worst = 0;
    bool any = false;
    QStringList late;
    for (const auto &s : pes_) {
        if (s->pts_repetition.count == 0)
            continue;
        any = true;
        worst = std::max(worst, s->pts_repetition.max_interval);
        if (s->pts_repetition.over)
            late << QStringLiteral("PID %1: máx. %2")
                        .arg(pid_text(s->pid), ms(s->pts_repetition.max_interval, 0));
    }
    if (any)
        judge(pts, late.isEmpty(), QStringLiteral("máx. ") + ms(worst, 0), worst * 1000,
              late.join(QStringLiteral(", ")));
    else
        judge(pts, false, QStringLiteral("sin PTS"));
    r.checks.push_back(pts);

    // The video stream is the PES on the PID that feeds the buffer model. If more than one
    // matched, the last would win.
    const PesStream *video = nullptr;
    for (const auto &s : pes_)
        if (s->pid == cpb_pid_)
            video = s.get();
    CheckResult vstep =
        make_check("video_pts_step", group, QStringLiteral("Pasos del PTS de vídeo"),
                   QStringLiteral("una imagen"));
    // Fewer than two frames give no step to measure, so the check is not applicable.
    if (!video || video->frames < 2) {
        not_applicable(vstep, QStringLiteral("sin vídeo H.264"));
    } else {
        // Steps are in 90 kHz ticks. A nominal step of 3000 is 33.33 ms, which becomes the limit
        // shown for one picture.
        const double nominal = video->nominal_step / 90000.0;
        vstep.limit = QStringLiteral("%1 por imagen").arg(ms(nominal, 2));
        QString detail;
        // The first irregular step is placed in seconds from the first PTS. For example, 90000
        // ticks after it is 1.00 s.
        if (video->irregular_steps)
            detail = QStringLiteral("%1 pasos irregulares; el primero a %2 s")
                         .arg(video->irregular_steps)
                         .arg(spanish_decimal(
                             double(*video->first_irregular - *video->first_pts) / 90000.0, 2));
        // max_step / 90 gives the value in ms: a step of 3000 gives 33.3.
        judge(vstep, video->irregular_steps == 0,
              QStringLiteral("mayor paso ") + ms(video->max_step / 90000.0, 2),
              video->max_step / 90.0, detail);
    }
    r.checks.push_back(vstep);

    CheckResult astep =
        make_check("audio_pts_step", group, QStringLiteral("Pasos del PTS de audio"),
                   QStringLiteral("huecos ≤ 0,02 ms"));
    std::vector<const PesStream *> audios;
    for (const auto &s : pes_)
        if (s->kind == PesStream::Kind::Audio && s->audio_frames > 0)
            audios.push_back(s.get());
    if (audios.empty()) {
        not_applicable(astep, QStringLiteral("sin audio MPEG"));
    } else {
        double max_gap = 0;
        std::int64_t gaps = 0;
        QString detail;
        for (const PesStream *s : audios) {
            // The largest gap and the gap count are taken over all audio streams, but only the
            // first stream with gaps is described in the detail.
            max_gap = std::max(max_gap, s->max_gap / 90000.0);
            gaps += s->audio_gaps;
            if (s->audio_gaps && detail.isEmpty())
                detail = QStringLiteral("%1 saltos en PID %2; el primero a %3 s")
                             .arg(s->audio_gaps)
                             .arg(pid_text(s->pid))
                             .arg(spanish_decimal(
                                 double(*s->first_gap_pts - *s->first_audio_pts) / 90000.0, 2));
        }
        // The limit shows one frame of the first audio stream. For example, 1152 samples at 48000
        // Hz is 24 ms.
        const PesStream *first = audios.front();
        astep.limit = QStringLiteral("%1 por trama, huecos ≤ 0,02 ms")
                          .arg(ms(double(first->frame_samples) / first->frame_rate_hz, 2));
        judge(astep, gaps == 0, QStringLiteral("mayor hueco ") + ms(max_gap, 2), max_gap * 1000,
              detail);
    }
    r.checks.push_back(astep);

    CheckResult arrival = make_check("pes_arrival", group,
                                     QStringLiteral("Cada PES llega antes de su decodificación"),
                                     QStringLiteral("margen > 0 ms"));
    // Infinity means no PES was timed. Streams whose margin stayed infinite are skipped, and if
    // all of them are, the check is not applicable.
    double min_margin = std::numeric_limits<double>::infinity();
    std::int64_t late_pes = 0;
    QStringList where;
    for (const auto &s : pes_) {
        if (!std::isfinite(s->min_margin))
            continue;
        min_margin = std::min(min_margin, s->min_margin);
        late_pes += s->late;
        if (s->late)
            where << QStringLiteral("PID %1: %2 tarde").arg(pid_text(s->pid)).arg(s->late);
    }
    if (!std::isfinite(min_margin))
        not_applicable(arrival, QStringLiteral("sin PES con marcas de tiempo"));
    else
        judge(arrival, late_pes == 0, QStringLiteral("margen mín. ") + ms(min_margin, 0),
              min_margin * 1000, where.join(QStringLiteral(", ")));
    r.checks.push_back(arrival);
}

void StreamInspector::add_rate_checks(StreamReport &r)
{
    const QString group = QStringLiteral("Tasa");
    const PcrTimeline::Figures &f = timeline_.figures();
    const std::optional<double> rate = f.mux_rate();

    CheckResult mux =
        make_check("mux_rate", group, QStringLiteral("Tasa del múltiplex (por los PCR)"),
                   QStringLiteral("%1 Mbit/s ±%2 %")
                       .arg(spanish_decimal(targets_.mux_rate / 1e6, 2),
                            spanish_decimal(targets_.mux_rate_tolerance * 100, 1)));
    // Fewer than two PCRs give no rate, and the check fails.
    if (!rate)
        judge(mux, false, QStringLiteral("sin PCR"));
    else
        judge(mux,
              std::fabs(*rate - targets_.mux_rate)
                  <= targets_.mux_rate * targets_.mux_rate_tolerance,
              spanish_decimal(*rate / 1e6, 2) + QStringLiteral(" Mbit/s"), *rate / 1e6);
    r.checks.push_back(mux);

    CheckResult constancy = make_check(
        "rate_constancy", group, QStringLiteral("Tasa constante en ventanas de 1 s"),
        QStringLiteral("±%1 %").arg(spanish_decimal(targets_.window_rate_tolerance * 100, 1)));
    // rate_windows counts whole one-second windows, so a stream shorter than that leaves nothing
    // to compare.
    if (!rate || f.rate_windows == 0) {
        not_applicable(constancy, QStringLiteral("el flujo dura menos de 1 s"));
    } else {
        // The larger of the two excursions of the window rates from the file's average, taken
        // relative to the average. For example, windows from 9.95 to 10.08 Mbit/s around 10.0 give
        // max(0.05, 0.08) / 10 = 0.8 %.
        const double deviation =
            std::max(*rate - f.min_window_rate, f.max_window_rate - *rate) / *rate;
        judge(constancy, deviation <= targets_.window_rate_tolerance,
              QStringLiteral("desviación máx. %1 %").arg(spanish_decimal(deviation * 100, 2)),
              deviation * 100,
              QStringLiteral("entre %1 y %2 Mbit/s en %3 ventanas")
                  .arg(spanish_decimal(f.min_window_rate / 1e6, 3),
                       spanish_decimal(f.max_window_rate / 1e6, 3))
                  .arg(f.rate_windows));
    }
    r.checks.push_back(constancy);

    // The accuracy of the PCRs means something only against a constant rate.
    for (CheckResult &c : r.checks) {
        // This finds the placeholder that add_timing_checks pushed. If the timing group had not
        // run first, nothing would be judged here.
        if (c.name != QLatin1String("pcr_accuracy"))
            continue;
        if (constancy.failed())
            not_applicable(c, QStringLiteral("la tasa no es constante"));
        else if (f.accuracy_samples == 0)
            not_applicable(c, QStringLiteral("pocos PCR"));
        else
            judge(c, f.deviations_over_limit == 0,
                  QStringLiteral("máx. %1 ns").arg(std::llround(f.max_deviation * 1e9)),
                  f.max_deviation * 1e9,
                  f.deviations_over_limit
                      ? QStringLiteral("%1 PCR fuera de la línea").arg(f.deviations_over_limit)
                      : QString());
    }
}

void StreamInspector::add_profile_checks(StreamReport &r)
{
    const QString group = QStringLiteral("Perfil");
    const std::vector<PmtStream> streams = program_streams();
    StreamFacts &facts = r.facts;

    // Video: exactly one stream, H.264.
    std::vector<PmtStream> videos, audios;
    // Streams whose type is neither video nor audio are left out of both lists and both counts.
    for (const PmtStream &s : streams) {
        if (stream_types::is_video(s.stream_type))
            videos.push_back(s);
        else if (stream_types::is_audio(s.stream_type))
            audios.push_back(s);
    }
    facts.video_streams = int(videos.size());
    facts.audio_streams = int(audios.size());

    CheckResult vstream =
        make_check("video_stream", group, QStringLiteral("Un flujo de vídeo H.264"),
                   QStringLiteral("1 H.264"));
    QStringList video_kinds;
    for (const PmtStream &s : videos)
        video_kinds << stream_types::name(s.stream_type);
    // A lone stream of another video codec fails, and so does an H.264 stream with any second
    // video stream beside it.
    const bool one_h264 = videos.size() == 1 && videos.front().stream_type == stream_types::kH264;
    judge(vstream, one_h264,
          videos.empty() ? QStringLiteral("ninguno")
                         : QStringLiteral("%1 (%2)").arg(videos.size()).arg(video_kinds.join(", ")),
          double(videos.size()));
    r.checks.push_back(vstream);

    const PesStream *video = nullptr;
    for (const auto &s : pes_)
        if (s->pid == cpb_pid_)
            video = s.get();
    // The PMT's first video stream fills the facts first. A decoded video PES then overwrites
    // them, so the decoded stream wins.
    if (!videos.empty()) {
        facts.video_pid = videos.front().pid;
        facts.video_codec = stream_types::name(videos.front().stream_type);
    }
    // A copy of the SPS list; it is empty when there is no video PES.
    const std::vector<h264::Sps> sps = video ? video->sps_seen : std::vector<h264::Sps>{};
    if (video) {
        facts.video_pid = video->pid;
        facts.video_frames = video->frames;
        if (video->first_pts)
            facts.video_duration =
                double(video->max_pts - *video->first_pts + video->nominal_step) / 90000.0;
    }
    if (!sps.empty()) {
        const h264::Sps &first = sps.front();
        facts.video_profile = QString::fromLatin1(h264::profile_name(first.profile_idc));
        if (facts.video_profile.isEmpty())
            facts.video_profile = QStringLiteral("perfil %1").arg(first.profile_idc);
        facts.video_level =
            QString::fromStdString(h264::level_name(first.level_idc, first.constraint_flags));
        facts.width = first.width;
        facts.height = first.height;
        facts.frame_rate = first.frame_rate();
        facts.chroma_format = stream_types::chroma_name(first.chroma_format_idc);
    }

    // Each fact of the SPS against the target; every distinct value seen is listed.
    auto sps_check = [&](const char *name, const QString &title, const QString &limit,
                         const std::function<QString(const h264::Sps &)> &text,
                         const std::function<bool(const h264::Sps &)> &good) {
        // Judged over every SPS kept, not just the first, so any one off target fails. Each
        // distinct text appears once in the figure, in the order first seen.
        CheckResult c = make_check(name, group, title, limit);
        // No video PES makes the check not applicable, but a video PES without any SPS is a
        // failure.
        if (!video) {
            not_applicable(c, QStringLiteral("sin vídeo H.264"));
            return c;
        }
        if (sps.empty()) {
            judge(c, false, QStringLiteral("sin SPS"));
            return c;
        }
        QStringList seen;
        bool all_good = true;
        for (const h264::Sps &s : sps) {
            if (!seen.contains(text(s)))
                seen << text(s);
            all_good = all_good && good(s);
        }
        judge(c, all_good, seen.join(QStringLiteral(", ")));
        return c;
    };
    const StreamTargets &t = targets_;
    auto profile_text = [](int idc) {
        const QString name = QString::fromLatin1(h264::profile_name(idc));
        return name.isEmpty() ? QStringLiteral("perfil %1").arg(idc) : name;
    };
    r.checks.push_back(sps_check(
        "video_profile", QStringLiteral("Perfil H.264"), profile_text(t.profile_idc),
        [&](const h264::Sps &s) { return profile_text(s.profile_idc); },
        [&](const h264::Sps &s) { return s.profile_idc == t.profile_idc; }));
    // The verdict compares level_idc only. The constraint flags change only the names shown, and
    // the target's name is built without them.
    r.checks.push_back(sps_check(
        "video_level", QStringLiteral("Nivel H.264"),
        QString::fromStdString(h264::level_name(t.level_idc, 0)),
        [](const h264::Sps &s) {
            return QString::fromStdString(h264::level_name(s.level_idc, s.constraint_flags));
        },
        [&](const h264::Sps &s) { return s.level_idc == t.level_idc; }));
    r.checks.push_back(sps_check(
        "video_size", QStringLiteral("Tamaño de imagen"),
        QStringLiteral("%1×%2").arg(t.width).arg(t.height),
        [](const h264::Sps &s) { return QStringLiteral("%1×%2").arg(s.width).arg(s.height); },
        [&](const h264::Sps &s) { return s.width == t.width && s.height == t.height; }));
    r.checks.push_back(sps_check(
        "frame_rate", QStringLiteral("Cadencia (temporización del SPS)"),
        QStringLiteral("%1 fps").arg(spanish_decimal(t.frame_rate, 0)),
        [](const h264::Sps &s) {
            const auto rate = s.frame_rate();
            return rate ? QStringLiteral("%1 fps").arg(spanish_decimal(*rate, 2))
                        : QStringLiteral("sin temporización");
        },
        [&](const h264::Sps &s) {
            const auto rate = s.frame_rate();
            // The rate must be within 0.005 fps of the target, and frame_mbs_only must be set. So
            // an SPS that allows field coding fails even at the right rate.
            return rate && std::fabs(*rate - t.frame_rate) < 0.005 && s.frame_mbs_only;
        }));
    r.checks.push_back(sps_check(
        "chroma_format", QStringLiteral("Submuestreo de color"),
        stream_types::chroma_name(t.chroma_format_idc),
        [](const h264::Sps &s) { return stream_types::chroma_name(s.chroma_format_idc); },
        [&](const h264::Sps &s) { return s.chroma_format_idc == t.chroma_format_idc; }));

    // Audio: at most one stream, MPEG-1 Layer II, by its frame headers.
    const PesStream *audio = nullptr;
    // Among the audio PES, the one with the most parsed frames is described and judged. On a tie,
    // the earlier stream is kept.
    for (const auto &s : pes_)
        if (s->kind == PesStream::Kind::Audio && (!audio || s->audio_frames > audio->audio_frames))
            audio = s.get();
    if (!audios.empty()) {
        facts.audio_pid = audios.front().pid;
        facts.audio_codec = stream_types::name(audios.front().stream_type);
    }
    if (audio && audio->audio_frames > 0) {
        facts.audio_pid = audio->pid;
        facts.audio_codec = stream_types::mpeg_audio_name(audio->audio_kinds.front().first,
                                                          audio->audio_kinds.front().second);
        facts.sample_rate = audio->sample_rates.front();
        // In the MPEG audio header, mode 3 is a single channel; every other mode counts as two.
        facts.channels = audio->modes.front() == 3 ? 1 : 2;
        facts.audio_bitrate_kbps = audio->bitrates.front();
        facts.audio_frames = audio->audio_frames;
        // The duration runs from the first audio PTS to the predicted PTS that would follow the
        // last frame.
        if (audio->first_audio_pts && audio->predicted_pts)
            facts.audio_duration =
                (*audio->predicted_pts - double(*audio->first_audio_pts)) / 90000.0;
    }

    CheckResult astream =
        make_check("audio_stream", group, QStringLiteral("Audio MPEG-1 Capa II (como mucho uno)"),
                   QStringLiteral("0 o 1 MPEG-1 Capa II"));
    QStringList audio_kinds;
    bool all_layer2 = true;
    // Each PMT audio stream is judged by its parsed frame headers when it has any, and every kind
    // seen must be version 1, layer 2. A stream with no parsed frames is named by its stream type
    // and fails.
    for (const PmtStream &s : audios) {
        const auto found =
            std::find_if(pes_.begin(), pes_.end(), [&](const auto &p) { return p->pid == s.pid; });
        const PesStream *stream = found == pes_.end() ? nullptr : found->get();
        if (stream && stream->audio_frames > 0) {
            for (const auto &[version, layer] : stream->audio_kinds) {
                audio_kinds << stream_types::mpeg_audio_name(version, layer);
                all_layer2 = all_layer2 && version == 1 && layer == 2;
            }
        } else {
            audio_kinds << stream_types::name(s.stream_type);
            all_layer2 = false;
        }
    }
    // No audio at all passes, since all_layer2 stays true and the count is 0.
    judge(astream, audios.size() <= 1 && all_layer2,
          audios.empty() ? QStringLiteral("ninguno")
                         : QStringLiteral("%1 (%2)").arg(audios.size()).arg(audio_kinds.join(", ")),
          double(audios.size()));
    r.checks.push_back(astream);

    auto audio_check = [&](const char *name, const QString &title, const QString &limit,
                           const std::vector<int> &values, const std::function<QString(int)> &text,
                           const std::function<bool(int)> &good) {
        CheckResult c = make_check(name, group, title, limit);
        if (!audio || audio->audio_frames == 0) {
            not_applicable(c, QStringLiteral("sin audio MPEG"));
            return c;
        }
        QStringList seen;
        bool all_good = true;
        // Unlike sps_check, the values are listed as given, without removing repeats. A numeric
        // value is reported only when exactly one was seen.
        for (int v : values) {
            seen << text(v);
            all_good = all_good && good(v);
        }
        judge(c, all_good, seen.join(QStringLiteral(", ")),
              values.size() == 1 ? std::optional<double>(values.front()) : std::nullopt);
        return c;
    };
    auto hz = [](int rate) { return QStringLiteral("%1 Hz").arg(rate); };
    auto channels = [](int mode) { return stream_types::audio_mode_name(mode); };
    auto kbps = [](int rate) { return QStringLiteral("%1 kbit/s").arg(rate); };
    // An empty list is passed when there is no audio PES. audio_check then returns not applicable
    // before reading it.
    const std::vector<int> none;
    r.checks.push_back(audio_check("audio_sample_rate", QStringLiteral("Frecuencia de muestreo"),
                                   hz(t.sample_rate), audio ? audio->sample_rates : none, hz,
                                   [&](int v) { return v == t.sample_rate; }));
    r.checks.push_back(
        audio_check("audio_channels", QStringLiteral("Canales de audio"),
                    t.channels == 1 ? QStringLiteral("mono") : QStringLiteral("estéreo"),
                    audio ? audio->modes : none, channels, [&](int mode) {
                        // Stereo is left/right or joint stereo; two independent channels are not.
                        return t.channels == 1 ? mode == 3 : (mode == 0 || mode == 1);
                    }));
    r.checks.push_back(audio_check("audio_bitrate", QStringLiteral("Tasa de audio"),
                                   kbps(t.audio_bitrate_kbps), audio ? audio->bitrates : none, kbps,
                                   [&](int v) { return v == t.audio_bitrate_kbps; }));
}

void StreamInspector::add_buffer_check(StreamReport &r)
{
    CheckResult c = make_check("hrd_buffer", QStringLiteral("Búfer de vídeo"),
                               QStringLiteral("Modelo de búfer H.264 (%1 kbit/s, %2 kbit)")
                                   .arg(spanish_decimal(targets_.video_bit_rate / 1000, 0),
                                        spanish_decimal(targets_.video_buffer_bits / 1000, 0)),
                               QStringLiteral("entre 0 % y 100 %"));
    // A negative cpb_pid_ means no H.264 stream was fed to the buffer model.
    if (cpb_pid_ < 0) {
        not_applicable(c, QStringLiteral("sin vídeo H.264"));
        r.checks.push_back(c);
        return;
    }
    const BufferModelResult result = cpb_.finish();
    // Without a buffering period SEI the initial delay is unknown, so the model could not run and
    // the check fails.
    if (!result.evaluated) {
        judge(c, false, QStringLiteral("sin retardo inicial"), {},
              QStringLiteral("ninguna imagen lleva un SEI de periodo de buffering"));
        r.checks.push_back(c);
        return;
    }
    // The initial delay is in 90 kHz ticks: 45000 ticks show as 500 ms.
    QStringList detail{
        QStringLiteral("retardo inicial %1").arg(ms(result.initial_delay / 90000.0, 0))};
    if (result.underflows)
        detail
            << QStringLiteral("%1 imágenes sin llegar a tiempo (vaciado)").arg(result.underflows);
    if (result.overflows)
        detail << QStringLiteral("%1 desbordamientos").arg(result.overflows);
    // The pass test is within_buffer(). The figure gives the fullness range in percent, and the
    // value is the highest fullness.
    judge(
        c, result.within_buffer(),
        QStringLiteral("entre %1 % y %2 %")
            .arg(spanish_decimal(result.min_fullness, 1), spanish_decimal(result.max_fullness, 1)),
        result.max_fullness, detail.join(QStringLiteral("; ")));
    r.checks.push_back(c);
}

StreamReport StreamInspector::report(const TsReadResult &read)
{
    StreamReport r;
    StreamFacts &facts = r.facts;
    facts.file_size = read.file_size;
    facts.packets = read.packets;
    // The duration spans the first to the last 27 MHz time, divided by kTicks27 per second. It
    // stays unset unless both ends are known.
    if (start_time_ && end_time_)
        facts.duration = double(*end_time_ - *start_time_) / kTicks27;
    facts.mux_rate = timeline_.figures().mux_rate();
    if (service_) {
        facts.service_name = service_->name;
        facts.service_provider = service_->provider;
        facts.transport_stream_id = service_->transport_stream_id;
        facts.original_network_id = service_->original_network_id;
    }
    // The first program other than 0 gives the program number and the PMT PID. Later programs are
    // not reported.
    for (const PatProgram &program : pat_programs_) {
        if (program.program_number != 0) {
            facts.program_number = program.program_number;
            facts.pmt_pid = program.pid;
            break;
        }
    }

    add_transport_checks(r, read);
    add_timing_checks(r);
    add_rate_checks(r);
    add_profile_checks(r);
    add_buffer_check(r);
    return r;
}

}  // namespace vaskel::inspection
