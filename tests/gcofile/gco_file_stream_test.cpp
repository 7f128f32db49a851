// The value kinds, line rules, magic and open/close of the GCO file stream.
#include "gcofile/gco_file_stream.h"
#include "gcofile/gco_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes a file with `body` between open and close; returns its bytes after the magic.
std::string write_gco(const scratch_dir& dir, int mode, const std::function<void(gco_file_stream*)>& body)
{
    // The form is part of the name, so a text and a binary run in one directory don't overwrite
    // each other. Two runs of the same form do share a path, which is why the bytes are returned
    // and not the path.
    std::string path = dir.file(mode == TEXT ? "values.txt" : "values.bin");
    gco_file_stream stream;
    // EXPECT and not ASSERT, because the fatal checks return without a value and so can't stand in
    // a function that returns a string.
    EXPECT_EQ(0, open_gco_file_write(path.c_str(), mode, &stream));
    body(&stream);
    EXPECT_EQ(0, close_gco_file_write(&stream));
    // The file is read after the close, since the writer gathers bytes and the last of them go out
    // only then. The magic is eight characters, its trailing blank included.
    return read_whole_file(path).substr(8);
}

// Puts the given bytes on disk as they are and opens them, so a test can read input the writer
// would not produce. The bytes must carry their own magic, and the stream stays open: the caller
// closes it.
std::string open_for_read(const scratch_dir& dir, const std::string& bytes, gco_file_stream* stream)
{
    std::string path = dir.file("input.gco");
    write_whole_file(path, bytes);
    EXPECT_EQ(0, open_gco_file_read(path.c_str(), stream));
    return path;
}

// Builds a string that may hold zero bytes, which a plain literal passed as a C string would be
// cut at. Taking ints lets callers write 0xE9 without a narrowing error.
std::string binary_bytes(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

TEST(GcoTextLines, ValuesOnAFreshLineAreSeparatedByCommas)
{
    scratch_dir dir;
    std::string body = write_gco(dir, TEXT, [](gco_file_stream* s) {
        // With the magic's line ended, the 1 opens an empty line and takes no comma; without this
        // call the body would start with a comma, as the magic already occupies its line.
        end_gco_line(s);   // the magic's line
        put_gco_int(s, 1);
        put_gco_int(s, 2);
        put_gco_int(s, 3);
    });
    EXPECT_EQ("\n1,2,3\n", body);
}

TEST(GcoTextLines, FileHeaderFollowsTheMagicOnItsLine)
{
    scratch_dir dir;
    std::string path = dir.file("h.gco");
    gco_file_stream s;
    ASSERT_EQ(0, open_gco_file_write(path.c_str(), TEXT, &s));
    // No line is ended here, so even the first value gets a comma: the line already holds the
    // magic. The close supplies the final line end.
    put_gco_int(&s, 9);
    put_gco_int(&s, 4);
    put_gco_double(&s, 25.4);
    ASSERT_EQ(0, close_gco_file_write(&s));
    EXPECT_EQ("QNC GCO ,9,4,25.4\n", read_whole_file(path));
}

// A line holds at most 80 characters, and the comma and the digits are fitted separately. With 79
// held the comma becomes the 80th character and 123 opens the next line bare; with 80 held the
// comma moves along with the digits; with 76 held the four characters of ",123" fill the line
// exactly.
TEST(GcoTextLines, ValueThatDoesNotFitMovesToTheNextLine)
{
    struct line_case {
        int held;           // characters already on the line
        std::string first;  // expected end of the first line
        std::string second; // expected second line
    };
    const line_case cases[] = {
        {79, ",", "123"},     // the comma fits, the digits do not
        {80, "x", ",123"},    // not even the comma fits
        {76, ",123", ""},     // exactly 80 with the value
    };
    for (const line_case& c : cases) {
        scratch_dir dir;
        std::string body = write_gco(dir, TEXT, [&](gco_file_stream* s) {
            end_gco_line(s);
            std::string fill(static_cast<size_t>(c.held), 'x');
            put_gco_bytes(s, fill.data(), c.held);
            put_gco_int(s, 123);
        });
        // Drops the line end that closed the magic's line, so that the first line looked at is the
        // filled one.
        std::string lines = body.substr(1);
        size_t cut = lines.find('\n');
        std::string line1 = lines.substr(0, cut);
        std::string rest = lines.substr(cut + 1);
        EXPECT_LE(line1.size(), 80u) << c.held;
        EXPECT_EQ(c.first, line1.substr(line1.size() - c.first.size())) << c.held;
        // When the value fits, the first line end is also the last byte of the file and the rest
        // is empty. Otherwise the rest is the second line with its own line end.
        EXPECT_EQ(c.second.empty() ? std::string() : c.second + "\n", rest) << c.held;
    }
}

TEST(GcoTextLines, LongStringRunsOverFullLinesAndReadsBack)
{
    scratch_dir dir;
    std::string text(100, 'a');
    // A running alphabet instead of one repeated letter, so a piece lost, doubled or swapped at
    // the cut between lines changes the result.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    std::string body = write_gco(dir, TEXT, [&](gco_file_stream* s) {
        end_gco_line(s);
        std::string fill(46, 'x');   // leaves room for 30 after the length and its comma
        put_gco_bytes(s, fill.data(), 46);
        put_gco_string(s, text.data());
        put_gco_int(s, 7);
    });
    // The text doesn't start in the room left behind its length but on a fresh line. Its 100
    // characters are cut after 80, the other 20 go to the next line, and the 7 follows them there
    // with its comma.
    EXPECT_EQ("\n" + std::string(46, 'x') + ",100,\n" + text.substr(0, 80) + "\n" + text.substr(80) + ",7\n", body);
}

