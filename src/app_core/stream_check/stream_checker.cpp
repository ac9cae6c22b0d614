#include "app_core/stream_check/stream_checker.h"

#include "app_core/ffmpeg_processor/broadcast_profile.h"
#include "app_core/stream_check/cpb_model.h"
#include "app_core/stream_check/h264_access_units.h"
#include "app_core/stream_check/mpeg_audio_frames.h"
#include "app_core/stream_check/pcr_timeline.h"
#include "app_core/stream_check/psi_tables.h"
#include "app_core/stream_check/stream_types.h"
#include "app_core/stream_check/ts_packet.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <queue>
#include <vector>

namespace vaskel {

namespace {

QString value_after(const QStringList &block, const char *option)
{
    const int at = block.indexOf(QLatin1String(option));
    return at >= 0 && at + 1 < block.size() ? block.at(at + 1) : QString();
}

// "10M", "8000k", "48000" as numbers.
double with_unit(const QString &text)
{
    if (text.endsWith(QLatin1Char('M')))
        return text.chopped(1).toDouble() * 1e6;
    if (text.endsWith(QLatin1Char('k')))
        return text.chopped(1).toDouble() * 1e3;
    return text.toDouble();
}

int profile_idc_of(const QString &name)
{
    if (name == QLatin1String("baseline"))
        return 66;
    if (name == QLatin1String("main"))
        return 77;
    if (name == QLatin1String("high"))
        return 100;
    return 0;
}

int first_number(const QString &text, const QString &pattern, int group = 1)
{
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    return match.hasMatch() ? match.captured(group).toInt() : 0;
}

}  // namespace

StreamTargets broadcast_targets()
{
    // The figures are read from the profile's own arguments, where they are written.
    const QStringList &video = broadcast_profile::video_settings();
    const QStringList &audio = broadcast_profile::audio_settings();
    const QStringList &transport = broadcast_profile::transport_settings();
    StreamTargets t;
    t.mux_rate = with_unit(value_after(transport, "-muxrate"));
    t.mux_rate_tolerance = 0.005;
    t.window_rate_tolerance = 0.01;
    t.profile_idc = profile_idc_of(value_after(video, "-profile:v"));
    t.level_idc = qRound(value_after(video, "-level").toDouble() * 10);
    t.width =
        first_number(broadcast_profile::convert_chain(), QStringLiteral("pad=(\\d+):(\\d+)"), 1);
    t.height =
        first_number(broadcast_profile::convert_chain(), QStringLiteral("pad=(\\d+):(\\d+)"), 2);
    t.frame_rate = first_number(broadcast_profile::frame_chain(), QStringLiteral("fps=(\\d+)"));
    t.chroma_format_idc =
        broadcast_profile::frame_chain().contains(QLatin1String("yuv420p")) ? 1 : 0;
    t.sample_rate = value_after(audio, "-ar").toInt();
    t.channels = value_after(audio, "-ac").toInt();
    t.audio_bitrate_kbps = qRound(with_unit(value_after(audio, "-b:a")) / 1000);
    t.video_bit_rate = with_unit(value_after(video, "-b:v"));
    t.video_buffer_bits = with_unit(value_after(video, "-bufsize"));
    return t;
}

namespace {

constexpr double kTableRepetitionLimit = 0.5;  // seconds, PAT and PMT
constexpr double kPtsRepetitionLimit = 0.7;    // seconds
constexpr std::int64_t kStepTolerance = 2;     // 90 kHz ticks of rounding in PTS steps
constexpr std::size_t kReorderDepth = 16;      // pictures held to put PTS in display order
constexpr std::size_t kMaxDistinct = 8;        // different values kept per profile fact
constexpr double kTicks27 = 27e6;
constexpr std::int64_t kTimestampWrap27 = ts::kTimestampWrap * 300;

enum EventKind { kStreamStart, kStreamEnd, kTableSection, kPesWithPts, kPesEnd };

enum class Role : std::uint8_t { Unknown, Psi, Pes, Ignored };

QString ms(double seconds, int decimals = 1)
{
    return spanish_decimal(seconds * 1000, decimals) + QStringLiteral(" ms");
}

QString pid_text(int pid)
{
    return QStringLiteral("0x%1").arg(pid, 4, 16, QLatin1Char('0'));
}

template <typename T> void remember(std::vector<T> &values, const T &value)
{
    if (values.size() < kMaxDistinct
        && std::find(values.begin(), values.end(), value) == values.end())
        values.push_back(value);
}

// Repetition of one kind of section (or PES header) measured by arrival time.
struct Repetition {
    std::optional<std::int64_t> last;
    double max_interval = 0;
    std::int64_t count = 0;
    std::int64_t over = 0;

