// The text of a real is printf's "%.16g", byte for byte: stored GCO files and the other
// program rely on it. Checked against snprintf on the values where the rules turn (powers
// of ten, 2^53, the switch to the exponent form at 1e-4, exact ties at the 17th digit) and
// on many random values of every scale.
#include "gcofile/gco_real_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string printf_text(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.16g", value);
    return text;
}

std::string gco_text(double value)
{
    char text[GCO_REAL_TEXT_LEN];
    return std::string(text, static_cast<size_t>(format_gco_real(value, text)));
}

TEST(GcoRealFormat, TurningPointsAreThePrintfText)
{
    std::vector<double> values = {0.0001, 0.00009999999999999999, 0.000099999999999999995, 0.00010000000000000001,
                                  1e15 + 0.5, 1e15 + 1.5, 1e15 + 0.25, 1e15 + 0.75, 9007199254740991.5 - 0.5,
                                  4503599627370495.5, 4503599627370496.5 - 1.0, 0.1, 0.5, 1.5, 2.5, 0.3, 1.0 / 3,
                                  2.0 / 3, 9.999999999999999, 9.9999999999999999, 99.99999999999999, 123.456,
                                  0.1 + 0.2, 1e-5, 1.25e-4, 6.103515625e-05,
                                  // whole numbers of one, two and three digits
                                  1.0, 7.0, 9.0, 10.0, 42.0, 99.0, 100.0, 101.0};
    // Around every power of ten of the fixed range, and halves at the 16th digit.
    for (int e = -4; e <= 15; ++e) {
        const double power = std::pow(10.0, e);
        for (double v : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300), power * 1.5,
                         power * (1 + 5e-16), power * (1 - 5e-17), power * 9.9999999999999995})
            values.push_back(v);
    }
    for (double v : values) {
        EXPECT_EQ(printf_text(v), gco_text(v)) << std::hexfloat << v;
        EXPECT_EQ(printf_text(-v), gco_text(-v)) << std::hexfloat << -v;
    }
}

// The digits of a fixed-form real are made sixteen at a time: every digit in every place, every
// count of digits before trailing zeros (across the two halves of eight) and every place of the
// point, and the values at the edges of the other forms.
TEST(GcoRealFormat, EveryDigitInEveryPlaceIsThePrintfText)
{
    std::vector<double> values = {-0.0, 0.0, 5e-324, 2.2250738585072014e-308, 1e308, 1.7976931348623157e308,
                                  0.1 + 0.2, 1.0 / 3 * 1e15, 123456789012345.67, 0.000123456789012345678,
                                  9007199254740993.0, 4503599627370495.5};
    const char base[] = "7182818284590452";
    for (int length = 1; length <= 16; ++length)
        for (int place = 0; place < length; ++place)
            for (char digit = place == 0 ? '1' : '0'; digit <= '9'; ++digit) {
                std::string digits(base, static_cast<size_t>(length));
                digits[static_cast<size_t>(place)] = digit;
                for (int exponent = -5; exponent <= 16; ++exponent)
                    values.push_back(std::strtod((digits + "e" + std::to_string(exponent - length + 1)).c_str(), nullptr));
            }
    for (double v : values) {
        EXPECT_EQ(printf_text(v), gco_text(v)) << std::hexfloat << v;
        EXPECT_EQ(printf_text(-v), gco_text(-v)) << std::hexfloat << -v;
    }
}

TEST(GcoRealFormat, RandomValuesOfEveryScaleAreThePrintfText)
{
    std::mt19937_64 rng(16);
    int mismatches = 0;
    for (int k = 0; k < 200000 && mismatches < 10; ++k) {
        const uint64_t bits = rng();
        double value;
        if (k % 4 == 0) {
            std::memcpy(&value, &bits, sizeof value);   // any bit pattern
            if (!std::isfinite(value)) continue;
        } else if (k % 4 == 1) {
            // a full 53-bit mantissa at a scale from 2^-16 to 2^54
            value = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(k % 71) - 69);
        } else if (k % 4 == 2) {
            // a mantissa of few bits: exact decimal ties and trailing zeros
            value = std::ldexp(static_cast<double>(bits >> 44), static_cast<int>(k % 41) - 30);
        } else {
            // a short decimal as a writer's input holds it
            value = static_cast<double>(static_cast<int64_t>(bits % 2000000001) - 1000000000) /
                    std::pow(10.0, static_cast<int>(k % 13));
        }
        const std::string expected = printf_text(value), got = gco_text(value);
        if (expected != got) ++mismatches;
        EXPECT_EQ(expected, got) << std::hexfloat << value;
    }
}

// A run of reals made into a text line: the texts joined by "," while the line stays within
// its limit; the first text that would pass it stands made after its separator place, for the
// caller to move to the next line.
TEST(GcoRealFormat, LineRunStopsAtTheFirstTextPastTheLimit)
{
    struct line_case {
        const char* held;              // the line's characters before the run
        int32_t limit;
        std::vector<double> values;
        const char* line;              // the line after the run
        int32_t taken;
        const char* next;              // the text left made, when not all were taken
    };
    const line_case cases[] = {
        {"", 80, {1.0, 0.1, -2.5}, "1,0.1,-2.5", 3, ""},           // the first without a separator
        {"12345", 9, {0.5, 7.0}, "12345,0.5", 1, "7"},             // exactly at the limit, then past it
        {"12345", 8, {0.5}, "12345", 0, "0.5"},                    // one past the limit at once
        {"", 2, {123.0, 1.0}, "", 0, "123"},                       // an empty line too short for the first
        {"", 80, {}, "", 0, ""},
    };
    for (const line_case& c : cases) {
        char line[GCO_REAL_TEXT_LEN + 160] = {};
        const int32_t held = static_cast<int32_t>(std::strlen(c.held));
        std::memcpy(line, c.held, static_cast<size_t>(held));
        int32_t pos = held, next_length = -1;
        const int32_t n = static_cast<int32_t>(c.values.size());
        EXPECT_EQ(c.taken, format_gco_real_line(c.values.data(), n, line, &pos, c.limit, &next_length)) << c.line;
        EXPECT_EQ(std::string(c.line), std::string(line, static_cast<size_t>(pos)));
        if (c.taken == n) continue;
        const int32_t separator = pos > 0 ? 1 : 0;
        if (separator) {
            EXPECT_EQ(',', line[pos]) << c.line;
        }
        EXPECT_EQ(std::string(c.next), std::string(line + pos + separator, static_cast<size_t>(next_length)));
    }
}

}  // namespace
