// "%.16g" of a double, byte for byte, the hot step of writing a GCO text file. Whole numbers
// below 2^53 are integers as they stand; reals from 1e-4 to 2^53 (the bulk of a model's
// coordinates, weights and knots) are rounded to 16 digits exactly with 128-bit integer
// arithmetic; every other value goes through to_chars' exact rounding.
#include "gcofile/gco_real_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Magnitude below which every whole double is an exact 64-bit integer (2^53).
const double REAL_EXACT_WHOLE_LIMIT = 9007199254740992.0;
const int REAL_SIGNIFICANT_DIGITS = 16;   // the precision of "%.16g"
const int REAL_LOWEST_FIXED_EXPONENT = -4;   // "%g" writes smaller decimal exponents with "e"
const uint64_t REAL_LOWEST_16_DIGITS = 1000000000000000ull;   // 10^15
const uint64_t REAL_POWERS_OF_TEN[20] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                         10000000ull, 100000000ull, 1000000000ull, 10000000000ull,
                                         100000000000ull, 1000000000000ull, 10000000000000ull,
                                         100000000000000ull, 1000000000000000ull, 10000000000000000ull,
                                         100000000000000000ull, 1000000000000000000ull,
                                         10000000000000000000ull};

// The eight decimal digits of x < 10^8 as one word of byte values 0..9, the most significant
// digit in the lowest byte (first in memory): x is split into halves of four digits, each half
// into pairs and each pair into digits in all lanes at once, dividing by multiplying with
// reciprocals that are exact over the lane's range (10486 / 2^20 for a quotient by 100 below
// 10^4, 103 / 2^10 for a quotient by 10 below 100).
uint64_t eight_digit_bytes(uint32_t x)
{
    const uint64_t halves = (x / 10000) | (static_cast<uint64_t>(x % 10000) << 32);
    const uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;
    const uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
    const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
    return tens | ((pairs - tens * 10) << 8);
}

// The digits of a word of eight_digit_bytes up to its last non-zero one (the word is not 0).
int32_t digits_before_trailing_zeros(uint64_t digit_bytes)
{
    return 8 - __builtin_clzll(digit_bytes) / 8;
}

// The fixed form of "%.16g" for a positive non-whole `value` of 1e-4 or more and below 2^53,
// after `text`'s first `at` characters (a sign). Returns the length, or 0 when the value is
// outside that range.
int32_t format_fixed_real(double value, char* text, int32_t at)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased_exponent == 0) return 0;   // subnormal: far below 1e-4
    const uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int shift = 1075 - biased_exponent;   // value = mantissa / 2^shift
    if (shift < 1 || shift > 66) return 0;
    // value lies in [2^(b-1), 2^b) for b = biased_exponent - 1022, so its decimal exponent is
    // floor((b - 1) * log10(2)) or one more; 78913 / 2^18 is log10(2) to within 1e-6, which
    // gives the floor exactly over this range of b.
    int exponent = ((biased_exponent - 1023) * 78913) >> 18;
    const int scale = REAL_SIGNIFICANT_DIGITS - 1 - exponent;
    if (scale > 19) return 0;
    // value * 10^scale, exact in 128 bits (mantissa < 2^53, 10^scale < 2^64): its whole part
    // `whole` has 16 digits, or 17 when the decimal exponent is the higher one; `fraction` is
    // what lies below the point, over 2^shift.
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * REAL_POWERS_OF_TEN[scale];
    const uint64_t whole = static_cast<uint64_t>(product >> shift);
    const unsigned __int128 fraction = product & ((static_cast<unsigned __int128>(1) << shift) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    uint64_t digits = whole;
    bool round_up = false;
    if (whole >= 10 * REAL_LOWEST_16_DIGITS) {
        // 17 digits: the 16 are the whole part over ten, and the dropped digit with what lies
        // below it decides the rounding, half to even as printf rounds the exact value.
        ++exponent;
        digits = whole / 10;
        const uint64_t dropped = whole % 10;
        round_up = dropped > 5 || (dropped == 5 && (fraction != 0 || (digits & 1)));
    } else {
        round_up = fraction > half || (fraction == half && (whole & 1));
    }
    if (round_up) ++digits;
    if (digits >= 10 * REAL_LOWEST_16_DIGITS) {   // rounded up to the next power of ten
        digits /= 10;
        ++exponent;
    }
    if (exponent < REAL_LOWEST_FIXED_EXPONENT || exponent >= REAL_SIGNIFICANT_DIGITS) return 0;
    // The 16 digits as characters, with a word of spare bytes behind them for the whole-word
    // copies below.
    const uint64_t high = eight_digit_bytes(static_cast<uint32_t>(digits / 100000000));
    const uint64_t low = eight_digit_bytes(static_cast<uint32_t>(digits % 100000000));
    const uint64_t zeros = 0x3030303030303030ull;   // '0' in every byte
    char sixteen[REAL_SIGNIFICANT_DIGITS + 16];
    const uint64_t high_chars = high + zeros, low_chars = low + zeros;
    std::memcpy(sixteen, &high_chars, 8);
    std::memcpy(sixteen + 8, &low_chars, 8);
    std::memset(sixteen + 16, 0, 16);
    // The digits left once trailing zeros go (the leading digit is never 0).
    const int32_t kept = low != 0 ? 8 + digits_before_trailing_zeros(low) : digits_before_trailing_zeros(high);
    char* out = text + at;
    if (exponent >= 0) {
        const int32_t whole_digits = exponent + 1;
        std::memcpy(out, sixteen, REAL_SIGNIFICANT_DIGITS);
        if (kept <= whole_digits) return at + whole_digits;
        out[whole_digits] = '.';
        std::memcpy(out + whole_digits + 1, sixteen + whole_digits, REAL_SIGNIFICANT_DIGITS);
        return at + kept + 1;
    }
    // "0." and the zeros after the point before the first digit.
    std::memcpy(out, "0.000000", 8);
    std::memcpy(out + 1 - exponent, sixteen, REAL_SIGNIFICANT_DIGITS);
    return at + 1 - exponent + kept;
}

}  // namespace

int32_t format_gco_real(double value, char* text)
{
    if (value > -REAL_EXACT_WHOLE_LIMIT && value < REAL_EXACT_WHOLE_LIMIT) {
        const int64_t whole = static_cast<int64_t>(value);
        if (static_cast<double>(whole) == value) {
            // At most 16 digits, which "%.16g" shows in full ("-0" for minus zero).
            char* at = text;
            if (whole == 0 && std::signbit(value)) *at++ = '-';
            return static_cast<int32_t>(std::to_chars(at, text + GCO_REAL_TEXT_LEN, whole).ptr - text);
        }
        const int32_t sign = value < 0 ? 1 : 0;
        text[0] = '-';
        const int32_t length = format_fixed_real(std::fabs(value), text, sign);
        if (length > 0) return length;
    }
    return static_cast<int32_t>(
        std::to_chars(text, text + GCO_REAL_TEXT_LEN, value, std::chars_format::general, REAL_SIGNIFICANT_DIGITS).ptr -
        text);
}
