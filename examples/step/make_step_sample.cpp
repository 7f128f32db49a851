// Writes the STEP sample model: an AP214 assembly of a base plate and a peg used three times,
// with product and instance names and surface colours, in millimetres.
// Usage: make_step_sample <output file>
#include "platform/apprentice/step_assembly_writer.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: make_step_sample <output file>\n");
    return 3;
  }
  const step_part_spec parts[] = {
      {"BASE_PLATE", STEP_PART_BOX, {120.0, 80.0, 10.0}, 1, {70, 110, 160}},
      {"PEG", STEP_PART_CYLINDER, {6.0, 30.0, 0.0}, 1, {200, 40, 30}},
  };
  const step_occurrence_spec occurrences[] = {
      {"BASE_PLATE:1", -1, 0, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
      {"PEG:1", -1, 1, {20.0, 20.0, 10.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
      {"PEG:2", -1, 1, {100.0, 60.0, 10.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
      // Lying on the plate along its y edge.
      {"PEG:3", -1, 1, {110.0, 10.0, 16.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, -1.0}},
  };
  if (step_write_assembly(argv[1], "SAMPLE_ASSEMBLY", "MM", parts, 2, occurrences, 4) != 0) return 1;
  std::printf("STEP sample written to %s\n", argv[1]);
  return 0;
}