    void seen(std::int64_t time, double limit)
    {
        if (last) {
            const double interval = double(time - *last) / kTicks27;
            max_interval = std::max(max_interval, interval);
            if (interval > limit)
                ++over;
        }
        last = time;
        ++count;
    }
};

struct PidState {
    std::int64_t packets = 0;
    std::int64_t continuity_errors = 0;
    int last_cc = -1;
    bool repeated = false;  // the last packet repeated the one before (allowed once)
    Role role = Role::Unknown;
    int index = -1;  // into the PSI readers or the PES streams
};

struct PesStream {
    enum class Kind { Video, Audio, Other };

    int pid = 0;
    int stream_id = 0;
    Kind kind = Kind::Other;
    ts::TimestampUnwrapper unwrap;
    bool in_pes = false;
    std::int64_t last_offset = 0;
    std::optional<std::int64_t> decode_time;  // of the PES being read, 90 kHz, unwrapped

    Repetition pts_repetition;
    double min_margin = std::numeric_limits<double>::infinity();  // seconds
    std::int64_t late = 0;

    // Video
    std::unique_ptr<H264AccessUnitParser> video;
    std::vector<h264::Sps> sps_seen;
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> reorder;
    std::optional<std::int64_t> last_presented;
    std::optional<std::int64_t> first_pts;
    std::int64_t max_pts = 0;
    std::int64_t frames = 0;
    std::int64_t max_step = 0;
    std::int64_t irregular_steps = 0;
    std::optional<std::int64_t> first_irregular;  // PTS of the picture after it
    std::int64_t nominal_step = 0;

    // Audio
    std::unique_ptr<MpegAudioFrameParser> audio;
    std::vector<std::pair<int, int>> audio_kinds;  // (version, layer)
    std::vector<int> sample_rates;
    std::vector<int> modes;
    std::vector<int> bitrates;
    std::optional<double> predicted_pts;
    std::optional<std::int64_t> first_audio_pts;
    double max_gap = 0;  // ticks, absolute
    std::int64_t audio_gaps = 0;
    std::optional<std::int64_t> first_gap_pts;
    std::int64_t audio_frames = 0;
    int frame_samples = 0;
    int frame_rate_hz = 0;
};

class StreamInspector {
public:
    StreamInspector(const StreamTargets &targets)
        : targets_(targets), pids_(8192),
          timeline_([this](const TimedEvent &e, std::int64_t t) { on_timed(e, t); }),
          cpb_(targets.video_bit_rate, targets.video_buffer_bits)
    {
        add_psi(ts::kPatPid, PsiTableReader::Kind::Pat, 0);
        add_psi(ts::kSdtPid, PsiTableReader::Kind::Sdt, 0);
        pids_[ts::kNullPid].role = Role::Ignored;
        timeline_.add_event({0, kStreamStart, 0, 0});
    }

    void on_packet(const std::uint8_t *p, std::int64_t offset);
    void finish(std::int64_t end_offset);
    StreamReport report(const TsReadResult &read);

private:
    void add_psi(int pid, PsiTableReader::Kind kind, int program_number);
    void classify(int pid, const std::uint8_t *payload, int size);
    void on_pes_packet(PesStream &s, const std::uint8_t *p, std::int64_t offset, int at);
    void close_pes(PesStream &s);
    void on_timed(const TimedEvent &e, std::int64_t time);
    void on_access_unit(PesStream &s, const AccessUnit &unit);
    void present(PesStream &s, std::int64_t pts);
    void on_audio_frame(PesStream &s, const MpegAudioFrame &frame);
    int pcr_pid() const { return pcr_pid_; }

