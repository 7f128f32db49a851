/*
 * Checks text helpers on literals first: in-place edits, predicates, splitting and UTF-8
 * conversion. The file, folder, temporary-path and search-path functions follow, on real files in
 * a folder that the FileUtilities fixture makes for each test and removes afterwards. That fixture
 * also clears the environment variables consulted by these functions, so each result depends on
 * what the test itself sets. Messages are checked through the progress text or captured stdout,
 * and returned heap strings are freed by the test.
 */
#include "model/file_utils.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "progress_fixture.h"
#include "platform/os/os_system.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

// Joins the entries with brackets around each, so one comparison checks count, order and content,
// and an empty entry would show up as []. An empty list gives an empty text.
static std::string list_text(const Generic_Str_List& list)
{
    std::string text;
    for (int i = 0; i < list.count(); ++i) text += std::string("[") + list.get(i) + "]";
    return text;
}

TEST(TextUtilities, EditsInPlace)
{
    // Must be a writable array, since each call below edits the result of the one before it.
    char path[] = "C:\\parts\\Bracket.IPT";
    EXPECT_EQ(replace_char(path, '\\', '/'), 1);
    EXPECT_STREQ(path, "C:/parts/Bracket.IPT");
    EXPECT_EQ(to_lower_in_place(path), 1);
    EXPECT_STREQ(path, "c:/parts/bracket.ipt");
    // The function takes the address of a pointer, so a second variable is needed; the cut still
    // shows in path itself. Success is 0 here, whereas the other edits return 1.
    char* text = path;
    EXPECT_EQ(strip_file_extension(&text), 0);
    EXPECT_STREQ(path, "c:/parts/bracket");
    // The literal is split because a hex escape takes in all hex digits that follow: "\x01c" would
    // be one character. Tab, 0x01, 0xE9 and newline are dropped, so bytes above ASCII go as well
    // as control codes.
    char dirty[] = "a\tb\x01" "c\xe9" "d\n";
    EXPECT_EQ(strip_control_chars(dirty), 1);
    EXPECT_STREQ(dirty, "abcd");
    EXPECT_EQ(replace_char(nullptr, 'a', 'b'), 0);
    EXPECT_EQ(to_lower_in_place(nullptr), 0);
    EXPECT_EQ(strip_control_chars(nullptr), 0);
}

