// How the reader takes numbers and lines: text reals to the very double the C library's
// strtod gives for the same characters, text integers in every form strtoll accepts, line
// pieces with NUL bytes and carriage returns, and runs of values that cross the stream's
// read chunks.
#include "gcofile/gco_file_stream.h"
#include "gcofile/gco_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads every text in `tokens` as a real and checks it against strtod of the same
// characters, bit for bit. The texts stand one a line after the magic, or (`packed`) as the
// writer puts values: lines of up to 80 characters with "," between the values, the
// separator ending a line or opening the next in turn.
void expect_reals_as_strtod(const std::vector<std::string>& tokens, bool packed = false)
{
    scratch_dir dir;
    std::string path = dir.file("reals.gco");
    std::string body = "QNC GCO ", line;
    int lines = 0;
    for (const std::string& t : tokens) {
        if (!packed) {
            body += t + "\n";
            continue;
        }
        if (!line.empty() && line.size() + 1 + t.size() + 1 > 80) {
            const bool separator_ends_line = lines++ % 2 == 0;
            body += line + (separator_ends_line ? ",\n" : "\n");
            line = separator_ends_line ? "" : ",";
        } else if (!line.empty() && line != ",") {
            line += ",";
        }
        line += t;
    }
    body += line + "\n";
    write_whole_file(path, body);
    gco_file_stream r;
    ASSERT_EQ(0, open_gco_file_read(path.c_str(), &r));
    for (const std::string& t : tokens) {
        double value = -7.0;
        ASSERT_EQ(0, get_gco_double(&r, &value)) << t;
        EXPECT_EQ(bits_of(std::strtod(t.c_str(), nullptr)), bits_of(value)) << t;
    }
    close_gco_file_read(&r);
    // The same values as one run, which takes the plain ones straight from the line and hands
    // every other form (and each line's first value) to the single reader.
    std::vector<double> run(tokens.size(), -7.0);
    ASSERT_EQ(0, open_gco_file_read(path.c_str(), &r));
    ASSERT_EQ(0, get_gco_doubles(&r, static_cast<int32_t>(run.size()), run.data()));
    for (size_t k = 0; k < tokens.size(); ++k)
        EXPECT_EQ(bits_of(std::strtod(tokens[k].c_str(), nullptr)), bits_of(run[k])) << tokens[k];
    double past_end = 0.0;
    EXPECT_EQ(-1, get_gco_double(&r, &past_end));
    close_gco_file_read(&r);
}

TEST(GcoNumberReading, TextRealsAreTheDoublesStrtodGives)
{
    // Halfway and near-halfway cases, the limits of the range, subnormals, values that round
    // to zero or overflow, long digit strings, and the forms only strtod itself takes.
    const std::vector<std::string> forms = {
        "0", "-0", "1", "-1", "007", "-000", "999999999999999", "-9999999999999999", "0.1", ".5", "5.", "1e5", "1E-5", "1.5e+3", "123456789012345678901234567890",
        "0.30000000000000004", "9007199254740993", "9007199254740992.5", "2.2250738585072011e-308",
        "2.2250738585072014e-308", "4.9406564584124654e-324", "2.4703282292062328e-324", "1.7976931348623157e+308",
        "1.7976931348623158e+308", "1e-400", "1e400", "-1e400", "+2.5", "0x1.8p3", "inf", "-inf", "infinity", "nan",
        "-nan", "1.00000000000000011102230246251565404236316680908203125",
        "1.000000000000000111022302462515654042363166809082031251", "3.14159265358979323846264338327950288",
        "0.000000000000000000000000000000000000000000000000000000000000000000000000000001",
        // where the plain decimal form stops being exact as an integer over a power of ten
        "-.5", "-0.0", "9007199254740992", "900719925474099.3", "-9.007199254740993", "12345678901234.56",
        "1.2345678901234567890", "0.0000000000000000000001", "0.00000000000000000000001", "1234567890123456789.",
    };
    expect_reals_as_strtod(forms);
    // The same forms between others on a line, as the reader meets most values.
    std::vector<std::string> shorter;
    for (const std::string& t : forms)
        if (t.size() < 60) shorter.push_back(t);
    expect_reals_as_strtod(shorter, true);
    // What the writer itself produces: "%.16g" of values over the whole range, and "%.17g".
    std::vector<std::string> written;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < 2000; ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        uint64_t bits = state;
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        char text[40];
        std::snprintf(text, sizeof text, k % 2 ? "%.16g" : "%.17g", value);
        written.push_back(text);
    }
    expect_reals_as_strtod(written);
    expect_reals_as_strtod(written, true);
}

