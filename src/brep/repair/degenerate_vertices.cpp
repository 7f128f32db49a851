// Degenerate points of a solid's faces, the vertices moved onto them, and the retrim of the edge
// curves that end there.
#include "brep/repair/degenerate_vertices.h"

#include "brep/validate/repair_entities.h"
#include "brep/validate/small_feature_edges.h"
#include "brep/validate/edge_uv_dispatch.h"
#include "brep/validate/solid_entity_index.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// A vertex this close to its degenerate point (or its curve) is already on it.
static const double ON_POINT = 1e-10;
// Relative change of a curve range below which the range is kept.
static const double RANGE_SHIFT = 1e-5;
// Squared distance within which a non-circular conic end already lies on the point.
static const double CONIC_END_SQUARED = 1e-7;
// Short-edge tolerance factor of the candidates.
static const double SHORT_FACTOR = 2.5;
// Markers of mark_face_list_vertices.
static const int UNMARKED = -10, EDGE_MARK = -1, VERTEX_MARK = -2;

// Writes a line straight into the progress file (no level prefix).
static void progress_line(const char* text)
{
    // The progress file may not be open; the line is then dropped.
    if (progress_stream) std::fputs(text, progress_stream);
}

// Raises the run's error count unless it holds a failed exporter's code.
static void raise_error_count()
{
    if (error_count >= 0) error_count++;
}

static int face_uses(const face* f)
{
    // A missing count array gives 0 and negative counts are taken as 0, so loops bounded by the
    // result never run on bad counts.
    int total = 0;
    for (int d = 0; d < f->ndom; d++) total += f->nedges ? std::max(f->nedges[d], 0) : 0;
    return total;
}

// Marks the edges used by the faces and the vertices at their ends, and counts them. Ids outside 0
// to n - 1 and entries that are not faces are passed over.
int mark_face_list_vertices(gco_data* entries, int n, const int* faces, int nfaces, int* marks, int* nedges,
                            int* nvertices)
{
    for (int i = 0; i < n; i++) marks[i] = UNMARKED;
    *nedges = *nvertices = 0;
    auto mark = [&](int id, int value) {
        // An id already carrying this mark is not counted again, so an edge used by two faces adds
        // one to the count.
        if (id < 0 || id >= n || marks[id] == value) return;
        marks[id] = value;
        if (value == EDGE_MARK) (*nedges)++;
        else (*nvertices)++;
    };
    for (int i = 0; i < nfaces; i++) {
        const int fid = faces[i];
        if (fid < 0 || fid >= n || !entries[fid].header || entries[fid].header->type != GCO_FACE || !entries[fid].data)
            continue;
        const face* f = (const face*)entries[fid].data;
        for (int k = 0; k < face_uses(f); k++) {
            const int id = f->edgeptr[k];
            // A negative use stands for a vertex placed directly in the loop, its id being the
            // negated value: -12 means vertex 12.
            if (id < 0) {
                mark(-id, VERTEX_MARK);
            } else if (id > 0 && id < n && entries[id].header && entries[id].header->type == GCO_EDGE &&
                       entries[id].data) {
                mark(id, EDGE_MARK);
                const edge* e = (const edge*)entries[id].data;
                mark(e->vertid[0], VERTEX_MARK);
                mark(e->vertid[1], VERTEX_MARK);
            }
        }
    }
    return 0;
}

// Sets a column (u index i) or row (v index j) of the psurface's net to the point.
static void set_psurface_side(psurface* s, bool column, int index, const double* org)
{
    // Net points are stored relative to the surface's origin. With an origin x of 10 and a point x
    // of 12, the value written is 2.
    if (column) {
        for (int j = 0; j < s->nrows; j++)
            for (int k = 0; k < 3; k++) s->rows[j][index][k] = org[k] - s->origin[k];
    } else {
        for (int i = 0; i < s->ncols; i++)
            for (int k = 0; k < 3; k++) s->rows[index][i][k] = org[k] - s->origin[k];
    }
}