TEST(GcoValues, RoundTripInBothForms)
{
    // The length written before a text is what lets it hold commas and blanks without being split
    // as values. The last text is longer than a line, so it has to be joined again on reading.
    const char* strings[] = {"", "x", "with, commas and  blanks", "0123456789012345678901234567890123456789"
                            "01234567890123456789012345678901234567890123456789012345678901234567890123456789"};
    for (int mode : {TEXT, BINARY}) {
        scratch_dir dir;
        std::string path = dir.file("rt.gco");
        gco_file_stream w;
        ASSERT_EQ(0, open_gco_file_write(path.c_str(), mode, &w));
        // Enough values to cross many lines and binary blocks.
        for (int round = 0; round < 40; ++round) {
            // The smallest int is spelled as a difference because 2147483648 doesn't fit an int.
            // Counting up from it stays in range, as does counting down from 65535 below.
            put_gco_int(&w, -2147483647 - 1 + round);
            put_gco_short(&w, static_cast<int16_t>(-32768 + round));
            put_gco_ushort(&w, static_cast<uint16_t>(65535 - round));
            put_gco_char(&w, static_cast<char>(0xE9));
            put_gco_char(&w, 'y');
            put_gco_double(&w, 1.0 / 3.0 + round);
            put_gco_double(&w, -1e-300);
            // The markers run from 0 to 39000117 and pass 2^24 at round 17 (17000051), so both
            // binary marker forms, below and from 16777216 on, are read back.
            put_gco_marker(&w, round * 1000003);
            for (const char* t : strings) {
                // The writer takes a modifiable text and may change it in the text form, so it
                // gets a copy and not the literal.
                std::string copy = t;
                put_gco_string(&w, copy.data());
            }
        }
        ASSERT_EQ(0, close_gco_file_write(&w));

        gco_file_stream r;
        ASSERT_EQ(0, open_gco_file_read(path.c_str(), &r));
        // The reader is not told the form; it finds it from the magic.
        EXPECT_EQ(mode == TEXT ? 1 : 0, r.text_mode);
        for (int round = 0; round < 40; ++round) {
            int32_t i = 0;
            int16_t sh = 0;
            uint16_t ush = 0;
            char c1 = 0, c2 = 0;
            double d1 = 0, d2 = 0;
            int32_t marker = 0;
            ASSERT_EQ(0, get_gco_int(&r, &i));
            EXPECT_EQ(-2147483647 - 1 + round, i);
            ASSERT_EQ(0, get_gco_short(&r, &sh));
            EXPECT_EQ(-32768 + round, sh);
            ASSERT_EQ(0, get_gco_ushort(&r, &ush));
            EXPECT_EQ(65535 - round, ush);
            ASSERT_EQ(0, get_gco_char(&r, &c1));
            EXPECT_EQ(static_cast<char>(0xE9), c1);
            ASSERT_EQ(0, get_gco_char(&r, &c2));
            EXPECT_EQ('y', c2);
            ASSERT_EQ(0, get_gco_double(&r, &d1));
            // "%.16g" keeps 16 significant digits, so the text form may lose the last bit.
            if (mode == TEXT) EXPECT_DOUBLE_EQ(1.0 / 3.0 + round, d1);
            else EXPECT_EQ(1.0 / 3.0 + round, d1);
            ASSERT_EQ(0, get_gco_double(&r, &d2));
            // Exact in both forms: "%.16g" writes this value as -1e-300, which reads back as the
            // same double.
            EXPECT_EQ(-1e-300, d2);
            ASSERT_EQ(0, get_gco_marker(&r, &marker));
            EXPECT_EQ(round * 1000003, marker);
            for (const char* t : strings) {
                char* got = nullptr;
                ASSERT_EQ(0, get_gco_string(&r, &got)) << mode << " " << round;
                EXPECT_STREQ(t, got);
                // A text that was read belongs to the caller and is released with free, the empty
                // one included.
                std::free(got);
            }
        }
        int32_t extra = 0;
        // One read past the last value has to fail, which also shows that the reads above used up
        // exactly what was written. The close still succeeds after it.
        EXPECT_EQ(-1, get_gco_int(&r, &extra));
        EXPECT_EQ(0, close_gco_file_read(&r));
    }
}

