#include "app_core/stream_check/h264_access_units.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VASKEL_SSE2 1
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VASKEL_AVX2 1
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace vaskel {

namespace {

// Parameter sets and SEI are small; a larger unit of these kinds is not parsed.
constexpr std::size_t kMaxParsedNal = 64 * 1024;
constexpr std::int64_t kDefaultFrameTicks = 3000;  // 30 fps, until the stream says more

int lowest_bit(unsigned mask)
{
#if defined(_MSC_VER)
    unsigned long index;
    _BitScanForward(&index, mask);
    return int(index);
#else
    return __builtin_ctz(mask);
#endif
}

// Where 01 bytes that follow two zero bytes are: the start codes. The byte stream of a
// picture is mostly slice data without any, so this scan is where the parser spends
// its time; it looks at 16 or 32 bytes at a time where the processor can.
//
// Each function returns the index j >= from (from >= 2) of the first such 01 byte, or
// `size`.
std::size_t find_start_code_bytewise(const std::uint8_t *data, std::size_t from, std::size_t size)
{
    for (std::size_t j = from; j < size; ++j)
        if (data[j] == 1 && data[j - 1] == 0 && data[j - 2] == 0)
            return j;
    return size;
}

#ifdef VASKEL_SSE2
std::size_t find_start_code_sse2(const std::uint8_t *data, std::size_t from, std::size_t size)
{
    if (size < 18)
        return find_start_code_bytewise(data, from, size);
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    // Bit i of a block's start code mask: byte block + i is the 01 of a start code.
    auto hits_at = [&](std::size_t block, unsigned history) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + block));
        const unsigned zeros =
            history | unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero))) << 2;
        const auto ones = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, one)));
        return std::make_pair(ones & zeros & (zeros >> 1), zeros >> 16);
    };
    auto history_before = [&](std::size_t block) {
        return (data[block - 2] == 0 ? 1u : 0u) | (data[block - 1] == 0 ? 2u : 0u);
    };
    std::size_t j = from;
    unsigned history = history_before(j);
    for (; j + 16 <= size; j += 16) {
        const auto [hits, next] = hits_at(j, history);
        if (hits)
            return j + std::size_t(lowest_bit(hits));
        history = next;
    }
    if (j < size) {  // the last bytes, as the block that ends the data
        const std::size_t block = size - 16;
        const unsigned hits = hits_at(block, history_before(block)).first & (~0u << (j - block));
        if (hits)
            return block + std::size_t(lowest_bit(hits));
    }
    return size;
}
#endif

#ifdef VASKEL_AVX2
// Bits of the 32 bytes at `block` that are the 01 of a start code; `zeros` carries
// whether the two bytes before were zero in, and those of its last two bytes out.
__attribute__((target("avx2"))) inline std::uint64_t start_codes_avx2(const std::uint8_t *block,
                                                                      std::uint64_t &zeros)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block));
    const auto zero_bits =
        std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256())));
    const auto one_bits =
        std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(1))));
    const std::uint64_t all = zeros | std::uint64_t(zero_bits) << 2;
    zeros = all >> 32;
    return one_bits & all & (all >> 1);
}

__attribute__((target("avx2"))) std::size_t find_start_code_avx2(const std::uint8_t *data,
                                                                 std::size_t from, std::size_t size)
{
    if (size < 34)
        return find_start_code_sse2(data, from, size);
    auto zeros_before = [&](std::size_t block) {
        return std::uint64_t((data[block - 2] == 0 ? 1u : 0u) | (data[block - 1] == 0 ? 2u : 0u));
    };
    std::size_t j = from;
    std::uint64_t zeros = zeros_before(j);
    for (; j + 32 <= size; j += 32) {
        if (const std::uint64_t hits = start_codes_avx2(data + j, zeros))
            return j + std::size_t(__builtin_ctzll(hits));
    }
    if (j < size) {  // the last bytes, as the block that ends the data
        const std::size_t block = size - 32;
        zeros = zeros_before(block);
        const std::uint64_t hits =
            start_codes_avx2(data + block, zeros) & (~std::uint64_t(0) << (j - block));
        if (hits)
            return block + std::size_t(__builtin_ctzll(hits));
    }
    return size;
}
#endif

