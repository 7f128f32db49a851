/*
 * Writes the fuzz bytes to a scratch file, reads that back as a GCO block and builds each live
 * primitive solid in it, releasing every built array before moving to the next.
 */
#include "prim_build_case.h"

#include "gcofile/gco_file.h"
#include "model/gco_entries.h"
#include "prim/prim_entity_array.h"
#include "prim/psol_references.h"

#include <cstdio>
#include <string>
#include <unistd.h>

int fuzz_prim_build_case(const uint8_t* data, size_t size)
{
    // A memory-backed folder when there is one: the input is written once per run.
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/prim_build_fuzz_" + std::to_string(getpid()) + ".rzf";
    // The process id in the name keeps parallel fuzzing processes from overwriting each other's
    // input.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    gco_block block{};
    const int read = read_gco_file(path.c_str(), &block);
    std::remove(path.c_str());
    if (read >= 0) {
        for (int i = 0; i < block.count; ++i) {
            const gco_data& e = block.items[i];
            if (e.he_id < 0 || !e.header || !e.data || e.header->type != GCO_PSOL) continue;
            gco_data* items = nullptr;
            int count = 0;
            if (create_psol_brep_in_block(&block, i, &items, &count) == 0) release_prim_entity_array(items, count);
        }
    }
    // Reached after a failed read too, so the block must start zeroed.
    free_gco_block(&block);
    return 0;
}
