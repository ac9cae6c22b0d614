#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vaskel::h264 {

// NAL unit types this reader acts on.
enum NalType : int {
    kNalSlice = 1,
    kNalIdrSlice = 5,
    kNalSei = 6,
    kNalSps = 7,
    kNalPps = 8,
    kNalAccessUnitDelimiter = 9,
    kNalEndOfSequence = 10,
    kNalEndOfStream = 11,
    kNalFillerData = 12,
};

// Hypothetical reference decoder parameters of one delivery schedule.
struct HrdParameters {
    std::uint64_t bit_rate = 0;  // bit/s
    std::uint64_t cpb_size = 0;  // bits
    bool cbr = false;
    int initial_cpb_removal_delay_length = 24;  // bits of the delays in buffering periods
    int cpb_count = 1;
};

// The facts of a sequence parameter set that the stream check and the buffer model use.
struct Sps {
    int id = 0;
    int profile_idc = 0;
    int constraint_flags = 0;  // constraint_set0..5 in the high bits of one byte
    int level_idc = 0;
    int chroma_format_idc = 1;  // 0 mono, 1 4:2:0, 2 4:2:2, 3 4:4:4
    int width = 0;              // displayed size, after cropping
    int height = 0;
    bool frame_mbs_only = true;
    // Timing from the VUI: frames per second = time_scale / (2 * num_units_in_tick).
    std::uint32_t num_units_in_tick = 0;
    std::uint32_t time_scale = 0;
    bool fixed_frame_rate = false;
    std::optional<HrdParameters> nal_hrd;
    std::optional<HrdParameters> vcl_hrd;

    std::optional<double> frame_rate() const;
    bool operator==(const Sps &other) const;
    bool operator!=(const Sps &other) const { return !(*this == other); }
};

// Delays of a buffering period SEI message, for the first delivery schedule.
struct BufferingPeriod {
    int sps_id = 0;
    std::optional<std::uint32_t> nal_initial_cpb_removal_delay;  // 90 kHz ticks
    std::optional<std::uint32_t> vcl_initial_cpb_removal_delay;
};

// The payload of a NAL unit with its emulation prevention bytes (00 00 03) removed.
std::vector<std::uint8_t> unescape_rbsp(const std::uint8_t *data, std::size_t size);

// Reads a sequence parameter set NAL unit (header byte included). Nothing for a
// unit that is cut short or uses syntax outside H.264's published profiles.
std::optional<Sps> parse_sps(const std::uint8_t *nal, std::size_t size);

// The sequence parameter sets seen so far, by id.
using SpsTable = std::array<std::optional<Sps>, 32>;

// Reads the buffering period message of an SEI NAL unit (header byte included); the
// SPS it names gives the field lengths. Nothing when the unit holds no such message.
std::optional<BufferingPeriod> parse_buffering_period(const std::uint8_t *nal, std::size_t size,
                                                      const SpsTable &sps_table);

// Display names of profile_idc and level_idc ("Main", "4.0"); an unknown profile has
// an empty name.
const char *profile_name(int profile_idc);
std::string level_name(int level_idc, int constraint_flags);

}  // namespace vaskel::h264
