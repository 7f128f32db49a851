/*
 * Checks how the progress file's path is chosen, how the file is opened, appended to and reopened,
 * how messages are framed as XML, and how output is captured in temporary files. The code under
 * test works on process-wide state: the path buffer, the open stream, the mode flags, the current
 * section, the leg letters and environment variables. Fixtures therefore set that state before a
 * test and reset most of it afterwards. Tests on a real file close the stream before they compare
 * its bytes, while those built on ProgressFixture read a temporary stream back through written().
 */
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "progress_fixture.h"
#include "platform/os/os_system.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as written. A file that is absent also reads as an empty
// string, so existence needs a check of its own.
static std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// All four variables go, so that neither the environment of the test run nor the previous case can
// decide the path.
static void clear_folder_variables()
{
    for (const char* name : {"QNC_PROG_FILE", "QNC_TEMP_DIR", "TEMP", "TMP"}) unsetenv(name);
}

TEST(ProgressFilePath, Rules)
{
    // A null pointer leaves that variable unset. The two legs are plain characters without a
    // terminator.
    struct Case {
        const char* prog_file;
        const char* qnc_temp;
        const char* temp;
        const char* tmp;
        char legs[2];
        std::string expected;
    };
    // Expected in the name in place of the leg letters when one of them cannot be used, as with
    // '*' or a NUL.
    const std::string pid = std::to_string(getpid());
    // The order of preference is QNC_PROG_FILE as a whole path, then QNC_TEMP_DIR, TEMP and TMP as
    // folders, then /tmp. A trailing slash is not doubled: "/q/" gives "/q/qncprogresswi.log". A
    // space is accepted as a leg letter and stays in the name.
    const Case cases[] = {
        {"/logs/run.log", "/q", nullptr, nullptr, {'w', 'i'}, "/logs/run.log"},
        {"x", nullptr, "/t", nullptr, {'w', 'i'}, "/t/qncprogresswi.log"},   // one character is ignored
        {nullptr, nullptr, nullptr, nullptr, {'w', 'i'}, "/tmp/qncprogresswi.log"},
        {nullptr, "/q/", "/t", "/u", {'w', 'i'}, "/q/qncprogresswi.log"},
        {nullptr, "q", "/t", "/u", {'w', 'i'}, "/t/qncprogresswi.log"},   // too short, next one
        {nullptr, nullptr, nullptr, "/u", {'a', ' '}, "/u/qncprogressa .log"},
        {nullptr, nullptr, nullptr, "/u", {'w', '*'}, "/u/qncprogress_" + pid + ".log"},
        {nullptr, nullptr, nullptr, "/u", {'w', '\0'}, "/u/qncprogress_" + pid + ".log"},
    };
    // leg_letters is global, so its values are put back once the table is done.
    char saved_legs[2] = {leg_letters[0], leg_letters[1]};
    for (const Case& c : cases) {
        clear_folder_variables();
        if (c.prog_file) setenv("QNC_PROG_FILE", c.prog_file, 1);
        if (c.qnc_temp) setenv("QNC_TEMP_DIR", c.qnc_temp, 1);
        if (c.temp) setenv("TEMP", c.temp, 1);
        if (c.tmp) setenv("TMP", c.tmp, 1);
        leg_letters[0] = c.legs[0];
        leg_letters[1] = c.legs[1];
        // The result arrives in progress_file_path; variables and leg letters must be set before
        // this call.
        get_progress_file_path();
        EXPECT_EQ(std::string(progress_file_path), c.expected);
    }
    clear_folder_variables();
    leg_letters[0] = saved_legs[0];
    leg_letters[1] = saved_legs[1];
}

