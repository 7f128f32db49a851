// Fuzz case over the solid repair passes: a GCO file read into a block, solids with references
// outside the block or of the wrong type screened out (the repair routines address entries by
// id without the count), then the kernel preparation, the degenerate split and the separation.
#include "repair_prep_case.h"

#include "brep/repair/face_separation.h"
#include "brep/repair/parasolid_preparation.h"
#include "brep/validate/iso_face_split.h"
#include "gcofile/gco_file.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int fuzz_type(const gco_block& b, int id)
{
    if (id < 0 || id >= b.count || !b.items[id].header || !b.items[id].data || b.items[id].he_id < 0) return -1;
    return b.items[id].header->type;
}

bool fuzz_is_curve(int t) { return t == GCO_CONIC || t == GCO_STRING || t == GCO_PCURVE; }
bool fuzz_is_surface(int t)
{
    return t == GCO_PSURFACE || t == GCO_TCYLINDER || t == GCO_SREVOLUTION || t == GCO_RSURFACE || t == GCO_PLANE ||
           (t >= GCO_CYLINDER && t <= GCO_TORUS);
}

// True when every face, surface, edge, curve and vertex the solid reaches is a live entry of
// the right type inside the block, and every count is consistent.
bool fuzz_solid_is_sound(const gco_block& b, int solid)
{
    const brep* s = (const brep*)b.items[solid].data;
    if (s->nshells < 0 || (s->nshells > 0 && (!s->nfaces || !s->faceid))) return false;
    long total = 0;
    for (int k = 0; k < s->nshells; ++k) {
        if (s->nfaces[k] < 0) return false;
        total += s->nfaces[k];
    }
    for (long i = 0; i < total; ++i) {
        const int fid = s->faceid[i];
        if (fuzz_type(b, fid) != GCO_FACE) return false;
        const face* f = (const face*)b.items[fid].data;
        if (!fuzz_is_surface(fuzz_type(b, f->surfid)) || f->ndom < 0 || (f->ndom > 0 && !f->nedges)) return false;
        long uses = 0;
        for (int d = 0; d < f->ndom; ++d) {
            if (f->nedges[d] < 0) return false;
            uses += f->nedges[d];
        }
        if (uses > 0 && (!f->edgeptr || !f->direction)) return false;
        for (long u = 0; u < uses; ++u) {
            const int id = f->edgeptr[u];
            if (id < 0 && fuzz_type(b, -id) != GCO_VERTEX) return false;
            if (id <= 0) continue;
            if (fuzz_type(b, id) != GCO_EDGE) return false;
            const edge* e = (const edge*)b.items[id].data;
            if (!fuzz_is_curve(fuzz_type(b, e->curvid)) || e->nface < 0 || e->nface > 2) return false;
            for (int k = 0; k < e->nface; ++k)
                if (fuzz_type(b, e->faceid[k]) != GCO_FACE) return false;
            for (int k = 0; k < 2; ++k) {
                if (fuzz_type(b, e->vertid[k]) != GCO_VERTEX) return false;
                const vertex* v = (const vertex*)b.items[e->vertid[k]].data;
                if (v->ncurves < 0 || (v->ncurves > 0 && !v->edgelist)) return false;
                for (int j = 0; j < v->ncurves; ++j)
                    if (fuzz_type(b, v->edgelist[j]) != GCO_EDGE) return false;
            }
        }
    }
    return true;
}

}  // namespace

int fuzz_repair_prep_case(const uint8_t* data, size_t size)
{
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/repair_prep_fuzz_" + std::to_string(getpid()) + ".rzf";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    gco_block block{};
    const int read = read_gco_file(path.c_str(), &block);
    std::remove(path.c_str());
    if (read < 0) {
        free_gco_block(&block);
        return 0;
    }
    // Unsound solids are taken out of the run (their entries die) before anything looks at them.
    std::vector<int> solids;
    for (int id = 0; id < block.count; ++id) {
        const int t = fuzz_type(block, id);
        if (t != GCO_BREP_CLOSED && t != GCO_BREP_OPEN) continue;
        if (fuzz_solid_is_sound(block, id)) solids.push_back(id);
        else block.items[id].he_id = -1;
    }
    // Faces and surfaces outside every sound solid are left out of the faces pass too.
    for (int id = 0; id < block.count; ++id) {
        const int t = fuzz_type(block, id);
        if (t == GCO_FACE) {
            bool owned = false;
            for (int s : solids) {
                const brep* b = (const brep*)block.items[s].data;
                long total = 0;
                for (int k = 0; k < b->nshells; ++k) total += b->nfaces[k];
                for (long i = 0; i < total && !owned; ++i) owned = b->faceid[i] == id;
            }
            if (!owned) block.items[id].he_id = -1;
        }
    }
    prepare_gco_block_ps(&block);
    for (int s : solids) {
        if (fuzz_type(block, s) < 0) continue;
        std::vector<int> faces;
        const brep* b = (const brep*)block.items[s].data;
        long total = 0;
        for (int k = 0; k < b->nshells; ++k) total += b->nfaces[k];
        faces.assign(b->faceid, b->faceid + total);
        for (int f : faces)
            if (fuzz_type(block, f) == GCO_FACE &&
                fuzz_type(block, ((const face*)block.items[f].data)->surfid) == GCO_PSURFACE)
                split_degenerate_surface_faces(&block, f, 1e-5);
        gco_data* separated = nullptr;
        int used = 0;
        separate_solid_faces(block.items, s, &separated, &used);
        for (int k = 0; k < used; ++k) release_entry_contents(separated, k);
        std::free(separated);
    }
    free_gco_block(&block);
    return 0;
}