using StartCodeFinder = std::size_t (*)(const std::uint8_t *, std::size_t, std::size_t);

StartCodeFinder pick_start_code_finder()
{
#if defined(VASKEL_AVX2)
    if (__builtin_cpu_supports("avx2"))
        return find_start_code_avx2;
#endif
#if defined(VASKEL_SSE2)
    return find_start_code_sse2;
#else
    return find_start_code_bytewise;
#endif
}

const StartCodeFinder find_start_code = pick_start_code_finder();

bool starts_unit_after_picture(int type)
{
    return type == h264::kNalSei || type == h264::kNalSps || type == h264::kNalPps
           || (type >= 13 && type <= 18);
}

}  // namespace

H264AccessUnitParser::H264AccessUnitParser(UnitSink on_unit, SpsSink on_sps)
    : on_unit_(std::move(on_unit)), on_sps_(std::move(on_sps))
{
}

void H264AccessUnitParser::start_pes(std::optional<std::int64_t> pts,
                                     std::optional<std::int64_t> dts)
{
    pending_pts_ = pts;
    pending_dts_ = dts ? dts : pts;
    pending_position_ = position_;
}

void H264AccessUnitParser::feed(const std::uint8_t *data, std::size_t size)
{
    std::size_t handed = 0;  // bytes of `data` already given to the NAL unit being read
    auto start_code_at = [&](std::size_t one, int zeros) {
        // `one` is the 01 of a start code preceded by `zeros` zero bytes (2 or 3; with
        // 3 the first is the zero_byte that already belongs to the unit starting here).
        const std::size_t content_end = one >= std::size_t(zeros) ? one - std::size_t(zeros) : 0;
        if (content_end > handed && nal_wants_bytes())
            append_to_nal(data + handed, content_end - handed);
        end_nal();
        begin_nal(position_ + std::int64_t(one) - zeros);
        handed = one + 1;
    };

    // Start codes whose zeros began in the data fed before.
    int leading_zeros = zero_run_;
    for (std::size_t j = 0; j < 2 && j < size; ++j) {
        if (data[j] == 1 && leading_zeros >= 2)
            start_code_at(j, std::min(leading_zeros, 3));
        leading_zeros = data[j] == 0 ? leading_zeros + 1 : 0;
    }
    for (std::size_t j = find_start_code(data, 2, size); j < size;
         j = find_start_code(data, j + 1, size)) {
        const bool zero_byte = j >= 3 ? data[j - 3] == 0 : zero_run_ > 0;
        start_code_at(j, zero_byte ? 3 : 2);
    }
    if (handed < size && nal_wants_bytes())
        append_to_nal(data + handed, size - handed);

    std::size_t t = size;
    while (t > 0 && size - t < 3 && data[t - 1] == 0)
        --t;
    const int trailing = int(size - t);
    zero_run_ = t == 0 ? std::min(3, zero_run_ + trailing) : trailing;
    position_ += std::int64_t(size);
}

void H264AccessUnitParser::finish()
{
    end_nal();
    close_unit(position_);
}

void H264AccessUnitParser::begin_nal(std::int64_t boundary)
{
    in_nal_ = true;
    nal_boundary_ = boundary;
    head_length_ = 0;
    classified_ = false;
    capturing_ = false;
    nal_bytes_.clear();
}

void H264AccessUnitParser::append_to_nal(const std::uint8_t *data, std::size_t size)
{
    if (!in_nal_)
        return;  // bytes before the first start code belong to no unit
    std::size_t used = 0;
    while (head_length_ < 2 && used < size)
        head_[head_length_++] = data[used++];
    if (!classified_ && head_length_ == 2)
        classify_nal();
    if (capturing_ && used < size) {
        if (nal_bytes_.size() + (size - used) > kMaxParsedNal) {
            capturing_ = false;
            nal_bytes_.clear();
        } else {
            nal_bytes_.insert(nal_bytes_.end(), data + used, data + size);
        }
    }
}