    void add_transport_checks(StreamReport &r, const TsReadResult &read);
    void add_timing_checks(StreamReport &r);
    void add_rate_checks(StreamReport &r);
    void add_profile_checks(StreamReport &r);
    void add_buffer_check(StreamReport &r);
    std::vector<PmtStream> program_streams() const;

    const StreamTargets &targets_;
    std::vector<PidState> pids_;
    std::vector<std::unique_ptr<PsiTableReader>> psi_;
    std::vector<std::unique_ptr<PesStream>> pes_;
    PcrTimeline timeline_;
    CpbModel cpb_;
    int cpb_pid_ = -1;

    int pcr_pid_ = -1;
    bool pcr_pid_from_pmt_ = false;
    std::int64_t transport_errors_ = 0;
    std::int64_t packets_ = 0;
    std::vector<PatProgram> pat_programs_;
    std::map<int, ProgramMap> pmts_;              // by PMT PID
    std::map<int, int> stream_types_;             // by elementary PID, from the PMTs
    std::map<int, Repetition> table_repetition_;  // PID 0 for the PAT, else the PMT PID
    QString service_name_;
    std::optional<std::int64_t> start_time_;
    std::optional<std::int64_t> end_time_;
    std::int64_t current_offset_ = 0;
};

void StreamInspector::add_psi(int pid, PsiTableReader::Kind kind, int program_number)
{
    PsiTableReader::Callbacks callbacks;
    callbacks.on_section = [this, pid](int table_id) {
        timeline_.add_event({current_offset_, kTableSection, pid, table_id});
    };
    callbacks.on_pat = [this](const std::vector<PatProgram> &programs) {
        pat_programs_ = programs;
        for (const PatProgram &program : programs) {
            if (program.program_number == 0 || program.pid >= ts::kNullPid)
                continue;  // the network PID
            if (pids_[program.pid].role == Role::Unknown)
                add_psi(program.pid, PsiTableReader::Kind::Pmt, program.program_number);
        }
    };
    callbacks.on_pmt = [this, pid](const ProgramMap &map) {
        pmts_[pid] = map;
        for (const PmtStream &s : map.streams)
            stream_types_[s.pid] = s.stream_type;
        if (!pcr_pid_from_pmt_ && map.pcr_pid < ts::kNullPid) {
            pcr_pid_ = map.pcr_pid;
            pcr_pid_from_pmt_ = true;
        }
    };
    callbacks.on_sdt = [this](const QString &name) {
        if (service_name_.isEmpty())
            service_name_ = name;
    };
    pids_[pid].role = Role::Psi;
    pids_[pid].index = int(psi_.size());
    psi_.push_back(std::make_unique<PsiTableReader>(kind, program_number, std::move(callbacks)));
}

void StreamInspector::on_packet(const std::uint8_t *p, std::int64_t offset)
{
    ++packets_;
    current_offset_ = offset;
    const int pid = ts::pid(p);
    PidState &state = pids_[pid];
    ++state.packets;
    const bool error = ts::transport_error(p);
    if (error)
        ++transport_errors_;
    if (state.role == Role::Ignored && pid == ts::kNullPid)
        return;

    ts::AdaptationField field;
    if (ts::has_adaptation_field(p))
        field = ts::adaptation_field(p);

    // Continuity: +1 per packet with payload, one repeat allowed, none checked across
    // a signalled discontinuity.
    bool repeat = false;
    if (ts::has_payload(p)) {
        const int cc = ts::continuity_counter(p);
        if (state.last_cc >= 0 && !field.discontinuity) {
            if (cc == state.last_cc && !state.repeated)
                repeat = true;
            else if (cc != ((state.last_cc + 1) & 0x0f))
                ++state.continuity_errors;
        }
        state.repeated = repeat;
        state.last_cc = cc;
    }

    if (field.pcr) {
        if (pcr_pid_ < 0)
            pcr_pid_ = pid;
        if (pid == pcr_pid_)
            timeline_.add_pcr(offset, *field.pcr, field.discontinuity);
    }
    if (error || repeat || !ts::has_payload(p))
        return;

    const int at = ts::payload_offset(p);
    if (state.role == Role::Unknown) {
        if (!ts::payload_unit_start(p) || at >= ts::kPacketSize)
            return;
        classify(pid, p + at, ts::kPacketSize - at);
    }
    switch (state.role) {
    case Role::Psi:
        psi_[std::size_t(state.index)]->push(p);
        break;
    case Role::Pes:
        on_pes_packet(*pes_[std::size_t(state.index)], p, offset, at);
        break;
    case Role::Unknown:
    case Role::Ignored:
        break;
    }
}

void StreamInspector::classify(int pid, const std::uint8_t *payload, int size)
{
    PidState &state = pids_[pid];
    if (size >= 4 && payload[0] == 0 && payload[1] == 0 && payload[2] == 1) {
        auto stream = std::make_unique<PesStream>();
        stream->pid = pid;
        stream->stream_id = payload[3];
        const auto type = stream_types_.find(pid);
        const int stream_type = type == stream_types_.end() ? -1 : type->second;
        const bool video_id = (stream->stream_id & 0xf0) == 0xe0;
        const bool audio_id = (stream->stream_id & 0xe0) == 0xc0;
        PesStream *s = stream.get();
        if (stream_type == stream_types::kH264 || (stream_type < 0 && video_id)) {
            s->kind = PesStream::Kind::Video;
            if (cpb_pid_ < 0)
                cpb_pid_ = pid;
            s->video = std::make_unique<H264AccessUnitParser>(
                [this, s](const AccessUnit &unit) { on_access_unit(*s, unit); },
                [s](const h264::Sps &sps) {
                    if (s->sps_seen.size() < kMaxDistinct)
                        s->sps_seen.push_back(sps);
                });
        } else if (stream_types::is_mpeg_audio(stream_type) || (stream_type < 0 && audio_id)) {
            s->kind = PesStream::Kind::Audio;
            s->audio = std::make_unique<MpegAudioFrameParser>(
                [this, s](const MpegAudioFrame &frame) { on_audio_frame(*s, frame); });
        }
        state.role = Role::Pes;
        state.index = int(pes_.size());
        pes_.push_back(std::move(stream));
        return;
    }
    // A section: a PMT is found by its table id even when no PAT names its PID.
    const int pointer = payload[0];
    if (1 + pointer + 5 <= size && payload[1 + pointer] == 0x02) {
        const std::uint8_t *section = payload + 1 + pointer;
        add_psi(pid, PsiTableReader::Kind::Pmt, (section[3] << 8) | section[4]);
        return;
    }
    state.role = Role::Ignored;
}

void StreamInspector::on_pes_packet(PesStream &s, const std::uint8_t *p, std::int64_t offset,
                                    int at)
{
    const std::uint8_t *payload = p + at;
    int size = ts::kPacketSize - at;
    if (ts::payload_unit_start(p)) {
        close_pes(s);
        s.in_pes = true;
        const auto header = ts::parse_pes_header(payload, size);
        std::optional<std::int64_t> pts, dts;
        if (header && header->dts)
            dts = s.unwrap.unwrap(*header->dts);
        if (header && header->pts)
            pts = s.unwrap.unwrap(*header->pts);
        s.decode_time = dts ? dts : pts;
        if (pts)
            timeline_.add_event({offset, kPesWithPts, s.pid, 0});
        if (s.video)
            s.video->start_pes(pts, dts);
        else if (s.audio)
            s.audio->start_pes(pts);
        // Without a readable header nothing of the packet is fed.
        const int skip = header ? header->header_size : size;
        payload += skip;
        size -= skip;
    }
    if (!s.in_pes)
        return;
    s.last_offset = offset;
    if (size <= 0)
        return;
    if (s.video)
        s.video->feed(payload, std::size_t(size));
    else if (s.audio)
        s.audio->feed(payload, std::size_t(size));
}

void StreamInspector::close_pes(PesStream &s)
{
    if (s.in_pes && s.decode_time)
        timeline_.add_event({s.last_offset, kPesEnd, s.pid, *s.decode_time});
    s.in_pes = false;
    s.decode_time.reset();
}

void StreamInspector::on_timed(const TimedEvent &e, std::int64_t time)
{
    switch (e.kind) {
    case kStreamStart:
        start_time_ = time;
        table_repetition_[ts::kPatPid].last = time;
        break;
    case kStreamEnd:
        end_time_ = time;
        break;
    case kTableSection:
        if ((e.pid == ts::kPatPid && e.value == 0x00)
            || (e.pid != ts::kPatPid && e.value == 0x02)) {
            Repetition &r = table_repetition_[e.pid];
            if (!r.last && start_time_)
                r.last = start_time_;
            r.seen(time, kTableRepetitionLimit);
        }
        break;
    case kPesWithPts: {
        const int index = pids_[e.pid].index;
        pes_[std::size_t(index)]->pts_repetition.seen(time, kPtsRepetitionLimit);
        break;
    }
    case kPesEnd: {
        PesStream &s = *pes_[std::size_t(pids_[e.pid].index)];
        // Decoding time against the arrival of the last byte, both on the 27 MHz scale
        // and compared modulo the 33-bit wrap.
        std::int64_t margin = (e.value * 300 - time) % kTimestampWrap27;
        if (margin > kTimestampWrap27 / 2)
            margin -= kTimestampWrap27;
        else if (margin < -kTimestampWrap27 / 2)
            margin += kTimestampWrap27;
        const double seconds = double(margin) / kTicks27;
        s.min_margin = std::min(s.min_margin, seconds);
        if (margin <= 0)
            ++s.late;
        break;
    }
    default:
        break;
    }
}

void StreamInspector::on_access_unit(PesStream &s, const AccessUnit &unit)
{
    ++s.frames;
    if (s.pid == cpb_pid_)
        cpb_.add(unit);
    if (s.nominal_step == 0 && !s.sps_seen.empty()) {
        if (const auto rate = s.sps_seen.front().frame_rate(); rate && *rate > 0)
            s.nominal_step = std::llround(90000 / *rate);
    }
    s.reorder.push(unit.pts);
    if (s.reorder.size() > kReorderDepth) {
        present(s, s.reorder.top());
        s.reorder.pop();
    }
}

void StreamInspector::present(PesStream &s, std::int64_t pts)
{
    if (!s.first_pts)
        s.first_pts = pts;
    s.max_pts = std::max(s.max_pts, pts);
    if (s.last_presented) {
        const std::int64_t step = pts - *s.last_presented;
        if (s.nominal_step == 0)
            s.nominal_step = step;
        s.max_step = std::max(s.max_step, step);
        if (std::llabs(step - s.nominal_step) > kStepTolerance) {
            ++s.irregular_steps;
            if (!s.first_irregular)
                s.first_irregular = pts;
        }
    }
    s.last_presented = pts;
}

void StreamInspector::on_audio_frame(PesStream &s, const MpegAudioFrame &frame)
{
    const MpegAudioHeader &h = frame.header;
    ++s.audio_frames;
    remember(s.audio_kinds, std::make_pair(h.version, h.layer));
    remember(s.sample_rates, h.sample_rate);
    remember(s.modes, h.mode);
    remember(s.bitrates, h.bitrate_kbps);
    s.frame_samples = h.samples;
    s.frame_rate_hz = h.sample_rate;
    const double duration = h.samples * 90000.0 / h.sample_rate;
    if (frame.pts) {
        if (!s.first_audio_pts)
            s.first_audio_pts = frame.pts;
        if (s.predicted_pts) {
            const double gap = double(*frame.pts) - *s.predicted_pts;
            s.max_gap = std::max(s.max_gap, std::fabs(gap));
            if (std::fabs(gap) > kStepTolerance) {
                ++s.audio_gaps;
                if (!s.first_gap_pts)
                    s.first_gap_pts = frame.pts;
            }
        }
        s.predicted_pts = double(*frame.pts) + duration;
    } else if (s.predicted_pts) {
        *s.predicted_pts += duration;
    }
}

void StreamInspector::finish(std::int64_t end_offset)
{
    for (auto &stream : pes_) {
        close_pes(*stream);
        if (stream->video) {
            stream->video->finish();
            while (!stream->reorder.empty()) {
                present(*stream, stream->reorder.top());
                stream->reorder.pop();
            }
        }
    }
    timeline_.add_event({end_offset, kStreamEnd, 0, 0});
    timeline_.finish();
}

std::vector<PmtStream> StreamInspector::program_streams() const
{
    std::vector<PmtStream> streams;
    for (const auto &[pmt_pid, map] : pmts_)
        for (const PmtStream &s : map.streams)
            streams.push_back(s);
    if (!pmts_.empty())
        return streams;
    // Without any PMT, the PES streams found by their stream ids.
    for (const auto &s : pes_) {
        if (s->kind == PesStream::Kind::Video)
            streams.push_back({s->pid, stream_types::kH264});
        else if (s->kind == PesStream::Kind::Audio)
            streams.push_back({s->pid, stream_types::kMpeg1Audio});
    }
    return streams;
}

// ---- Report ----------------------------------------------------------------------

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

void judge(CheckResult &c, bool pass, const QString &figure, std::optional<double> value = {},
           const QString &detail = {})
{
    c.verdict = pass ? CheckVerdict::Pass : CheckVerdict::Fail;
    c.figure = figure;
    c.value = value;
    c.detail = detail;
}

void not_applicable(CheckResult &c, const QString &why)
{
    c.verdict = CheckVerdict::NotApplicable;
    c.figure = QStringLiteral("—");
    c.detail = why;
}

QString count_text(std::int64_t n, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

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
        judge(c, worst <= kTableRepetitionLimit, QStringLiteral("máx. ") + ms(worst, 0),
              worst * 1000, late.join(QStringLiteral(", ")));
        return c;
    };
    r.checks.push_back(table_check("pat_repetition", QStringLiteral("PAT presente y repetida"),
                                   {ts::kPatPid}, QStringLiteral("PAT")));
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
            if (map.pcr_pid < ts::kNullPid)
                remember(wanted, map.pcr_pid);
        }
        QStringList missing;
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
    judge(interval, f.intervals_over_limit == 0, QStringLiteral("máx. ") + ms(f.max_interval),
          f.max_interval * 1000,
          f.intervals_over_limit
              ? QStringLiteral("%1 intervalos de más de 40 ms").arg(f.intervals_over_limit)
              : QString());
    r.checks.push_back(interval);

