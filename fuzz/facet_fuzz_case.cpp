// Facets every face and standalone surface of a GCO file read from the fuzz input.
#include "facet_fuzz_case.h"
#include "fuzz_gco_input.h"

#include "facets/face_facets.h"
#include "gcofile/gco_file.h"
#include "model/gco_entries.h"
#include "model/ogl_fsurf.h"
#include "model/progress_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Reads the input into a block, facets the faces and standalone surfaces among its first 64
// entries, and checks each record that was built without error. The check walks the loops and
// traps on a point index out of range or a count beyond the record's capacity.
void check_record(const ogl_fsurf& r)
{
    for (int f = 0; f < r.nfacets; ++f) {
        const ogl_facet& facet = r.facets[f];
        for (int l = 0, pos = 0; l < facet.nloops; ++l) {
            // A loop list is flat: with {3, 0, 1, 2, 4, ...} the count 3 is at pos 0, its indices
            // at 1 to 3, and pos moves by 3 + 1 to the next count.
            const int n = facet.loops[pos];
            for (int k = 1; k <= n; ++k)
                if (facet.loops[pos + k] < 0 || facet.loops[pos + k] >= r.npoints) __builtin_trap();
            pos += n + 1;
        }
    }
    if (r.npoints > r.max_points || r.nfacets > r.max_facets) __builtin_trap();
}

}  // namespace

int fuzz_facet_case(const uint8_t* data, size_t size)
{
    // Faces whose grids grow past 400 values in a direction are skipped, as a user's limit would.
    setenv("QN_MAX_FACE_UV", "-400", 1);
    FILE* saved = progress_stream;
    progress_stream = nullptr;
    gco_block block{};
    if (read_fuzz_gco_input(data, size, "facet_fuzz", &block) >= 0) {
        Facet_Tol_Scope scope(0.05);
        for (int i = 0; i < block.count && i < 64; ++i) {
            const gco_data& e = block.items[i];
            if (!e.header || e.he_id < 0) continue;
            const int type = e.header->type;
            ogl_fsurf r;
            // Initialised before the type test, because the free below also runs for entries that
            // are not facetted.
            init_ogl_fsurf(&r);
            if (type == GCO_FACE) {
                if (create_face_ogl_fsurf(block.items, i, &r) == 0) check_record(r);
            } else if (type >= GCO_PSURFACE && type <= GCO_RSURFACE) {
                if (create_surface_ogl_fsurf(block.items, i, &r) == 0) check_record(r);
            }
            free_ogl_fsurf(&r);
        }
    }
    free_gco_block(&block);
    progress_stream = saved;
    return 0;
}
