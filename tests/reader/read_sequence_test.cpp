// The read sequence against documents described for the server stand-in: the DESIGN entity,
// the failure messages and result codes of each step, the migration stop and the units.
#include "reader/read_sequence.h"

#include "gcofile/gco_file.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/gco_entries.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/apprentice_members.h"
#include "reader/reader_fixture.h"

#include <sys/stat.h>

#include <cstdlib>

namespace {

using ReadSequence = ReaderFixture;

// Holds one property, which becomes one attribute: a read with properties gives the DESIGN entry
// four attributes, a read without them three.
const char* const PART_WITH_PROPERTY =
    R"({"type": "part", "property_sets": [{"name": "Design Tracking Properties",
        "properties": [{"name": "Part Number", "type": "BSTR", "value": "BR-100"}]}]})";

// Modification time in whole seconds, cut to int so that it compares directly with the integer
// dates of the design record; -1 when the file can't be examined.
int file_time(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mtime) : -1;
}

TEST_F(ReadSequence, PartGivesDesignEntityWithPropertiesAndIdentityAttributes) {
    std::string path = write_file("bracket.ipt", PART_WITH_PROPERTY);
    ASSERT_EQ(read(path), RD_OK);
    // Stops the test here if the block is empty, because items[0] is used straight afterwards.
    ASSERT_EQ(block.count, 1);
    const gco_data& design_entry = block.items[0];
    ASSERT_NE(design_entry.header, nullptr);
    // A live entry carries its own slot number as he_id, so entry 0 has 0; a negative value would
    // mean a dead entry.
    EXPECT_EQ(design_entry.he_id, 0);
    EXPECT_EQ(design_entry.header->type, GCO_DESIGN);
    EXPECT_EQ(design_entry.header->state, 'n');
    const design* record = static_cast<const design*>(design_entry.data);
    EXPECT_STREQ(record->name, path.c_str());
    EXPECT_EQ(record->code, 20);
    // Model data is in centimetres, so one unit is 10 mm; the record and the global units_factor
    // must agree on that.
    EXPECT_EQ(record->units, 10.0);
    // Both dates are expected to equal the file's modification time; the read takes no separate
    // creation time.
    EXPECT_EQ(record->creation_date, file_time(path));
    EXPECT_EQ(record->last_modification_date, file_time(path));
    EXPECT_EQ(units_factor, 10.0);

    // Properties first, then MPARTNAME, MTIME and the read-leg code.
    const attributes* list = design_entry.attributes;
    ASSERT_NE(list, nullptr);
    // One property plus three identity attributes make 4. The assertion also guards the fixed
    // indexes 0 to 3 used below.
    ASSERT_EQ(list->count, 4);
    EXPECT_STREQ(list->items[0].name, "Part Number");
    // A document property has key 0 and is told apart by its name alone, while the attributes
    // added by the read sequence have their own non-zero keys.
    EXPECT_EQ(list->items[0].key, 0);
    EXPECT_STREQ(list->items[1].name, "MPARTNAME");
    EXPECT_EQ(list->items[1].key, 21001);
    EXPECT_STREQ(list->items[1].values[0].t, path.c_str());
    EXPECT_STREQ(list->items[2].name, "MTIME");
    // MTIME is stored as text, so the expected number is turned into a string before the
    // comparison.
    EXPECT_EQ(std::string(list->items[2].values[0].t), std::to_string(file_time(path)));
    EXPECT_STREQ(list->items[3].name, "QN_ATTR_READ_LEG_CODE");
    EXPECT_EQ(list->items[3].key, 30313);
    EXPECT_EQ(list->items[3].values[0].i, 32);
    EXPECT_NE(progress().find("Reading INVENTOR file " + path + "\n"), std::string::npos);
}

