/*
 * Decodes the few H.264 structures the stream check needs. Emulation prevention bytes are stripped
 * from a NAL payload, then a bit reader walks the fields in coded order and skips those that are
 * not kept. parse_sps fills an Sps with profile, level, cropped size, VUI timing and HRD
 * schedules. parse_buffering_period looks up the SPS named in the message in an SpsTable to learn
 * how many delays there are and how wide each is, so that SPS must have been parsed first. Overrun
 * is tested once at the end of each parse rather than after every field.
 */
#include "app_core/stream_check/h264_syntax.h"

namespace vaskel::h264 {

namespace {

// Reads bits most significant first. Reading past the end yields zeros and marks the
// reader, so a cut unit is refused once instead of being checked at every field.
class BitReader {
public:
    // Holds a reference, so the vector must outlive the reader; each parse builds its vector
    // locally before making the reader.
    BitReader(const std::vector<std::uint8_t> &bytes) : data_(bytes) {}

    // Bits are shifted in one at a time, so at most 32 fit in the result; a count of 0 yields 0.
    std::uint32_t bits(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 1) | bit();
        return value;
    }

    std::uint32_t bit()
    {
        // Past the end the position does not advance, so every further read also yields zero and
        // keeps the overrun flag.
        if (position_ >= data_.size() * 8) {
            overrun_ = true;
            return 0;
        }
        // The most significant bit of each byte comes first: position 10 reads byte 1, bit 5.
        const std::uint32_t value = (data_[position_ / 8] >> (7 - position_ % 8)) & 1;
        ++position_;
        return value;
    }

    // Unsigned exp-Golomb code.
    std::uint32_t ue()
    {
        int leading_zeros = 0;
        while (bit() == 0) {
            // An overrun, or more than 31 leading zeros whose value could not fit 32 bits, flags
            // the reader and yields 0.
            if (overrun_ || ++leading_zeros > 31) {
                overrun_ = true;
                return 0;
            }
        }
        if (leading_zeros == 0)
            return 0;
        // For the bits 00111 there are two leading zeros, bits(2) reads 11 = 3, and the value is
        // (1 << 2) - 1 + 3 = 6.
        return (std::uint32_t(1) << leading_zeros) - 1 + bits(leading_zeros);
    }

    // Signed exp-Golomb code: 1, -1, 2, -2, ...
    std::int32_t se()
    {
        const std::uint32_t code = ue();
        // Code 5 gives magnitude 3 and is odd, so +3; code 6 also gives 3 and is even, so -3; code
        // 0 gives 0.
        const auto magnitude = std::int32_t((code + 1) / 2);
        return (code & 1) ? magnitude : -magnitude;
    }

    // Moving past the end here does not set overrun_, which is why overrun() also compares the
    // position with the size.
    void skip(std::size_t count) { position_ += count; }
    bool overrun() const { return overrun_ || position_ > data_.size() * 8; }
    bool byte_aligned() const { return position_ % 8 == 0; }
    // Gives zero rather than a wrapped count once the position is at or past the end.
    std::size_t bits_left() const
    {
        return position_ >= data_.size() * 8 ? 0 : data_.size() * 8 - position_;
    }

private:
    const std::vector<std::uint8_t> &data_;
    std::size_t position_ = 0;
    bool overrun_ = false;
};

// Profiles listed here carry chroma format, bit depth and scaling matrix fields in their SPS; any
// other profile_idc has none of them and keeps the 4:2:0 default.
bool has_chroma_format_syntax(int profile_idc)
{
    switch (profile_idc) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
        return true;
    default:
        return false;
    }
}

// The lists are not kept, but their length in bits varies, so the delta chain must still be
// decoded. Once a delta makes next_scale 0, no more deltas are read for the remaining entries.
void skip_scaling_list(BitReader &reader, int size)
{
    int last_scale = 8;
    int next_scale = 8;
    for (int j = 0; j < size && !reader.overrun(); ++j) {
        if (next_scale != 0)
            next_scale = (last_scale + reader.se() + 256) % 256;
        last_scale = next_scale == 0 ? last_scale : next_scale;
    }
}

