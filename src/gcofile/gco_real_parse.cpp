// Reading "%.16g" texts back, the rare way: a decimal whose digits exceed 2^53 (or whose
// fraction is longer than 22 digits) turned into the nearest double by an integer division
// that keeps every bit needed to round once. The common way is inline in the header.
#include "gcofile/gco_real_parse.h"

namespace {

struct powers_of_five {
    uint64_t values[GCO_REAL_MOST_FRACTION_DIGITS + 1];
};

constexpr powers_of_five make_powers_of_five()
{
    powers_of_five powers{};
    powers.values[0] = 1;
    for (int k = 1; k <= GCO_REAL_MOST_FRACTION_DIGITS; ++k) powers.values[k] = powers.values[k - 1] * 5;
    return powers;
}

const powers_of_five POWERS_OF_FIVE = make_powers_of_five();

}  // namespace

const double gco_exact_powers_of_ten[GCO_REAL_MOST_EXACT_POWER + 1] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19,
    1e20, 1e21, 1e22};

// digits / 10^n = (digits / 5^n) / 2^n: the quotient by 5^n as 64 bits and a remainder, both
// operands first shifted up to their top bit so that the quotient's top bit is set; its 53
// leading bits rounded by the 11 below and the remainder, then scaled by the powers of two
// taken out. The result is at least 10^-27, far inside the normal range, where that scaling is
// exact.
double gco_decimal_quotient(uint64_t digits, int n_fraction)
{
    const uint64_t power_of_five = POWERS_OF_FIVE.values[n_fraction];
    const int digits_shift = __builtin_clzll(digits), divisor_shift = __builtin_clzll(power_of_five);
    const uint64_t top_digits = digits << digits_shift, divisor = power_of_five << divisor_shift;
    const int numerator_shift = top_digits < divisor ? 64 : 63;   // keeps the quotient below 2^64
    const unsigned __int128 numerator = static_cast<unsigned __int128>(top_digits) << numerator_shift;
    const uint64_t quotient = static_cast<uint64_t>(numerator / divisor);
    const uint64_t remainder = static_cast<uint64_t>(numerator) - quotient * divisor;
    const uint64_t dropped = quotient & 0x7ff, half = 0x400;
    uint64_t mantissa = quotient >> 11;
    if (dropped > half || (dropped == half && (remainder != 0 || (mantissa & 1) != 0))) ++mantissa;
    // value = quotient * 2^(divisor_shift - digits_shift - numerator_shift - n_fraction)
    const int exponent = 11 + divisor_shift - digits_shift - numerator_shift - n_fraction;
    const uint64_t scale_bits = static_cast<uint64_t>(1023 + exponent) << 52;
    double scale = 0;
    std::memcpy(&scale, &scale_bits, sizeof scale);
    return static_cast<double>(mantissa) * scale;
}
