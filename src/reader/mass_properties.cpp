// Mass properties: MPROPS of closed solids from the surface integrals over their facets, and
// the volume-weighted sums of the solids of every detail.
//
// Solids are facetted face by face by the facet generator on a copy moved to the weighted
// centre of its vertices.
#include "reader/mass_properties.h"

#include "blockops/block_copy.h"
#include "blockops/entity_transforms.h"
#include "blockops/transform_matrix.h"
#include "facets/face_facets.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <cmath>
#include <vector>

// Facet tolerances below this many model units (scaled by units_factor) are unusable for the
// integrals; the default then is MPROPS_DEFAULT_TOL_MM millimetres.
static const double MPROPS_SMALLEST_TOL_MM = 1e-8;
static const double MPROPS_DEFAULT_TOL_MM = 0.1;

// Builds the three terms by nesting, each from the one before, so no power is computed twice. For
// a=1, b=2, c=3: t0=3, t1=1, t2=7, then f1=6, f2=7+3*6=25 and f3=1+2*7+3*25=90. The results do not
// depend on the order of the corners.
void facet_subexpressions(double a, double b, double c, double* f1, double* f2, double* f3) {
    double t0 = a + b;
    double t1 = a * a;
    double t2 = t1 + b * t0;   // a^2 + ab + b^2
    *f1 = t0 + c;
    *f2 = t2 + c * *f1;
    *f3 = a * t1 + b * t2 + c * *f2;
}

// Turns the volume integrals into sums over the facets by the divergence theorem. For the
// tetrahedron with corners at the origin and at 1 on each axis, just the slanted facet
// contributes: n=(1,1,1), f1=1 and f2=1, so the volume is 1/6 and each centroid coordinate
// 1/24/(1/6)=0.25. The volume is signed: facets wound inward make it negative.
int integrate_facets(const ogl_fsurf* blocks, int n_blocks, double out[5]) {
    double i0 = 0.0, i1 = 0.0, i2 = 0.0, i3 = 0.0, area = 0.0;
    for (int b = 0; b < n_blocks; b++) {
        const ogl_fsurf& block = blocks[b];
        for (int f = 0; f < block.nfacets; f++) {
            const ogl_facet& facet = block.facets[f];
            // A loop is stored as its corner count followed by the point indices, so with fewer
            // than three corners loops[1] to loops[3] would not all be corners.
            if (facet.nloops < 1 || !facet.loops || facet.loops[0] < 3) continue;
            const double* corner[3];
            // The points lie in one flat x, y, z array: point index 2 starts at double 6.
            for (int k = 0; k < 3; k++) corner[k] = block.points + 3 * facet.loops[1 + k];
            double e1[3], e2[3], n[3];
            for (int k = 0; k < 3; k++) {
                e1[k] = corner[1][k] - corner[0][k];
                e2[k] = corner[2][k] - corner[0][k];
            }
            // The cross product is left unnormalised. Its length is twice the triangle's area,
            // hence the halving for the area, while the divisors 6 and 24 below already allow for
            // the doubling.
            n[0] = e1[1] * e2[2] - e1[2] * e2[1];
            n[1] = e1[2] * e2[0] - e1[0] * e2[2];
            n[2] = e1[0] * e2[1] - e1[1] * e2[0];
            double f1[3], f2[3], f3[3];
            for (int k = 0; k < 3; k++)
                facet_subexpressions(corner[0][k], corner[1][k], corner[2][k], &f1[k], &f2[k], &f3[k]);
            // The volume needs one axis; on a closed mesh the y or z terms would give the same
            // sum.
            i0 += n[0] * f1[0];
            i1 += n[0] * f2[0];
            i2 += n[1] * f2[1];
            i3 += n[2] * f2[2];
            area += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2.0;
        }
    }
    double volume = i0 / 6.0;
    out[0] = volume;
    out[1] = area;
    // A mesh that encloses no volume has no centroid of its volume: the origin stands for it.
    bool has_volume = volume != 0.0 && std::isfinite(volume);
    out[2] = has_volume ? i1 / 24.0 / volume : 0.0;
    out[3] = has_volume ? i2 / 24.0 / volume : 0.0;
    out[4] = has_volume ? i3 / 24.0 / volume : 0.0;
    return 0;
}