int move_vertex_to_degenerate_points(gco_data* entries, int vertex_id, int count, const int* face_pos,
                                     const int* point_index, const double* points, const int* codes,
                                     const int* faceid)
{
    vertex* v = (vertex*)entries[vertex_id].data;
    if (count < 1 || !v) return count < 1 ? 0 : -1;
    // With one match the vertex alone moves and the surface is untouched. Each face has six
    // doubles in points, two points of three, so face position 2 with point 1 starts at 6 * 2 + 3
    // * 1 = 15.
    if (count == 1) {
        // Undoes the packing du * 4 + dv: code 13 gives du 3 and dv 1.
        const int du = codes[face_pos[0]] / 4, dv = codes[face_pos[0]] % 4;
        // A second point exists only where both sides of a direction collapse, which is code 3.
        // Without one, index 1 is refused before the vertex is touched.
        if (point_index[0] == 1 && du != 3 && dv != 3) return -1;
        for (int k = 0; k < 3; k++) v->org[k] = points[6 * face_pos[0] + 3 * point_index[0] + k];
        return 0;
    }
    // Several matching points are averaged. The collapsed psurface sides are then pulled onto that
    // mean, so that the faces still meet at the vertex.
    double mean[3] = {0, 0, 0};
    for (int m = 0; m < count; m++)
        for (int k = 0; k < 3; k++) mean[k] += points[6 * face_pos[m] + 3 * point_index[m] + k] / count;
    for (int k = 0; k < 3; k++) v->org[k] = mean[k];
    for (int m = 0; m < count; m++) {
        const int du = codes[face_pos[m]] / 4, dv = codes[face_pos[m]] % 4, pk = point_index[m];
        const face* f = (const face*)entries[faceid[face_pos[m]]].data;
        if (pk == 1 && du != 3 && dv != 3) return 0;
        if (!f || !entries[f->surfid].header || entries[f->surfid].header->type != GCO_PSURFACE) return 0;
        psurface* s = (psurface*)entries[f->surfid].data;
        // Code 1 is the low side, 2 the high side and 3 both, with point 0 low and point 1 high.
        // The v code counts only when du is 0, the same precedence the caller used to evaluate the
        // points. So du 0, dv 3 and point 1 select the last row.
        if (du == 1 || (du == 3 && pk == 0)) set_psurface_side(s, true, 0, v->org);
        else if (du == 2 || (du == 3 && pk == 1)) set_psurface_side(s, true, s->ncols - 1, v->org);
        else if (du == 0 && (dv == 1 || (dv == 3 && pk == 0))) set_psurface_side(s, false, 0, v->org);
        else if (du == 0 && (dv == 2 || (dv == 3 && pk == 1))) set_psurface_side(s, false, s->nrows - 1, v->org);
    }
    return 0;
}

int set_conic_end_point(conic* c, const double* point, int end)
{
    if (end != 0 && end != 1) return -1;
    double pts[9];
    // Start, middle and end of the conic: pts holds them at offsets 0, 3 and 6.
    const double params[3] = {0, .5, 1};
    if (eval_conic_points(c, 3, params, 1, pts) != 0) return -1;
    // Conics of another form are not reshaped. They succeed only if the end is already there: a
    // distance of 3e-4 squares to 9e-8 and passes, while 4e-4 gives 1.6e-7 and is refused.
    if (c->form != 'a') {
        const double* p = pts + (end == 0 ? 0 : 6);
        const double d = dist3(p, point);
        return d * d < CONIC_END_SQUARED ? 0 : -1;
    }
    // Only the wanted end is replaced. The arc is then rebuilt through the old middle and the old
    // other end, and its record is copied over c so that the pointer in the entry stays good.
    for (int k = 0; k < 3; k++) pts[(end == 0 ? 0 : 6) + k] = point[k];
    conic* arc = nullptr;
    const int r = create_arc_through_3_points(pts, &arc);
    if (r != 0 || !arc) {
        free_conic(&arc);
        // A reported success without an arc still counts as a failure, so c is never overwritten
        // from a null pointer.
        return r != 0 ? r : -1;
    }
    *c = *arc;
    free_conic(&arc);
    return 0;
}

