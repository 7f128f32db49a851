// A STEP assembly read by the reader and handed over as a GCO file reproduces the assembly:
// every part occurrence of the document tree is one placement of a part detail reached through
// the dittos of the GCO file, at the world placement that the document's occurrences compose
// to. The public multi-file assembly of the shared data folder is the model (skipped when the
// folder is absent).
#include "gcofile/gco_file.h"
#include "model/assembly_records.h"
#include "model/gco_entries.h"
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/step_document.h"
#include "platform/apprentice/step_hostile_text.h"
#include "reader/read_sequence.h"
#include "reader/reader_fixture.h"
#include "reader/step_reader_fixture.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A placement as a 3 x 4 matrix acting on column vectors: rows of rotation, translation last.
typedef std::array<double, 12> placement;

const double kPlacementTolerance = 1e-7;   // cm; the STEP file's text precision

placement identity_placement() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}; }

// parent o child: a point is placed by the child first, then by the parent.
placement compose(const placement& parent, const placement& child) {
    placement out{};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 4; c++) {
            double sum = c == 3 ? parent[4 * r + 3] : 0.0;
            for (int k = 0; k < 3; k++) sum += parent[4 * r + k] * child[4 * k + c];
            out[4 * r + c] = sum;
        }
    }
    return out;
}

// An occurrence's 16-number matrix (row-major, translation in the last column) as a placement.
placement from_occurrence(const double m[16]) {
    placement p{};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) p[4 * r + c] = m[4 * r + c];
    return p;
}

// A ditto's transform: its rows are the images of the axes (scaled), then the translation row,
// so the column-vector matrix has them as its columns.
placement from_ditto(const ditto& d) {
    placement p{};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) p[4 * j + i] = d.scale * d.transform[3 * i + j];
        p[4 * i + 3] = d.transform[9 + i];
    }
    return p;
}

// The world placements of every part occurrence below `document`, composed down the
// occurrences of the documents themselves (each placed in its own assembly).
void collect_document_parts(const apprentice_document& document, const placement& world,
                            std::vector<placement>* parts, std::string* error) {
    for (const apprentice_occurrence& occurrence : document.occurrences) {
        if (occurrence.excluded || occurrence.suppressed) continue;
        const apprentice_document* child = apprentice_find_document(occurrence.document_path.c_str(), error);
        if (!child) return;
        const placement placed = compose(world, from_occurrence(occurrence.transform));
        if (child->document_type == APPRENTICE_DOCUMENT_PART)
            parts->push_back(placed);
        else
            collect_document_parts(*child, placed, parts, error);
    }
}

// The world placements of every part detail reached from `detail_id` through dittos.
void collect_block_parts(const gco_block& block, int detail_id, const placement& world, std::vector<placement>* parts,
                         int depth) {
    ASSERT_LT(depth, 32) << "dittos nest without end";
    const detail* record = static_cast<const detail*>(block.items[detail_id].data);
    bool has_dittos = false;
    for (int k = 0; k < record->num_ents; k++) {
        const gco_data& member = block.items[record->items[k]];
        if (member.he_id < 0 || !member.header || member.header->type != GCO_DITTO) continue;
        has_dittos = true;
        const ditto* instance = static_cast<const ditto*>(member.data);
        collect_block_parts(block, instance->detail_id, compose(world, from_ditto(*instance)), parts, depth + 1);
    }
    if (!has_dittos) parts->push_back(world);
}

// Matches each expected placement with a distinct found one; the unmatched are reported.
void expect_same_placements(std::vector<placement> expected, std::vector<placement> found) {
    ASSERT_EQ(found.size(), expected.size());
    for (const placement& want : expected) {
        auto match = std::find_if(found.begin(), found.end(), [&](const placement& have) {
            for (int k = 0; k < 12; k++)
                if (std::abs(have[k] - want[k]) > kPlacementTolerance) return false;
            return true;
        });
        EXPECT_NE(match, found.end()) << "no part placed at (" << want[3] << ", " << want[7] << ", " << want[11] << ")";
        if (match != found.end()) found.erase(match);
    }
}

using StepAssembly = StepReaderFixture;

TEST_F(StepAssembly, GcoFileOfAMultiFileAssemblyReproducesItsOccurrences) {
    const std::string path = std::string(QN_SHARED_DATA_DIR) + "/step/s1_pe_214/s1_pe_214.stp";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared STEP assembly at " << path;

    ASSERT_EQ(read(path), RD_OK) << console();
    const std::string gco_path = (folder / "s1.gco").string();
    testing::internal::CaptureStdout();
    ASSERT_EQ(put_gco_file(gco_path.c_str(), 0, block.items, block.count), 0);
    gco_block back = {nullptr, 0, 0, 0};
    const int read_count = read_gco_file(gco_path.c_str(), &back);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(read_count, block.count);

    // The document tree as the server's documents describe it.
    std::string error;
    const apprentice_document* top = apprentice_find_document(path.c_str(), &error);
    ASSERT_NE(top, nullptr) << error;
    std::vector<placement> expected;
    collect_document_parts(*top, identity_placement(), &expected, &error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(expected.size(), 11u);   // the eleven part occurrences of the assembly

    // The GCO file: standalone dittos are the top occurrences.
    std::vector<placement> found;
    for (int id : live_entities(back, GCO_DITTO)) {
        if (back.items[id].header->state != 'n') continue;
        const ditto* instance = static_cast<const ditto*>(back.items[id].data);
        collect_block_parts(back, instance->detail_id, from_ditto(*instance), &found, 0);
    }
    expect_same_placements(expected, found);

    // One detail per distinct document: part occurrences of one part share their detail.
    EXPECT_LT(live_entities(back, GCO_DETAIL).size(), live_entities(back, GCO_DITTO).size());
    free_gco_block(&back);
}

// A solid listed many times in its part is read as one solid: the console and the progress log
// of the read are as long for 300 listings as for 2.
TEST_F(StepAssembly, RepeatedListingsDoNotGrowTheLog) {
    std::vector<size_t> log_sizes;
    for (const char* listing : {"2", "300"}) {
        // Folders of names as long: the file's path is printed, and must not make the difference.
        const std::filesystem::path copy = folder / (std::string("n") + listing).substr(0, 2);
        std::filesystem::create_directories(copy);
        const std::string path = (copy / "listed.stp").string();
        std::ofstream(path) << hostile_step_text(LISTED_SOLID, std::stoi(listing));
        const size_t console_before = console().size(), progress_before = progress().size();
        ASSERT_EQ(read(path), RD_OK) << console();
        EXPECT_EQ(live_entities(block, GCO_BREP_CLOSED).size() + live_entities(block, GCO_BREP_OPEN).size(), 1u);
        log_sizes.push_back(console().size() - console_before + progress().size() -
                            progress_before);
        free_gco_block(&block);
    }
    EXPECT_EQ(log_sizes[0], log_sizes[1]);
}

}  // namespace