// Moves every distinct geometric member of the solid (face surfaces, edge curves, vertices)
// by the matrix m. 0, or -1 when a member could not be moved (reported; the others are).
int transform_brep_solid(gco_data* items, int solid_id, const double* m) {
    const brep* solid = static_cast<const brep*>(items[solid_id].data);
    if (!solid) return -1;
    transform_parts parts;
    derive_transform_parts(m, &parts);
    std::vector<int> members;
    std::vector<char> seen;
    // Neighbouring faces share edges and vertices, so an id is taken once; moved twice, a vertex
    // shifted by 5 would end up 10 away. Ids of 0 or less are ignored, and the seen table grows to
    // the largest id met.
    auto take = [&](int id) {
        if (id <= 0) return;
        if (static_cast<size_t>(id) >= seen.size()) seen.resize(id + 1, 0);
        if (seen[id]) return;
        seen[id] = 1;
        members.push_back(id);
    };
    // Face ids of all shells follow one another in one array: shells of 6 and 4 faces give 10
    // entries.
    int nfaces = 0;
    for (int k = 0; k < solid->nshells; k++) nfaces += solid->nfaces[k];
    for (int k = 0; k < nfaces; k++) {
        const face* f = static_cast<const face*>(items[solid->faceid[k]].data);
        if (!f) continue;
        take(f->surfid);
        int uses = 0;
        for (int d = 0; d < f->ndom; d++) uses += f->nedges[d];
        for (int u = 0; u < uses; u++) {
            int e = f->edgeptr[u];
            // A negative entry names an entity directly instead of an edge: -12 takes entity 12,
            // which solid_mass_properties counts as a vertex.
            if (e < 0) {
                take(-e);
            } else if (e > 0 && items[e].data) {
                const edge* ed = static_cast<const edge*>(items[e].data);
                take(ed->curvid);
                take(ed->vertid[0]);
                take(ed->vertid[1]);
            }
        }
    }
    int result = 0;
    // Moving starts after the whole solid has been walked. An unsupported member is skipped
    // without undoing the others, so after -1 the solid may be partly moved.
    for (int id : members) {
        const int type = items[id].header ? items[id].header->type : -1;
        const bool movable = type == GCO_CONIC || type == GCO_STRING || type == GCO_PCURVE || type == GCO_PSURFACE ||
                             type == GCO_TCYLINDER || type == GCO_SREVOLUTION || type == GCO_RSURFACE ||
                             type == GCO_PLANE || type == GCO_VERTEX || type == GCO_CYLINDER || type == GCO_SPHERE ||
                             type == GCO_CONE || type == GCO_TORUS;
        if (!movable) {
            print_error_msg("Error - transform brep solid - unsupported entity\n");
            print_error_msg("Entity type %d - gco id %d\n", type, id);
            result = -1;
            continue;
        }
        transform_gco_entity(items, id, m, parts.n, parts.f, parts.d);
    }
    return result;
}

int solid_mass_properties(gco_data* items, int solid_id, double out[5]) {
    // Cleared first, so a caller that gets -1 still finds zeros.
    for (int k = 0; k < 5; k++) out[k] = 0.0;
    gco_block copy = {nullptr, 0, 0, 0};
    if (copy_brep_block(items, solid_id, &copy) != 0) {
        print_error_msg("Error: Unable to copy given Solid to lgco_block\n");
        return -1;
    }
    // The copy has its own numbering with the solid at entry 0; from here on solid_id serves just
    // for messages.
    const brep* solid = static_cast<const brep*>(copy.items[0].data);
    int nfaces = 0;
    for (int k = 0; solid && k < solid->nshells; k++) nfaces += solid->nfaces[k];
    // The copy is moved to the weighted centre of its vertices, so that the integrals of
    // a solid far from the origin keep their precision.
    std::vector<double> weight(static_cast<size_t>(copy.count), 0.0);
    // A vertex weighs one for each edge use ending at it. In a cube three edges meet at a corner
    // and each is used by two faces, so every corner weighs 6.
    for (int k = 0; k < nfaces; k++) {
        const face* f = static_cast<const face*>(copy.items[solid->faceid[k]].data);
        if (!f) continue;
        int uses = 0;
        for (int d = 0; d < f->ndom; d++) uses += f->nedges[d];
        for (int u = 0; u < uses; u++) {
            int e = f->edgeptr[u];
            if (e < 0 && -e < copy.count) {
                weight[-e] += 1;
            } else if (e > 0 && e < copy.count && copy.items[e].data) {
                const edge* ed = static_cast<const edge*>(copy.items[e].data);
                for (int v : ed->vertid)
                    if (v > 0 && v < copy.count) weight[v] += 1;
            }
        }
    }
    // The centre is found in two passes, the plain mean and then the weighted mean of the offsets
    // from it, which keeps the summed numbers small. For x=100 with weight 1 and x=104 with weight
    // 3, the mean is 102, the offsets give (-2+6)/4=1 and the centre is 103.
    double mean[3] = {0, 0, 0}, sum[3] = {0, 0, 0}, total = 0;
    int n = 0;
    for (int v = 0; v < copy.count; v++)
        if (weight[v] > 0 && copy.items[v].data) {
            const vertex* vx = static_cast<const vertex*>(copy.items[v].data);
            for (int k = 0; k < 3; k++) mean[k] += vx->org[k];
            n++;
        }
    for (int k = 0; k < 3 && n > 0; k++) mean[k] /= n;
    for (int v = 0; v < copy.count; v++)
        if (weight[v] > 0 && copy.items[v].data) {
            const vertex* vx = static_cast<const vertex*>(copy.items[v].data);
            for (int k = 0; k < 3; k++) sum[k] += weight[v] * (vx->org[k] - mean[k]);
            total += weight[v];
        }
    double shift[3];
    for (int k = 0; k < 3; k++) shift[k] = -(mean[k] + (total > 0 ? sum[k] / total : 0.0));
    // Identity in the first nine numbers and the translation in the last three, so volume and area
    // are unaffected by the move.
    const double m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, shift[0], shift[1], shift[2]};
    transform_brep_solid(copy.items, 0, m);
    std::vector<ogl_fsurf> blocks(static_cast<size_t>(nfaces));
    for (int k = 0; k < nfaces; k++) {
        // Initialised before facetting because the clean-up below frees all the blocks, those of
        // failed faces included.
        init_ogl_fsurf(&blocks[k]);
        if (create_face_ogl_fsurf(copy.items, solid->faceid[k], &blocks[k]) != 0)
            print_error_msg("Error in processing face %d of solid %d\n", solid->faceid[k], solid_id);
    }
    integrate_facets(blocks.data(), nfaces, out);
    // Takes the centroid back to the solid's own position: with a shift of -103, a local 0.5
    // becomes 103.5. A solid without volume, whose local centroid is 0, thus gets the weighted
    // centre of its vertices.
    for (int k = 0; k < 3; k++) out[2 + k] -= shift[k];
    for (ogl_fsurf& b : blocks) free_ogl_fsurf(&b);
    free_gco_block(&copy);
    return 0;
}