TEST(GcoValues, EmptyStringAtTheEndOfAFullLine)
{
    // These fills move the end of the line step by step through the empty text's length, its comma
    // and the value after it. Wherever the break falls, the reader must not take it for part of
    // the text or lose the 42.
    for (int fill : {74, 75, 76, 77, 78, 79, 80}) {
        scratch_dir dir;
        std::string path = dir.file("e.gco");
        gco_file_stream w;
        ASSERT_EQ(0, open_gco_file_write(path.c_str(), TEXT, &w));
        end_gco_line(&w);
        std::string pad(static_cast<size_t>(fill), '1');
        put_gco_bytes(&w, pad.data(), fill);   // one big number
        char empty[1] = {'\0'};
        put_gco_string(&w, empty);
        put_gco_int(&w, 42);
        ASSERT_EQ(0, close_gco_file_write(&w));

        std::string bytes = read_whole_file(path);
        // Replace the pad by something the reader can take as a value: a run of 1s is too big
        // for an int, so read it as a double.
        gco_file_stream r;
        ASSERT_EQ(0, open_gco_file_read(path.c_str(), &r));
        double big = 0;
        // The magic's line holds no value here, so the reader has to pass over its end to reach
        // the number.
        ASSERT_EQ(0, get_gco_double(&r, &big)) << fill;
        char* text = nullptr;
        ASSERT_EQ(0, get_gco_string(&r, &text)) << fill;
        EXPECT_STREQ("", text);
        std::free(text);
        int32_t v = 0;
        ASSERT_EQ(0, get_gco_int(&r, &v)) << fill;
        EXPECT_EQ(42, v);
        close_gco_file_read(&r);
    }
}

TEST(GcoValues, LineBreaksInTextsBecomeBlanksInTheTextForm)
{
    for (int mode : {TEXT, BINARY}) {
        scratch_dir dir;
        std::string path = dir.file("crlf.gco");
        // An array and not a pointer to a literal, because the text form writes into it. Each of
        // the two characters of the line break becomes one blank, so the text keeps its 10
        // characters and its length stays right.
        char text[] = "two\r\nlines";
        gco_file_stream w;
        ASSERT_EQ(0, open_gco_file_write(path.c_str(), mode, &w));
        put_gco_string(&w, text);
        ASSERT_EQ(0, close_gco_file_write(&w));
        // The writer changes the caller's text itself in the text form.
        EXPECT_STREQ(mode == TEXT ? "two  lines" : "two\r\nlines", text);
        gco_file_stream r;
        ASSERT_EQ(0, open_gco_file_read(path.c_str(), &r));
        char* got = nullptr;
        ASSERT_EQ(0, get_gco_string(&r, &got));
        EXPECT_STREQ(mode == TEXT ? "two  lines" : "two\r\nlines", got);
        std::free(got);
        close_gco_file_read(&r);
    }
}

// Pins the stored bytes themselves, which a round trip can't do: a writer and a reader changed in
// the same way would still agree with each other.
TEST(GcoValues, ExactFormsOfNumbersAndMarkers)
{
    scratch_dir dir;
    EXPECT_EQ(",0.1,-2,#5\n", write_gco(dir, TEXT, [](gco_file_stream* s) {
                  put_gco_double(s, 0.1);
                  put_gco_int(s, -2);
                  put_gco_marker(s, 5);
              }));
    // Values are big-endian: 0.1 is 3FB999999999999A and -2 is FFFFFFFE. Marker 5 is the byte
    // 0x23, which is '#', and then the number in three bytes. 16777216 is 2^24 and needs a fourth
    // byte, so it is stored as a plain int, 1 0 0 0. A char takes one byte.
    EXPECT_EQ(binary_bytes({0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A, 0xFF, 0xFF, 0xFF, 0xFE, 0x23, 0, 0, 5, 1,
                            0, 0, 0, 0xE9}),
              write_gco(dir, BINARY, [](gco_file_stream* s) {
                  put_gco_double(s, 0.1);
                  put_gco_int(s, -2);
                  put_gco_marker(s, 5);
                  put_gco_marker(s, 16777216);
                  put_gco_char(s, static_cast<char>(0xE9));
              }));
    // In the text form a char is written as its signed number: 0xE9 is 233, or 233 - 256 = -23,
    // and 'y' is 121.
    EXPECT_EQ(",-23,121\n", write_gco(dir, TEXT, [](gco_file_stream* s) {
                  put_gco_char(s, static_cast<char>(0xE9));
                  put_gco_char(s, 'y');
              }));
}

