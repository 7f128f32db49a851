// The plain real parse gives the double strtod gives, bit for bit, and stops where strtod
// stops: for every count of digits and place of the point, for digit strings above 2^53 (the
// integer-division way) with their ties, for long runs of leading zeros, and for what the
// writer itself produces. Each text lies in a buffer that ends exactly where the parse may
// stop loading, so that the sanitizer sees any load past it; the bytes loaded past a number's
// end are digits, which must not be taken.
#include "gcofile/gco_real_parse.h"

#include "gcofile/gco_real_format.h"
#include "gcofile/gco_test_support.h"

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

struct parse_result {
    int ok = 0;
    double value = 0.0;
    size_t length = 0;   // characters taken
};

// Parses `text` placed in a buffer of its characters, a "," and digits up to the loads' reach.
parse_result parse(const std::string& text)
{
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(',');
    buffer.resize(text.size() + GCO_REAL_PARSE_OVERREAD, '7');
    parse_result result;
    const char* end = nullptr;
    result.ok = parse_gco_plain_real(buffer.data(), &result.value, &end);
    if (result.ok) result.length = static_cast<size_t>(end - buffer.data());
    return result;
}

// The text must be taken whole, to strtod's double.
void expect_as_strtod(const std::string& text)
{
    const parse_result r = parse(text);
    ASSERT_EQ(1, r.ok) << text;
    EXPECT_EQ(text.size(), r.length) << text;
    EXPECT_EQ(bits_of(std::strtod(text.c_str(), nullptr)), bits_of(r.value)) << text;
}

std::string random_digits(std::mt19937_64& random, int n, bool nonzero_first)
{
    std::string digits;
    for (int k = 0; k < n; ++k) {
        const int low = k == 0 && nonzero_first ? 1 : 0;
        digits += static_cast<char>('0' + low + static_cast<int>(random() % static_cast<uint64_t>(10 - low)));
    }
    return digits;
}

TEST(GcoRealParse, FormsAndWhereTheyEnd)
{
    struct form_case {
        const char* text;
        int ok;
        size_t length;   // characters taken when ok
    };
    // Where the parse stops, strtod stops too, or the reader sees that the byte there cannot
    // end a value and gives the text to strtod whole ("1e5", "0x10", "+1").
    const form_case cases[] = {
        {"0", 1, 1},        {"-0", 1, 2},     {"7", 1, 1},       {"-7.25", 1, 5},  {".5", 1, 2},
        {"-.5", 1, 3},      {"5.", 1, 2},     {"0.0", 1, 3},     {"000", 1, 3},    {"1e5", 1, 1},
        {"2.5E-3", 1, 3},   {"0x10", 1, 1},   {"1.2.3", 1, 3},   {"", 0, 0},       {"-", 0, 0},
        {".", 0, 0},        {"-.", 0, 0},     {"+1", 0, 0},      {" 1", 0, 0},     {"--1", 0, 0},
        {"inf", 0, 0},      {"nan", 0, 0},    {"-e5", 0, 0},
        // the bytes next to the digits ("/" below "0", ":" above "9") and one above 127 end a
        // number at every place in a run of eight
        {"3:", 1, 1},       {"3/", 1, 1},     {"4.5:", 1, 3},    {"4.5/", 1, 3},   {"0.1234567:8", 1, 9},
        {"0.12345678/9", 1, 10}, {"0.123456789012345:", 1, 17}, {"2.25\xb9", 1, 4}, {"2.\x80", 1, 2},
    };
    for (const form_case& c : cases) {
        const parse_result r = parse(c.text);
        EXPECT_EQ(c.ok, r.ok) << c.text;
        if (!c.ok || !r.ok) continue;
        EXPECT_EQ(c.length, r.length) << c.text;
        const std::string taken(c.text, c.length);
        EXPECT_EQ(bits_of(std::strtod(taken.c_str(), nullptr)), bits_of(r.value)) << c.text;
    }
    // The sign of zero is kept.
    EXPECT_TRUE(std::signbit(parse("-0.000").value));
    EXPECT_FALSE(std::signbit(parse("0.000").value));
}

TEST(GcoRealParse, LoneDigitBeforeEveryByte)
{
    // A single digit, with or without a sign, before each of the 256 byte values: a digit or a
    // "." goes on with the number, any other byte ends it after the digit.
    for (int digit = 0; digit <= 9; ++digit) {
        for (int next = 0; next < 256; ++next) {
            for (const char* sign : {"", "-"}) {
                const char after = static_cast<char>(next);
                const std::string text = std::string(sign) + static_cast<char>('0' + digit) + after;
                const bool goes_on = (after >= '0' && after <= '9') || after == '.';
                const size_t length = text.size() - (goes_on ? 0 : 1);
                const parse_result r = parse(text);
                ASSERT_EQ(1, r.ok) << text;
                EXPECT_EQ(length, r.length) << digit << " " << next;
                const std::string taken = text.substr(0, length);
                EXPECT_EQ(bits_of(std::strtod(taken.c_str(), nullptr)), bits_of(r.value)) << digit << " " << next;
            }
        }
    }
}