TEST(TextUtilities, Tests)
{
    struct Case { int result; int expected; const char* what; };
    // The calls run while the table is being built, and the loop only compares; the text in each
    // row tells which one failed.
    const Case cases[] = {
        {str_equal_nocase("Bracket", "bRACKET"), 1, "equal ignoring case"},
        {str_equal_nocase("Bracket", "Brackets"), 0, "different lengths"},
        {str_equal_nocase(nullptr, "a"), 0, "null"},
        {str_ends_with("part.JT", ".jt", 0), 1, "suffix ignoring case"},
        {str_ends_with("part.JT", ".jt", 1), 0, "suffix exact"},
        {str_ends_with(".jt", ".jt", 1), 0, "suffix as long as the text"},
        {str_ends_with(nullptr, ".jt", 1), 0, "null text"},
        {str_contains("assembly", "sem"), 1, "contains"},
        {str_contains("assembly", ""), 1, "empty part"},
        {str_contains("", ""), 0, "empty text"},
        {str_contains("assembly", "Sem"), 0, "case counts"},
        {is_ascii_string("plain"), 1, "ascii"},
        {is_ascii_string("caf\xe9"), 0, "latin-1"},
        {is_ascii_string(nullptr), 1, "null ascii"},
        {is_valid_utf8("caf\xc3\xa9"), 1, "two-byte sequence"},
        {is_valid_utf8("\xe2\x82\xac and \xf0\x9f\x98\x80"), 1, "three and four bytes"},
        {is_valid_utf8("caf\xe9"), 0, "latin-1 byte"},
        {is_valid_utf8("\xe2\x82"), 0, "cut at the terminator"},
        {is_valid_utf8("\xa9"), 0, "continuation byte first"},
        {is_valid_utf8(nullptr), 1, "null utf-8"},
        {check_utf8_encoded("caf\xe9"), 0, "check_utf8_encoded"},
        {is_drive_spec("c:"), 1, "drive"},
        {is_drive_spec("c:/"), 0, "drive with separator"},
        {is_drive_spec("1:"), 0, "digit drive"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST(TextUtilities, FileNamePartAndSlices)
{
    const char* windows = "C:\\parts\\a/b.ipt";
    EXPECT_STREQ(get_file_name_part(windows), "a/b.ipt");   // a backslash wins over a slash
    EXPECT_STREQ(get_file_name_part("/parts/bracket.ipt"), "bracket.ipt");
    // A path that ends in a separator and a name without any separator both give null, so callers
    // can't take the result as a file name without a test.
    EXPECT_EQ(get_file_name_part("C:\\parts\\"), nullptr);
    EXPECT_EQ(get_file_name_part("bracket.ipt"), nullptr);

    // Arguments are start and width, and a newline is added to the piece: from index 2, three
    // characters give "cde". In the next case only two characters remain of the five asked for,
    // and the piece is simply shorter.
    EXPECT_STREQ(slice_text_for_width("abcdefgh", 2, 3, "x"), "cde\n");
    EXPECT_STREQ(slice_text_for_width("abcdefgh", 6, 5, "x"), "gh\n");
    EXPECT_STREQ(slice_text_for_width("abcdefgh", 7, 5, "fallback"), "fallback");
    // Without a fallback text the result is an empty string and not null.
    EXPECT_STREQ(slice_text_for_width("abc", 0, 0, nullptr), "");
    EXPECT_STREQ(slice_text_for_width(nullptr, 0, 4, "f"), "f");
}

TEST(TextUtilities, Splitting)
{
    Generic_Str_List list;
    // An old entry shows that splitting replaces the content of the list and does not append to
    // it.
    list.append("stale");
    // Empty pieces are skipped, both between the doubled commas and after the last one. Tab and
    // 0xE9 are removed from within the pieces, so "b\tc" becomes "bc".
    EXPECT_EQ(split_text_by_char("a,,b\tc,\xe9" "d,", &list, ','), 3);
    EXPECT_EQ(list_text(list), "[a][bc][d]");
    // Both kinds of separator split the path, and the doubled backslash adds no empty component.
    EXPECT_EQ(split_path_components("C:\\parts\\\\sub/bracket.ipt", &list), 4);
    EXPECT_EQ(list_text(list), "[C:][parts][sub][bracket.ipt]");
    // Splitting by lines keeps tab and 0xE9 in the text, unlike splitting by character above; just
    // the empty line is dropped.
    EXPECT_EQ(split_string_to_list("one\n\ntwo\tx\xe9\nthree", &list), 3);
    EXPECT_EQ(list_text(list), "[one][two\tx\xe9][three]");
    // Null text is no error but still clears the three entries left from the call before.
    EXPECT_EQ(split_text_by_char(nullptr, &list, ','), 0);
    EXPECT_EQ(list.count(), 0);
}

TEST(TextUtilities, Utf8Conversions)
{
    struct Case { const char* bytes; int count; uint16_t code; };
    // For two bytes, 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9. The result has 16 bits, so the
    // four-byte U+1F600 comes out as its low part, 0xF600.
    const Case cases[] = {
        {"A", 1, 0x41}, {"\xc3\xa9", 2, 0xE9}, {"\xe2\x82\xac", 3, 0x20AC}, {"\xf0\x9f\x98\x80", 4, 0xF600},
    };
    for (const Case& c : cases) {
        uint16_t code = 0;
        EXPECT_EQ(utf8_to_unicode(reinterpret_cast<const unsigned char*>(c.bytes), c.count, &code), 0);
        EXPECT_EQ(code, c.code) << c.bytes;
    }
    uint16_t code = 0;
    FILE* stream = std::tmpfile();
    // Messages go to this global stream, so a temporary file takes them here; it must be rewound
    // before the line can be read back.
    progress_stream = stream;
    EXPECT_EQ(utf8_to_unicode(reinterpret_cast<const unsigned char*>("x"), 5, &code), -1);
    std::rewind(stream);
    char line[128] = "";
    ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
    EXPECT_STREQ(line, "Error - Invalid nbyte value 5 for UTF8 to unicode conversion\n");
    // Cleared before the file is closed, so that no later message is written to a closed stream.
    progress_stream = nullptr;
    std::fclose(stream);

    // The zero ends the input. The codes take 1 + 2 + 3 + 3 = 9 bytes, the returned length without
    // the terminator; the surrogate 0xD800 is encoded like any other three-byte code.
    const uint16_t codes[] = {0x41, 0xE9, 0x20AC, 0xD800, 0};
    char bytes[16];
    char* buffer = bytes;
    EXPECT_EQ(utf8_string_to_unicode(codes, &buffer), 9);
    EXPECT_STREQ(bytes, "A\xc3\xa9\xe2\x82\xac\xed\xa0\x80");
    // Null input also sets the caller's pointer to null, so buffer no longer refers to bytes after
    // this.
    EXPECT_EQ(utf8_string_to_unicode(nullptr, &buffer), 0);
    EXPECT_EQ(buffer, nullptr);

    // The single Latin-1 byte 0xE9 grows to two bytes, so the result is a new string that the
    // caller frees.
    char* converted = convert_to_utf8("caf\xe9");
    EXPECT_STREQ(converted, "caf\xc3\xa9");
    std::free(converted);
}

class FileUtilities : public ProgressFixture {
protected:
    void SetUp() override
    {
        ProgressFixture::SetUp();
        // The process id in the name keeps test runs at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("qn_files_test_" + std::to_string(getpid()));
        fs::create_directories(folder);
        // Values from the user's shell would otherwise decide the temporary folder and the search
        // path.
        for (const char* name : {"QNC_TEMP_DIR", "QN_TEMP_DIR", "QN_TMP_DIR", "TEMP", "TMP", "QN_SEARCH_PATH",
                                 "PDN_PATH", "QN_CADDS_SEARCH_PATH"})
            unsetenv(name);
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        ProgressFixture::TearDown();
    }
    std::string in_folder(const char* name) { return (folder / name).string(); }
    // Binary mode writes the bytes as given, so that sizes and the \r\n line ends used below hold
    // on any platform.
    void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    fs::path folder;
};

TEST_F(FileUtilities, FilesAndFolders)
{
    std::string source = in_folder("source.txt");
    write(source, "line one\nline two\n");
    EXPECT_EQ(file_exists(source.c_str()), 1);
    EXPECT_EQ(file_exists(in_folder("none").c_str()), 0);
    // Two lines of eight characters and a newline each: 2 * 9 = 18 bytes.
    EXPECT_EQ(get_file_size(source.c_str()), 18);
    EXPECT_EQ(get_file_size(nullptr), 0);

    // Extra separators at the end must not hide a folder, and the root, which consists of just a
    // separator, must still be recognised.
    std::string with_separators = folder.string() + "//";
    EXPECT_NE(is_directory(with_separators.c_str()), 0);
    EXPECT_NE(is_directory("/"), 0);
    EXPECT_EQ(is_directory(source.c_str()), 0);

    std::string made = in_folder("made");
    // Non-zero means that the folder was created by this call, so 0 alone can't be read as
    // failure.
    EXPECT_NE(ensure_directory(made.c_str()), 0);
    EXPECT_EQ(ensure_directory(made.c_str()), 0);   // exists already

    std::string copy = in_folder("made/copy.txt");
    // The target holds 3 bytes beforehand, so a size of 18 after the copy shows that it was
    // overwritten.
    write(copy, "old");
    EXPECT_EQ(copy_file_shell(source.c_str(), copy.c_str()), 1);
    EXPECT_EQ(get_file_size(copy.c_str()), 18);
    EXPECT_EQ(copy_file_shell(in_folder("none").c_str(), copy.c_str()), 0);
    std::string moved = in_folder("moved.txt");
    EXPECT_EQ(move_file_shell(copy.c_str(), moved.c_str()), 1);
    EXPECT_EQ(file_exists(copy.c_str()), 0);
    EXPECT_EQ(move_file_shell(nullptr, moved.c_str()), 0);

    Generic_Str_List names;
    EXPECT_EQ(list_directory(folder.c_str(), &names), 1);
    // The listing includes the entries for the folder itself and its parent, so a caller that
    // walks down a tree has to skip them.
    EXPECT_GE(names.index("."), 0);
    EXPECT_GE(names.index(".."), 0);
    EXPECT_GE(names.index("moved.txt"), 0);
    // This error is printed to stdout, not to the progress stream.
    testing::internal::CaptureStdout();
    EXPECT_EQ(list_directory(in_folder("none").c_str(), &names), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : Unable to open Directory [" + in_folder("none") + "]\n");

    EXPECT_EQ(remove_directory_tree(made.c_str()), 1);
    EXPECT_FALSE(fs::exists(made));
    // A plain file is refused, although its path exists.
    EXPECT_EQ(remove_directory_tree(source.c_str()), 0);

    Generic_Str current = get_current_directory();
    // The result ends with a separator, so a file name can be appended directly.
    EXPECT_EQ(std::string(current.text()), fs::current_path().string() + "/");
}

TEST_F(FileUtilities, ReadFileLinesInPieces)
{
    std::string path = in_folder("lines.txt");
    // The line is longer than one piece holds. It is split after 1022 characters, leaving 1500 -
    // 1022 = 478 and the newline, so three lines give four entries. Newlines are kept, and their
    // absence marks a piece that goes on in the next entry or the end of the file.
    std::string long_line(1500, 'x');
    write(path, "first\n" + long_line + "\nlast");
    Generic_Str_Block_List lines;
    EXPECT_EQ(read_file_lines(path.c_str(), &lines), 4);
    EXPECT_STREQ(lines.get(0), "first\n");
    EXPECT_EQ(std::strlen(lines.get(1)), 1022u);
    EXPECT_EQ(std::string(lines.get(2)), std::string(478, 'x') + "\n");
    EXPECT_STREQ(lines.get(3), "last");
    // Reading an empty file returns 0 and drops the four entries from before.
    write(path, "");
    EXPECT_EQ(read_file_lines(path.c_str(), &lines), 0);
    EXPECT_EQ(lines.count(), 0);
}

TEST_F(FileUtilities, TemporaryFolders)
{
    char buffer[256];
    // With none of the variables set, the result falls back to /tmp and, as for a variable's
    // value, ends with a separator.
    EXPECT_EQ(get_temp_dir(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "/tmp/");
    setenv("TMP", "/var/tmp", 1);
    setenv("TEMP", "t", 1);   // too short: passed over
    EXPECT_EQ(get_temp_dir(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "/var/tmp/");
    // Five bytes can't hold "/var/tmp/" and its terminator; the buffer is emptied, so no cut path
    // is left in it.
    EXPECT_EQ(get_temp_dir(buffer, 5), -1);
    EXPECT_STREQ(buffer, "");

    char* any = get_any_temp_dir();
    EXPECT_STREQ(any, "t");   // no length test here
    std::free(any);
    // This variable takes precedence over TEMP, which is still set. The value is returned as it
    // is, without a separator at the end.
    setenv("QN_TEMP_DIR", "/q", 1);
    any = get_any_temp_dir();
    EXPECT_STREQ(any, "/q");
    std::free(any);
}

TEST_F(FileUtilities, NumberedFoldersStayInTheWorkFolder)
{
    setenv("QNC_TEMP_DIR", folder.c_str(), 1);
    // Everything below is compared with this folder and written beneath it, so the test stops here
    // if another one is in use.
    ASSERT_STREQ(get_cached_temp_dir(), folder.c_str());
    std::string pid = std::to_string(os_process_id());

    char* path = make_numbered_dir("views");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), folder.string() + "/" + pid + "_views");
    // Leaves something in the folder, so that the second call has content to remove.
    write(std::string(path) + "/old.txt", "old");
    char* again = make_numbered_dir("views");   // an existing folder is emptied
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(fs::is_empty(again));
    std::free(path);
    std::free(again);

    // A folder next to the work folder stands for data that must survive. As an existing numbered
    // folder is emptied, names that lead elsewhere have to be refused: parent steps, either kind
    // of separator and absolute paths all give null.
    fs::create_directories(folder.parent_path() / "qn_outside_keep");
    for (const char* name : {"..", "../qn_outside_keep", "a/b", "a\\b", "/etc"}) {
        EXPECT_EQ(make_numbered_dir(name), nullptr) << name;
    }
    EXPECT_TRUE(fs::exists(folder.parent_path() / "qn_outside_keep"));
    fs::remove_all(folder.parent_path() / "qn_outside_keep");
    EXPECT_NE(written().find("Invalid folder name [..]"), std::string::npos);

    char* numbered = make_numbered_path("part", "jt");
    EXPECT_EQ(std::string(numbered), folder.string() + "/" + pid + "_part.jt");
    std::free(numbered);
    // Without an extension the dot is left out too.
    numbered = make_numbered_path("part", nullptr);
    EXPECT_EQ(std::string(numbered), folder.string() + "/" + pid + "_part");
    std::free(numbered);
}

TEST_F(FileUtilities, PartSearchPath)
{
    // The fields are in order of precedence: the option, the caller's own variable,
    // QN_SEARCH_PATH, then PDN_PATH. In the first three cases the next lower source is set as well
    // or instead left null, and only the first source present is used, without merging.
    struct Case {
        const char* option;
        const char* caller_variable;
        const char* qn_search;
        const char* pdn;
        std::string entries;
    };
    std::string list_file = in_folder("paths.txt");
    // Mixed line ends, an empty line and a last line without newline must still give exactly three
    // paths. PDN_PATH may name such a file in place of holding the paths itself.
    write(list_file, "/parts/a\r\n/parts/b\n\n/parts/c");
    const Case cases[] = {
        {"/opt;/srv", "/caller", "/qn", nullptr, "[/opt][/srv]"},
        {nullptr, "/caller;;/x;", "/qn", nullptr, "[/caller][/x]"},
        {nullptr, nullptr, "/qn", "/pdn", "[/qn]"},
        {nullptr, nullptr, nullptr, list_file.c_str(), "[/parts/a][/parts/b][/parts/c]"},
        {nullptr, nullptr, ";", nullptr, ""},
    };
    for (const Case& c : cases) {
        // The option is a global pointer, and null stands for not given. It gets a heap copy since
        // it is freed at the end of each case.
        search_path = c.option ? strdup(c.option) : nullptr;
        if (c.caller_variable) setenv("QN_CADDS_SEARCH_PATH", c.caller_variable, 1);
        else unsetenv("QN_CADDS_SEARCH_PATH");
        if (c.qn_search) setenv("QN_SEARCH_PATH", c.qn_search, 1);
        else unsetenv("QN_SEARCH_PATH");
        if (c.pdn) setenv("PDN_PATH", c.pdn, 1);
        else unsetenv("PDN_PATH");
        Search_Path_List list;
        int n = get_part_search_path("QN_CADDS_SEARCH_PATH", &list);
        std::string entries;
        for (int i = 0; i < list.count; ++i) entries += std::string("[") + list.paths[i] + "]";
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(n, list.count);
        free_search_path_list(&list);
        std::free(search_path);
        search_path = nullptr;
    }
    for (const char* name : {"QN_CADDS_SEARCH_PATH", "QN_SEARCH_PATH", "PDN_PATH"}) unsetenv(name);

    // Run by hand to start with an empty progress text and no variables set, since written() is
    // compared in full below. Each extra TearDown is matched by a SetUp, so the framework's own
    // final call still finds a fixture to take down.
    TearDown();
    SetUp();
    Search_Path_List list;
    setenv("PDN_PATH", "/a;/b", 1);
    // With a null variable name there is no caller's variable to consult. PDN_PATH holds the list
    // directly this time, separated by semicolons.
    EXPECT_EQ(get_part_search_path(nullptr, &list), 2);
    free_search_path_list(&list);
    EXPECT_EQ(written(), "\nSearch paths are (in order):\n    /a\n    /b\n\n");
    unsetenv("PDN_PATH");

    TearDown();
    SetUp();
    // No path at all is not a failure: the count is 0 and the text explains what happens instead.
    EXPECT_EQ(get_part_search_path(nullptr, &list), 0);
    free_search_path_list(&list);
    EXPECT_EQ(written(),
              "No search path defined\n"
              "          Will attempt to find Parts in current directory\n\n"
              "          Refer to Transfyle documentation on setting search path\n");
}

TEST_F(FileUtilities, ExternalFiles)
{
    std::string existing = in_folder("body.x_t");
    write(existing, "x");
    char* found = locate_external_file(existing.c_str());
    EXPECT_EQ(std::string(found), existing);
    std::free(found);

    // The search falls back to the current directory, so the test moves there. It moves back
    // before TearDown removes the folder, because the working directory is shared by the whole
    // process.
    fs::path previous = fs::current_path();
    fs::current_path(folder);
    found = locate_external_file("/elsewhere/body.x_t");   // found in the current directory
    // The result is the bare name, which is only good while the current directory stays the same.
    EXPECT_STREQ(found, "body.x_t");
    std::free(found);
    EXPECT_EQ(locate_external_file("/elsewhere/body"), nullptr);   // no extension: silent
    EXPECT_EQ(locate_external_file("/elsewhere/gone.x_t"), nullptr);
    EXPECT_EQ(locate_external_file(nullptr), nullptr);
    fs::current_path(previous);
    // Only the missing file with an extension and the null name are reported; the found files and
    // the name without extension add nothing.
    EXPECT_EQ(written(),
              "Unable to locate referenced external file /elsewhere/gone.x_t\n"
              "ERROR: Referenced external file is NULL\n");
}