TEST(GcoValues, TextDoublesAndIntsAreTheirPrintfForms)
{
    // The text form of a double is "%.16g" and of an int "%d", byte for byte: stored files
    // and other readers rely on it. Checked on the cases where formatting rules differ
    // (exponent switch, trailing zeros, subnormals, signed zero, extremes) and on random bit
    // patterns of every exponent.
    std::vector<double> doubles = {0.0, -0.0, 1.0, -1.0, 0.1, 1e-5, 1e-4, 123456789012345.6, 1234567890123456.0,
                                   1e16, 1e17, 9.999999999999999e15, 1e-300, 4.9e-324, 2.2250738585072014e-308,
                                   1.7976931348623157e308, -3.5, 100.0, 0.5e-7,
                                   // whole numbers on both sides of 2^53, where every double stops being whole
                                   -123456.0, 4503599627370497.0, 9007199254740991.0, -9007199254740991.0,
                                   9007199254740992.0, -9007199254740992.0, 9007199254740994.0, 1e15, -1e15};
    // The fixed seed gives the same patterns on every run, so a failure can be repeated.
    std::mt19937_64 rng(5);
    for (int k = 0; k < 2000; ++k) {
        uint64_t bits = rng();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Random bits also give infinities and NaNs, which are left out here; the test covers
        // finite values.
        if (std::isfinite(value)) doubles.push_back(value);
    }
    const std::vector<int32_t> ints = {0, -1, 7, INT32_MIN, INT32_MAX, -2147483647, 1000000};
    scratch_dir dir;
    for (double value : doubles) {
        char expected[48];
        // The C library is the yardstick. It writes 1e-4 as 0.0001 but 1e-5 as 1e-05, and
        // 1234567890123456 in full but 1e16 as 1e+16, since the exponent form starts when the
        // exponent reaches the 16 digits of precision.
        std::snprintf(expected, sizeof expected, ",%.16g\n", value);
        EXPECT_EQ(expected, write_gco(dir, TEXT, [value](gco_file_stream* s) { put_gco_double(s, value); }));
    }
    for (int32_t value : ints) {
        char expected[24];
        std::snprintf(expected, sizeof expected, ",%d\n", value);
        EXPECT_EQ(expected, write_gco(dir, TEXT, [value](gco_file_stream* s) { put_gco_int(s, value); }));
    }
}

TEST(GcoValues, BinaryCharReadsBackAsItsByte)
{
    scratch_dir dir;
    gco_file_stream r;
    // The lower-case magic marks the binary form, and the single byte behind it is the whole
    // content.
    open_for_read(dir, "qnc gco " + binary_bytes({0xE9}), &r);
    char c = 0;
    ASSERT_EQ(0, get_gco_char(&r, &c));
    // Compared as unsigned, because a char holding 0xE9 is negative on platforms where char is
    // signed and would then not equal 233.
    EXPECT_EQ(0xE9, static_cast<unsigned char>(c));
    close_gco_file_read(&r);
}

TEST(GcoReading, LineEndingsLfAndCrLfReadTheSame)
{
    for (const char* eol : {"\n", "\r\n"}) {
        scratch_dir dir;
        gco_file_stream r;
        std::string e = eol;
        // Covers the places where a stray carriage return could do harm: behind the number 1,
        // which would no longer be a clean int, before a marker that opens a line, and behind a
        // text.
        open_for_read(dir, "QNC GCO ,9,2,1" + e + "#0,5,6" + e + "3,abc" + e, &r);
        int32_t v[3] = {};
        for (int32_t& x : v) ASSERT_EQ(0, get_gco_int(&r, &x));
        EXPECT_EQ(9, v[0]);
        // Starts at -1 so that the marker 0 read from the file can be told from a value that was
        // not stored.
        int32_t marker = -1;
        ASSERT_EQ(0, get_gco_marker(&r, &marker));
        EXPECT_EQ(0, marker);
        int32_t a = 0, b = 0;
        ASSERT_EQ(0, get_gco_int(&r, &a));
        ASSERT_EQ(0, get_gco_int(&r, &b));
        EXPECT_EQ(6, b);
        char* text = nullptr;
        ASSERT_EQ(0, get_gco_string(&r, &text));
        EXPECT_STREQ("abc", text);
        std::free(text);
        close_gco_file_read(&r);
    }
}

