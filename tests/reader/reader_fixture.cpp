// Test support for the reader (reader_fixture.h).
#include "reader/reader_fixture.h"

#include "gcofile/gco_file.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/apprentice_members.h"
#include "reader/read_sequence.h"
#include "reader/reader_state.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <sstream>

void ReaderFixture::SetUp() {
    static int serial = 0;
    // The process id keeps test programs running side by side apart, the serial number separates
    // tests within one process, and the clock value covers a process id that is used again while
    // an old folder remains.
    folder = std::filesystem::temp_directory_path() /
             ("qn_reader_" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + "_" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    // The options, printer switches, counters and faults are globals that outlive a test, so each
    // test starts by putting them back.
    reset_option_settings();
    reset_printer_switches();
    assembly_only = 0;
    gco_units_code = 0;
    reader_status = 0;
    read_warning_count = 0;
    apprentice_clear_documents();
    apprentice_clear_faults();
    // Variables set in the developer's shell would otherwise change what the reader does under
    // test.
    unsetenv("QN_NO_INV_PROPS");
    unsetenv("QNC_DEBUG");
    unsetenv("QN_RECURSIVE_CLEANUP");
}

void ReaderFixture::TearDown() {
    free_gco_block(&block);
    apprentice_clear_documents();
    apprentice_clear_faults();
    reset_option_settings();
    std::error_code ignored;
    // The overload with an error code doesn't throw, so a folder that can't be removed doesn't
    // fail the test.
    std::filesystem::remove_all(folder, ignored);
}

std::string ReaderFixture::write_file(const std::string& name, const std::string& text) {
    std::filesystem::path path = folder / name;
    // The name may contain subfolders, as in "parts/a.ipt"; they are made first because opening a
    // stream doesn't create them.
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is written
    // out before a caller reads the file.
    std::ofstream(path) << text;
    return path.string();
}

int ReaderFixture::read(const std::string& path) {
    testing::internal::CaptureStdout();
    // The block isn't emptied first: a test that reads twice must call free_gco_block in between.
    // If the read throws, the capture stays open, so tests that expect an exception call
    // RD_read_INVENTOR themselves.
    int result = RD_read_INVENTOR(path.c_str(), &block, (folder / "out").string().c_str(), 1);
    console_text += testing::internal::GetCapturedStdout();
    return result;
}

std::vector<int> live_entities(const gco_block& block, int type) {
    std::vector<int> ids;
    for (int i = 0; i < block.count; i++)
        if (block.items[i].he_id >= 0 && block.items[i].header && block.items[i].header->type == type) ids.push_back(i);
    return ids;
}

// he_id is left out on purpose of the test, so dead solids count too; replaced_solids and
// first_solid_entry depend on that.
static bool is_solid_entry(const gco_data& entry) {
    return entry.header && (entry.header->type == GCO_BREP_CLOSED || entry.header->type == GCO_BREP_OPEN) && entry.data;
}

int first_solid_entry(const gco_block& block) {
    for (int i = 0; i < block.count; i++)
        if (is_solid_entry(block.items[i])) return i;
    return -1;
}

std::vector<int> read_entities(const gco_block& block, int type) {
    // Without a solid the limit is the whole block. With the first solid in slot 5 and live faces
    // in slots 2 and 7, only 2 is returned.
    const int end = first_solid_entry(block) < 0 ? block.count : first_solid_entry(block);
    std::vector<int> ids;
    for (int id : live_entities(block, type))
        if (id < end) ids.push_back(id);
    return ids;
}

std::vector<int> replaced_solids(const gco_block& block) {
    std::vector<int> ids;
    for (int i = 0; i < block.count; i++)
        if (is_solid_entry(block.items[i]) && block.items[i].he_id < 0) ids.push_back(i);
    return ids;
}

std::string text_attribute(const gco_block& block, int id, int key, const char* name) {
    const attributes* list = block.items[id].attributes;
    if (!list) return "";
    for (int k = 0; k < list->count; k++) {
        const attribute& a = list->items[k];
        // The type and the number of values are checked before the text member is read. A match
        // whose text is null gives "", the same as no match.
        if (a.key == key && (!name || std::strcmp(a.name, name) == 0) && a.value_type == 't' && a.nvalues > 0)
            return a.values[0].t ? a.values[0].t : "";
    }
    return "";
}

int attribute_index(const gco_block& block, int id, const char* name) {
    const attributes* list = block.items[id].attributes;
    if (!list) return -1;
    for (int k = 0; k < list->count; k++)
        if (std::strcmp(list->items[k].name, name) == 0) return k;
    return -1;
}

std::string json_matrix(const double m[16]) {
    std::ostringstream out;
    // 17 significant digits are enough for a double to come back unchanged when the JSON is
    // parsed.
    out.precision(17);
    out << "[";
    for (int i = 0; i < 16; i++) out << (i ? ", " : "") << m[i];
    out << "]";
    return out.str();
}