TEST(GcoNumberReading, TextIntegersInEveryFormStrtollTakes)
{
    struct int_case {
        const char* text;
        int ok;
        int32_t value;
    };
    const int_case cases[] = {
        {"7", 1, 7},
        {"+7", 1, 7},
        {"007", 1, 7},
        {"-0", 1, 0},
        {"-2147483648", 1, INT32_MIN},
        {"2147483647", 1, INT32_MAX},
        {"2147483648", 0, 0},
        {"-2147483649", 0, 0},
        {"99999999999999999999999", 0, 0},
        {"+", 0, 0},
        {"--1", 0, 0},
        {"\t5", 1, 5},
        {"5\t", 0, 0},
    };
    for (const int_case& c : cases) {
        scratch_dir dir;
        progress_capture capture;
        std::string path = dir.file("ints.gco");
        write_whole_file(path, std::string("QNC GCO ") + c.text + ",3\n");
        gco_file_stream r;
        ASSERT_EQ(0, open_gco_file_read(path.c_str(), &r));
        int32_t value = 11;
        EXPECT_EQ(c.ok ? 0 : -1, get_gco_int(&r, &value)) << c.text;
        EXPECT_EQ(c.ok ? c.value : 11, value) << c.text;
        if (c.ok) {
            int32_t next = 0;
            EXPECT_EQ(0, get_gco_int(&r, &next));
            EXPECT_EQ(3, next);
        } else {
            EXPECT_NE(std::string::npos, capture.text().find("Error - invalid integer value")) << c.text;
        }
        close_gco_file_read(&r);
    }
}

TEST(GcoNumberReading, LinePiecesKeepTheirBytes)
{
    struct piece_case {
        std::string bytes;   // the whole file
        std::vector<std::string> pieces;
        std::vector<int> consumed;
    };
    const std::string x81(81, 'x'), y82(82, 'y');
    const piece_case cases[] = {
        {std::string("ab\0c\r\nd", 7), {std::string("ab\0c", 4), "d"}, {6, 1}},
        {"\n\r\nlast", {"", "", "last"}, {1, 2, 4}},
        {x81 + "\n" + "z", {x81, "z"}, {82, 1}},
        {y82 + "\n", {y82, ""}, {82, 1}},
        {y82 + "q\n", {y82, "q"}, {82, 2}},
        {std::string("\0\0\n", 3), {std::string("\0\0", 2)}, {3}},
    };
    for (const piece_case& c : cases) {
        scratch_dir dir;
        std::string path = dir.file("pieces.gco");
        write_whole_file(path, "QNC GCO " + c.bytes);
        gco_file_stream r;
        ASSERT_EQ(0, open_gco_file_read(path.c_str(), &r));   // holds the first piece
        int64_t offset = 8;
        for (size_t k = 0; k < c.pieces.size(); ++k) {
            if (k > 0) {
                ASSERT_EQ(0, refill_gco_buffer(&r)) << k;
            }
            EXPECT_EQ(c.pieces[k], std::string(r.bytes, static_cast<size_t>(r.limit))) << k;
            // Whatever follows a piece ends a number there.
            const char after = r.bytes[r.limit];
            EXPECT_TRUE(after == '\0' || after == '\r' || after == '\n') << k;
            EXPECT_EQ(c.consumed[k], r.file_offset - offset) << k;
            offset = r.file_offset;
        }
        EXPECT_EQ(-1, refill_gco_buffer(&r));
        close_gco_file_read(&r);
    }
}

TEST(GcoNumberReading, LineFeedAtEveryPlaceOfAPiece)
{
    // Lines of every length from empty to past a piece's 82 bytes, with or without a CR before
    // their LF, one after another in one file: the line feed is found wherever it lies in the
    // piece (the search goes sixteen bytes at a time, then byte by byte), and never past it.
    std::string body = "QNC GCO ";
    std::vector<std::string> expected;
    for (int length = 0; length <= 84; ++length) {
        for (int with_cr = 0; with_cr < 2; ++with_cr) {
            std::string line(static_cast<size_t>(length), 'a');
            for (int k = 0; k < length; k += 7) line[static_cast<size_t>(k)] = static_cast<char>('0' + k % 10);
            const std::string ended = line + (with_cr ? "\r" : "");
            body += ended + "\n";
            if (ended.size() < 82) {
                expected.push_back(line);
                continue;
            }
            // No line feed among the first 82 bytes: they are a piece of their own, and the rest
            // of the line up to its line feed (a CR before it dropped) is the next.
            std::string rest = ended.substr(82);
            if (with_cr && !rest.empty()) rest.pop_back();
            expected.push_back(ended.substr(0, 82));
            expected.push_back(rest);
        }
    }
    scratch_dir dir;
    const std::string path = dir.file("lines.gco");
    write_whole_file(path, body);
    gco_file_stream r;
    ASSERT_EQ(0, open_gco_file_read(path.c_str(), &r));
    for (size_t k = 0; k < expected.size(); ++k) {
        if (k > 0) {
            ASSERT_EQ(0, refill_gco_buffer(&r)) << k;
        }
        EXPECT_EQ(expected[k], std::string(r.bytes, static_cast<size_t>(r.limit))) << k;
    }
    EXPECT_EQ(-1, refill_gco_buffer(&r));
    close_gco_file_read(&r);
}