// Opening needs the full eight-byte magic and something behind it. The second input has only six
// bytes and fails as too short, the third is long enough but has the wrong letters; the two give
// different messages.
TEST(GcoReading, OpenFailsOnBadMagicShortFileAndMissingFile)
{
    struct open_case {
        std::string bytes;
        std::string message;
    };
    const open_case cases[] = {
        {"QNC GCO ", "Error - failure to find"},  // placeholder, replaced below
        {"QNC GC", "Error - failure to read header from file"},
        {"XYZ GCO ,9,0,1\n", "Error - failure to find gco header in file"},
    };
    scratch_dir dir;
    for (size_t i = 0; i < 3; ++i) {
        progress_capture capture;
        std::string path = dir.file("bad" + std::to_string(i));
        write_whole_file(path, cases[i].bytes);
        gco_file_stream r;
        EXPECT_EQ(-1, open_gco_file_read(path.c_str(), &r));
        // The first input only has to fail; its message is not compared.
        if (i > 0) {
            EXPECT_NE(std::string::npos, capture.text().find(cases[i].message)) << capture.text();
        }
    }
    // A file that ends right after its magic fails to open, in both forms.
    for (const char* magic : {"QNC GCO ", "qnc gco "}) {
        std::string path = dir.file("magic_only");
        write_whole_file(path, magic);
        gco_file_stream r;
        EXPECT_EQ(-1, open_gco_file_read(path.c_str(), &r));
    }
    // Created after the earlier failures, so it holds just the messages of the open below and the
    // whole text can be compared.
    progress_capture capture;
    gco_file_stream r;
    std::string missing = dir.file("missing.gco");
    EXPECT_EQ(-1, open_gco_file_read(missing.c_str(), &r));
    EXPECT_EQ("Error - failure to open file " + missing + " for read access\n", capture.text());
}

TEST(GcoReading, MalformedTextNumbersAreReadFailures)
{
    struct bad_case {
        std::string line;
        bool as_double;
    };
    // An int must be the whole value: 1.5 is not cut to 1, 12x is not read as 12, a lone sign has
    // no digits, and 99999999999 is beyond 2147483647. A marker is not accepted as an int either,
    // although digits follow its sign.
    const bad_case cases[] = {
        {"abc", false}, {"12x", false}, {"1.5", false}, {"99999999999", false}, {"-", false},
        {"1.5.2", true}, {"x1", true}, {"#3", false},
    };
    for (const bad_case& c : cases) {
        scratch_dir dir;
        progress_capture capture;
        gco_file_stream r;
        std::string path = dir.file("bad.gco");
        // The two sevens fill the magic's line and are read first, so the bad value is met at the
        // start of an ordinary line and the open itself succeeds.
        write_whole_file(path, "QNC GCO ,7,7\n" + c.line + ",5\n");
        ASSERT_EQ(0, open_gco_file_read(path.c_str(), &r));
        int32_t a = 0, b = 0;
        ASSERT_EQ(0, get_gco_int(&r, &a));
        ASSERT_EQ(0, get_gco_int(&r, &b));
        // The value 11 occurs in none of the inputs: finding it unchanged afterwards shows that a
        // failed read stores nothing in the caller's variable.
        int32_t i = 11;
        double d = 11;
        int result = c.as_double ? get_gco_double(&r, &d) : get_gco_int(&r, &i);
        EXPECT_EQ(-1, result) << c.line;
        EXPECT_EQ(11, i);
        EXPECT_EQ(11, d);
        EXPECT_NE(std::string::npos, capture.text().find("Error - invalid")) << c.line;
        close_gco_file_read(&r);
    }
}

