// Transmit-file reading: the form from the extension or from the file on disk, the messages of
// every failure, the retry after the kernel's newer-version code, and the transmit form set for
// every read (a binary read does not leave a later text read in binary form).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/model_test_support.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"
#include "psbody/ps_transmit.h"
#include "ps_body_measures.h"
#include "psbody_fixture.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own, helpers to write a sphere and to read it back, and a
// clean-up that also lifts injected kernel faults.
class TransmitRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_body_builder_state();
        // The process id and the test name keep the folders of tests running side by side apart.
        dir = fs::temp_directory_path() / ("qn_transmit_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // A fault such as GETMOD@*=936 would otherwise still be set when the next test reads its
        // file.
        psk_fault_clear();
        fs::remove_all(dir);
    }
    // A sphere of radius 2 (kernel units) written at `name` in the form given.
    void write_sphere(const std::string& name, bool binary)
    {
        // A failing ASSERT leaves this helper but not the test that called it. The body is deleted
        // after writing, so a later read has to get the sphere from the file.
        const double centre[3] = {0, 0, 0}, radius = 2;
        int body = 0, ifail = 0;
        CRSPSO(centre, &radius, &body, &ifail);
        ASSERT_EQ(ifail, 0);
        ASSERT_EQ(psk_write_transmit(body, (dir / name).c_str(), binary), 0);
        DELENT(&body, &ifail);
    }
    // Reads `name` (in the test folder); the result, the part and the messages.
    int read(const std::string& name, int* part, std::string* text, std::string* passed = nullptr)
    {
        const std::string full = (dir / name).string();
        // The reader gets a writable, null-terminated copy because it cuts the extension off in
        // place; `passed` hands back what is left of the path.
        std::vector<char> path(full.begin(), full.end());
        path.push_back('\0');
        ProgressCapture capture;
        const int r = read_parasolid_transmit_file(path.data(), part);
        *text = capture.text();
        if (passed) *passed = path.data();
        return r;
    }
    fs::path dir;
};

const double pi = 3.14159265358979323846;

double body_volume(int body) { return kernel_body_volume(body); }

