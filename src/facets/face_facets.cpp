// The face facetting driver: a face copied into a private work block, prepared, set up and
// facetted surface block by surface block.
#include "facets/face_facets.h"

#include "brep/validate/face_extraction.h"
#include "facets/face_grid_setup.h"
#include "facets/face_preparation.h"
#include "facets/facet_helpers.h"
#include "facets/facet_settings.h"
#include "facets/facet_work_records.h"
#include "facets/setup_attributes.h"
#include "facets/surface_block_facets.h"
#include "model/gco_block.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"

#include <cstdlib>

namespace {

// A face prepared in its own work block, with the surface blocks read back.
struct face_work {
    gco_block block{nullptr, 0, 0, 6};
    ogl_surface_block* blocks = nullptr;
    ogl_edge_record* edges = nullptr;
    int nblocks = 0;
    int nedges = 0;
    int surface_type_before = 0;
    int surface_type_after = 0;

    // Runs on every return path of the drivers, so a failure halfway through preparation needs no
    // cleanup of its own.
    ~face_work()
    {
        if (blocks || edges) free_ogl_surface_blocks(blocks, edges, nblocks, nedges);
        free_gco_block(&block);
    }
};

int header_type(gco_data* entries, int id)
{
    // -1 for an entry without a header, so that it matches no real type in the comparisons.
    return entries[id].header ? entries[id].header->type : -1;
}

int prepare_face_work(gco_data* entries, int face_id, face_work& w)
{
    // A face whose geometry records cannot be evaluated safely is refused like a malformed one.
    if (!facet_face_is_sound(entries, face_id)) return -1;
    int solid = 0;
    if (extract_face_to_block(entries, face_id, 0, &w.block, &solid) != 0) return -1;
    // The extracted face sits directly after its solid entry.
    const face* f = static_cast<const face*>(w.block.items[solid + 1].data);
    w.surface_type_before = f ? header_type(w.block.items, f->surfid) : 0;
    if (prepare_ogl_face_solid(&w.block, solid) != 0) return -1;
    // The face is fetched again because the preparation works on the whole block and may change
    // the entry; the surface type can differ from the one noted before.
    f = static_cast<const face*>(w.block.items[solid + 1].data);
    w.surface_type_after = f ? header_type(w.block.items, f->surfid) : 0;
    if (build_ogl_face_grid(w.block.items, solid) != 0) return -1;
    if (reinit_ogl_surface_blocks(w.block.items, solid, &w.blocks, &w.edges, &w.nblocks, &w.nedges) != 0) {
        // Both pointers are cleared so that the destructor does not free anything after a failed
        // read-back.
        w.blocks = nullptr;
        w.edges = nullptr;
        return -1;
    }
    return 0;
}

void report_block(int status, bool has_facets, int face_id, int surface_id, const char* kind)
{
    // Status -2 counts as partial only when facets exist; -2 without facets is reported as a plain
    // error, like any other non-zero status.
    if (status == -2 && has_facets) {
        print_error_msg("Errors in creation of OGL %sfacetted definition of face %d", kind, face_id);
        print_error_msg(" surface block %d\n", surface_id);
        print_error_msg("   ...continuing with partial facetting performed\n");
    } else if (status != 0) {
        print_error_msg("Error in creation of OGL %sfacetted definition of face %d", kind, face_id);
        print_error_msg(" surface block %d\n", surface_id);
    }
}

// Facets block i into a fresh record and appends it to `target`. -1 when the append failed
// (the target is then emptied, its counts zero).
int facet_block_into(face_work& w, int i, ogl_fsurf* target, int face_id, const char* kind)
{
    ogl_fsurf local;
    init_ogl_fsurf(&local);
    int status = facet_ogl_surface_block(w.block.items, w.blocks[i], i, w.edges, &local);
    // A block that fails is still appended with whatever facets it has and only reported, so one
    // bad block does not stop the face. Only a failed append gives -1.
    const bool has_facets = local.nfacets > 0;
    if (append_ogl_fsurf(&local, target) != 0) {
        free_ogl_fsurf(&local);
        free_ogl_fsurf(target);
        init_ogl_fsurf(target);
        return -1;
    }
    report_block(status, has_facets, face_id, w.blocks[i].surface_id, kind);
    free_ogl_fsurf(&local);
    return 0;
}

}  // namespace

int create_face_ogl_fsurf(gco_data* entries, int face_id, ogl_fsurf* record)
{
    if (header_type(entries, face_id) != GCO_FACE) return -1;
    init_ogl_fsurf(record);
    face_work w;
    if (prepare_face_work(entries, face_id, w) != 0) return -1;
    // facet_tol is shared state: the preparation above ran with the earlier value, and the new one
    // remains set after the return.
    facet_tol = default_facet_tol(FACET_TOL_FACE, facet_tol);
    for (int i = 0; i < w.nblocks; ++i)
        if (facet_block_into(w, i, record, face_id, "") != 0) return -1;
    return 0;
}

int create_face_ogl_fsurf_pair(gco_data* entries, int face_id, ogl_fsurf* fine, ogl_fsurf* coarse)
{
    if (header_type(entries, face_id) != GCO_FACE) return -1;
    init_ogl_fsurf(fine);
    init_ogl_fsurf(coarse);
    face_work w;
    if (prepare_face_work(entries, face_id, w) != 0) return -1;
    // When the preparation turned the surface into a revolution, the grid is not thinned and the
    // coarse pass uses the same grid values as the fine one.
    const bool made_revolution = w.surface_type_after == GCO_SREVOLUTION && w.surface_type_before != GCO_SREVOLUTION;
    for (int i = 0; i < w.nblocks; ++i) {
        ogl_surface_block& b = w.blocks[i];
        // A failed grid is put back to "no grid", which also keeps the thinning below away from
        // its values.
        if (b.nuvals == 0 && create_ogl_block_grid(w.block.items, i, w.blocks, facet_tol) != 0) b.nuvals = 0;
        // The fine pass has to come first, because the thinning overwrites the grid in place.
        if (facet_block_into(w, i, fine, face_id, "") != 0) return -1;
        if (!made_revolution && b.nuvals > 0) {
            if (b.nuvals > 4) {
                // Keeps the first, middle and last value: of nine, those at 0, 4 and 8. The middle
                // one must be moved first, since with five values it sits at index 2, which the
                // next line overwrites. Directions with up to four values stay unchanged.
                b.uvals[1] = b.uvals[b.nuvals / 2];
                b.uvals[2] = b.uvals[b.nuvals - 1];
                b.nuvals = 3;
            }
            if (b.nvvals > 4) {
                b.vvals[1] = b.vvals[b.nvvals / 2];
                b.vvals[2] = b.vvals[b.nvvals - 1];
                b.nvvals = 3;
            }
        }
        // If this append fails, only the coarse record is emptied; the fine one keeps the blocks
        // gathered so far although the result is -1.
        if (facet_block_into(w, i, coarse, face_id, "coarse ") != 0) return -1;
    }
    return 0;
}