TEST(GcoReading, StringLengthsThatCannotBeRealAreRefused)
{
    struct length_case {
        std::string bytes;
    };
    // A length is checked before it is believed: negative, far larger than the file, or just more
    // than what is left, as with 4 announced and two bytes present. 0x7FFFFFFF is the largest int,
    // so adding even one to it for a terminator would overflow.
    const length_case cases[] = {
        {"QNC GCO ,-1,abc\n"},
        {"QNC GCO ,2000000000,abc\n"},
        {"QNC GCO ,10,abc\n"},   // cut short by the end of the file
        {"qnc gco " + binary_bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'})},
        {"qnc gco " + binary_bytes({0x7F, 0xFF, 0xFF, 0xFF, 'a'})},
        {"qnc gco " + binary_bytes({0, 0, 0, 4, 'a', 'b'})},
    };
    for (const length_case& c : cases) {
        scratch_dir dir;
        progress_capture capture;
        gco_file_stream r;
        open_for_read(dir, c.bytes, &r);
        // A pointer that is not null on entry, so the check below proves that the failing call
        // sets it to null itself. A caller can then free it without asking whether the read
        // succeeded.
        char* text = reinterpret_cast<char*>(1);
        EXPECT_EQ(-1, get_gco_string(&r, &text));
        EXPECT_EQ(nullptr, text);
        close_gco_file_read(&r);
    }
}

TEST(GcoReading, PointListReadsItsCountAndPoints)
{
    for (int mode : {TEXT, BINARY}) {
        scratch_dir dir;
        std::string path = dir.file("pl.gco");
        gco_file_stream w;
        ASSERT_EQ(0, open_gco_file_write(path.c_str(), mode, &w));
        // A point list is a count followed by three doubles for each point. The writer side is put
        // together by hand here from single calls.
        put_gco_int(&w, 2);
        const double pts[6] = {1, 2, 3, 4, 5, 6};
        int status = 0;
        put_gco_point(&w, pts, &status);
        put_gco_point(&w, pts + 3, &status);
        put_gco_int(&w, 0);
        put_gco_int(&w, 1000000);   // more points than the file holds
        ASSERT_EQ(0, close_gco_file_write(&w));
        gco_file_stream r;
        ASSERT_EQ(0, open_gco_file_read(path.c_str(), &r));
        int32_t n = 0;
        double* list = nullptr;
        ASSERT_EQ(0, get_gco_point_list(&r, &n, &list));
        ASSERT_EQ(2, n);
        // Two points make six doubles in one run, so index 5 is the last coordinate of the second
        // point.
        EXPECT_EQ(6, list[5]);
        std::free(list);
        // Cleared after the free, so that the old address can't be mistaken for a result of the
        // next call. A count of 0 succeeds and gives no array.
        list = nullptr;
        ASSERT_EQ(0, get_gco_point_list(&r, &n, &list));
        EXPECT_EQ(0, n);
        EXPECT_EQ(nullptr, list);
        progress_capture capture;
        // A million points would take 24 million bytes in the binary form, far more than remains,
        // so the call must fail and hand over nothing to free.
        EXPECT_EQ(-1, get_gco_point_list(&r, &n, &list));
        EXPECT_EQ(nullptr, list);
        close_gco_file_read(&r);
    }
}

TEST(GcoWriting, OpenFailureIsReportedAndLeavesNothingOpen)
{
    progress_capture capture;
    gco_file_stream w;
    EXPECT_EQ(-1, open_gco_file_write("/nonexistent-dir/x.gco", BINARY, &w));
    // A null file is how the stream shows that it isn't open, so after a failed open there is
    // nothing to close.
    EXPECT_EQ(nullptr, w.file);
    EXPECT_EQ("Error - failure to open binary file for write access\nFile name /nonexistent-dir/x.gco\n",
              capture.text());
    EXPECT_EQ(-1, open_gco_file_write("/nonexistent-dir/x.gco", TEXT, &w));
    // Searched for and not compared whole, because the capture still holds the message of the
    // binary attempt.
    EXPECT_NE(std::string::npos, capture.text().find("Error - failure to open text file for write access\n"));
}

TEST(GcoWriting, BinaryStreamHasNoBlockStructure)
{
    scratch_dir dir;
    std::string body = write_gco(dir, BINARY, [](gco_file_stream* s) {
        for (int i = 0; i < 1000; ++i) put_gco_int(s, i);
    });
    // A thousand ints of four bytes give exactly 4000; record lengths or padding between them
    // would add to that. The last value, 999, is 0x3E7 and sits in the final four bytes.
    ASSERT_EQ(4000u, body.size());
    EXPECT_EQ(binary_bytes({0, 0, 3, 0xE7}), body.substr(3996));
}


// Values of every kind the writers treat apart: whole, short and full decimals, both signs,
// and exponent forms.
std::vector<double> mixed_doubles(int n)
{
    std::vector<double> values;
    std::mt19937_64 rng(71);
    std::uniform_real_distribution<double> spread(-1000.0, 1000.0);
    // The remainder of k picks the kind, so all six alternate closely and each stretch of output
    // mixes short and long texts. The division by k is reached at 4 for the first time, so k is
    // not 0 there.
    for (int k = 0; k < n; ++k) {
        switch (k % 6) {
        case 0: values.push_back(static_cast<double>(k)); break;
        case 1: values.push_back(spread(rng)); break;
        case 2: values.push_back(k * 0.25 - 3.5); break;
        case 3: values.push_back(1e-300 * k); break;
        case 4: values.push_back(-1.5e200 / k); break;
        default: values.push_back(spread(rng) * 1e-3); break;
        }
    }
    return values;
}

// Takes the low n bytes of the pattern, highest first, using shifts alone. The result doesn't
// depend on the byte order of the machine, so it can serve as an independent check of the writer.
std::string big_endian_bytes(uint64_t bits, int n)
{
    std::string bytes;
    for (int i = n - 1; i >= 0; --i) bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
    return bytes;
}

TEST(GcoBinaryValues, RunsOfEveryShortLengthKeepTheBigEndianLayout)
{
    // Runs of 0 to 7 doubles and ints, each after the one before: every run length leaves
    // another remainder past the values taken sixteen bytes at a time.
    scratch_dir dir;
    std::vector<double> doubles;
    std::vector<int32_t> ints;
    std::string expected;
    const std::string bytes = write_gco(dir, BINARY, [&](gco_file_stream* s) {
        // Sixteen bytes hold two doubles or four ints. Lengths 0 to 7 thus give each remainder
        // both with and without a full group of ints before it, and 0 checks that an empty run
        // writes nothing.
        for (int n = 0; n <= 7; ++n) {
            std::vector<double> run_doubles;
            std::vector<int32_t> run_ints;
            for (int k = 0; k < n; ++k) {
                // The exponent drops by 9 with each step and the 0.1 * k fills the low bits, so
                // the bytes within a value differ and a wrong order shows.
                run_doubles.push_back(std::ldexp(-1.0 - 3 * k - n, 40 - 9 * k) + 0.1 * k);
                // The unsigned product wraps instead of overflowing. n * 8 + k is different for
                // each pair, and the odd factor keeps the results different while spreading them
                // over all four bytes.
                run_ints.push_back(static_cast<int32_t>((n * 8 + k) * 2654435761u));
            }
            int status = 0;
            put_gco_doubles(s, n, run_doubles.data(), &status);
            put_gco_ints(s, n, run_ints.data(), &status);
            EXPECT_EQ(0, status);
            for (double d : run_doubles) {
                uint64_t bits = 0;
                std::memcpy(&bits, &d, sizeof bits);
                expected += big_endian_bytes(bits, 8);
            }
            for (int32_t v : run_ints) expected += big_endian_bytes(static_cast<uint32_t>(v), 4);
            doubles.insert(doubles.end(), run_doubles.begin(), run_doubles.end());
            ints.insert(ints.end(), run_ints.begin(), run_ints.end());
        }
    });
    // Compared as a truth value, so a mismatch doesn't print the raw bytes.
    EXPECT_TRUE(expected == bytes);
    gco_file_stream r;
    // Reads the bytes built here and not the writer's, so the reader is checked against the layout
    // even if the writer is wrong.
    open_for_read(dir, "qnc gco " + expected, &r);
    size_t at_double = 0, at_int = 0;
    for (int n = 0; n <= 7; ++n) {
        // One slot more than the run, preset to -7, catches a reader that stores whole groups of
        // sixteen bytes beyond the end.
        std::vector<double> back_doubles(static_cast<size_t>(n) + 1, -7.0);
        std::vector<int32_t> back_ints(static_cast<size_t>(n) + 1, -7);
        ASSERT_EQ(0, get_gco_doubles(&r, n, back_doubles.data())) << n;
        ASSERT_EQ(0, get_gco_ints(&r, n, back_ints.data())) << n;
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(bits_of(doubles[at_double++]), bits_of(back_doubles[k])) << n << " " << k;
            EXPECT_EQ(ints[at_int++], back_ints[k]) << n << " " << k;
        }
        // Nothing is stored past the run.
        EXPECT_EQ(-7.0, back_doubles[n]) << n;
        EXPECT_EQ(-7, back_ints[n]) << n;
    }
    close_gco_file_read(&r);
}