// Sets a path in a private folder but opens nothing, so that each test can choose its modes before
// it calls open_progress_file.
class ProgressFileOnDisk : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("qn_progress_test_" + std::to_string(getpid()));
        fs::create_directories(folder);
        path = (folder / "qncprogresswi.log").string();
        // Written straight into the buffer, so the environment rules play no part in these tests.
        std::snprintf(progress_file_path, sizeof progress_file_path, "%s", path.c_str());
        progress_append_mode = 0;
        progress_xml_mode = 0;
        progress_classify_mode = 0;
        progress_section = PROGRESS_SECTION_NONE;
        reset_printer_switches();
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT can leave the stream open; it is closed before its
        // folder is removed.
        if (progress_stream) std::fclose(progress_stream);
        progress_stream = nullptr;
        progress_xml_mode = 0;
        progress_append_mode = 0;
        progress_section = PROGRESS_SECTION_NONE;
        fs::remove_all(folder);
    }
    // Closing flushes the text so that read_file sees all of it. The null pointer keeps TearDown
    // from closing the stream a second time. Call it only while a stream is open.
    void close_progress()
    {
        std::fclose(progress_stream);
        progress_stream = nullptr;
    }
    fs::path folder;
    std::string path;
};

// The XML header and root tag are written by the first open alone, and the closing root tag by
// end_progress_xml alone. That lets parent and child add to one document in turn, provided that
// the parent reopens in append mode.
TEST_F(ProgressFileOnDisk, XmlDocumentAcrossAChildProcess)
{
    progress_xml_mode = 1;
    ASSERT_EQ(open_progress_file(), 0);
    // The "ERROR :" prefix is dropped, since the element name already carries the level.
    print_error_msg("ERROR : first\n");
    close_progress();   // a child appends its own leg meanwhile
    {
        std::ofstream child(path, std::ios::app);
        child << "<qn_read_leg Name=\"Inventor\" Version=\"\">\n</qn_read_leg>\n";
    }
    progress_append_mode = 1;
    ASSERT_EQ(open_progress_file(), 0);   // nothing is written on opening for append
    begin_write_leg_xml("JT", "");
    EXPECT_EQ(progress_section, PROGRESS_SECTION_WRITE_LEG);
    print_info_msg("INFO : a < b\n");
    // A text that ends in an escaped character gets no space before the closing tag, whereas "a <
    // b" does get one.
    print_info_msg("ends with >\n");
    end_write_leg_xml();
    EXPECT_EQ(progress_section, PROGRESS_SECTION_NONE);
    end_progress_xml();
    close_progress();
    EXPECT_EQ(read_file(path),
              "<?xml version=\"1.0\" ?>\n"
              "<qn_progress>\n"
              "<qn_error> first </qn_error>\n"
              "<qn_read_leg Name=\"Inventor\" Version=\"\">\n</qn_read_leg>\n"
              "<qn_write_leg Name=\"JT\" Version=\"\">\n"
              "<qn_info> a &lt; b </qn_info>\n"
              "<qn_info> ends with &gt;</qn_info>\n"
              "</qn_write_leg>\n"
              "</qn_progress>\n");
}

// With XML off, the leg and end calls leave no trace in the file, and the message keeps its "WARN
// :" prefix.
TEST_F(ProgressFileOnDisk, TextFormsWriteNoFrame)
{
    ASSERT_EQ(open_progress_file(), 0);
    begin_write_leg_xml("JT", "");
    end_write_leg_xml();
    end_progress_xml();
    print_warn_msg("WARN : kept\n");
    close_progress();
    EXPECT_EQ(read_file(path), "WARN : kept\n");
    // A new run empties the file.
    ASSERT_EQ(open_progress_file(), 0);
    close_progress();
    EXPECT_EQ(read_file(path), "");
}

