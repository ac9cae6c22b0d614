#pragma once

#include <cstdint>
#include <optional>

// Field access for 188-byte MPEG transport stream packets, and the 33-bit time stamps
// they carry. Every function expects a whole packet.
namespace vaskel::ts {

constexpr int kPacketSize = 188;
constexpr std::uint8_t kSyncByte = 0x47;
constexpr int kPatPid = 0x0000;
constexpr int kSdtPid = 0x0011;
constexpr int kNullPid = 0x1fff;
constexpr std::int64_t kSystemClock = 27000000;  // PCR ticks per second
constexpr std::int64_t kTimestampClock = 90000;  // PTS/DTS ticks per second
constexpr std::int64_t kTimestampWrap = std::int64_t(1) << 33;

inline int pid(const std::uint8_t *p)
{
    return ((p[1] & 0x1f) << 8) | p[2];
}
inline bool transport_error(const std::uint8_t *p)
{
    return p[1] & 0x80;
}
inline bool payload_unit_start(const std::uint8_t *p)
{
    return p[1] & 0x40;
}
inline bool has_adaptation_field(const std::uint8_t *p)
{
    return p[3] & 0x20;
}
inline bool has_payload(const std::uint8_t *p)
{
    return p[3] & 0x10;
}
inline int continuity_counter(const std::uint8_t *p)
{
    return p[3] & 0x0f;
}

// Offset of the payload inside the packet; kPacketSize when there is none (or when
// the adaptation field claims more than the packet holds).
inline int payload_offset(const std::uint8_t *p)
{
    if (!has_payload(p))
        return kPacketSize;
    if (!has_adaptation_field(p))
        return 4;
    const int offset = 5 + p[4];
    return offset > kPacketSize ? kPacketSize : offset;
}

struct AdaptationField {
    bool discontinuity = false;
    bool random_access = false;
    std::optional<std::int64_t> pcr;  // 27 MHz ticks (base * 300 + extension)
};

inline AdaptationField adaptation_field(const std::uint8_t *p)
{
    AdaptationField field;
    if (!has_adaptation_field(p) || p[4] == 0)
        return field;
    const std::uint8_t flags = p[5];
    field.discontinuity = flags & 0x80;
    field.random_access = flags & 0x40;
    if ((flags & 0x10) && p[4] >= 7) {
        const std::int64_t base = (std::int64_t(p[6]) << 25) | (std::int64_t(p[7]) << 17)
                                  | (std::int64_t(p[8]) << 9) | (std::int64_t(p[9]) << 1)
                                  | (p[10] >> 7);
        const std::int64_t extension = ((p[10] & 0x01) << 8) | p[11];
        field.pcr = base * 300 + extension;
    }
    return field;
}

// A PTS or DTS field of a PES header (5 bytes, marker bits ignored).
inline std::int64_t read_timestamp(const std::uint8_t *b)
{
    return (std::int64_t(b[0] & 0x0e) << 29) | (std::int64_t(b[1]) << 22)
           | (std::int64_t(b[2] & 0xfe) << 14) | (std::int64_t(b[3]) << 7) | (b[4] >> 1);
}

// The start of a PES packet, as found at the start of a payload unit.
struct PesHeader {
    int stream_id = 0;
    std::optional<std::int64_t> pts;  // 33-bit, as written
    std::optional<std::int64_t> dts;
    int header_size = 0;  // bytes before the elementary stream data
};

// Reads the PES header at the start of `payload`; nothing when the bytes are not one
// or it does not fit in them.
inline std::optional<PesHeader> parse_pes_header(const std::uint8_t *payload, int size)
{
    if (size < 9 || payload[0] != 0 || payload[1] != 0 || payload[2] != 1)
        return std::nullopt;
    PesHeader header;
    header.stream_id = payload[3];
    header.header_size = 9 + payload[8];
    if (header.header_size > size)
        return std::nullopt;
    const int flags = payload[7] >> 6;
    if ((flags & 2) && header.header_size >= 14)
        header.pts = read_timestamp(payload + 9);
    if (flags == 3 && header.header_size >= 19)
        header.dts = read_timestamp(payload + 14);
    return header;
}

// Turns 33-bit time stamps, which wrap every 26.5 hours, into a running count: each
// value is placed as close as possible to the one before it.
class TimestampUnwrapper {
public:
    std::int64_t unwrap(std::int64_t value)
    {
        if (!has_last_) {
            has_last_ = true;
            last_ = value;
            return last_;
        }
        std::int64_t delta = (value - last_) % kTimestampWrap;
        if (delta < 0)
            delta += kTimestampWrap;
        if (delta >= kTimestampWrap / 2)
            delta -= kTimestampWrap;
        last_ += delta;
        return last_;
    }

private:
    bool has_last_ = false;
    std::int64_t last_ = 0;
};

}  // namespace vaskel::ts