// Without properties (switched off either way) the DESIGN entity still comes first, so that
// entry 0 always names the model.
TEST_F(ReadSequence, DesignEntityComesFirstWithoutProperties) {
    std::string path = write_file("bracket.ipt", PART_WITH_PROPERTY);
    // Pass 0 turns the setting off and leaves the environment variable unset; pass 1 leaves the
    // setting on and sets the variable. Each switch is therefore shown to work without the other.
    for (int way = 0; way < 2; way++) {
        SCOPED_TRACE(way);
        // The block belongs to the fixture and survives from one pass to the next, so it is
        // emptied here to make the count of 1 describe this read alone.
        free_gco_block(&block);
        read_properties = way == 0 ? 0 : 1;
        if (way == 1) setenv("QN_NO_INV_PROPS", "1", 1);
        ASSERT_EQ(read(path), RD_OK);
        ASSERT_EQ(block.count, 1);
        EXPECT_EQ(block.items[0].header->type, GCO_DESIGN);
        // The four attributes of a full read less Part Number: MPARTNAME, MTIME and the read-leg
        // code stay even when properties are off.
        EXPECT_EQ(block.items[0].attributes->count, 3);
        EXPECT_EQ(text_attribute(block, 0, 21001), path);
        // The environment is shared by the whole process. SetUp unsets the variable too, which
        // covers the case where an assertion above leaves the test early.
        unsetenv("QN_NO_INV_PROPS");
    }
}

TEST_F(ReadSequence, PartBodyWithoutShellsFailsTheBodyRead) {
    std::string path = write_file("two_bodies.ipt", R"({"type": "part", "bodies": [{"name": "A"}, {"name": "B"}]})");
    ASSERT_EQ(read(path), RD_FAILED);
    // The DESIGN entry was added before the bodies were read and stays in the block after the
    // failure, so a failed read doesn't mean an empty block.
    EXPECT_EQ(block.count, 1);
    // The reason comes first, then the read sequence's fixed line.
    const size_t reason = progress().find("Body has no shell: nothing to read\n");
    ASSERT_NE(reason, std::string::npos);
    // The search starts at the position of the reason, so it succeeds only when the fixed line
    // comes after it.
    EXPECT_NE(progress().find("System error - RD_brep_INVENTOR\n", reason), std::string::npos);
    EXPECT_NE(progress().find("RD_component_body_INV index [1] Found Okay\n"), std::string::npos);
}

struct failure_case {
    const char* name;
    const char* file_name;      // document file written (null: none)
    const char* json;
    DISPID fault_member;        // process-wide fault, 0 for none
    int fault;
    int expected_result;
    const char* console_text;   // expected in the console (null: nothing checked)
    // Unlike console_text this may not be null, since the loop searches for it in every row.
    const char* progress_text;  // expected in the progress file
};

// Rows with fault member 0 fail through the file itself, being absent, of an odd type or too old.
// The others write a valid part and make one server member fail: "open fails" plants a failure on
// MEMBER_SERVER_OPEN and expects RD_FAILED. An unrecognised type and a failed read of the type
// share the result RD_UNKNOWN_TYPE.
const failure_case FAILURE_CASES[] = {
    {"missing part", nullptr, nullptr, 0, 0, RD_FAILED, "Error: Failed to open Inventor file ",
     "System error - TD_access_database_INVENTOR\n"},
    {"unknown type", "odd.ipt", R"({"type": 12345})", 0, 0, RD_UNKNOWN_TYPE,
     "\nError: Document type is not recognised\n", "\nError: Document type is not recognised\n"},
    {"type read fails", "part.ipt", R"({"type": "part"})", MEMBER_DOCUMENT_TYPE, APPRENTICE_FAULT_FAIL,
     RD_UNKNOWN_TYPE, "Error: get_DocumentType() failed\n", "Error: get_DocumentType() failed\n"},
    {"open fails", "part.ipt", R"({"type": "part"})", MEMBER_SERVER_OPEN, APPRENTICE_FAULT_FAIL, RD_FAILED,
     "Error: Failed to open Inventor file ", "System error - TD_access_database_INVENTOR\n"},
    {"no component definition", "part.ipt", R"({"type": "part"})", MEMBER_DOCUMENT_COMPONENT_DEFINITIONS,
     APPRENTICE_FAULT_FAIL, RD_FAILED, nullptr, "System error - RD_first_component_INVENTOR\n"},
    {"empty definition enumerator", "part.ipt", R"({"type": "part"})", MEMBER_ENUM_NEXT, APPRENTICE_FAULT_NULL,
     RD_FAILED, nullptr, "System error - RD_first_component_INVENTOR\n"},
    {"COM not initialised", "part.ipt", R"({"type": "part"})", MEMBER_CO_INITIALIZE, APPRENTICE_FAULT_FAIL,
     RD_FAILED, nullptr, "System error - RD_initilaise_INVENTOR\n"},
    {"migration at revision 16", "old.ipt", R"({"type": "part", "needs_migration": true, "saved_revision": 16})", 0,
     0, RD_NEEDS_MIGRATION,
     "\nINFO : This document was saved at Rev 16\n\n  The specified Rev 16 document may need to be migrated to "
     "Inventor 2025\n  before translation can take place ...\nOR\n  Select 'Ignore Migration' option to force "
     "attempted translation\n",
     "System error - TD_access_database_INVENTOR\n"},
};