// With no stream open, each failure is reported on the console, with a text that tells the three
// cases apart.
TEST_F(ProgressFileOnDisk, OpenFailures)
{
    progress_append_mode = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_progress_file(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed To Append Progress File [" + path + "] (dosnt exists)\n");
    EXPECT_FALSE(fs::exists(path));   // nothing is created

    progress_append_mode = 0;
    // The folder "no" does not exist, so the file cannot be created and the message speaks of a
    // new file.
    std::string missing = (folder / "no" / "such.log").string();
    std::snprintf(progress_file_path, sizeof progress_file_path, "%s", missing.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_progress_file(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed To Open New Progress File\nCheck permissions on file [" + missing + "]\n");

    // A directory exists but cannot be opened as a file.
    std::snprintf(progress_file_path, sizeof progress_file_path, "%s", folder.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_progress_file(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed To Open Existing Progress File\nCheck permissions on file [" + folder.string() + "]\n");
    EXPECT_EQ(progress_stream, nullptr);
}

// Reopening continues after the existing text. A failed reopen must keep the current stream
// usable, because the failure line itself is written there.
TEST_F(ProgressFileOnDisk, ReopenAfterChild)
{
    ASSERT_EQ(open_progress_file(), 0);
    print_info_msg("before\n");
    close_progress();
    EXPECT_EQ(_reopen_progress(path.c_str()), 0);
    print_info_msg("after\n");
    FILE* open_stream = progress_stream;
    EXPECT_EQ(_reopen_progress((folder / "gone.log").c_str()), -1);
    EXPECT_EQ(progress_stream, open_stream);   // left as it was; the failure is reported in it
    EXPECT_EQ(_reopen_progress(nullptr), -1);
    close_progress();
    EXPECT_EQ(read_file(path), "before\nafter\n_reopen_progress - failed !\n_reopen_progress - failed !\n");
}

TEST_F(ProgressFileOnDisk, SystemInformation)
{
    char system_text[512];
    // The text depends on the machine, so the expected output is built from the same call.
    ASSERT_EQ(os_system_description(system_text, sizeof system_text), 0);
    testing::internal::CaptureStdout();
    print_system_information();   // no file open: the console
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("\n  System Information   : ") + system_text + "\n");
    ASSERT_EQ(open_progress_file(), 0);
    info_on = 0;
    print_system_information();
    EXPECT_EQ(info_on, 0);   // forced on for the two lines only
    close_progress();
    EXPECT_EQ(read_file(path), std::string("\n  System Information   : ") + system_text + "\n");
}

class ProgressXmlText : public ProgressFixture {};

TEST_F(ProgressXmlText, Elements)
{
    // console is what must appear on stdout, apart from the stream's own text.
    struct Case { const char* text; const char* expected; const char* console; };
    // Empty text writes no element, yet a lone newline writes one with two spaces. Only the final
    // newline is dropped; an inner "\r\n" stays. Byte 0xE9 becomes C3 A9, and control code 1
    // becomes a space and is reported on the console. The literal is split after \x01 because the
    // "c" of "char" would otherwise count as a hex digit.
    const Case cases[] = {
        {"", "", ""},
        {"\n", "<qn_error>  </qn_error>\n", ""},
        {"a < b\n", "<qn_error> a &lt; b </qn_error>\n", ""},
        {"say \"hi\"", "<qn_error> say &quot;hi&quot;</qn_error>\n", ""},
        {"x & y's", "<qn_error> x &amp; y&apos;s </qn_error>\n", ""},
        {"caf\xe9 \x7f", "<qn_error> caf\xc3\xa9 \x7f </qn_error>\n", ""},
        {"tab\there\r\nnext\n", "<qn_error> tab\there\r\nnext </qn_error>\n", ""},
        {"bad\x01" "char", "<qn_error> bad char </qn_error>\n", "Invalid character code \"1\" found in bad\x01" "char\n"},
    };
    for (const Case& c : cases) {
        // Run by hand to give each case an empty stream. TearDown comes first, since it closes the
        // stream that the previous SetUp opened.
        TearDown();
        SetUp();
        testing::internal::CaptureStdout();
        write_progress_xml_text("error", c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
        EXPECT_EQ(written(), c.expected) << c.text;
    }
}

// ASCII bytes stay single and bytes from 0x80 up become two: 0xFF gives C3 BF and 0x80 gives C2
// 80. The caller releases the result with free.
TEST(Latin1ToUtf8, Conversion)
{
    EXPECT_EQ(latin1_to_utf8(nullptr), nullptr);
    char* converted = latin1_to_utf8("A\xe9\xff\x80z");
    EXPECT_STREQ(converted, "A\xc3\xa9\xc3\xbf\xc2\x80z");
    std::free(converted);
}

// Sends capture files to a folder of their own, so that counting its entries shows whether any was
// left behind.
class ProgressCaptureFile : public ProgressFixture {
protected:
    void SetUp() override
    {
        ProgressFixture::SetUp();
        folder = fs::temp_directory_path() / ("qn_capture_test_" + std::to_string(getpid()));
        fs::create_directories(folder);
        setenv("QNC_TEMP_DIR", folder.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("QNC_TEMP_DIR");
        fs::remove_all(folder);
        ProgressFixture::TearDown();
    }
    size_t files_in_folder() { return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {})); }
    fs::path folder;
};

// Beginning a capture hands back the former stream and the capture path, and both must be passed
// to the matching end call. Keep adds the captured text to the former stream, discard drops it,
// and both restore that stream and remove the file.
TEST_F(ProgressCaptureFile, KeepCopiesDiscardDrops)
{
    print_info_msg("before\n");
    FILE* saved = nullptr;
    char* capture_path = nullptr;
    ASSERT_EQ(begin_progress_capture(&saved, &capture_path), 0);
    EXPECT_EQ(saved, stream);
    // A result of 0 from rfind with start position 0 means that the path begins with this prefix.
    EXPECT_EQ(std::string(capture_path).rfind((folder / "qntmp").string(), 0), 0u);
    print_info_msg("first attempt\n");
    // A line of 600 characters must survive the copy made by keep unbroken.
    std::string long_line(600, 'L');
    print_info_msg("%s\n", long_line.c_str());

    // A retry under an inner capture that is discarded.
    FILE* outer = nullptr;
    char* inner_path = nullptr;
    // The stream saved here is the outer capture file, so the inner capture has to end first.
    ASSERT_EQ(begin_progress_capture(&outer, &inner_path), 0);
    EXPECT_STRNE(inner_path, capture_path);
    print_info_msg("retry\n");
    EXPECT_EQ(end_progress_capture_discard(outer, inner_path), 0);
    EXPECT_EQ(progress_stream, outer);

    EXPECT_EQ(end_progress_capture_keep(saved, capture_path), 0);
    EXPECT_EQ(progress_stream, stream);
    EXPECT_EQ(written(), "before\nfirst attempt\n" + long_line + "\n");
    EXPECT_EQ(files_in_folder(), 0u);

    ASSERT_EQ(begin_progress_capture(&saved, &capture_path), 0);
    print_error_msg("ERROR : dropped\n");
    // The capture file is reopened under the same pointer halfway through; discard must still drop
    // the text and remove the file.
    reopen_file_for_write(&progress_stream, capture_path);
    print_error_msg("ERROR : dropped too\n");
    end_progress_capture_discard(saved, capture_path);
    EXPECT_EQ(written(), "before\nfirst attempt\n" + long_line + "\n");   // exactly as before
    EXPECT_EQ(files_in_folder(), 0u);
}

TEST_F(ProgressCaptureFile, NoCaptureFileChangesNothing)
{
    setenv("QNC_TEMP_DIR", (folder / "missing").c_str(), 1);
    // Starts non-null so that the check below proves the failed call cleared it.
    FILE* saved = stream;
    char* capture_path = nullptr;
    EXPECT_EQ(begin_progress_capture(&saved, &capture_path), -1);
    EXPECT_EQ(saved, nullptr);
    EXPECT_EQ(capture_path, nullptr);
    EXPECT_EQ(progress_stream, stream);
}