    CheckResult jumps =
        make_check("pcr_discontinuity", group,
                   QStringLiteral("Discontinuidades del PCR sin indicador"), QStringLiteral("0"));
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

    const PesStream *video = nullptr;
    for (const auto &s : pes_)
        if (s->pid == cpb_pid_)
            video = s.get();
    CheckResult vstep =
        make_check("video_pts_step", group, QStringLiteral("Pasos del PTS de vídeo"),
                   QStringLiteral("una imagen"));
    if (!video || video->frames < 2) {
        not_applicable(vstep, QStringLiteral("sin vídeo H.264"));
    } else {
        const double nominal = video->nominal_step / 90000.0;
        vstep.limit = QStringLiteral("%1 por imagen").arg(ms(nominal, 2));
        QString detail;
        if (video->irregular_steps)
            detail = QStringLiteral("%1 pasos irregulares; el primero a %2 s")
                         .arg(video->irregular_steps)
                         .arg(spanish_decimal(
                             double(*video->first_irregular - *video->first_pts) / 90000.0, 2));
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
            max_gap = std::max(max_gap, s->max_gap / 90000.0);
            gaps += s->audio_gaps;
            if (s->audio_gaps && detail.isEmpty())
                detail = QStringLiteral("%1 saltos en PID %2; el primero a %3 s")
                             .arg(s->audio_gaps)
                             .arg(pid_text(s->pid))
                             .arg(spanish_decimal(
                                 double(*s->first_gap_pts - *s->first_audio_pts) / 90000.0, 2));
        }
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
    if (!rate || f.rate_windows == 0) {
        not_applicable(constancy, QStringLiteral("el flujo dura menos de 1 s"));
    } else {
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
    if (!videos.empty()) {
        facts.video_pid = videos.front().pid;
        facts.video_codec = stream_types::name(videos.front().stream_type);
    }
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
        CheckResult c = make_check(name, group, title, limit);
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
            return rate && std::fabs(*rate - t.frame_rate) < 0.005 && s.frame_mbs_only;
        }));
    r.checks.push_back(sps_check(
        "chroma_format", QStringLiteral("Submuestreo de color"),
        stream_types::chroma_name(t.chroma_format_idc),
        [](const h264::Sps &s) { return stream_types::chroma_name(s.chroma_format_idc); },
        [&](const h264::Sps &s) { return s.chroma_format_idc == t.chroma_format_idc; }));

    // Audio: at most one stream, MPEG-1 Layer II, by its frame headers.
    const PesStream *audio = nullptr;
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
        facts.channels = audio->modes.front() == 3 ? 1 : 2;
        facts.audio_bitrate_kbps = audio->bitrates.front();
        facts.audio_frames = audio->audio_frames;
        if (audio->first_audio_pts && audio->predicted_pts)
            facts.audio_duration =
                (*audio->predicted_pts - double(*audio->first_audio_pts)) / 90000.0;
    }

    CheckResult astream =
        make_check("audio_stream", group, QStringLiteral("Audio MPEG-1 Capa II (como mucho uno)"),
                   QStringLiteral("0 o 1 MPEG-1 Capa II"));
    QStringList audio_kinds;
    bool all_layer2 = true;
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
    if (cpb_pid_ < 0) {
        not_applicable(c, QStringLiteral("sin vídeo H.264"));
        r.checks.push_back(c);
        return;
    }
    const BufferModelResult result = cpb_.finish();
    if (!result.evaluated) {
        judge(c, false, QStringLiteral("sin retardo inicial"), {},
              QStringLiteral("ninguna imagen lleva un SEI de periodo de buffering"));
        r.checks.push_back(c);
        return;
    }
    QStringList detail{
        QStringLiteral("retardo inicial %1").arg(ms(result.initial_delay / 90000.0, 0))};
    if (result.underflows)
        detail
            << QStringLiteral("%1 imágenes sin llegar a tiempo (vaciado)").arg(result.underflows);
    if (result.overflows)
        detail << QStringLiteral("%1 desbordamientos").arg(result.overflows);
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
    if (start_time_ && end_time_)
        facts.duration = double(*end_time_ - *start_time_) / kTicks27;
    facts.mux_rate = timeline_.figures().mux_rate();
    facts.service_name = service_name_;

    add_transport_checks(r, read);
    add_timing_checks(r);
    add_rate_checks(r);
    add_profile_checks(r);
    add_buffer_check(r);
    return r;
}

}  // namespace