TEST(GcoWriting, ArraysGiveTheBytesOfSingleValuesAcrossWriteOuts)
{
    // Far more than the writer gathers before a write-out, after an odd int so that binary
    // doubles straddle the ends of its chunks.
    const std::vector<double> doubles = mixed_doubles(90000);
    std::vector<int32_t> ints;
    // Every third value is negative or zero and grows quickly, which varies the text widths. The
    // largest product, 89997 * 7919 = 712686243, still fits an int.
    for (int k = 0; k < 90000; ++k) ints.push_back(k % 3 == 0 ? -k * 7919 : k);
    for (int mode : {TEXT, BINARY}) {
        scratch_dir dir;
        auto write_all = [&](bool as_arrays) {
            return write_gco(dir, mode, [&](gco_file_stream* s) {
                put_gco_int(s, 5);
                int status = 0;
                if (as_arrays) {
                    put_gco_doubles(s, static_cast<int32_t>(doubles.size()), doubles.data(), &status);
                    put_gco_ints(s, static_cast<int32_t>(ints.size()), ints.data(), &status);
                } else {
                    // Results are gathered with or, so one failed call among the 180000 still
                    // shows at the end.
                    for (double d : doubles) status |= put_gco_double(s, d);
                    for (int32_t i : ints) status |= put_gco_int(s, i);
                }
                EXPECT_EQ(0, status);
            });
        };
        const std::string arrays = write_all(true), singles = write_all(false);
        // Guards the test itself: if the chunk grew so large that the output no longer crossed its
        // end, the comparisons below would pass without checking the crossing.
        ASSERT_GT(arrays.size(), 2u * GCO_WRITE_CHUNK_LEN) << mode;
        EXPECT_TRUE(arrays == singles) << mode;
        if (mode == BINARY) {
            // Equal output from both ways could still be equally wrong, so the binary form is also
            // compared with bytes built without the writer.
            std::string expected = big_endian_bytes(5, 4);
            for (double d : doubles) {
                uint64_t bits = 0;
                std::memcpy(&bits, &d, sizeof bits);
                expected += big_endian_bytes(bits, 8);
            }
            for (int32_t i : ints) expected += big_endian_bytes(static_cast<uint32_t>(i), 4);
            EXPECT_TRUE(expected == arrays);
            continue;
        }
        size_t longest = 0;
        for (size_t at = 0, next = 0; at < arrays.size(); at = next + 1) {
            next = arrays.find('\n', at);
            // Each line, the last one included, must have its line end; the search also moves the
            // loop on.
            ASSERT_NE(std::string::npos, next);
            longest = std::max(longest, next - at);
        }
        EXPECT_LE(longest, 80u);
        // Each value reads back as its "%.16g" text reads.
        std::string path = dir.file("back.gco");
        // The helper cut the magic off, and the reader can't open the file without it.
        write_whole_file(path, "QNC GCO " + arrays);
        gco_file_stream r;
        ASSERT_EQ(0, open_gco_file_read(path.c_str(), &r));
        int32_t first = 0;
        ASSERT_EQ(0, get_gco_int(&r, &first));
        EXPECT_EQ(5, first);
        for (double d : doubles) {
            char text[48];
            std::snprintf(text, sizeof text, "%.16g", d);
            double got = 0;
            ASSERT_EQ(0, get_gco_double(&r, &got));
            // Measured against the printed text and not the original double, which 16 digits may
            // miss by the last bit.
            EXPECT_EQ(std::strtod(text, nullptr), got) << text;
        }
        for (int32_t i : ints) {
            int32_t got = 0;
            ASSERT_EQ(0, get_gco_int(&r, &got));
            EXPECT_EQ(i, got);
        }
        close_gco_file_read(&r);
    }
}

TEST(GcoWriting, AFailedWriteOutIsReportedAtTheLatestOnClose)
{
    // A device that refuses every write: once the gathered bytes go out, the failure shows in a
    // value writer's result or in the close, never as a file written.
    for (int mode : {TEXT, BINARY}) {
        progress_capture capture;
        gco_file_stream w;
        // On Linux this device opens normally and refuses the data with a "no space" error, so the
        // open must succeed and only the writing can fail.
        ASSERT_EQ(0, open_gco_file_write("/dev/full", mode, &w));
        int failed = 0;
        // In the binary form this is 1.6 million bytes, enough to force write-outs during the
        // loop, so the failure has to show before the close.
        for (int k = 0; k < 200000; ++k) failed |= put_gco_double(&w, k + 0.5);
        EXPECT_NE(0, failed) << mode;
        // The close fails too, even though a value writer has already reported the error, so a
        // caller that checks just the close still learns of it.
        EXPECT_EQ(-1, close_gco_file_write(&w)) << mode;
        EXPECT_NE(std::string::npos, capture.text().find("Error in close of gco file\n")) << mode;
    }
}

}  // namespace
