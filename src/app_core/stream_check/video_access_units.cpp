/*
 * Reads a file once and collects the H.264 access units of one video stream, together with the
 * first SPS seen. The PAT reader on PID 0 registers a PMT reader for each program it lists. The
 * first PMT naming an H.264 stream chooses the PID, or, before any PMT, the first PES start with a
 * video stream id does. Packets of the chosen PID have their PES headers stripped, and the time
 * stamps are unwrapped before the payload goes into the parser. The parser is flushed only after a
 * read that finished.
 */
#include "app_core/stream_check/video_access_units.h"

#include "app_core/stream_check/psi_tables.h"
#include "app_core/stream_check/stream_types.h"
#include "app_core/stream_check/ts_packet.h"

#include <map>
#include <memory>

namespace vaskel {

VideoAccessUnits read_video_access_units(const QString &path, const KeepGoing &keep_going)
{
    VideoAccessUnits result;
    // Units are appended in the order the parser completes them; only the first SPS is kept, later
    // ones are ignored.
    H264AccessUnitParser parser([&](const AccessUnit &unit) { result.units.push_back(unit); },
                                [&](const h264::Sps &sps) {
                                    if (!result.sps)
                                        result.sps = sps;
                                });

    std::map<int, std::unique_ptr<PsiTableReader>> tables;
    bool named_by_pmt = false;
    auto on_pmt = [&](const ProgramMap &map) {
        // Once a PID is chosen, by a PMT or by the PES fallback, later PMTs never switch streams.
        if (named_by_pmt || result.pid >= 0)
            return;  // a stream already being read is kept
        for (const PmtStream &s : map.streams) {
            if (s.stream_type == stream_types::kH264) {
                result.pid = s.pid;
                named_by_pmt = true;
                return;
            }
        }
    };
    PsiTableReader::Callbacks pat_callbacks;
    pat_callbacks.on_pat = [&](const std::vector<PatProgram> &programs) {
        for (const PatProgram &program : programs) {
            // Program 0 is skipped, since in the PAT it names the network PID, not a PMT. A PID
            // that already has a reader keeps it, so PAT repeats do not reset a PMT being
            // assembled.
            if (program.program_number == 0 || tables.count(program.pid))
                continue;
            PsiTableReader::Callbacks callbacks;
            callbacks.on_pmt = on_pmt;
            tables[program.pid] = std::make_unique<PsiTableReader>(
                PsiTableReader::Kind::Pmt, program.program_number, callbacks);
        }
    };
    // Lookups into `tables` happen while a PAT reader's callback may add entries; std::map
    // insertion does not invalidate the iterator being used.
    tables[ts::kPatPid] =
        std::make_unique<PsiTableReader>(PsiTableReader::Kind::Pat, 0, pat_callbacks);

    ts::TimestampUnwrapper unwrap;
    bool in_pes = false;
    const TsReadResult read = read_ts_packets(
        path, keep_going, [&](const std::uint8_t *packets, std::size_t count, std::int64_t) {
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t *p = packets + i * ts::kPacketSize;
                const int pid = ts::pid(p);
                // Packets flagged with a transport error or carrying no payload are never parsed.
                if (ts::transport_error(p) || !ts::has_payload(p))
                    continue;
                if (pid != result.pid) {
                    if (const auto table = tables.find(pid); table != tables.end()) {
                        table->second->push(p);
                        continue;
                    }
                    // Without a PMT yet, the first PES with a video stream id will do.
                    const int at = ts::payload_offset(p);
                    if (named_by_pmt || result.pid >= 0 || !ts::payload_unit_start(p)
                        || at + 4 > ts::kPacketSize || p[at] != 0 || p[at + 1] != 0
                        || p[at + 2] != 1 || (p[at + 3] & 0xf0) != 0xe0)
                        continue;
                    // The packet that made the choice falls through and is parsed at once as the
                    // stream's first PES start.
                    result.pid = pid;
                }
                int at = ts::payload_offset(p);
                if (ts::payload_unit_start(p)) {
                    const auto header = ts::parse_pes_header(p + at, ts::kPacketSize - at);
                    // A unit start without a valid PES header clears `in_pes`, so its continuation
                    // packets are dropped until the next good header.
                    in_pes = header.has_value();
                    if (!header)
                        continue;
                    std::optional<std::int64_t> pts, dts;
                    // DTS is unwrapped before PTS through the same unwrapper, so each stamp is
                    // placed close to the previous stamp of either kind.
                    if (header->dts)
                        dts = unwrap.unwrap(*header->dts);
                    if (header->pts)
                        pts = unwrap.unwrap(*header->pts);
                    parser.start_pes(pts, dts);
                    at += header->header_size;
                }
                // `at` can reach 188 when the header fills the packet; then there is nothing to
                // feed.
                if (in_pes && at < ts::kPacketSize)
                    parser.feed(p + at, std::size_t(ts::kPacketSize - at));
            }
        });

    result.cancelled = read.status == TsReadResult::Status::Cancelled;
    // Empty for finished or cancelled reads, a Spanish sentence otherwise.
    result.error = read_error_message(read, path);
    // Cancelled or failed reads skip `finish`, so a partly fed last unit is not emitted.
    if (read.status == TsReadResult::Status::Finished)
        parser.finish();
    return result;
}

}  // namespace vaskel
