// Writes the PMI sample model (pmi_sample_block.h) as a GCO file, which the GCO-to-JT
// converter translates: rzf_jt <file> -o <output name>.
// Usage: make_pmi_sample <output file>
#include <cstdio>

#include "gcofile/gco_file.h"
#include "model/gco_entries.h"
#include "pmi_sample_block.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: make_pmi_sample <output file>\n");
    return 3;
  }
  gco_block block = {nullptr, 0, 0, 0};
  int status = 1;
  if (build_pmi_sample_block(&block) > 0 && put_gco_file(argv[1], 0, block.items, block.count) == 0) {
    std::printf("PMI sample written to %s\n", argv[1]);
    status = 0;
  }
  free_gco_block(&block);
  return status;
}