// Only the first schedule's rate, size and CBR flag are stored; later schedules are read just to
// move past them. cpb_count keeps the coded count so that parse_buffering_period can read that
// many delay pairs.
HrdParameters read_hrd(BitReader &reader)
{
    HrdParameters hrd;
    hrd.cpb_count = int(reader.ue()) + 1;
    const std::uint32_t bit_rate_scale = reader.bits(4);
    const std::uint32_t cpb_size_scale = reader.bits(4);
    for (int i = 0; i < hrd.cpb_count && i < 32 && !reader.overrun(); ++i) {
        const std::uint64_t bit_rate_value = std::uint64_t(reader.ue()) + 1;
        const std::uint64_t cpb_size_value = std::uint64_t(reader.ue()) + 1;
        const bool cbr = reader.bit();
        if (i == 0) {
            // A value of 1 at scale 0 gives 1 << 6 = 64 bit/s; the buffer size shifts by 4 + scale
            // instead.
            hrd.bit_rate = bit_rate_value << (6 + bit_rate_scale);
            hrd.cpb_size = cpb_size_value << (4 + cpb_size_scale);
            hrd.cbr = cbr;
        }
    }
    // Kept because the delays in buffering period messages are this many bits wide.
    hrd.initial_cpb_removal_delay_length = int(reader.bits(5)) + 1;
    reader.bits(5);  // cpb_removal_delay_length_minus1
    reader.bits(5);  // dpb_output_delay_length_minus1
    reader.bits(5);  // time_offset_length
    return hrd;
}

void read_vui(BitReader &reader, Sps &sps)
{
    // Each optional block is read only to stay aligned with the fields after it; only the timing
    // and the HRD parameters are stored.
    if (reader.bit()) {             // aspect_ratio_info_present_flag
        if (reader.bits(8) == 255)  // Extended_SAR
            reader.bits(32);
    }
    if (reader.bit())  // overscan_info_present_flag
        reader.bit();
    if (reader.bit()) {  // video_signal_type_present_flag
        reader.bits(4);
        if (reader.bit())  // colour_description_present_flag
            reader.bits(24);
    }
    if (reader.bit()) {  // chroma_loc_info_present_flag
        reader.ue();
        reader.ue();
    }
    if (reader.bit()) {  // timing_info_present_flag
        sps.num_units_in_tick = reader.bits(32);
        sps.time_scale = reader.bits(32);
        sps.fixed_frame_rate = reader.bit();
    }
    // The NAL HRD present flag comes first, then the VCL one, each followed by its parameters.
    if (reader.bit())
        sps.nal_hrd = read_hrd(reader);
    if (reader.bit())
        sps.vcl_hrd = read_hrd(reader);
    // The rest (low delay, picture structure, bitstream restrictions) is not used.
}

}  // namespace

// A time_scale of 50 with num_units_in_tick 1 gives 25 frames per second. Either count at zero, as
// when the VUI has no timing, gives nothing.
std::optional<double> Sps::frame_rate() const
{
    if (num_units_in_tick == 0 || time_scale == 0)
        return std::nullopt;
    return double(time_scale) / (2.0 * num_units_in_tick);
}

// fixed_frame_rate and the HRD cpb_count are not among the compared fields, so two sets differing
// only in those compare equal.
bool Sps::operator==(const Sps &o) const
{
    auto same_hrd = [](const std::optional<HrdParameters> &a,
                       const std::optional<HrdParameters> &b) {
        if (a.has_value() != b.has_value())
            return false;
        return !a
               || (a->bit_rate == b->bit_rate && a->cpb_size == b->cpb_size && a->cbr == b->cbr
                   && a->initial_cpb_removal_delay_length == b->initial_cpb_removal_delay_length);
    };
    return id == o.id && profile_idc == o.profile_idc && constraint_flags == o.constraint_flags
           && level_idc == o.level_idc && chroma_format_idc == o.chroma_format_idc
           && width == o.width && height == o.height && frame_mbs_only == o.frame_mbs_only
           && num_units_in_tick == o.num_units_in_tick && time_scale == o.time_scale
           && same_hrd(nal_hrd, o.nal_hrd) && same_hrd(vcl_hrd, o.vcl_hrd);
}