void H264AccessUnitParser::classify_nal()
{
    classified_ = true;
    const int type = head_[0] & 0x1f;
    const bool picture = type == h264::kNalSlice || type == h264::kNalIdrSlice;
    bool new_unit = false;
    if (type == h264::kNalAccessUnitDelimiter)
        new_unit = unit_has_nal_;
    else if (starts_unit_after_picture(type))
        new_unit = unit_has_picture_;
    else if (picture)  // first_mb_in_slice == 0 is a single 1 bit
        new_unit = unit_has_picture_ && head_length_ == 2 && (head_[1] & 0x80);
    if (new_unit)
        close_unit(nal_boundary_);
    if (!unit_open_)
        open_unit(nal_boundary_);
    unit_has_nal_ = true;
    if (picture)
        unit_has_picture_ = true;
    if (type == h264::kNalIdrSlice)
        unit_.key = true;
    capturing_ = type == h264::kNalSps || type == h264::kNalSei;
    if (capturing_)
        nal_bytes_.assign(head_, head_ + head_length_);
}

void H264AccessUnitParser::end_nal()
{
    if (!in_nal_)
        return;
    in_nal_ = false;
    if (!classified_ && head_length_ > 0)
        classify_nal();
    if (!capturing_)
        return;
    capturing_ = false;
    std::size_t size = nal_bytes_.size();
    while (size > 0 && nal_bytes_[size - 1] == 0)  // zeros before the next start code
        --size;
    const int type = nal_bytes_.empty() ? 0 : nal_bytes_[0] & 0x1f;
    if (type == h264::kNalSps) {
        if (std::optional<h264::Sps> sps = h264::parse_sps(nal_bytes_.data(), size)) {
            sps_[std::size_t(sps->id)] = *sps;
            if (!last_sps_ || *last_sps_ != *sps) {
                last_sps_ = sps;
                if (on_sps_)
                    on_sps_(*sps);
            }
        }
    } else if (type == h264::kNalSei && !unit_.initial_cpb_removal_delay) {
        if (auto period = h264::parse_buffering_period(nal_bytes_.data(), size, sps_)) {
            unit_.initial_cpb_removal_delay = period->nal_initial_cpb_removal_delay
                                                  ? period->nal_initial_cpb_removal_delay
                                                  : period->vcl_initial_cpb_removal_delay;
        }
    }
}

void H264AccessUnitParser::open_unit(std::int64_t boundary)
{
    unit_open_ = true;
    unit_start_ = boundary;
    unit_has_nal_ = false;
    unit_has_picture_ = false;
    unit_ = AccessUnit{};
    if (pending_pts_ && boundary >= pending_position_) {
        unit_.pts = *pending_pts_;
        unit_.dts = *pending_dts_;
        unit_.has_timestamps = true;
        pending_pts_.reset();
        pending_dts_.reset();
    }
}

void H264AccessUnitParser::close_unit(std::int64_t end)
{
    if (!unit_open_)
        return;
    unit_open_ = false;
    if (!unit_has_nal_)
        return;
    unit_.size_bytes = end - unit_start_;
    if (!unit_.has_timestamps) {
        std::int64_t step = last_step_;
        if (step <= 0) {
            const auto rate = last_sps_ ? last_sps_->frame_rate() : std::nullopt;
            step = rate && *rate > 0 ? std::int64_t(90000 / *rate + 0.5) : kDefaultFrameTicks;
        }
        unit_.dts = last_dts_ ? *last_dts_ + step : 0;
        unit_.pts = last_pts_ && last_dts_ ? unit_.dts + (*last_pts_ - *last_dts_) : unit_.dts;
    }
    if (last_dts_ && unit_.dts > *last_dts_)
        last_step_ = unit_.dts - *last_dts_;
    last_dts_ = unit_.dts;
    last_pts_ = unit_.pts;
    on_unit_(unit_);
}

}  // namespace vaskel