TEST(GcoRealParse, EveryDigitCountAndPointPlace)
{
    // 1 to 19 digits with the point before, between and after them, and digit strings whose
    // first digits are zeros; random digits, so that both ways (a quotient of exact doubles
    // below 2^53, the integer division above it) are met at every length.
    std::mt19937_64 random(20261218);
    for (int n = 1; n <= 19; ++n) {
        for (int trial = 0; trial < 40; ++trial) {
            const std::string digits = random_digits(random, n, trial % 4 != 0);
            for (int point = 0; point <= n; ++point) {
                std::string text = digits.substr(0, static_cast<size_t>(point)) + "." +
                                   digits.substr(static_cast<size_t>(point));
                if (point == n && trial % 2) text.pop_back();   // no point at all
                expect_as_strtod(text);
                expect_as_strtod("-" + text);
            }
        }
    }
    // Nineteen nines, the most the way takes, and twenty digits, which it leaves to strtod.
    expect_as_strtod("9999999999999999999");
    expect_as_strtod(".9999999999999999999");
    EXPECT_EQ(0, parse("12345678901234567890").ok);
    EXPECT_EQ(0, parse("1.2345678901234567890").ok);
}

TEST(GcoRealParse, LeadingZerosAndLongFractions)
{
    // Leading zeros are not significant digits: up to 27 digits after the point in all, more
    // are left to strtod (10^-27 times an integer below 2^64 is the range of the division).
    for (int zeros = 0; zeros <= 26; ++zeros) {
        const std::string fraction = std::string(static_cast<size_t>(zeros), '0');
        expect_as_strtod("0." + fraction + "1");
        expect_as_strtod("000." + fraction + "7");
        if (zeros + 17 <= 27) expect_as_strtod("0." + fraction + "12345678901234567");
        if (zeros + 19 <= 27) expect_as_strtod("-0." + fraction + "9999999999999999999");
    }
    expect_as_strtod("0.000000000000000000000000000");   // 27 zeros
    EXPECT_EQ(0, parse("0.0000000000000000000000000001").ok);   // 28 digits after the point
    EXPECT_EQ(0, parse("0.0000000000000000000000000000").ok);
    expect_as_strtod("0000000000000000000000000000000000012.5");
}

TEST(GcoRealParse, DigitStringsAboveTwoToThe53AndTheirTies)
{
    // Exact ties between two doubles round to the even one; one unit in the last digit off a
    // tie rounds to the nearer one.
    const char* ties[] = {
        "9007199254740993",     // 2^53 + 1: between 2^53 and 2^53 + 2
        "9007199254740995",     // 2^53 + 3
        "9007199254740994",     // exact
        "18014398509481985",    // 2^54 + 1, a quarter of the way
        "18014398509481986",    // 2^54 + 2, the tie
        "18014398509481990",    // 2^54 + 6, the tie above
        "4503599627370496.5",   // 2^52 + 1/2
        "4503599627370497.5",   // 2^52 + 3/2
        "4503599627370496.500",   // 19 digits, the most the way takes
        "4503599627370496.499",
        "4503599627370496.501",
        "9223372036854775807",  // 2^63 - 1
        "9223372036854775808",  // 2^63
        "9999999999999999999",
        "100000000000000000.5",
        "0.9007199254740993",
    };
    for (const char* text : ties) expect_as_strtod(text);
    // Random strings of 16 to 19 digits over every exponent the way covers.
    std::mt19937_64 random(53);
    for (int trial = 0; trial < 20000; ++trial) {
        const int n = 16 + static_cast<int>(random() % 4);
        const std::string digits = random_digits(random, n, true);
        const int zeros = static_cast<int>(random() % 9);
        const int point = static_cast<int>(random() % static_cast<uint64_t>(n + 1));
        std::string text = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
        if (point == 0 && zeros + n <= 27) text = "0." + std::string(static_cast<size_t>(zeros), '0') + digits;
        expect_as_strtod(text);
    }
}

TEST(GcoRealParse, WhatTheWriterProducesRoundTrips)
{
    // "%.16g" of values over the whole range, "%.17g" (which always gives the same double
    // back), and the writer's own text: every plain one is read to strtod's double, and the
    // 17-digit ones to the value printed.
    std::mt19937_64 random(16);
    std::vector<double> values = {0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 1e-4, 9.999999999999999e15, 9007199254740991.0,
                                  9007199254740992.0, 4503599627370495.5, 0.30000000000000004, 123456.789,
                                  std::ldexp(1.0, -14), std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0)};
    for (int k = 0; k < 20000; ++k) {
        // Values of a model: a few units to thousands, with every mantissa.
        const double scale = std::ldexp(1.0, static_cast<int>(random() % 40) - 20);
        values.push_back(scale * std::ldexp(static_cast<double>(random() >> 11), -53) * (random() % 2 ? 1 : -1));
        uint64_t bits = random();
        double any = 0;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any)) values.push_back(any);
    }
    for (double value : values) {
        for (const char* format : {"%.16g", "%.17g"}) {
            char text[64];
            std::snprintf(text, sizeof text, format, value);
            const parse_result r = parse(text);
            if (std::strchr(text, 'e')) {
                EXPECT_EQ(1, r.ok) << text;   // the digits before the exponent
                continue;
            }
            const std::string whole(text);
            if (r.ok && r.length == whole.size()) {
                EXPECT_EQ(bits_of(std::strtod(text, nullptr)), bits_of(r.value)) << text;
                if (format[3] == '7') {
                    EXPECT_EQ(bits_of(value), bits_of(r.value)) << text;
                }
            } else {
                // Only more than 19 significant digits or 27 after the point are left over.
                EXPECT_EQ(0, r.ok) << text;
                EXPECT_GT(whole.size(), 20u) << text;
            }
        }
        char written[GCO_REAL_TEXT_LEN];
        const std::string text(written, static_cast<size_t>(format_gco_real(value, written)));
        if (text.find('e') != std::string::npos) continue;
        expect_as_strtod(text);
    }
}

}  // namespace