// After two zero bytes a 0x03 is dropped and the zero count restarts, so 00 00 03 01 becomes 00 00
// 01. A 0x03 after fewer zeros is kept.
std::vector<std::uint8_t> unescape_rbsp(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        if (zeros >= 2 && byte == 0x03) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out.push_back(byte);
    }
    return out;
}

std::optional<Sps> parse_sps(const std::uint8_t *nal, std::size_t size)
{
    // nal[0] is the NAL header, whose low five bits give the type; the payload starts after it.
    if (size < 4 || (nal[0] & 0x1f) != kNalSps)
        return std::nullopt;
    const std::vector<std::uint8_t> rbsp = unescape_rbsp(nal + 1, size - 1);
    BitReader reader(rbsp);
    Sps sps;
    sps.profile_idc = int(reader.bits(8));
    sps.constraint_flags = int(reader.bits(8));
    sps.level_idc = int(reader.bits(8));
    sps.id = int(reader.ue());
    // Ids above 31 could not index an SpsTable.
    if (sps.id > 31)
        return std::nullopt;
    bool separate_colour_planes = false;
    if (has_chroma_format_syntax(sps.profile_idc)) {
        sps.chroma_format_idc = int(reader.ue());
        if (sps.chroma_format_idc == 3)
            separate_colour_planes = reader.bit();
        reader.ue();         // bit_depth_luma_minus8
        reader.ue();         // bit_depth_chroma_minus8
        reader.bit();        // qpprime_y_zero_transform_bypass_flag
        if (reader.bit()) {  // seq_scaling_matrix_present_flag
            // Eight lists, or twelve for 4:4:4. The first six hold 16 entries each and the rest
            // 64.
            const int lists = sps.chroma_format_idc != 3 ? 8 : 12;
            for (int i = 0; i < lists; ++i)
                if (reader.bit())
                    skip_scaling_list(reader, i < 6 ? 16 : 64);
        }
    }
    reader.ue();  // log2_max_frame_num_minus4
    const std::uint32_t poc_type = reader.ue();
    if (poc_type == 0) {
        reader.ue();  // log2_max_pic_order_cnt_lsb_minus4
    } else if (poc_type == 1) {
        reader.bit();  // delta_pic_order_always_zero_flag
        reader.se();   // offset_for_non_ref_pic
        reader.se();   // offset_for_top_to_bottom_field
        const std::uint32_t cycle = reader.ue();
        // The cycle is capped at 256 entries and ends early on overrun.
        for (std::uint32_t i = 0; i < cycle && i < 256 && !reader.overrun(); ++i)
            reader.se();
    }
    reader.ue();   // max_num_ref_frames
    reader.bit();  // gaps_in_frame_num_value_allowed_flag
    // Macroblocks are 16 samples wide.
    const int width_in_mbs = int(reader.ue()) + 1;
    const int height_in_map_units = int(reader.ue()) + 1;
    sps.frame_mbs_only = reader.bit();
    if (!sps.frame_mbs_only)
        reader.bit();  // mb_adaptive_frame_field_flag
    reader.bit();      // direct_8x8_inference_flag
    int crop_left = 0, crop_right = 0, crop_top = 0, crop_bottom = 0;
    if (reader.bit()) {
        crop_left = int(reader.ue());
        crop_right = int(reader.ue());
        crop_top = int(reader.ue());
        crop_bottom = int(reader.ue());
    }
    if (reader.bit())
        read_vui(reader, sps);
    // One test covers every field read above, because the reader yields zeros past the end instead
    // of stopping.
    if (reader.overrun())
        return std::nullopt;

    // Cropping counts in chroma samples: two luma columns for 4:2:0 and 4:2:2, two
    // rows for 4:2:0, and twice the rows again where frames are coded as field pairs.
    const int chroma_array_type = separate_colour_planes ? 0 : sps.chroma_format_idc;
    const int sub_width = (chroma_array_type == 1 || chroma_array_type == 2) ? 2 : 1;
    const int sub_height = chroma_array_type == 1 ? 2 : 1;
    const int field_factor = sps.frame_mbs_only ? 1 : 2;
    const int crop_unit_x = chroma_array_type == 0 ? 1 : sub_width;
    const int crop_unit_y = (chroma_array_type == 0 ? 1 : sub_height) * field_factor;
    // For 1920 wide 4:2:0 video, 120 macroblocks give 1920 and no crop is needed.
    sps.width = width_in_mbs * 16 - crop_unit_x * (crop_left + crop_right);
    sps.height = field_factor * height_in_map_units * 16 - crop_unit_y * (crop_top + crop_bottom);
    return sps;
}