int set_string_end_point(string* s, const double* point, int end)
{
    // The ends of a string are the first point of its first section and the last point of its
    // last. Just that one point moves; its neighbours stay, so the end segment takes up the whole
    // change.
    if (!s || s->nsections < 1 || !s->sections) return -1;
    if (end == 0) {
        for (int k = 0; k < 3; k++) s->sections[0].points[0][k] = point[k];
        return 0;
    }
    if (end == 1) {
        string_section& last = s->sections[s->nsections - 1];
        for (int k = 0; k < 3; k++) last.points[last.npoints - 1][k] = point[k];
        return 0;
    }
    return -1;
}

// Each handled curve type has its own way of taking the new end. For the other types -1 tells the
// caller that the end was not moved.
int set_gco_curve_end_point(gco_data* entries, int curve_id, const double* point, int end)
{
    const gco_data& e = entries[curve_id];
    if (!e.header || !e.data) return -1;
    switch (e.header->type) {
    case GCO_CONIC: return set_conic_end_point((conic*)e.data, point, end);
    case GCO_STRING: return set_string_end_point((string*)e.data, point, end);
    case GCO_PCURVE: return set_pcurve_end_point((pcurve*)e.data, point, end);
    default: return -1;
    }
}

// The edges at a vertex on a degenerate point: long ones retrimmed to end at it, short ones
// collected. Result 0 or -1.
static int retrim_edges_at_vertex(gco_block* block, int vertex_id, double tol, std::vector<int>& candidates)
{
    gco_data* entries = block->items;
    const vertex* v = (const vertex*)entries[vertex_id].data;
    int result = 0;
    for (int i = 0; i < v->ncurves; i++) {
        const int edge_id = v->edgelist[i];
        const edge* e = (const edge*)repair_record(block, edge_id, GCO_EDGE);
        if (!e) continue;
        const vertex* a = (const vertex*)repair_record(block, e->vertid[0], GCO_VERTEX);
        const vertex* b = (const vertex*)repair_record(block, e->vertid[1], GCO_VERTEX);
        if (!a || !b) continue;
        // This is the straight distance between the end vertices, not the length along the curve,
        // so a closed edge measures 0 here.
        const double c = dist3(a->org, b->org);
        double foot[3], t = 0, dist = 0;
        // Gives the parameter t of the curve point nearest the vertex and its distance. An edge
        // whose curve cannot be inverted is left alone.
        if (invert_point_on_gco_curve(entries, e->curvid, v->org, foot, &t, &dist) != 0) continue;
        if (c > tol) {
            double start = 0, end = 0;
            if (get_gco_curve_extents(entries, e->curvid, &start, &end) != 0) return -1;
            // The range end belonging to this vertex becomes t and the other one stays.
            const bool at_start = e->vertid[0] == vertex_id;
            double shift;
            if (at_start) {
                // The shift is relative to the range. On 0 to 2 a foot at 0.001 gives 5e-4 and
                // calls for a retrim, while 1e-5 gives 5e-6 and does not. An empty range counts as
                // no shift, which avoids dividing by zero.
                shift = end > start ? std::fabs(start - t) / (end - start) : 0;
                start = t;
            } else {
                shift = end > start ? std::fabs(end - t) / (end - start) : 0;
                end = t;
            }
            // The curve is changed if it misses the vertex or if its foot has moved along the
            // range. The range is cut first, so that the end set afterwards is the end of the cut
            // curve; if the cut fails, the end is not set.
            if (dist > ON_POINT || shift > RANGE_SHIFT) {
                if (set_gco_curve_extents(entries, e->curvid, start, end) != 0 ||
                    set_gco_curve_end_point(entries, e->curvid, v->org, at_start ? 0 : 1) != 0)
                    result = -1;
            }
        } else if (c < tol) {
            // Deletion waits until all vertices are done, as it would alter the edge list being
            // walked here.
            candidates.push_back(edge_id);
        }
    }
    return result;
}