static bool is_live_entity(const gco_data& entry, int type) {
    return entry.he_id >= 0 && entry.header && entry.header->type == type;
}

// The facet generator works at the global facet_tol, so it is replaced for this loop and put back
// at the end; an early return added between would leave the changed value in force.
int set_all_mprops(gco_block* block) {
    double saved_tol = facet_tol;
    double smallest = units_factor > 0.0 ? MPROPS_SMALLEST_TOL_MM / units_factor : MPROPS_SMALLEST_TOL_MM;
    // At 10 millimetres per unit the limit is 1e-9 units and the default 0.01 units. A
    // units_factor of 0 or less counts as 1.
    if (facet_tol < smallest) facet_tol = units_factor > 0.0 ? MPROPS_DEFAULT_TOL_MM / units_factor : MPROPS_DEFAULT_TOL_MM;
    // Applied last and taken as given, in model units, so a positive mprops_tol overrides the
    // limit and the default.
    if (mprops_tol > 0.0) facet_tol = mprops_tol;
    for (int id = 0; id < block->count; id++) {
        if (!is_live_entity(block->items[id], GCO_BREP_CLOSED)) continue;
        int position;
        // Zero means the attribute was found: existing values are kept, and a second run does not
        // add another set.
        if (find_attribute(block->items, id, ATTR_KEY_MPROPS, &position) == 0) continue;
        double values[5];
        if (solid_mass_properties(block->items, id, values) != 0) {
            print_error_msg("Error: Unable to calc mprops for solid gco %d\n", id);
            continue;
        }
        add_double_array_attribute(block->items, id, ATTR_KEY_MPROPS, "MPROPS", 5, values);
    }
    facet_tol = saved_tol;
    return 0;
}

// Uses the values stored on the solids, so it has to run after set_all_mprops. Members that are
// not closed solids are passed over, not descended into.
int set_detail_mprops(gco_block* block) {
    for (int id = 0; id < block->count; id++) {
        gco_data& entry = block->items[id];
        if (!is_live_entity(entry, GCO_DETAIL) || !entry.data) continue;
        const detail* record = static_cast<const detail*>(entry.data);
        double sum[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
        int taken = 0;
        for (int m = 0; m < record->num_ents; m++) {
            int member = record->items[m];
            if (member < 0 || member >= block->count || !is_live_entity(block->items[member], GCO_BREP_CLOSED)) continue;
            double values[5];
            if (get_mprops_attribute(block->items, member, values) != 0) continue;
            // The first centroid is copied without weighting, so it counts even when that solid's
            // volume is 0.
            if (taken == 0) {
                for (int k = 2; k < 5; k++) sum[k] = values[k];
            } else if (sum[0] + values[0] != 0.0) {
                // Running weighted mean: volume 2 at x=0 followed by volume 6 at x=4 gives weight
                // 0.75 and x=3. A combined volume of 0 leaves the centroid as it was, avoiding the
                // division.
                double weight = values[0] / (sum[0] + values[0]);
                for (int k = 2; k < 5; k++) sum[k] += weight * (values[k] - sum[k]);
            }
            // Added after the centroid step, which needs the volume summed before this solid.
            sum[0] += values[0];
            sum[1] += values[1];
            taken++;
        }
        // A detail with no contributing solid is left untouched rather than given zeros.
        if (taken > 0) set_mprops_attribute(block->items, id, sum, 5);
    }
    return 0;
}
