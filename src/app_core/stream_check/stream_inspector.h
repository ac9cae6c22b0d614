#pragma once

// The one pass over a transport stream behind check_transport_stream(): what each PID,
// PES stream, table and PCR shows as the packets go by (stream_inspector.cpp), and the
// checks made of it at the end (stream_checks.cpp).

#include "app_core/stream_check/cpb_model.h"
#include "app_core/stream_check/h264_access_units.h"
#include "app_core/stream_check/mpeg_audio_frames.h"
#include "app_core/stream_check/pcr_timeline.h"
#include "app_core/stream_check/psi_tables.h"
#include "app_core/stream_check/stream_checker.h"
#include "app_core/stream_check/ts_packet.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <vector>

namespace vaskel::inspection {

constexpr double kTableRepetitionLimit = 0.5;  // seconds, PAT and PMT
constexpr double kPtsRepetitionLimit = 0.7;    // seconds
constexpr std::int64_t kStepTolerance = 2;     // 90 kHz ticks of rounding in PTS steps
constexpr std::size_t kReorderDepth = 16;      // pictures held to put PTS in display order
constexpr std::size_t kMaxDistinct = 8;        // different values kept per profile fact
constexpr double kTicks27 = 27e6;
constexpr std::int64_t kTimestampWrap27 = ts::kTimestampWrap * 300;

enum EventKind { kStreamStart, kStreamEnd, kTableSection, kPesWithPts, kPesEnd };

enum class Role : std::uint8_t { Unknown, Psi, Pes, Ignored };

// Keeps the first few different values of a fact.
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
    explicit StreamInspector(const StreamTargets &targets)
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
    std::optional<ServiceDescription> service_;   // the first SDT read
    std::optional<std::int64_t> start_time_;
    std::optional<std::int64_t> end_time_;
    std::int64_t current_offset_ = 0;
};

}  // namespace vaskel::inspection
