// Runs the facetted-solid massage on every facetted solid of a GCO file read from the fuzz input.
#include "fsol_massage_case.h"
#include "fuzz_gco_input.h"

#include "gcofile/gco_file.h"
#include "model/fsol_records.h"
#include "model/gco_entries.h"
#include "model/progress_file.h"
#include "psbody/ps_fsol_massage.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Counts sane and every loop naming points of the solid.
bool solid_sound(const fsol* s)
{
    if (s->nverts < 0 || s->nfacets < 0) return false;
    for (int f = 0; f < s->nfacets; ++f) {
        const fsol_facet& facet = s->facets[f];
        if (facet.nloops > 0 && !facet.loops) return false;
        for (int l = 0, pos = 0; l < facet.nloops; ++l) {
            const int n = facet.loops[pos];
            if (n < 1) return false;
            for (int k = 1; k <= n; ++k)
                if (facet.loops[pos + k] < 0 || facet.loops[pos + k] >= s->nverts) return false;
            pos += n + 1;
        }
    }
    return true;
}

// Total loop entries of a solid, to keep the fuzzer on small solids.
long loop_entries(const fsol* s)
{
    long n = 0;
    for (int f = 0; f < s->nfacets; ++f) n += facet_loop_length(s->facets[f].loops, s->facets[f].nloops);
    return n;
}

}  // namespace

int fuzz_fsol_massage_case(const uint8_t* data, size_t size)
{
    FILE* saved = progress_stream;
    progress_stream = nullptr;
    gco_block block{};
    if (read_fuzz_gco_input(data, size, "fsol_massage_fuzz", &block) >= 0) {
        for (int i = 0; i < block.count && i < 16; ++i) {
            const gco_data& e = block.items[i];
            if (!e.header || e.he_id < 0 || e.header->type != GCO_FSOL || !e.data) continue;
            fsol* s = static_cast<fsol*>(e.data);
            if (s->nverts > 400 || s->nfacets > 400 || loop_entries(s) > 2000) continue;
            // A solid read sound stays sound; one read unsound is refused unchanged.
            const bool sound = solid_sound(s);
            massage_fsol_ps(s);
            if (sound && !solid_sound(s)) __builtin_trap();
        }
    }
    free_gco_block(&block);
    progress_stream = saved;
    return 0;
}