TEST(GcoNumberReading, WhiteSpaceBeforeANumberStaysOnItsLine)
{
    // strtod and strtoll pass over white space, line feeds too: a value that opens with a tab
    // is read from its own line only, however much white space follows in the file.
    scratch_dir dir;
    std::string path = dir.file("tabs.gco");
    write_whole_file(path, "QNC GCO \t5\n\t" + std::string(2 * GCO_READ_CHUNK_LEN, '\n') + "7\n");
    for (int as_real = 0; as_real < 2; ++as_real) {
        gco_file_stream r;
        ASSERT_EQ(0, open_gco_file_read(path.c_str(), &r));
        int32_t i = 0;
        double d = 0;
        ASSERT_EQ(0, as_real ? get_gco_double(&r, &d) : get_gco_int(&r, &i));
        EXPECT_EQ(5, as_real ? d : i);
        progress_capture capture;   // the malformed value is reported
        EXPECT_EQ(-1, as_real ? get_gco_double(&r, &d) : get_gco_int(&r, &i));
        close_gco_file_read(&r);
    }
}

TEST(GcoNumberReading, NumbersAtTheVeryEndOfAFullChunk)
{
    // The text after the magic is one byte short of the read chunk, so that the first read
    // takes it whole and its last line ends at the chunk's last byte but one: the parse of the
    // last values loads bytes past the chunk's data, which the chunk must hold (the sanitizer
    // sees a load past it). Once more two bytes longer and without the last line feed, so that
    // the last line runs into the next chunk and ends the file.
    for (int extra = 0; extra < 2; ++extra) {
        std::string body;
        std::vector<double> values;
        const std::string line = "1.25,-3.0625,0.5\n", last = "0.123456789,7.75";
        while (body.size() + line.size() + last.size() + 1 + 40 <= static_cast<size_t>(GCO_READ_CHUNK_LEN)) {
            body += line;
            values.insert(values.end(), {1.25, -3.0625, 0.5});
        }
        // A line of ones that leaves room for the last line exactly.
        const size_t size = GCO_READ_CHUNK_LEN - 1 + 2 * static_cast<size_t>(extra);
        const size_t filler = size - body.size() - last.size() - 2 + static_cast<size_t>(extra);
        std::string ones = filler % 2 ? "1" : "10";
        values.push_back(filler % 2 ? 1.0 : 10.0);
        while (ones.size() < filler) {
            ones += ",1";
            values.push_back(1.0);
        }
        body += ones + "\n" + last + (extra ? "" : "\n");
        values.insert(values.end(), {0.123456789, 7.75});
        EXPECT_EQ(size, body.size());
        scratch_dir dir;
        const std::string path = dir.file("full_chunk.gco");
        write_whole_file(path, "QNC GCO " + body);
        gco_file_stream r;
        ASSERT_EQ(0, open_gco_file_read(path.c_str(), &r));
        std::vector<double> back(values.size(), 0.0);
        ASSERT_EQ(0, get_gco_doubles(&r, static_cast<int32_t>(back.size()), back.data())) << extra;
        for (size_t k = 0; k < values.size(); ++k) EXPECT_EQ(bits_of(values[k]), bits_of(back[k])) << k;
        double past_end = 0.0;
        EXPECT_EQ(-1, get_gco_double(&r, &past_end));
        close_gco_file_read(&r);
    }
}

