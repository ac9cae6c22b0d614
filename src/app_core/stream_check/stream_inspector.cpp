/*
 * Inspects a transport stream in one pass. on_packet counts packets and continuity errors and
 * passes PCRs to the timeline. On its first payload start, each PID is classified as tables or
 * PES, and its payload is then routed to a table reader or to a video or audio parser. Table
 * sections, PES starts with a PTS and PES ends are logged at byte offsets, and the timeline later
 * returns each one to on_timed with a 27 MHz arrival time. finish must follow the last packet: it
 * closes open PES, drains the picture reorder heap and logs the stream end.
 */
#include "app_core/stream_check/stream_inspector.h"

#include "app_core/stream_check/stream_types.h"

#include <cmath>

namespace vaskel::inspection {

// Callbacks capture pid, so each reader reports under its own PID. The PAT callback calls back
// into this method, so PMT readers are added while the PAT is still being read. The index is taken
// before the push, so it points at the new reader.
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
            // Only Unknown PIDs get a reader, so a repeated PAT, or a PID already taken as PES,
            // adds no second reader.
            if (pids_[program.pid].role == Role::Unknown)
                add_psi(program.pid, PsiTableReader::Kind::Pmt, program.program_number);
        }
    };
    callbacks.on_pmt = [this, pid](const ProgramMap &map) {
        pmts_[pid] = map;
        for (const PmtStream &s : map.streams)
            stream_types_[s.pid] = s.stream_type;
        // The first PMT naming a real PCR PID replaces any PID guessed from the first PCR in
        // on_packet; later PMTs change nothing.
        if (!pcr_pid_from_pmt_ && map.pcr_pid < ts::kNullPid) {
            pcr_pid_ = map.pcr_pid;
            pcr_pid_from_pmt_ = true;
        }
    };
    callbacks.on_sdt = [this](const ServiceDescription &service) {
        if (!service_)
            service_ = service;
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
    // Only the null PID returns here; other Ignored PIDs still get continuity and PCR handling.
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
        // Example: with last_cc 15 the next expected is (15+1)&0x0f = 0. A single 15 again is a
        // repeat. Another 15 after that fails both tests and counts an error.
        if (state.last_cc >= 0 && !field.discontinuity) {
            if (cc == state.last_cc && !state.repeated)
                repeat = true;
            else if (cc != ((state.last_cc + 1) & 0x0f))
                ++state.continuity_errors;
        }
        // Any non-repeat clears the flag, so a later single duplicate is allowed again.
        state.repeated = repeat;
        state.last_cc = cc;
    }

    // PCRs are read before the error and repeat returns below, so errored or repeated packets
    // still reach the timeline.
    if (field.pcr) {
        // Until a PMT names one, the first PID seen carrying a PCR becomes the PCR PID.
        if (pcr_pid_ < 0)
            pcr_pid_ = pid;
        if (pid == pcr_pid_)
            timeline_.add_pcr(offset, *field.pcr, field.discontinuity);
    }
    if (error || repeat || !ts::has_payload(p))
        return;

    const int at = ts::payload_offset(p);
    // A PID is classified only at a payload unit start; its earlier packets are dropped. The
    // switch below then acts on the role just given.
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
    // A PES start code 00 00 01 followed by the stream id byte.
    if (size >= 4 && payload[0] == 0 && payload[1] == 0 && payload[2] == 1) {
        auto stream = std::make_unique<PesStream>();
        stream->pid = pid;
        stream->stream_id = payload[3];
        const auto type = stream_types_.find(pid);
        const int stream_type = type == stream_types_.end() ? -1 : type->second;
        // Example: 0xE3 & 0xf0 = 0xe0 is a video id; 0xC1 & 0xe0 = 0xc0 is an audio id.
        const bool video_id = (stream->stream_id & 0xf0) == 0xe0;
        const bool audio_id = (stream->stream_id & 0xe0) == 0xc0;
        PesStream *s = stream.get();
        // A PMT stream type wins, and stream ids are used only when no type is known. Other PES
        // still become Role::Pes with kind Other and no parser.
        if (stream_type == stream_types::kH264 || (stream_type < 0 && video_id)) {
            s->kind = PesStream::Kind::Video;
            // The first video PID found is the only one fed to the buffer model.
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
    // Skips the pointer field and needs five section bytes, so the program number in bytes 3 and 4
    // can be read.
    if (1 + pointer + 5 <= size && payload[1 + pointer] == 0x02) {
        const std::uint8_t *section = payload + 1 + pointer;
        add_psi(pid, PsiTableReader::Kind::Pmt, (section[3] << 8) | section[4]);
        return;
    }
    // Anything else stays Ignored for the rest of the stream.
    state.role = Role::Ignored;
}

void StreamInspector::on_pes_packet(PesStream &s, const std::uint8_t *p, std::int64_t offset,
                                    int at)
{
    const std::uint8_t *payload = p + at;
    int size = ts::kPacketSize - at;
    // The previous PES is closed first, so its end event carries the offset of its own last
    // packet.
    if (ts::payload_unit_start(p)) {
        close_pes(s);
        s.in_pes = true;
        const auto header = ts::parse_pes_header(payload, size);
        std::optional<std::int64_t> pts, dts;
        if (header && header->dts)
            dts = s.unwrap.unwrap(*header->dts);
        if (header && header->pts)
            pts = s.unwrap.unwrap(*header->pts);
        // DTS is the decode time when present, else PTS.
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
    // Packets before the PID's first unit start carry a partial PES and are skipped.
    if (!s.in_pes)
        return;
    // Updated even for an empty payload, since the packet still belongs to this PES.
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
    // A PES with neither PTS nor DTS logs no end event.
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
        // The first PAT interval is measured from the stream start, so a late first PAT counts
        // against the limit.
        table_repetition_[ts::kPatPid].last = time;
        break;
    case kStreamEnd:
        end_time_ = time;
        break;
    case kTableSection:
        // Only PAT sections (table id 0x00) on PID 0 and PMT sections (0x02) on other PIDs are
        // timed.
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
        // A last byte arriving at or after its decode time counts as late.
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
    // Example: a 25 fps SPS gives a nominal step of 3600 ticks. Without a rate, present takes the
    // first observed step.
    if (s.nominal_step == 0 && !s.sps_seen.empty()) {
        if (const auto rate = s.sps_seen.front().frame_rate(); rate && *rate > 0)
            s.nominal_step = std::llround(90000 / *rate);
    }
    // A min-heap of PTS. When a push makes it hold more than kReorderDepth, the smallest PTS is
    // presented.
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
        // Example: nominal 3600 and step 3603 differ by 3, more than the tolerance of 2, so the
        // step counts as irregular.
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
    // Frame length in 90 kHz ticks, e.g. 1152 samples at 48000 Hz gives 2160.
    const double duration = h.samples * 90000.0 / h.sample_rate;
    if (frame.pts) {
        if (!s.first_audio_pts)
            s.first_audio_pts = frame.pts;
        if (s.predicted_pts) {
            // The gap is measured against the previous frame's PTS plus its duration. Frames
            // without a PTS only push the prediction forward.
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
            // Flushing the parser may deliver final access units into the heap, so draining must
            // come after it.
            stream->video->finish();
            while (!stream->reorder.empty()) {
                present(*stream, stream->reorder.top());
                stream->reorder.pop();
            }
        }
    }
    // The end event goes in before the timeline finishes, so on_timed still sets end_time_.
    timeline_.add_event({end_offset, kStreamEnd, 0, 0});
    timeline_.finish();
}

// Lists the streams of every PMT read, in PMT PID order. With no PMT, it uses the PES kinds found
// from stream ids, with assumed types, and leaves out kind Other.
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

}  // namespace vaskel::inspection