TEST_F(ReadSequence, FailedStepsReportTheirLineAndResult) {
    for (const failure_case& c : FAILURE_CASES) {
        SCOPED_TRACE(c.name);
        free_gco_block(&block);
        console_text.clear();
        apprentice_clear_faults();
        // With no file name nothing is written, and the path names a file that doesn't exist in
        // the fresh folder.
        std::string path = c.file_name ? write_file(c.file_name, c.json) : (folder / "absent.ipt").string();
        if (c.fault_member) apprentice_set_fault(c.fault_member, c.fault);
        EXPECT_EQ(read(path), c.expected_result);
        // Faults apply to the whole process, so this one is removed as soon as the read returns
        // and can't reach the next row.
        apprentice_clear_faults();
        if (c.console_text) {
            EXPECT_NE(console().find(c.console_text), std::string::npos) << console();
        }
        EXPECT_NE(progress().find(c.progress_text), std::string::npos) << progress();
    }
}

// The open-failure message is chosen by the path's last four characters, case-sensitively.
TEST_F(ReadSequence, OpenFailureMessageFollowsTheExtension) {
    // None of these files is written, so each open fails and only the wording varies. "gone.IPT"
    // gets the general message because of its capitals. For "ab" the last four characters of the
    // full path also take in the separator and the end of the folder name.
    const struct {
        const char* name;
        const char* message;
    } cases[] = {{"gone.ipt", "Error: Failed to open Inventor file "},
                 {"gone.iam", "Error: Failed to open Inventor file "},
                 {"gone.IPT", "Error: Failed to open Input file "},
                 {"ab", "Error: Failed to open Input file "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture appends console text read after read; without this a message from an earlier
        // case could satisfy the search.
        console_text.clear();
        std::string path = (folder / c.name).string();
        EXPECT_EQ(read(path), RD_FAILED);
        std::string expected = std::string(c.message) + path;
        // Only the general wording carries the hint, so for "gone.IPT" the line is "Error: Failed
        // to open Input file ", the path, then " - Check File Type".
        if (std::string(c.message).find("Input") != std::string::npos) expected += " - Check File Type";
        EXPECT_NE(console().find(expected + "\n"), std::string::npos) << console();
    }
}

// After the open-failure line, the server's reason: what was wrong and where.
TEST_F(ReadSequence, OpenFailureSaysWhatWasWrongAndWhere) {
    // The first case is valid JSON with a misspelt key, and the reason gives its place as a path
    // with a zero-based index. The second is cut off in mid-object; only the start of its reason
    // is compared, so the parser's own words after the colon are free to change.
    const struct {
        const char* name;
        const char* text;
        const char* reason;
    } cases[] = {
        {"typo.ipt", R"({"type": "part", "bodies": [{"nmae": "x"}]})",
         "Error: document.bodies[0]: unknown key \"nmae\"\n"},
        {"cut.ipt", R"({"type": "part", )", "Error: not a JSON description: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        console_text.clear();
        const std::string path = write_file(c.name, c.text);
        EXPECT_EQ(read(path), RD_FAILED);
        EXPECT_NE(console().find(c.reason), std::string::npos) << console();
    }
}

TEST_F(ReadSequence, IgnoreMigrationReadsAnOldDocument) {
    std::string path = write_file("old.ipt", R"({"type": "part", "needs_migration": true, "saved_revision": 16})");
    ignore_migration = 1;
    EXPECT_EQ(read(path), RD_OK);
    // With the option on, not even the revision line is printed, although the document is one that
    // would otherwise stop the read.
    EXPECT_EQ(console().find("saved at Rev"), std::string::npos);
    // Back to the normal check, so that the next document passes because of its revision and not
    // because of the option.
    ignore_migration = 0;
    // A document of revision 17 that reports it needs migrating is read, after the revision line.
    std::string recent = write_file("recent.ipt", R"({"type": "part", "needs_migration": true, "saved_revision": 17})");
    free_gco_block(&block);
    EXPECT_EQ(read(recent), RD_OK);
    EXPECT_NE(console().find("\nINFO : This document was saved at Rev 17\n"), std::string::npos);
    // The console text covers both reads by now, so this rules out the migration advice for the
    // old document as well.
    EXPECT_EQ(console().find("may need to be migrated"), std::string::npos);
}

TEST_F(ReadSequence, FailedMigrationReadRaisesEvenWhenIgnored) {
    std::string path = write_file("part.ipt", R"({"type": "part", "faults": {"NeedsMigrating": "fail"}})");
    ignore_migration = 1;
    // The read is called directly because ReaderFixture::read would be left by the exception
    // before it ended its capture. Here the capture surrounds EXPECT_THROW, which catches the
    // exception.
    testing::internal::CaptureStdout();
    EXPECT_THROW(RD_read_INVENTOR(path.c_str(), &block, "base", 1), com_error);
    // Ends the capture and drops the text. Google Test allows one stdout capture at a time, so one
    // left open would break the next read.
    testing::internal::GetCapturedStdout();
}

TEST_F(ReadSequence, ProjectFileProblemsOnlyWarn) {
    std::string path = write_file("part.ipt", R"({"type": "part"})");
    std::string missing = (folder / "none.ipj").string();
    // The name is set but no such file exists; the read must print the error and go on to succeed.
    set_run_name(&project_file, missing.c_str());
    EXPECT_EQ(read(path), RD_OK);
    EXPECT_NE(console().find("Error: Failed to open INVENTOR PROJECT FILE " + missing + "\n"), std::string::npos);

    std::string project = write_file("design.ipj", "project");
    set_run_name(&project_file, project.c_str());
    // This time the project file exists and it is making it active that fails, which gives a
    // warning with different wording.
    apprentice_set_fault(MEMBER_PROJECT_SET_ACTIVE, APPRENTICE_FAULT_FAIL);
    free_gco_block(&block);
    EXPECT_EQ(read(path), RD_OK);
    EXPECT_NE(console().find("Warning: Failed to set project file to " + project + "\n"), std::string::npos);

    // No project manager: the wrapper raises.
    apprentice_set_fault(MEMBER_SERVER_DESIGN_PROJECT_MANAGER, APPRENTICE_FAULT_NULL);
    free_gco_block(&block);
    testing::internal::CaptureStdout();
    EXPECT_THROW(RD_read_INVENTOR(path.c_str(), &block, "base", 1), com_error);
    testing::internal::GetCapturedStdout();
    // The faults are left for TearDown to clear; the project name is taken back here.
    set_run_name(&project_file, nullptr);
}

// Forcing output units would relabel centimetre data: the code is cleared with a warning and
// the units factor stays 10.
TEST_F(ReadSequence, ForcedUnitsDoNotRelabelCentimetreData) {
    std::string path = write_file("part.ipt", R"({"type": "part"})");
    const struct {
        int code;
        const char* word;
    } cases[] = {{1, "mm"}, {2, "inch"}, {3, "m"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        free_gco_block(&block);
        // Set again in each pass because the read itself puts the code back to 0.
        gco_units_code = c.code;
        EXPECT_EQ(read(path), RD_OK);
        EXPECT_EQ(gco_units_code, 0);
        EXPECT_EQ(units_factor, 10.0);
        // The word is followed by " ignored" in the search text, so the case "m" can't be
        // satisfied by the "force_units_mm ignored" line that the first pass left in the console
        // text.
        EXPECT_NE(console().find(std::string("Warning: force_units_") + c.word + " ignored"), std::string::npos);
    }
    // Also when the read fails and the driver writes what there is.
    gco_units_code = 1;
    // The file is absent, so this shows that the code is cleared even on a read that never gets a
    // document open.
    EXPECT_EQ(read((folder / "absent.ipt").string()), RD_FAILED);
    EXPECT_EQ(gco_units_code, 0);
}

}  // namespace

namespace {

TEST_F(ReadSequence, BlockThatCannotGrowEndsTheRead) {
    std::string path = write_file("part.ipt", R"({"type": "part"})");
    // With 0 the very first entry can't get its memory, so not even the DESIGN entry is stored and
    // the count stays 0.
    gco_fail_alloc_after(0);
    int result = read(path);
    // Failing allocations are switched off again before anything is checked, so the checks and
    // later tests run normally.
    gco_fail_alloc_after(-1);
    EXPECT_EQ(result, RD_FAILED);
    EXPECT_EQ(block.count, 0);
    EXPECT_NE(progress().find("System error - increase_gco_block_size\n"), std::string::npos);
}

}  // namespace
