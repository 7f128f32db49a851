// "%.16g" of a double, byte for byte, the hot step of writing a GCO text file. Whole numbers
// below 2^53 are integers as they stand; reals from 1e-4 to 2^53 (the bulk of a model's
// coordinates, weights and knots) are rounded to 16 digits exactly with 128-bit integer
// arithmetic; every other value goes through to_chars' exact rounding. A run of reals is made
// straight into a text line in one call, so that the formatter is not a call per value.
#include "gcofile/gco_real_format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void store_word(char* at, uint64_t word)
{
    std::memcpy(at, &word, sizeof word);
}

// The sixteen digits of `digits` (10^15 <= digits < 10^16) as characters in two words, the
// first digit in the lowest byte of *high_chars, and in *kept the count of digits up to the
// last non-zero one (the leading digit is never 0).
#if defined(__SSE2__)
// The two halves of eight digits are split side by side in one SSE2 register: each into fours
// by a multiply with the reciprocal of 10^4 (exact below 10^8), each four copied to four 16-bit
// lanes and divided there by 1000, 100, 10 and 1 with two high multiplies (factors exact below
// 10^4), and each digit taken as its lane's quotient less ten times its left neighbour's.
void sixteen_digit_chars(uint64_t digits, uint64_t* high_chars, uint64_t* low_chars, int32_t* kept)
{
    const uint32_t high = static_cast<uint32_t>(digits / 100000000), low = static_cast<uint32_t>(digits % 100000000);
    const __m128i halves = _mm_set_epi64x(low, high);
    const __m128i first_fours = _mm_srli_epi64(_mm_mul_epu32(halves, _mm_set1_epi32(static_cast<int>(0xd1b71759))), 45);
    const __m128i last_fours = _mm_sub_epi32(halves, _mm_mul_epu32(first_fours, _mm_set1_epi32(10000)));
    // 16-bit lanes: the high half's two fours, two zeros, the low half's two fours, two zeros;
    // times 4, the scale the factors below are made for.
    const __m128i fours = _mm_slli_epi64(_mm_or_si128(first_fours, _mm_slli_epi64(last_fours, 16)), 2);
    const __m128i pairs_high = _mm_unpacklo_epi16(fours, fours), pairs_low = _mm_unpackhi_epi16(fours, fours);
    const __m128i divisors = _mm_set_epi16(-32768, 13108, 5243, 8389, -32768, 13108, 5243, 8389);
    const __m128i shifts = _mm_set_epi16(-32768, 1 << 13, 1 << 11, 1 << 7, -32768, 1 << 13, 1 << 11, 1 << 7);
    const __m128i ten = _mm_set1_epi16(10);
    __m128i quotients[2] = {_mm_unpacklo_epi32(pairs_high, pairs_high), _mm_unpacklo_epi32(pairs_low, pairs_low)};
    for (__m128i& q : quotients) {
        q = _mm_mulhi_epu16(_mm_mulhi_epu16(q, divisors), shifts);   // a, ab, abc, abcd, e, ef, efg, efgh
        q = _mm_sub_epi16(q, _mm_slli_epi64(_mm_mullo_epi16(q, ten), 16));
    }
    const __m128i digit_bytes = _mm_packus_epi16(quotients[0], quotients[1]);
    const unsigned zero_digits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(digit_bytes, _mm_setzero_si128())));
    *kept = 32 - __builtin_clz(~zero_digits & 0xffffu);
    const __m128i chars = _mm_add_epi8(digit_bytes, _mm_set1_epi8('0'));
    *high_chars = static_cast<uint64_t>(_mm_cvtsi128_si64(chars));
    *low_chars = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(chars, chars)));
}
#else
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

void sixteen_digit_chars(uint64_t digits, uint64_t* high_chars, uint64_t* low_chars, int32_t* kept)
{
    const uint64_t high = eight_digit_bytes(static_cast<uint32_t>(digits / 100000000));
    const uint64_t low = eight_digit_bytes(static_cast<uint32_t>(digits % 100000000));
    const uint64_t zeros = 0x3030303030303030ull;   // '0' in every byte
    *high_chars = high + zeros;
    *low_chars = low + zeros;
    // Counted in the last word holding a non-zero digit, chosen without a branch.
    const bool low_digits = low != 0;
    *kept = 8 * static_cast<int32_t>(low_digits) + 8 - __builtin_clzll(low_digits ? low : high) / 8;
}
#endif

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
    // The 16 digits as characters in two words, put out with whole-word stores (the text has
    // room for them past its end): one word is never built from two stores, which would stall
    // its load.
    uint64_t high_chars = 0, low_chars = 0;
    int32_t kept = 0;
    sixteen_digit_chars(digits, &high_chars, &low_chars, &kept);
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

// format_gco_real's body, inlined into the run formatter below.
inline int32_t real_text(double value, char* text)
{
    if (value > -REAL_EXACT_WHOLE_LIMIT && value < REAL_EXACT_WHOLE_LIMIT) {
        const int64_t whole = static_cast<int64_t>(value);
        if (static_cast<double>(whole) == value) {
            // At most 16 digits, which "%.16g" shows in full ("-0" for minus zero). Weights of 1
            // and small knot values, the common whole numbers, take one or two digit stores.
            if (whole >= 0 && whole < 100 && !std::signbit(value)) {
                if (whole < 10) {
                    text[0] = static_cast<char>('0' + whole);
                    return 1;
                }
                text[0] = static_cast<char>('0' + whole / 10);
                text[1] = static_cast<char>('0' + whole % 10);
                return 2;
            }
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

}  // namespace

int32_t format_gco_real(double value, char* text) { return real_text(value, text); }

int32_t format_gco_real_line(const double* values, int32_t n, char* line, int32_t* pos, int32_t limit,
                             int32_t* next_length)
{
    int32_t at = *pos;
    int32_t done = 0;
    for (; done < n; ++done) {
        const int32_t separator = at > 0 ? 1 : 0;
        line[at] = ',';   // covered by the number when there is no separator
        const int32_t length = real_text(values[done], line + at + separator);
        if (at + separator + length > limit) {
            *next_length = length;
            break;
        }
        at += separator + length;
    }
    *pos = at;
    return done;
}