TEST(GcoNumberReading, RunsCrossTheReadChunks)
{
    // More values than one read chunk holds; a single value first puts every later one off
    // the chunk boundaries (in the text form, lines run across them).
    std::vector<double> doubles(2 * GCO_READ_CHUNK_LEN / 15);
    std::vector<int32_t> ints(257);
    // Values of a few binary and decimal digits, so that the text form holds them exactly.
    for (size_t k = 0; k < doubles.size(); ++k)
        doubles[k] = std::ldexp(static_cast<double>(static_cast<int>(k % 1000) - 500) + 0.125, static_cast<int>(k % 9));
    for (size_t k = 0; k < ints.size(); ++k) ints[k] = static_cast<int32_t>(k * 2654435761u);
    for (int mode : {BINARY, TEXT}) {
        scratch_dir dir;
        std::string path = dir.file("runs.gco");
        gco_file_stream w;
        ASSERT_EQ(0, open_gco_file_write(path.c_str(), mode, &w));
        put_gco_char(&w, 'q');
        int status = 0;
        put_gco_doubles(&w, static_cast<int32_t>(doubles.size()), doubles.data(), &status);
        for (int32_t v : ints) put_gco_int(&w, v);
        put_gco_doubles(&w, 1, doubles.data(), &status);
        ASSERT_EQ(0, status);
        ASSERT_EQ(0, close_gco_file_write(&w));

        gco_file_stream r;
        ASSERT_EQ(0, open_gco_file_read(path.c_str(), &r));
        char c = 0;
        ASSERT_EQ(0, get_gco_char(&r, &c));
        EXPECT_EQ('q', c);
        std::vector<double> back(doubles.size());
        std::vector<int32_t> back_ints(ints.size());
        ASSERT_EQ(0, get_gco_doubles(&r, static_cast<int32_t>(back.size()), back.data())) << mode;
        ASSERT_EQ(0, get_gco_ints(&r, static_cast<int32_t>(back_ints.size()), back_ints.data())) << mode;
        EXPECT_EQ(doubles, back) << mode;
        EXPECT_EQ(ints, back_ints) << mode;
        // The last value is there once: a run of two ends short of the file.
        double last[2] = {0, 0};
        EXPECT_EQ(-1, get_gco_doubles(&r, 2, last));
        EXPECT_EQ(doubles[0], last[0]);
        close_gco_file_read(&r);
    }
}

TEST(GcoNumberReading, SingleBinaryIntsSplitByTheReadChunk)
{
    // One to three chars first put the int that meets the read chunk's end one, two or three
    // bytes into it: the int readers take it through their general way, and every int before
    // and after it from the buffer, each as int, short or ushort in turn.
    const int32_t n_ints = GCO_READ_CHUNK_LEN / 4 + 64;
    for (int lead = 0; lead < 4; ++lead) {
        scratch_dir dir;
        std::string path = dir.file("split.gco");
        gco_file_stream w;
        ASSERT_EQ(0, open_gco_file_write(path.c_str(), BINARY, &w));
        for (int k = 0; k < lead; ++k) put_gco_char(&w, static_cast<char>(0xf0 + k));
        for (int32_t k = 0; k < n_ints; ++k) put_gco_int(&w, static_cast<int32_t>(static_cast<uint32_t>(k) * 2654435761u));
        ASSERT_EQ(0, close_gco_file_write(&w));

        gco_file_stream r;
        ASSERT_EQ(0, open_gco_file_read(path.c_str(), &r));
        for (int k = 0; k < lead; ++k) {
            char c = 0;
            ASSERT_EQ(0, get_gco_char(&r, &c));
            EXPECT_EQ(static_cast<char>(0xf0 + k), c);
        }
        for (int32_t k = 0; k < n_ints; ++k) {
            const int32_t expected = static_cast<int32_t>(static_cast<uint32_t>(k) * 2654435761u);
            if (k % 3 == 0) {
                int32_t v = 0;
                ASSERT_EQ(0, get_gco_int(&r, &v)) << lead << " " << k;
                EXPECT_EQ(expected, v) << lead << " " << k;
            } else if (k % 3 == 1) {
                int16_t v = 0;
                ASSERT_EQ(0, get_gco_short(&r, &v)) << lead << " " << k;
                EXPECT_EQ(static_cast<int16_t>(expected & 0xffff), v) << lead << " " << k;
            } else {
                uint16_t v = 0;
                ASSERT_EQ(0, get_gco_ushort(&r, &v)) << lead << " " << k;
                EXPECT_EQ(static_cast<uint16_t>(expected & 0xffff), v) << lead << " " << k;
            }
        }
        int32_t past_end = 0;
        EXPECT_EQ(-1, get_gco_int(&r, &past_end));
        close_gco_file_read(&r);
    }
}

}  // namespace
