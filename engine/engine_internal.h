// Small numeric helpers shared by the engine's source files (not part of the public
// interface): safe conversions of computed channel numbers to integers and clamping.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace orvane::detail {

// Converts an already rounded or truncated value to int32 without undefined behaviour:
// values outside the int32 range saturate, NaN gives 0.
inline std::int32_t saturate_i32(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

// A channel, or a width in channels, computed from values a host hands over (a calibration,
// a resolution, E0): the value truncated toward zero and limited to lo..hi. A value beyond
// either end, an infinity included, gives that end; NaN gives lo.
inline long clamp_channel(double v, long lo, long hi)
{
    if (!(v > static_cast<double>(lo))) return lo;
    if (!(v < static_cast<double>(hi))) return hi;
    return static_cast<long>(v);
}

// The edge codes of an element, K to N7, in the order the mass absorption takes its edges.
inline constexpr int kEdgeCodes[16] = {1, 20, 21, 22, 30, 31, 32, 33, 34, 40, 41, 42, 43, 44, 45, 46};

// Nearest integer, halves to even.
inline std::int32_t round_even(double v) { return saturate_i32(std::nearbyint(v)); }

// Truncation toward zero.
inline std::int32_t trunc_i32(double v) { return saturate_i32(std::trunc(v)); }

// A computed value stored into a float array: 0 when it is not a finite float.
inline float finite_float(double v)
{
    return (std::isfinite(v) && std::fabs(v) <= 3.4028234663852886e38) ? static_cast<float>(v) : 0.0f;
}

// A Gaussian peak of area A and full width w at half maximum: height A · kGaussNorm / w,
// exp(-x² / (kGaussWidth · w²)) at distance x from its centre.
inline constexpr double kGaussNorm = 0.93957;
inline constexpr double kGaussWidth = 0.3606;

// The noble gases (Ne, Ar, Kr, Xe, Rn) the identification leaves out under switch 10.
inline constexpr int kNobleGases[] = {10, 18, 36, 54, 86};

inline int clamp_int(long v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : static_cast<int>(v)); }

// A 64-bit FNV-1a hash of the values a transfer hands over, to tell the same data handed
// again from new data.
class Fingerprint {
public:
    void add(const void* data, std::size_t bytes)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t k = 0; k < bytes; ++k) {
            hash_ ^= p[k];
            hash_ *= 1099511628211ULL;
        }
    }
    template <class T>
    void add(const T& value) { add(&value, sizeof value); }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 14695981039346656037ULL;
};

}  // namespace orvane::detail
