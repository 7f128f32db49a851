// Reuse and library parts: decisions by file date and cut-off, parking and restoring, a
// failed parking (the part is then written), library lookups on whole file names with and
// without instances, and the creation of the library file.
#include "jtout/structure/reuse_parts.h"

#include "jtout/structure/structure_test_support.h"
#include "model/progress_fixture.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;

namespace {

// Sets access and modification time to the same instant, so the tests choose the file dates that
// the reuse decision compares. The ASSERT_EQ only leaves this helper on failure; the calling test
// goes on.
void set_time(const fs::path& path, std::time_t when)
{
    struct utimbuf times = {when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// Local standard time of a date, as the cut-off is read.
std::time_t local_instant(int day, int month, int year)
{
    // The zeroed struct leaves hour, minute and second at 0, so the result is midnight. tm_mon
    // counts from 0 and tm_year from 1900: 1, 6, 2024 becomes day 1, month 5, year 124.
    struct tm when = {};
    when.tm_mday = day;
    when.tm_mon = month - 1;
    when.tm_year = year - 1900;
    // Zero makes mktime read the fields as standard time even for a summer date. Where summer time
    // is in force on 1 June, the instant is 01:00 on the wall clock.
    when.tm_isdst = 0;
    return std::mktime(&when);
}

// The reuse settings are globals of the process, so each test starts with them switched off and
// the four numbers are put back afterwards. The run names are cleared at both ends and not saved.
class ReusePartsTest : public ProgressFixture {
protected:
    void SetUp() override
    {
        ProgressFixture::SetUp();
        folder = make_test_folder("qn_reuse");
        fs::create_directories(folder / "out" / "top");
        saved_reuse_parts = reuse_parts;
        saved_lib_instances = lib_instances;
        saved_create_part_lib = create_part_lib;
        saved_assembly_only = assembly_only;
        reuse_parts = 0;
        lib_instances = 0;
        create_part_lib = 0;
        set_run_name(&reuse_date, nullptr);
        set_run_name(&reuse_time, nullptr);
        set_run_name(&library_file, nullptr);
        // With this layout targetDir() is out/top, which is why the tests put their existing JT
        // files there. It has to be set before a test calls initialise(), which fails when the
        // folders do not exist.
        reuse_set_output_layout((folder / "out").c_str(), (folder / "out" / "top").c_str(), REUSE_STRUCTURE_PER_PART,
                                0);
    }
    void TearDown() override
    {
        reuse_parts = saved_reuse_parts;
        lib_instances = saved_lib_instances;
        create_part_lib = saved_create_part_lib;
        assembly_only = saved_assembly_only;
        set_run_name(&reuse_date, nullptr);
        set_run_name(&reuse_time, nullptr);
        set_run_name(&library_file, nullptr);
        // The layout is run-wide as well; left in place it would point the next user at a folder
        // deleted on the next line.
        reuse_set_output_layout(nullptr, nullptr, REUSE_STRUCTURE_OTHER, 0);
        fs::remove_all(folder);
        ProgressFixture::TearDown();
    }

    fs::path folder;
    int saved_reuse_parts = 0;
    int saved_lib_instances = 0;
    int saved_create_part_lib = 0;
    int saved_assembly_only = 0;
};

TEST_F(ReusePartsTest, ReuseByFileDate)
{
    // Read once, so that the row with equal times really gives both files the same second.
    const std::time_t now = std::time(nullptr);
    struct Case {
        const char* what;
        bool input_exists;
        std::time_t input_time;
        std::time_t jt_time;
        int reused;
        const char* message;
    } cases[] = {
        {"newer JT", true, now - 7200, now - 3600, 1, "Reuse Parts - JT file newer than input : "},
        {"older JT", true, now - 3600, now - 7200, 0, "Reuse Parts - regenerate JT part "},
        {"equal times", true, now - 3600, now - 3600, 0, "Reuse Parts - regenerate JT part "},
        {"input missing", false, 0, now - 3600, 0, "Reuse Parts - input file doesnt exist : "},
    };
    reuse_parts = 1;
    for (const Case& c : cases) {
        fs::path input = folder / "cad" / "bolt.ipt";
        fs::path jt = folder / "out" / "top" / "bolt.jt";
        // The file of the row before must go, or the "input missing" row would still find an
        // input.
        fs::remove(input);
        if (c.input_exists) {
            write_text(input, "cad");
            set_time(input, c.input_time);
        }
        write_text(jt, "existing jt");
        set_time(jt, c.jt_time);
        // Each row needs a manager of its own, since restore() at the end of a row removes the
        // backup folder.
        ReusePartManager manager;
        ASSERT_EQ(manager.initialise(), 1);
        EXPECT_STREQ(manager.targetDir(), (folder / "out" / "top").c_str());
        EXPECT_EQ(manager.check_part(input.c_str(), "bolt"), c.reused) << c.what;
        EXPECT_NE(written().find(c.message), std::string::npos) << c.what;
        EXPECT_EQ(fs::exists(jt), c.reused == 0) << c.what << ": a kept file is parked";
        // The exporter writes an empty part where a kept file was parked.
        if (c.reused) write_text(jt, "empty part");
        // Copied, because the path is still needed after restore() to show that the folder is
        // gone.
        std::string backup = manager.backupDir();
        manager.restore();
        // For a reused part, restoring has to overwrite the "empty part" placeholder with the
        // parked file. For the other rows the file was never moved.
        EXPECT_EQ(read_text(jt), "existing jt") << c.what;
        EXPECT_FALSE(fs::exists(backup)) << c.what;
    }
}

TEST_F(ReusePartsTest, ReuseByCutOffDate)
{
    reuse_parts = 1;
    // The text is read as day-month-year: the cut-off is compared with 1 June 2024 below. With no
    // reuse_time given it falls on midnight.
    set_run_name(&reuse_date, "01-06-2024");
    fs::path jt = folder / "out" / "top" / "late.jt";
    fs::path early = folder / "out" / "top" / "early.jt";
    write_text(jt, "late");
    write_text(early, "early");
    // One file lies a minute after the cut-off and the other a minute before it, so only the date
    // can tell them apart.
    set_time(jt, local_instant(1, 6, 2024) + 60);
    set_time(early, local_instant(1, 6, 2024) - 60);
    ReusePartManager manager;
    ASSERT_EQ(manager.initialise(), 1);
    EXPECT_EQ(manager.cutOff(), local_instant(1, 6, 2024));
    // The input does not exist, which prevents reuse when file dates are compared. With a cut-off
    // date only the JT file's own date decides.
    EXPECT_EQ(manager.check_part((folder / "missing.ipt").c_str(), "late"), 1);
    EXPECT_EQ(manager.check_part((folder / "missing.ipt").c_str(), "early"), 0);
    manager.restore();
    EXPECT_EQ(read_text(jt), "late");
}

TEST_F(ReusePartsTest, FailedParkingWritesThePart)
{
    reuse_parts = 1;
    fs::path input = folder / "cad" / "bolt.ipt";
    fs::path jt = folder / "out" / "top" / "bolt.jt";
    write_text(input, "cad");
    write_text(jt, "existing jt");
    // The input is two hours older than the JT file just written, so the dates alone would allow
    // reuse and the 0 below comes from the failed parking.
    set_time(input, std::time(nullptr) - 7200);
    ReusePartManager manager;
    ASSERT_EQ(manager.initialise(), 1);
    ASSERT_NE(manager.backupDir(), nullptr);
    std::string backup = manager.backupDir();
    fs::remove_all(backup);   // nothing can be parked now
    EXPECT_EQ(manager.check_part(input.c_str(), "bolt"), 0);
    EXPECT_NE(written().find("Reuse Parts - backup file not created\n"), std::string::npos);
    EXPECT_EQ(read_text(jt), "existing jt");
}

TEST_F(ReusePartsTest, NoOutputFolderLeavesReuseInactive)
{
    reuse_parts = 1;
    set_run_name(&reuse_date, "01-06-2024");
    reuse_set_output_layout((folder / "none").c_str(), (folder / "none" / "top").c_str(), REUSE_STRUCTURE_PER_PART, 0);
    ReusePartManager manager;
    EXPECT_EQ(manager.initialise(), 0);
    EXPECT_NE(written().find("Reuse Parts - request, no existing JT output\n"), std::string::npos);
    // A failed initialise() also drops the cut-off date from the run settings.
    EXPECT_EQ(reuse_date, nullptr);
    // A std::string must not be built from a null pointer, and backupDir() may have no folder to
    // give here.
    std::string backup = manager.backupDir() ? manager.backupDir() : "";
    manager.restore();
    if (!backup.empty()) fs::remove_all(backup);
}

TEST_F(ReusePartsTest, LibraryLookupOnWholeFileNames)
{
    fs::path library_jt = folder / "lib" / "bolt.jt";
    write_text(library_jt, "library bolt");
    fs::path library = folder / "parts.lib";
    // A library record is two lines: the input's file name without a folder, then the full path of
    // its JT file. reuse_parts stays 0, so only the library can select a part.
    write_text(library, "bolt.ipt\n" + library_jt.string() + "\n");
    set_run_name(&library_file, library.c_str());
    struct Case {
        const char* input;
        int selected;
    } cases[] = {
        {"C:\\work\\bolt.ipt", 1}, {"/work/bolt.ipt", 1},  {"bolt.ipt", 1},
        {"C:\\work\\mybolt.ipt", 0}, {"/work/bolt.ipt.bak", 0}, {"bolt.IPT", 0},
    };
    for (const Case& c : cases) {
        ReusePartManager manager;
        ASSERT_EQ(manager.initialise(), 1);
        EXPECT_EQ(manager.check_part(c.input, "bolt_out"), c.selected) << c.input;
        manager.restore();
        // The selected JT file arrives in the target folder under its library name, bolt.jt, and
        // not under the part name "bolt_out".
        EXPECT_EQ(fs::exists(folder / "out" / "top" / "bolt.jt"), c.selected == 1) << c.input;
        fs::remove(folder / "out" / "top" / "bolt.jt");
    }
    ReusePartManager empty;
    // A library file that does not exist is no reason for initialise() to fail; the lookup just
    // selects nothing.
    set_run_name(&library_file, (folder / "none.lib").c_str());
    ASSERT_EQ(empty.initialise(), 1);
    EXPECT_EQ(empty.check_part("bolt.ipt", "bolt"), 0);
    EXPECT_NE(written().find("Issue reading Library Part File - no data read\n"), std::string::npos);
    empty.restore();
}

TEST_F(ReusePartsTest, LibraryInstancesTakeThePairsInTurn)
{
    fs::path first = folder / "lib" / "a" / "bolt_1.jt";
    fs::path second = folder / "lib" / "b" / "bolt_2.jt";
    write_text(first, "one");
    write_text(second, "two");
    fs::path library = folder / "parts.lib";
    // Two records for the same input, parted by a line holding only the character 1. Each names a
    // JT file in a different folder.
    write_text(library, "bolt.ipt\n" + first.string() + "\n\x01\nbolt.ipt\n" + second.string() + "\n");
    set_run_name(&library_file, library.c_str());
    lib_instances = 1;
    ReusePartManager manager;
    ASSERT_EQ(manager.initialise(), 1);
    // The same input is asked for three times. The first call takes the first pair, the second
    // resumes the search behind it at index 2, and the third finds no pair left.
    EXPECT_EQ(manager.check_part("/w/bolt.ipt", "bolt"), 1);
    EXPECT_EQ(manager.check_part("/w/bolt.ipt", "bolt_1"), 1);
    EXPECT_NE(written().find("Lookup Instanced Input Name start index [2]\n"), std::string::npos);
    EXPECT_EQ(manager.check_part("/w/bolt.ipt", "bolt_2"), 0) << "both pairs are used";
    manager.restore();
    EXPECT_EQ(read_text(folder / "out" / "top" / "bolt_1.jt"), "one");
    EXPECT_EQ(read_text(folder / "out" / "top" / "bolt_2.jt"), "two");
}

TEST_F(ReusePartsTest, RunManagerMadeBeforeTheLayoutFindsItsTarget)
{
    reuse_parts = 1;
    // Dropping the run's manager makes instance() build a new one while no layout is known.
    ReusePartManager::release();
    reuse_set_output_layout(nullptr, nullptr, REUSE_STRUCTURE_OTHER, 0);
    ReusePartManager* manager = ReusePartManager::instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->isActive(), 0);
    reuse_set_output_layout((folder / "out").c_str(), (folder / "out" / "top").c_str(), REUSE_STRUCTURE_PER_PART, 0);
    // The same object turns active without the test calling initialise(), so isActive() has to
    // look at the layout again each time it is still inactive.
    EXPECT_EQ(manager->isActive(), 1);
    EXPECT_STREQ(manager->targetDir(), (folder / "out" / "top").c_str());
    manager->restore();
    ReusePartManager::release();
}

TEST_F(ReusePartsTest, RestoreMovesOnlyJtFiles)
{
    reuse_parts = 1;
    ReusePartManager manager;
    ASSERT_EQ(manager.initialise(), 1);
    fs::path backup = manager.backupDir();
    // The files go straight into the backup folder without check_part(), so restore() can judge
    // them by name alone. The extension matches in either case, but ".jt" with nothing before it
    // is not a JT file.
    write_text(backup / "a.jt", "a");
    write_text(backup / "b.JT", "b");
    write_text(backup / "c.txt", "c");
    write_text(backup / ".jt", "x");
    // The return value is 0 although two files were moved; the number appears in the message only.
    EXPECT_EQ(manager.restore(), 0);
    EXPECT_TRUE(fs::exists(folder / "out" / "top" / "a.jt"));
    EXPECT_TRUE(fs::exists(folder / "out" / "top" / "b.JT"));
    EXPECT_FALSE(fs::exists(folder / "out" / "top" / "c.txt"));
    EXPECT_FALSE(fs::exists(folder / "out" / "top" / ".jt"));
    // The folder is removed with whatever was not moved, here c.txt and .jt.
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_NE(written().find("Restoring Reused Parts - Complete [2] parts reused\n"), std::string::npos);
}

TEST_F(ReusePartsTest, PathsOfPartsAndBackups)
{
    reuse_parts = 1;
    ReusePartManager manager;
    ASSERT_EQ(manager.initialise(), 1);
    std::string out = (folder / "out").string();
    // The second argument picks the folder: 0 gives the output folder, 1 the target folder below
    // it.
    EXPECT_EQ(std::string(manager.part_jt_path("bolt", 0, 0)), out + "/bolt.jt");
    EXPECT_EQ(std::string(manager.part_jt_path("bolt", 1, 0)), out + "/top/bolt.jt");
    EXPECT_EQ(std::string(manager.part_jt_path("a:b", 1, 1)), out + "/top/a_b.jt");
    std::string backup = manager.backupDir();
    // Only the last name of the path counts. When a library path is given its name is used
    // instead, and backslashes separate folders there too.
    EXPECT_EQ(std::string(manager.backup_path("/x/y/bolt.jt", nullptr)), backup + "/bolt.jt");
    EXPECT_EQ(std::string(manager.backup_path("/x/y/bolt.jt", "C:\\lib\\other.jt")), backup + "/other.jt");
    // A path that ends in a slash has no file name, so there is no backup path.
    EXPECT_EQ(manager.backup_path("/x/y/", nullptr), nullptr);
    manager.restore();
}

TEST_F(ReusePartsTest, CreateLibraryFileStartsEmpty)
{
    fs::path library = folder / "parts.lib";
    // Old content makes it visible that the file is emptied and not appended to.
    write_text(library, "old\nlines\n");
    set_run_name(&library_file, library.c_str());
    create_part_lib = 1;
    // Set to 1 beforehand because creating the library must switch a structure-only run off.
    assembly_only = 1;
    create_part_library_file(nullptr, nullptr);
    EXPECT_EQ(assembly_only, 0);
    EXPECT_TRUE(fs::exists(library));
    EXPECT_EQ(fs::file_size(library), 0u);
    EXPECT_NE(written().find("Reuse Parts - created library file \n\t" + library.string() + "\n\n"), std::string::npos);
}

}  // namespace