TEST_F(TransmitRead, FormComesFromTheExtensionWhichIsCutOff)
{
    struct Case {
        const char* given;
        const char* on_disk;
        bool binary;
        const char* passed;
    };
    // The extension is matched by its exact spelling: .xmt_txt and .XMT_TXT are cut off, but
    // .Xmt_txt is not, so it stays in the name and part.Xmt_txt.x_t is the file read. Without an
    // extension the file found on disk decides the form.
    const Case cases[] = {
        {"part.x_t", "part.x_t", false, "part"},
        {"part.X_T", "part.x_t", false, "part"},
        {"part.xmt_txt", "part.x_t", false, "part"},
        {"part.XMT_TXT", "part.x_t", false, "part"},
        {"part.x_tx", "part.x_t", false, "part"},
        {"part.x_b", "part.x_b", true, "part"},
        {"part.X_B", "part.x_b", true, "part"},
        {"part.xmt_bin", "part.x_b", true, "part"},
        {"part.XMT_BIN", "part.x_b", true, "part"},
        {"part.Xmt_txt", "part.Xmt_txt.x_t", false, "part.Xmt_txt"},
        {"part", "part.x_b", true, "part"},
        {"part", "part.x_t", false, "part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // A part.x_t left from an earlier case would be taken instead of part.x_b when the name
        // has no extension.
        fs::remove_all(dir);
        fs::create_directories(dir);
        write_sphere(c.on_disk, c.binary);
        int part = 0;
        std::string text, passed;
        EXPECT_EQ(read(c.given, &part, &text, &passed), 0) << text;
        EXPECT_EQ(passed, (dir / c.passed).string());
        EXPECT_NEAR(body_volume(part), 4.0 / 3 * pi * 8, 1e-6 * 4.0 / 3 * pi * 8);
        EXPECT_EQ(text, "");
    }
}

TEST_F(TransmitRead, TextFormWinsWhenBothFilesExist)
{
    // The two spheres tell the files apart: radius 2 in the text file has a volume of about 33.5,
    // radius 1 in the binary file about 4.19.
    write_sphere("part.x_t", false);
    const double centre[3] = {0, 0, 0}, radius = 1;
    int body = 0, ifail = 0;
    CRSPSO(centre, &radius, &body, &ifail);
    ASSERT_EQ(psk_write_transmit(body, (dir / "part.x_b").c_str(), true), 0);
    int part = 0;
    std::string text;
    EXPECT_EQ(read("part", &part, &text), 0);
    EXPECT_NEAR(body_volume(part), 4.0 / 3 * pi * 8, 1e-5);
}

TEST_F(TransmitRead, FailuresAreReportedWithTheKernelCode)
{
    {
        // The inner blocks close both files, and so write out their contents, before the reads.
        // The first has a foreign header and gives 970; the second has a proper header but
        // unreadable shapes and gives 922.
        std::ofstream foreign(dir / "foreign.x_t");
        foreign << "**ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789**************\n";
    }
    {
        std::ofstream corrupt(dir / "corrupt.x_t");
        corrupt << "PSK-TRANSMIT 1 0 TEXT\nPART BODY 5601\nSHAPES\nnot shapes at all\n";
    }
    struct Case {
        const char* name;
        std::string expected;
    };
    const std::string base = dir.string() + "/";
    // A name without an extension that matches no file is reported with .x_t added, as if the text
    // form had been asked for.
    const Case cases[] = {
        {"missing.x_t", "Error 58 in read of Parasolid file " + base + "missing.x_t\nFile name specified not found\n"},
        {"missing", "Error 58 in read of Parasolid file " + base + "missing.x_t\nFile name specified not found\n"},
        {"missing.x_b", "Error 58 in read of Parasolid file " + base + "missing.x_b\nFile name specified not found\n"},
        {"foreign.x_t", "Error 970 in read of Parasolid file " + base + "foreign.x_t\nSchema access error\n"},
        {"corrupt.x_t", "Error 922 in read of Parasolid file " + base + "corrupt.x_t\nCorrupt file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 7 so that the check for 0 shows that a failed read clears the part.
        int part = 7;
        std::string text;
        EXPECT_EQ(read(c.name, &part, &text), -1);
        EXPECT_EQ(part, 0);
        EXPECT_EQ(text, c.expected);
    }
}

// Code 936: one more GETMOD after the relaxed read is set, which is set back afterwards.
TEST_F(TransmitRead, NewerVersionIsReadOnceMoreRelaxed)
{
    write_sphere("part.x_t", false);
    // Just the first GETMOD fails, so the second attempt can succeed.
    ASSERT_EQ(psk_fault_parse("GETMOD@1=936"), 0);
    psk_call_log_clear();
    int part = 0;
    std::string text;
    EXPECT_EQ(read("part.x_t", &part, &text), 0) << text;
    EXPECT_GT(part, 0);
    std::vector<std::string> calls;
    for (const std::string& line : psk_call_log())
        if (line.rfind("GETMOD", 0) == 0 || line.rfind("SEINTP", 0) == 0) calls.push_back(line.substr(0, 9));
    // The order is: set the transmit form (6), read, relax the version check (8), read again, set
    // 8 back. Nine characters of a line are enough to tell the calls apart and leave out the
    // folder, which changes from run to run.
    const std::vector<std::string> expected = {"SEINTP 6 ", "GETMOD \"/", "SEINTP 8 ", "GETMOD \"/", "SEINTP 8 "};
    EXPECT_EQ(calls, expected);
    int strict = -1, ifail = 0;
    double real = 0;
    const int code = 8;
    OUINTP(&code, &strict, &real, &ifail);
    EXPECT_EQ(strict, 1);

    // A failing switch to the relaxed read ends the read with its code.
    psk_fault_clear();
    // Setting the form fails here as well, but for a text file that adds no message: the expected
    // text is the single line about the read.
    ASSERT_EQ(psk_fault_parse("GETMOD@*=936; SEINTP@*=120"), 0);
    EXPECT_EQ(read("part.x_t", &part, &text), -1);
    EXPECT_EQ(text, "Error 120 in read of Parasolid file " + dir.string() + "/part.x_t\n");
}

// A binary file read first must not leave the kernel reading the next text file as binary.
TEST_F(TransmitRead, EveryReadSetsItsOwnForm)
{
    write_sphere("first.x_b", true);
    write_sphere("second.x_t", false);
    int part = 0;
    std::string text;
    // The order matters: the binary file goes first, so a form left over from it would spoil the
    // text read that follows.
    EXPECT_EQ(read("first.x_b", &part, &text), 0) << text;
    EXPECT_EQ(read("second.x_t", &part, &text), 0) << text;
    EXPECT_GT(body_volume(part), 0);
}

TEST_F(TransmitRead, FailedBinarySettingIsReportedAndTheReadGoesOn)
{
    write_sphere("part.x_b", true);
    // The first SEINTP of a read sets the form. After its failure is reported the read still runs
    // and ends with code 58, the code of a missing file, although part.x_b exists.
    ASSERT_EQ(psk_fault_parse("SEINTP@1=120"), 0);
    int part = 0;
    std::string text;
    EXPECT_EQ(read("part.x_b", &part, &text), -1);
    EXPECT_EQ(text.rfind("Error 120 in attempt to access xmt_bin file\n", 0), 0u) << text;
    EXPECT_NE(text.find("Error 58 in read of Parasolid file"), std::string::npos);
}

// An assembly file keeps each instance's placement; a sheared placement makes the file corrupt.
TEST_F(TransmitRead, AssemblyInstancesKeepTheirPlacement)
{
    const int type = 5051;
    int assembly = 0, ifail = 0;
    CREASS(&type, &assembly, &ifail);
    const double centre[3] = {0, 0, 0}, radius = 1, up[3] = {0, 0, 1}, distance = 5;
    int body = 0, transform = 0;
    CRSPSO(centre, &radius, &body, &ifail);
    CRETRA(up, &distance, &transform, &ifail);
    // The sphere is placed 5 along z, which the file holds as three rows of four numbers: 1 0 0 0,
    // 0 1 0 0 and 0 0 1 5.
    ASSERT_GT(psk_add_instance(assembly, body, transform), 0);
    ASSERT_EQ(psk_write_transmit(assembly, (dir / "pair.x_t").c_str(), false), 0);
    int part = 0;
    std::string text;
    ASSERT_EQ(read("pair.x_t", &part, &text), 0) << text;
    int n = 0, *instances = nullptr;
    ASSERT_EQ(PK_ASSEMBLY_ask_instances(part, &n, &instances), 0);
    ASSERT_EQ(n, 1);
    PK_INSTANCE_sf_t description{};
    ASSERT_EQ(PK_INSTANCE_ask(instances[0], &description), 0);
    PK_MEMORY_free(instances);
    EXPECT_GT(description.transform, 0);

    // The same file with a sheared matrix.
    std::ifstream in(dir / "pair.x_t");
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = file.find("INSTANCE 1 1 0 0 0 0 1 0 0 0 0 1 5");
    ASSERT_NE(at, std::string::npos) << file.substr(0, 200);
    // Puts 0.5 in the second place of the first row, so x also depends on y: a shear, which is no
    // rigid placement.
    file.replace(at, 34, "INSTANCE 1 1 0.5 0 0 0 1 0 0 0 0 1 5");
    // The unnamed stream is closed at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(dir / "scaled.x_t") << file;
    EXPECT_EQ(read("scaled.x_t", &part, &text), -1);
    EXPECT_NE(text.find("Corrupt file\n"), std::string::npos) << text;
}

}  // namespace
