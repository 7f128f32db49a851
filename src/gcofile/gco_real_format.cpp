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

// mantissa * 10^scale / 2^shift rounded to the nearest integer, ties to even, as printf
// rounds the exact value. mantissa < 2^53, scale <= 19 and 1 <= shift <= 66, so the product
// (< 2^117) and the shift stay within 128 bits.
uint64_t round_scaled_real(uint64_t mantissa, int scale, int shift)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * REAL_POWERS_OF_TEN[scale];
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    const unsigned __int128 remainder = product & ((half << 1) - 1);
    uint64_t rounded = static_cast<uint64_t>(product >> shift);
    if (remainder > half || (remainder == half && (rounded & 1))) ++rounded;
    return rounded;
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
    if (REAL_SIGNIFICANT_DIGITS - 1 - exponent > 19) return 0;
    uint64_t digits = round_scaled_real(mantissa, REAL_SIGNIFICANT_DIGITS - 1 - exponent, shift);
    if (digits >= 10 * REAL_LOWEST_16_DIGITS) {
        ++exponent;
        digits = round_scaled_real(mantissa, REAL_SIGNIFICANT_DIGITS - 1 - exponent, shift);
    }
    if (digits >= 10 * REAL_LOWEST_16_DIGITS) {   // rounded up to the next power of ten
        digits /= 10;
        ++exponent;
    }
    if (exponent < REAL_LOWEST_FIXED_EXPONENT || exponent >= REAL_SIGNIFICANT_DIGITS) return 0;
    char sixteen[REAL_SIGNIFICANT_DIGITS];
    std::to_chars(sixteen, sixteen + REAL_SIGNIFICANT_DIGITS, digits);
    int32_t kept = REAL_SIGNIFICANT_DIGITS;   // the digits left once trailing zeros go
    while (kept > 0 && sixteen[kept - 1] == '0') --kept;
    char* out = text + at;
    if (exponent >= 0) {
        const int32_t whole = exponent + 1;
        std::memcpy(out, sixteen, static_cast<size_t>(whole));
        out += whole;
        if (kept > whole) {
            *out++ = '.';
            std::memcpy(out, sixteen + whole, static_cast<size_t>(kept - whole));
            out += kept - whole;
        }
    } else {
        *out++ = '0';
        *out++ = '.';
        for (int k = -1; k > exponent; --k) *out++ = '0';
        std::memcpy(out, sixteen, static_cast<size_t>(kept));
        out += kept;
    }
    return static_cast<int32_t>(out - text);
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
