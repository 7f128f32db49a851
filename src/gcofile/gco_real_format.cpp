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

// 10^(k + 1) for the decimal exponents k from -5 to 15, as doubles (those below 1 rounded).
const double REAL_NEXT_POWERS_OF_TEN[21] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4,  1e5, 1e6,
                                            1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

// value * 10^scale * 2 for value = mantissa / 2^shift, cut to a whole number: the product
// mantissa * 10^scale in 128 bits, shifted (1 <= shift <= 66, the result below 2^64).
uint64_t scaled_real(uint64_t mantissa, int scale, int shift)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * REAL_POWERS_OF_TEN[scale];
    return static_cast<uint64_t>(product >> (shift - 1));
}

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

void store_word(char* at, uint64_t word)
{
    std::memcpy(at, &word, sizeof word);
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
    // gives the floor exactly over this range of b. The comparison with the next power of ten
    // picks between the two; it is only a first choice (a power below 1 is not exact as a
    // double), which the digits below confirm.
    int exponent = ((biased_exponent - 1023) * 78913) >> 18;
    if (exponent < REAL_LOWEST_FIXED_EXPONENT - 1) return 0;
    exponent += value >= REAL_NEXT_POWERS_OF_TEN[exponent - REAL_LOWEST_FIXED_EXPONENT + 1] ? 1 : 0;
    int scale = REAL_SIGNIFICANT_DIGITS - 1 - exponent;
    if (scale > 19) return 0;
    // value * 10^scale is product / 2^shift, with product = mantissa * 10^scale exact in 128
    // bits (mantissa < 2^53, 10^scale < 2^64); `doubled` is twice its whole part plus the first
    // bit below the point. What lies below the point is exactly half when product holds the
    // factor 2 exactly shift - 1 times (the factors 2 of mantissa and of 10^scale), and is 0
    // when it holds it shift times or more: ties and exact values are told without the low bits.
    uint64_t doubled = scaled_real(mantissa, scale, shift);
    if ((doubled >> 1) < REAL_LOWEST_16_DIGITS) {
        // The first choice was one too high: 15 digits.
        --exponent;
        if (++scale > 19) return 0;
        doubled = scaled_real(mantissa, scale, shift);
    }
    const int twos = __builtin_ctzll(mantissa) + scale;
    const uint64_t whole = doubled >> 1;
    uint64_t digits = whole;
    if (whole >= 10 * REAL_LOWEST_16_DIGITS) {
        // 17 digits (the first choice one too low): the 16 are the whole part over ten, and the
        // dropped digit with what lies below it decides the rounding, half to even as printf
        // rounds the exact value.
        ++exponent;
        digits = whole / 10;
        const uint64_t dropped = whole % 10;
        digits += (dropped > 5) | ((dropped == 5) & ((twos < shift) | (digits & 1)));
    } else {
        // Up from half on, except an exact half onto an even last digit.
        digits += (doubled & 1) & ((twos != shift - 1) | (whole & 1));
    }
    if (digits >= 10 * REAL_LOWEST_16_DIGITS) {   // rounded up to the next power of ten
        digits /= 10;
        ++exponent;
    }
    if (exponent < REAL_LOWEST_FIXED_EXPONENT || exponent >= REAL_SIGNIFICANT_DIGITS) return 0;
    // The 16 digits as characters in two words, the first digit in the lowest byte, put out
    // with whole-word stores (the text has room for them past its end): one word is never
    // built from two stores, which would stall its load.
    const uint64_t high = eight_digit_bytes(static_cast<uint32_t>(digits / 100000000));
    const uint64_t low = eight_digit_bytes(static_cast<uint32_t>(digits % 100000000));
    const uint64_t zeros = 0x3030303030303030ull;   // '0' in every byte
    const uint64_t high_chars = high + zeros, low_chars = low + zeros;
    // The digits left once trailing zeros go (the leading digit is never 0), counted in the
    // last word holding a non-zero digit; chosen without a branch, which short decimals and
    // full ones in turn would mispredict.
    const bool low_digits = low != 0;
    const uint64_t last_word = low_digits ? low : high;
    const int32_t kept = 8 * static_cast<int32_t>(low_digits) + digits_before_trailing_zeros(last_word);
    char* out = text + at;
    if (exponent < 0) {
        // "0." and the zeros after the point before the first digit.
        std::memcpy(out, "0.000000", 8);
        store_word(out + 1 - exponent, high_chars);
        store_word(out + 9 - exponent, low_chars);
        return at + 1 - exponent + kept;
    }
    const int32_t whole_digits = exponent + 1;
    store_word(out, high_chars);
    store_word(out + 8, low_chars);
    if (kept <= whole_digits) return at + whole_digits;
    // The point after the whole digits, the digits after it moved on by one.
    out[whole_digits] = '.';
    if (whole_digits < 8) {
        const int bits = 8 * whole_digits;
        store_word(out + whole_digits + 1, (high_chars >> bits) | (low_chars << (64 - bits)));
        store_word(out + whole_digits + 9, low_chars >> bits);
    } else {
        store_word(out + whole_digits + 1, low_chars >> (8 * (whole_digits - 8)));
    }
    return at + kept + 1;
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
