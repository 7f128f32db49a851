// The STEP assembly writer refuses descriptions it cannot write faithfully and files it cannot
// create, and leaves no file behind for them.
#include "platform/apprentice/step_assembly_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Runs the writer over a table of broken calls derived from one good box and one good placement,
// then over the good call itself. Each row must return -1 and leave nothing at its path. Most rows
// share one output path, so the good write has to come last, or its file would fail their
// existence checks.
const step_part_spec kBox = {"BOX", STEP_PART_BOX, {10.0, 10.0, 10.0}, 0, {0, 0, 0}};
// Parent -1 places the occurrence in the top assembly; the 0 after it is an index into the parts
// array.
const step_occurrence_spec kPlaced = {"BOX:1", -1, 0, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}};

}  // namespace

TEST(StepAssemblyWriter, InvalidDescriptionsAndPathsAreRefused) {
  std::string pattern = (std::filesystem::temp_directory_path() / "step_writer_test_XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the output path can only be built afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string path = pattern + "/out.stp";

  step_part_spec flat_box = kBox;
  flat_box.size_mm[2] = 0.0;
  step_part_spec coloured_assembly = {"SUB", STEP_PART_ASSEMBLY, {0, 0, 0}, 1, {1, 2, 3}};
  step_occurrence_spec skew = kPlaced;
  // With z = (0, 0, 1), x becomes (1, 0, 0.5): their dot product is 0.5 and the length of x about
  // 1.118.
  skew.x_axis[2] = 0.5;   // not normal to z, not unit
  step_occurrence_spec out_of_range = kPlaced;
  // The call passes one part, so index 1 is the first one past the end.
  out_of_range.part = 1;
  step_occurrence_spec in_a_box = kPlaced;
  in_a_box.parent = 0;   // a box holds no occurrences
  const step_part_spec self_holding[] = {kBox, {"SUB", STEP_PART_ASSEMBLY, {0, 0, 0}, 0, {0, 0, 0}}};
  step_occurrence_spec holds_itself = kPlaced;
  holds_itself.parent = 1;
  holds_itself.part = 1;

  struct refusal_case {
    const char* what;
    std::string path;
    const char* unit;
    const step_part_spec* parts;
    int n_parts;
    const step_occurrence_spec* occurrence;
    const char* assembly;
  };
  // Rows point at the locals above, which must stay alive and unchanged until the loop ends.
  const refusal_case cases[] = {
      {"unknown unit", path, "FURLONG", &kBox, 1, &kPlaced, "TOP"},
      {"empty box", path, "MM", &flat_box, 1, &kPlaced, "TOP"},
      {"coloured assembly", path, "MM", &coloured_assembly, 1, &kPlaced, "TOP"},
      {"skew axes", path, "MM", &kBox, 1, &skew, "TOP"},
      {"part out of range", path, "MM", &kBox, 1, &out_of_range, "TOP"},
      {"parent not an assembly", path, "MM", &kBox, 1, &in_a_box, "TOP"},
      {"assembly holding itself", path, "MM", self_holding, 2, &holds_itself, "TOP"},
      {"in a top that is not written", path, "MM", &kBox, 1, &kPlaced, nullptr},
      {"missing folder", pattern + "/no/such/folder/out.stp", "MM", &kBox, 1, &kPlaced, "TOP"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(step_write_assembly(c.path.c_str(), c.assembly, c.unit, c.parts, c.n_parts, c.occurrence, 1), -1);
    EXPECT_FALSE(std::filesystem::exists(c.path));
  }
  // Success here shows that the refusals come from the altered values, not from the shared
  // fixtures.
  EXPECT_EQ(step_write_assembly(path.c_str(), "TOP", "MM", &kBox, 1, &kPlaced, 1), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  std::filesystem::remove_all(pattern);
}
