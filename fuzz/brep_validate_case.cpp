/*
 * Turns one fuzz input into a block of entities and drives the B-rep code over it. The bytes pass
 * through a file because the reader takes a path. Facetted solids are converted and checked first,
 * then B-rep solids are validated, checked and prepared in the same block. Results of the checks
 * are ignored, and each path returns 0.
 */
#include "brep_validate_case.h"

#include "brep/validate/brep_preparation.h"
#include "brep/validate/fsol_to_brep.h"
#include "brep/validate/solid_face_validation.h"
#include "brep/validate/topology_check.h"
#include "gcofile/gco_file.h"
#include "model/gco_entries.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

int fuzz_brep_validate_case(const uint8_t* data, size_t size)
{
    // A memory-backed folder when there is one: the input is written once per run.
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/brep_validate_fuzz_" + std::to_string(getpid()) + ".rzf";
    // Opening with "wb" empties the file, so a short input keeps no bytes of a longer one before
    // it.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    gco_block block{};
    const int read = read_gco_file(path.c_str(), &block);
    // Removed before the checks, so that a crash in them leaves no file behind.
    std::remove(path.c_str());
    if (read < 0) {
        free_gco_block(&block);
        return 0;
    }
    // Facetted solids become plane-faced B-rep solids, checked and freed.
    for (int i = 0; i < block.count; i++) {
        gco_data& e = block.items[i];
        if (e.he_id < 0 || !e.header || !e.data || e.header->type != GCO_FSOL) continue;
        gco_data* made = nullptr;
        int made_count = 0;
        if (convert_fsol_to_brep(&e, &made, &made_count) == 0) {
            check_brep_topology(made, 0);
            // The converted entries lie outside the input block; this wrapper lets free_gco_block
            // release them.
            gco_block converted{made, made_count, made_count, -1};
            free_gco_block(&converted);
        }
    }
    // Indices are gathered first, which fixes the solids to visit before validation gets the block
    // itself.
    std::vector<int> solids;
    for (int i = 0; i < block.count; i++) {
        const gco_data& e = block.items[i];
        if (e.he_id >= 0 && e.header && e.data &&
            (e.header->type == GCO_BREP_CLOSED || e.header->type == GCO_BREP_OPEN))
            solids.push_back(i);
    }
    for (int id : solids) {
        if (validate_solid_faces_block(&block, id) != 0) continue;
        check_brep_topology(block.items, id);
        int replaced = 0, count = block.count, capacity = 0;
        gco_data* work = nullptr;
        if (prepare_brep(block.items, id, &replaced, &work, &count, &capacity) == 0 && replaced) {
            // A handed-out copy is whole: its solid passes the walk of the topology check.
            check_brep_topology(work, 0);
            gco_block copy{work, count, capacity, -1};
            free_gco_block(&copy);
        }
    }
    free_gco_block(&block);
    return 0;
}
