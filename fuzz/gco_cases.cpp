// GCO fuzz cases: each input goes to a scratch file (memory-backed when there is one), is
// read, and what the reader accepted goes through the walks or the round trip.
#include "gco_cases.h"

#include "blockops/block_copy.h"
#include "blockops/detail_explosion.h"
#include "gcofile/gco_file.h"
#include "geom/eval/ranges/entity_extents.h"
#include "model/gco_entries.h"
#include "model/settings.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Turns input bytes into a block by way of a scratch file, then either walks and copies the block
// or writes it out and reads it back. Input the reader refuses is a normal outcome, and the block
// is freed in that case too. Scratch names combine a role with the process id, so the files of one
// round trip stay apart.
std::string scratch_path(const char* name)
{
    static const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder + "/qn_fuzz_" + name + "_" + std::to_string(getpid()) + ".rzf";
}

bool write_bytes(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool whole = std::fwrite(data, 1, size, file) == size;
    // The close stands first in the condition, so it runs even after a short write, and data that
    // fails to reach the file on closing counts as a failure.
    return std::fclose(file) == 0 && whole;
}

std::string read_bytes(const std::string& path)
{
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

// Reads the input as a GCO file; the block belongs to the caller. The read's result.
int read_input(const uint8_t* data, size_t size, const char* name, gco_block* block)
{
    const std::string path = scratch_path(name);
    if (!write_bytes(path, data, size)) return -1;
    // The units factor is global; putting it back keeps a value set while reading one file from
    // reaching the next input.
    const double saved_units = units_factor;
    const int result = read_gco_file(path.c_str(), block);
    units_factor = saved_units;
    std::remove(path.c_str());
    if (result >= 0 && result != block->count) __builtin_trap();
    return result;
}

}  // namespace

int fuzz_gco_walk_case(const uint8_t* data, size_t size)
{
    gco_block block{};
    if (read_input(data, size, "walk", &block) >= 0) {
        double box[6];
        get_block_extents(block.items, block.count, 'm', 0, box);
        for (int id = 0; id < block.count; ++id) {
            const gco_data& e = block.items[id];
            if (e.he_id < 0 || !e.header) continue;
            // Stays empty for entries that are neither solid nor detail, so the free below has
            // nothing to release for them.
            gco_block part{};
            if (e.header->type == GCO_BREP_CLOSED || e.header->type == GCO_BREP_OPEN)
                copy_brep_block(block.items, id, &part);
            else if (e.header->type == GCO_DETAIL)
                copy_detail_block(block.items, id, &part);
            free_gco_block(&part);
        }
        gco_block copy{};
        if (copy_gco_block(&block, &copy) == 0) {
            // Measured before the explosion, which rewrites the copy; the block that was read is
            // left as it is.
            get_block_extents(copy.items, copy.count, 'm', 0, box);
            explode_gco_block_details(&copy);
        }
        free_gco_block(&copy);
    }
    free_gco_block(&block);
    return 0;
}

int fuzz_gco_round_trip_case(const uint8_t* data, size_t size)
{
    gco_block block{};
    if (read_input(data, size, "trip", &block) >= 0) {
        // The read below bypasses read_input, so the units factor needs its own save here.
        const double saved_units = units_factor;
        for (int mode : {1, 0}) {
            const std::string first = scratch_path("trip_first"), second = scratch_path("trip_second");
            // A block the writer refuses is no error; that form is skipped and the scratch files
            // are still removed.
            if (put_gco_file(first.c_str(), mode, block.items, block.count) == 0) {
                gco_block again{};
                const int result = read_gco_file(first.c_str(), &again);
                // Every block the writer writes reads back whole and writes the same bytes.
                if (result != block.count) __builtin_trap();
                if (put_gco_file(second.c_str(), mode, again.items, again.count) != 0) __builtin_trap();
                // Compares the two written files, not the input, which may hold the same block in
                // a different layout.
                if (read_bytes(first) != read_bytes(second)) __builtin_trap();
                free_gco_block(&again);
            }
            std::remove(first.c_str());
            std::remove(second.c_str());
        }
        units_factor = saved_units;
    }
    free_gco_block(&block);
    return 0;
}