StreamReport check_transport_stream(const QString &path, const KeepGoing &keep_going,
                                    const StreamTargets &targets)
{
    StreamInspector inspector(targets);
    std::int64_t end_offset = 0;
    const TsReadResult read = read_ts_packets(
        path, keep_going, [&](const std::uint8_t *packets, std::size_t count, std::int64_t offset) {
            for (std::size_t i = 0; i < count; ++i)
                inspector.on_packet(packets + i * ts::kPacketSize,
                                    offset + std::int64_t(i) * ts::kPacketSize);
            end_offset = offset + std::int64_t(count) * ts::kPacketSize;
        });

    StreamReport report;
    using Status = TsReadResult::Status;
    switch (read.status) {
    case Status::Cancelled:
        report.cancelled = true;
        break;
    case Status::Unreadable:
        report.error = StreamReport::FileError::Unreadable;
        break;
    case Status::Empty:
        report.error = StreamReport::FileError::Empty;
        break;
    case Status::NotTransportStream:
        report.error = StreamReport::FileError::NotTransportStream;
        break;
    case Status::Finished:
        inspector.finish(end_offset);
        report = inspector.report(read);
        break;
    }
    report.error_message = read_error_message(read, path);
    if (read.status == Status::Finished && !report.facts.mux_rate) {
        // Fewer than two PCRs: the file is a fragment that cannot be timed at all.
        report.error = StreamReport::FileError::Truncated;
        report.error_message =
            QStringLiteral("%1 está incompleto: sus %2 paquetes no llegan a dos referencias de "
                           "reloj (PCR), así que no se puede comprobar.")
                .arg(quoted_file_name(path))
                .arg(read.packets);
        report.checks.clear();
    }
    report.path = path;
    return report;
}

}  // namespace vaskel
