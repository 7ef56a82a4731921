#pragma once

#include <cstdint>

// The x87 arithmetic that the fittings reproduce (64-bit significand, rounding to nearest with
// ties to even, factors stored as doubles, truncation straight from the extended value), done
// exactly in integers so that every processor gets the same sizes.
namespace ombrel::extended {

using Wide = unsigned __int128;

// mantissa * 2^exponent; the mantissa has its top bit set (bit 63 for an extended value, bit 52
// for a double) unless the value is zero.
struct Binary {
    std::uint64_t mantissa = 0;
    int exponent = 0;
};

// numerator / denominator * 2^exponent rounded to a 64-bit significand. Both operands must stay
// below 2^126.
inline Binary roundQuotient(Wide numerator, Wide denominator, int exponent) {
    if (numerator == 0 || denominator == 0)
        return {};
    // Bring the quotient into [1, 2) so that the long division yields the significand directly.
    while (numerator < denominator) {
        numerator <<= 1;
        --exponent;
    }
    while (numerator >= (denominator << 1)) {
        denominator <<= 1;
        ++exponent;
    }
    Wide significand = 0;
    Wide remainder = numerator;
    for (int bit = 0; bit < 64; ++bit) {
        significand <<= 1;
        if (remainder >= denominator) {
            significand |= 1;
            remainder -= denominator;
        }
        remainder <<= 1;
    }
    const bool half = remainder >= denominator;
    const bool sticky = remainder != (half ? denominator : 0);
    if (half && (sticky || (significand & 1)))
        ++significand;
    exponent -= 63;
    if (significand >> 64) {
        significand >>= 1;
        ++exponent;
    }
    return {static_cast<std::uint64_t>(significand), exponent};
}

// The double nearest to an extended value (the second rounding of a stored factor).
inline Binary toDouble(Binary value) {
    std::uint64_t mantissa = value.mantissa >> 11;
    const std::uint64_t rest = value.mantissa & 0x7FF;
    if (rest > 0x400 || (rest == 0x400 && (mantissa & 1)))
        ++mantissa;
    int exponent = value.exponent + 11;
    if (mantissa >> 53) {
        mantissa >>= 1;
        ++exponent;
    }
    return {mantissa, exponent};
}

// A quotient of integers as the x87 computes it and then stores it as a double.
inline Binary storedQuotient(std::uint64_t numerator, std::uint64_t denominator) {
    return toDouble(roundQuotient(numerator, denominator, 0));
}

// The integer part of a non-negative value.
inline std::uint64_t truncate(Binary value) {
    if (value.exponent >= 64 || (value.exponent > 0 && value.mantissa >> (64 - value.exponent)))
        return UINT64_MAX;
    if (value.exponent >= 0)
        return value.mantissa << value.exponent;
    if (value.exponent <= -64)
        return 0;
    return value.mantissa >> -value.exponent;
}

// Trunc(n * factor): the exact product rounded once to 64 bits, then truncated.
inline std::uint64_t truncatedProduct(std::uint64_t n, Binary factor) {
    return truncate(roundQuotient(static_cast<Wide>(n) * factor.mantissa, 1, factor.exponent));
}

// Trunc(n / divisor), the quotient rounded once to 64 bits, then truncated.
inline std::uint64_t truncatedQuotient(std::uint64_t n, Binary divisor) {
    return truncate(roundQuotient(n, divisor.mantissa, -divisor.exponent));
}

} // namespace ombrel::extended