// Works in three stages: degenerate points of all faces, then shell by shell the vertices near
// them and the edges ending there, and last the short edges collected on the way. A -1 in a later
// shell leaves the changes of earlier shells in place.
int fix_degenerate_surface_vertices(gco_block* block, int solid_id, double tol)
{
    const int type = repair_entity_type(block, solid_id);
    if (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) return -1;
    gco_data* entries = block->items;
    const brep* b = (const brep*)entries[solid_id].data;
    int total_faces = 0;
    for (int s = 0; s < b->nshells; s++) total_faces += b->nfaces ? std::max(b->nfaces[s], 0) : 0;
    // The highest id used by the solid sizes the tables below, which are indexed by entity id, so
    // it must lie within the block.
    const int max_id = get_solid_max_entity_index(entries, solid_id);
    if (max_id < 0 || max_id >= block->count) return -1;

    // Degenerate points of every face.
    std::vector<int> faceid(b->faceid, b->faceid + total_faces);
    // These arrays run parallel to faceid and are indexed by a face's position in the solid, not
    // by its id.
    std::vector<int> npoints(total_faces, 0), codes(total_faces, 0);
    std::vector<double> points(6 * (size_t)std::max(total_faces, 1), 0.0);
    for (int i = 0; i < total_faces; i++) {
        const face* f = (const face*)repair_record(block, faceid[i], GCO_FACE);
        if (!f || repair_entity_type(block, f->surfid) < 0) continue;
        int du = 0, dv = 0;
        double box[4] = {0, 0, 1, 1};
        get_gco_surface_degeneracy_tol(entries, f->surfid, tol, &du, &dv, box);
        // A collapse in u takes precedence, and v is looked at only when u has none.
        // move_vertex_to_degenerate_points decodes the packed code by the same rule.
        const int g = du > 0 ? du : dv;
        codes[i] = du * 4 + dv;
        // A collapsed side is one point along its whole length, so one corner of the uv box is
        // enough to evaluate it: the low corner for the low side, the high corner for the high
        // side.
        const double corners[2][2] = {{box[0], box[1]}, {box[2], box[3]}};
        if ((g == 1 || g == 3) && eval_gco_surface_points(entries, f->surfid, 1, corners[0], &points[6 * i]) == 0)
            npoints[i]++;
        // The point goes into the next free slot. With code 2 alone the high point is therefore
        // point 0, and with code 3 it follows the low one as point 1.
        if ((g == 2 || g == 3) &&
            eval_gco_surface_points(entries, f->surfid, 1, corners[1], &points[6 * i + 3 * npoints[i]]) == 0)
            npoints[i]++;
    }

    int result = 0;
    std::vector<int> candidates;
    std::vector<int> marks(max_id + 1);
    int first = 0;
    for (int s = 0; s < b->nshells; s++) {
        const int nf = b->nfaces[s];
        int ne = 0, nv = 0;
        mark_face_list_vertices(entries, max_id + 1, &faceid[first], nf, marks.data(), &ne, &nv);
        // For each vertex, the positions of the faces with a loop corner there, one entry per
        // corner.
        std::vector<std::vector<int>> vertex_faces(max_id + 1);
        for (int i = first; i < first + nf; i++) {
            const face* f = (const face*)repair_record(block, faceid[i], GCO_FACE);
            if (!f) continue;
            for (int k = 0; k < face_uses(f); k++) {
                const int id = f->edgeptr[k];
                if (id == 0) continue;
                if (id < 0) {
                    // A vertex placed directly in a loop must not already be a corner reached
                    // through edges; if it is, the solid is given up.
                    if (-id <= max_id && !vertex_faces[-id].empty()) {
                        progress_line("Error in vertex topology check for degenerate surface\n");
                        return -1;
                    }
                    continue;
                }
                const edge* e = (const edge*)repair_record(block, id, GCO_EDGE);
                if (!e) continue;
                // Only the start vertex of each use is recorded. The end is the start of the next
                // use, so a corner is not entered twice.
                const int vid = f->direction[k] >= 1 ? e->vertid[0] : e->vertid[1];
                const vertex* v = (const vertex*)repair_record(block, vid, GCO_VERTEX);
                if (!v || vid > max_id) continue;
                // A vertex cannot have more face corners than edges. With 3 edges a fourth corner
                // shows that the topology is inconsistent, and the work stops before any vertex of
                // this shell is moved.
                if ((int)vertex_faces[vid].size() >= v->ncurves) {
                    if (progress_stream)
                        std::fprintf(progress_stream,
                                     "Error in vertex gco_id %d x,y,z %g, %g, %g topology check for degenerate surfaces\n",
                                     vid, v->org[0], v->org[1], v->org[2]);
                    return -1;
                }
                vertex_faces[vid].push_back(i);
            }
        }
        for (int vid = 0; vid <= max_id; vid++) {
            // A vertex named only by negative uses has an empty list here and is passed over.
            if (marks[vid] != VERTEX_MARK || vertex_faces[vid].empty()) continue;
            vertex* v = (vertex*)repair_record(block, vid, GCO_VERTEX);
            if (!v) continue;
            // Collects each degenerate point nearer than tol, from the faces meeting at the
            // vertex. The flag off records whether one of them is farther away than ON_POINT.
            std::vector<int> match_face, match_point;
            bool off = false;
            for (int pos : vertex_faces[vid])
                for (int k = 0; k < npoints[pos]; k++) {
                    const double d = dist3(&points[6 * pos + 3 * k], v->org);
                    if (d < tol) {
                        match_face.push_back(pos);
                        match_point.push_back(k);
                        off = off || d > ON_POINT;
                    }
                }
            if (match_face.empty()) continue;
            // A vertex already on all its matching points is not moved, but its edges are still
            // retrimmed below. A failed move is logged and counted, and the walk goes on.
            if (off && move_vertex_to_degenerate_points(entries, vid, (int)match_face.size(), match_face.data(),
                                                        match_point.data(), points.data(), codes.data(),
                                                        faceid.data()) != 0) {
                progress_line("Error in processing degenerate surface data\n");
                raise_error_count();
            }
            // Runs after the move because the edges are fitted to the vertex's current position.
            result += retrim_edges_at_vertex(block, vid, tol, candidates);
        }
        first += nf;
    }

    int deleted = 0;
    for (size_t i = 0; i < candidates.size(); i++) {
        const int id = candidates[i];
        // An edge with both ends on degenerate points is collected once from each end; only its
        // first entry is handled.
        if (std::find(candidates.begin(), candidates.begin() + i, id) != candidates.begin() + i) continue;
        // An earlier deletion in this loop may have removed the edge already.
        if (!repair_record(block, id, GCO_EDGE)) continue;
        // The limit is wider than the one used for collecting: with a tol of 0.01, candidates have
        // ends closer than 0.01 and are tested here against 0.025.
        if (is_short_edge(block->items, id, SHORT_FACTOR * tol) == 1) {
            const int r = delete_short_edge_checked(block, id, SHORT_FACTOR * tol);
            result += r;
            if (r == 0) deleted++;
        }
    }
    // Deleting an edge changes the corners and vertices around it, so the whole pass is repeated
    // if the solid still exists. The recursion ends because it needs at least one deleted edge
    // each time.
    if (deleted && repair_entity_type(block, solid_id) > 0) result += fix_degenerate_surface_vertices(block, solid_id, tol);
    return result;
}
