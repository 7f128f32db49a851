// The plain decimal form of a real in a GCO text file ("-ddd.ddd", what "%.16g" writes for
// the bulk of a model's values), read to the double strtod gives for it without strtod. The
// parse is inline: the text reader calls it for every real of a file.
#pragma once

#include <cstdint>
#include <cstring>

// Bytes past a number's last character that parse_gco_plain_real may load (and never uses):
// the buffer it reads must hold that many readable bytes after the number's end.
enum { GCO_REAL_PARSE_OVERREAD = 8 };

// digits / 10^n_fraction rounded to the nearest double, ties to even, for 0 < digits and
// n_fraction <= GCO_REAL_MOST_FRACTION_DIGITS: the way for digit strings above 2^53.
double gco_decimal_quotient(uint64_t digits, int n_fraction);

const int GCO_REAL_MOST_SIGNIFICANT_DIGITS = 19;   // any 19 digits fit in 64 bits
const int GCO_REAL_MOST_FRACTION_DIGITS = 27;      // 5^27 is the largest power of five below 2^64
const int GCO_REAL_MOST_EXACT_POWER = 22;          // 10^22 is the largest power of ten a double holds
extern const double gco_exact_powers_of_ten[GCO_REAL_MOST_EXACT_POWER + 1];

// How many of the eight characters in `chars` (the first in the lowest byte) are digits before
// the first one that is not. A byte's value less '0' is a digit's when it is at most 9; a byte
// below '0' borrows from the byte after it and one above '9' carries into it, which only
// disturbs bytes past the first non-digit.
inline int gco_leading_digit_count(uint64_t chars)
{
    const uint64_t every_byte = 0x0101010101010101ull;
    const uint64_t offsets = chars - '0' * every_byte;
    const uint64_t non_digits = ((offsets + 0x76 * every_byte) | offsets) & (0x80 * every_byte);
    return non_digits ? __builtin_ctzll(non_digits) >> 3 : 8;
}

// The value of the first n (1 to 8) digit characters of `chars`: the digits are moved to the
// top bytes (the bytes below become leading zeros) and combined in pairs, fours and eights.
inline uint64_t gco_leading_digits_value(uint64_t chars, int n)
{
    uint64_t digits = (chars - 0x3030303030303030ull) << (8 * (8 - n));
    digits = digits * 10 + (digits >> 8);   // pairs in bytes 0, 2, 4, 6
    const uint64_t pair_mask = 0x000000FF000000FFull;
    digits = (((digits & pair_mask) * (100 + (1000000ull << 32))) +
              (((digits >> 16) & pair_mask) * (1 + (10000ull << 32)))) >> 32;
    return static_cast<uint32_t>(digits);
}

// Takes the run of digits at *at into *digits (as more digits of the same integer), eight at a
// time, moving *at past it; the count of digits in the run. A run past 19 digits wraps *digits,
// which its count tells.
inline int gco_take_digit_run(const char** at, uint64_t* digits)
{
    static const uint64_t powers_of_ten[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    int total = 0;
    for (;;) {
        uint64_t chars = 0;
        std::memcpy(&chars, *at, sizeof chars);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        chars = __builtin_bswap64(chars);
#endif
        const int n = gco_leading_digit_count(chars);
        if (n == 0) break;
        *digits = *digits * powers_of_ten[n] + gco_leading_digits_value(chars, n);
        *at += n;
        total += n;
        if (n < 8) break;
    }
    return total;
}

// The digits of the decimal at `at` (past its sign) into *digits, with the counts of its
// significant digits and of the digits after its point, and whether it has a digit at all;
// the byte after the number is the result. Leading zeros count as significant digits unless
// `skip_zeros` is set, when they are passed over (those after the point counted there): the
// short way first, the other for long digit strings only. The whole part is mostly a digit or
// two and is taken one by one; the fraction eight at a time.
inline const char* gco_take_decimal(const char* at, bool skip_zeros, uint64_t* digits, int* n_significant,
                                    int* n_fraction, bool* has_digit)
{
    const char* zeros = at;
    if (skip_zeros)
        while (*at == '0') ++at;
    *has_digit = at != zeros;
    const char* whole = at;
    while (static_cast<unsigned char>(*at - '0') < 10) *digits = *digits * 10 + static_cast<uint64_t>(*at++ - '0');
    *n_significant = static_cast<int>(at - whole);
    *n_fraction = 0;
    if (*at == '.') {
        ++at;
        if (skip_zeros && *n_significant == 0) {
            zeros = at;
            while (*at == '0') ++at;
            *n_fraction = static_cast<int>(at - zeros);
        }
        const int n_more = gco_take_digit_run(&at, digits);
        *n_significant += n_more;
        *n_fraction += n_more;
    }
    *has_digit = *has_digit || *n_significant > 0 || *n_fraction > 0;
    return at;
}

// Parses the number at `text`: an optional "-", then digits with at most one "." among them
// and at least one digit, no exponent, ended by any byte that is not a digit (nor the first
// "."), at most 19 significant digits and at most 27 after the point. Returns 1 with the
// correctly rounded double (the value strtod gives for the same characters) in *value and the
// byte after the number in *end; 0, nothing stored, for any other form.
inline int parse_gco_plain_real(const char* text, double* value, const char** end)
{
    // A lone digit (a weight, a knot, a zero coordinate) is a good part of a model's reals: it
    // is its own value, without the way through digit runs and a division.
    const unsigned first_digit = static_cast<unsigned char>(text[0] - '0');
    const unsigned char after_first = static_cast<unsigned char>(text[1]);
    if (first_digit < 10 && static_cast<unsigned char>(after_first - '0') >= 10 && after_first != '.') {
        *value = static_cast<double>(first_digit);
        *end = text + 1;
        return 1;
    }
    const uint64_t exact_integer_limit = uint64_t(1) << 53;   // every integer up to it is a double
    const bool negative = *text == '-';
    const char* start = text + (negative ? 1 : 0);
    uint64_t digits = 0;
    int n_significant = 0, n_fraction = 0;
    bool has_digit = false;
    const char* c = gco_take_decimal(start, false, &digits, &n_significant, &n_fraction, &has_digit);
    if (n_significant > GCO_REAL_MOST_SIGNIFICANT_DIGITS) {
        digits = 0;
        c = gco_take_decimal(start, true, &digits, &n_significant, &n_fraction, &has_digit);
    }
    if (!has_digit || n_significant > GCO_REAL_MOST_SIGNIFICANT_DIGITS || n_fraction > GCO_REAL_MOST_FRACTION_DIGITS)
        return 0;
    double magnitude = 0.0;
    if (digits <= exact_integer_limit && n_fraction <= GCO_REAL_MOST_EXACT_POWER) {
        // Both operands are exact doubles, so the division's one rounding is the only one.
        magnitude = static_cast<double>(digits) / gco_exact_powers_of_ten[n_fraction];
    } else if (digits != 0) {
        magnitude = gco_decimal_quotient(digits, n_fraction);
    }
    *value = negative ? -magnitude : magnitude;
    *end = c;
    return 1;
}