std::optional<BufferingPeriod> parse_buffering_period(const std::uint8_t *nal, std::size_t size,
                                                      const SpsTable &sps_table)
{
    // The header byte and at least one payload byte are needed.
    if (size < 2 || (nal[0] & 0x1f) != kNalSei)
        return std::nullopt;
    const std::vector<std::uint8_t> rbsp = unescape_rbsp(nal + 1, size - 1);
    std::size_t pos = 0;
    // sei_message: type and size each as a run of 0xFF bytes plus a last byte.
    while (pos + 2 <= rbsp.size() && rbsp[pos] != 0x80) {
        std::uint32_t type = 0;
        while (pos < rbsp.size() && rbsp[pos] == 0xff)
            type += 255, ++pos;
        if (pos >= rbsp.size())
            return std::nullopt;
        type += rbsp[pos++];
        std::uint32_t payload_size = 0;
        while (pos < rbsp.size() && rbsp[pos] == 0xff)
            payload_size += 255, ++pos;
        if (pos >= rbsp.size())
            return std::nullopt;
        payload_size += rbsp[pos++];
        // A payload running past the end refuses the whole unit.
        if (pos + payload_size > rbsp.size())
            return std::nullopt;
        // Type 0 is the buffering period; any other message is stepped over by its size.
        if (type == 0) {
            const std::vector<std::uint8_t> payload(rbsp.begin() + long(pos),
                                                    rbsp.begin() + long(pos + payload_size));
            BitReader reader(payload);
            BufferingPeriod period;
            period.sps_id = int(reader.ue());
            // Without a parsed SPS of that id the delay widths are unknown, so nothing is
            // returned.
            if (period.sps_id > 31 || !sps_table[std::size_t(period.sps_id)])
                return std::nullopt;
            const Sps &sps = *sps_table[std::size_t(period.sps_id)];
            // Each schedule codes a delay and an offset of the same width; only the first
            // schedule's delay is returned.
            auto read_delays = [&reader](const HrdParameters &hrd) {
                std::uint32_t first = 0;
                for (int i = 0; i < hrd.cpb_count; ++i) {
                    const std::uint32_t delay = reader.bits(hrd.initial_cpb_removal_delay_length);
                    reader.bits(hrd.initial_cpb_removal_delay_length);  // its offset
                    if (i == 0)
                        first = delay;
                }
                return first;
            };
            // The NAL HRD delays come before the VCL ones in the message, so this order must hold.
            if (sps.nal_hrd)
                period.nal_initial_cpb_removal_delay = read_delays(*sps.nal_hrd);
            if (sps.vcl_hrd)
                period.vcl_initial_cpb_removal_delay = read_delays(*sps.vcl_hrd);
            if (reader.overrun())
                return std::nullopt;
            return period;
        }
        pos += payload_size;
    }
    return std::nullopt;
}

// An unknown code gives an empty string, not a null pointer.
const char *profile_name(int profile_idc)
{
    switch (profile_idc) {
    case 66:
        return "Baseline";
    case 77:
        return "Main";
    case 88:
        return "Extended";
    case 100:
        return "High";
    case 110:
        return "High 10";
    case 122:
        return "High 4:2:2";
    case 244:
        return "High 4:4:4";
    case 44:
        return "CAVLC 4:4:4";
    default:
        return "";
    }
}

std::string level_name(int level_idc, int constraint_flags)
{
    // Level 1b is written as 11 with constraint_set3 in the Baseline and Main profiles,
    // and as 9 in the others.
    if (level_idc == 9 || (level_idc == 11 && (constraint_flags & 0x10)))
        return "1b";
    // Level 40 gives "4.0" and 31 gives "3.1".
    return std::to_string(level_idc / 10) + "." + std::to_string(level_idc % 10);
}

}  // namespace vaskel::h264
