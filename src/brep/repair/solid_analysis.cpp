// The solid analysis driver: work tables, measurements in a fixed order, attributes.
#include "brep/repair/solid_analysis.h"

#include "brep/fitting/edge_tolerance.h"
#include "brep/fitting/fix_tables.h"
#include "brep/validate/repair_entities.h"
#include "brep/repair/edge_edge_width.h"
#include "brep/repair/face_self_intersection.h"
#include "brep/repair/face_sliver_width.h"
#include "brep/repair/segment_boxes.h"
#include "brep/repair/solid_gaps.h"
#include "brep/validate/face_edge_angles.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/inversion/curve_projection.h"
#include "model/attributes.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

const double ANALYSIS_MARGIN = 1.02;
// Bounds the delete loops, so they end even if an attribute could be found again after each
// delete.
const int MAX_REPEATED_DELETES = 100;
const int MAX_RECONCILE_PASSES = 50;

// Deletes the entity's first attribute with the key; true when one was deleted.
bool delete_first(gco_block* block, int id, int key)
{
    // A position is good only until the next delete, so each call searches afresh.
    int position = -1;
    return find_attribute(block->items, id, key, &position) == 0 && delete_attribute(block->items, id, position) == 0;
}

void delete_repeated(gco_block* block, int id, int key)
{
    for (int k = 0; k < MAX_REPEATED_DELETES && delete_first(block, id, key); ++k) {
    }
}

// The value count and values of the attribute at position ("d"); false when unreadable.
bool read_doubles(gco_block* block, int id, int position, std::vector<double>& values)
{
    // The entry is read first for its type and count: only an attribute of doubles is accepted,
    // and the count sizes the buffer before the values are copied.
    int key = 0, count = 0;
    char type = 0;
    if (get_entity_attribute_entry(block->items, id, position, &key, &type, &count) != 0 || type != 'd' || count < 1)
        return false;
    values.assign((size_t)count, 0);
    int n = count;
    return get_double_attribute_values(block->items, id, position, &n, values.data()) == 0;
}

// The edge code of EDGE_TYPE_AND_FORM.
int edge_type_and_form(gco_block* block, const edge_data& d)
{
    // Codes by range: 1000 and up for an edge with at most one face, 1 for a crossing, 100 and up
    // for classes before crossing, 200 and up for those after. Forms 3 and 5 before crossing give
    // 100 + 30 + 5 = 135, after it 235; a one-face edge of form 3 gives 1003. The two forms can be
    // read back as digits only while each is below 10.
    const edge* e = (const edge*)repair_record(block, d.edge_id, GCO_EDGE);
    if (e == nullptr || e->nface <= 1) return 1000 + d.form[0];
    if (d.edge_class == EDGE_CLASS_CROSSING) return 1;
    if (d.edge_class < EDGE_CLASS_CROSSING) return 100 + 10 * d.form[0] + d.form[1];
    return 200 + 10 * d.form[0] + d.form[1];
}

// The sliver width of a face from its angles (see check_viewer_tols).
double face_sliver_width(gco_block* block, int face_id, const face* f, const std::vector<double>& angles, int opens,
                         double t)
{
    // Finds the sharpest usable corner. Angles of 0 are left out, and so is the TWO_PI that stands
    // for a use without a measured angle.
    const int n = (int)angles.size();
    int smallest = -1;
    for (int i = 0; i < n; ++i)
        if (angles[(size_t)i] > 0 && angles[(size_t)i] < PI && (smallest < 0 || angles[(size_t)i] < angles[(size_t)smallest]))
            smallest = i;
    // 2 * t is the answer for "not a sliver": the caller records only widths below 1.0001 * t.
    if (opens) return 2 * t;
    // Below 45 degrees, one measurement from the sharpest corner settles the matter. If it fails,
    // control falls through to the loop over all edges.
    if (smallest >= 0 && angles[(size_t)smallest] < PI / 4 && f->edgeptr[smallest] > 0) {
        double w = 0;
        if (measure_face_sliver_width(block, face_id, smallest, t, &w) == 0) {
            if (w > 1.1 * t) return 2 * t;
            return w < 0 ? 0 : w;
        }
    }
    double width = 0;
    // Without such a corner the face is as wide as its widest measurement, and a single one above
    // 1.1 * t rules the sliver out. With t = 0.01, widths 0.004 and 0.009 give 0.009, while 0.004
    // and 0.012 give 0.02. Edges that cannot be measured are passed over.
    for (int i = 0; i < n; ++i) {
        if (f->edgeptr[i] <= 0) continue;
        double w = 0;
        if (measure_face_sliver_width(block, face_id, i, t, &w) != 0) continue;
        if (w > 1.1 * t) return 2 * t;
        width = std::max(width, w);
    }
    return width;
}

// The work tables of one solid, released on every exit.
struct AnalysisTables {
    // Owns everything the analysis allocates, so an early return needs no clean-up of its own. The
    // lists are released with std::free and the vectors' inner data through their own release
    // functions.
    int nfaces = 0, nedges = 0, nverts = 0;
    int32_t* edge_list = nullptr;
    int32_t* vertex_list = nullptr;
    face_data* faces = nullptr;
    std::vector<edge_data> edges;
    std::vector<vertex_data> vertices;
    std::vector<segment_box_list*> boxes;
    ~AnalysisTables()
    {
        for (segment_box_list*& l : boxes) free_edge_segment_boxes(&l);
        // nverts is passed, not the vector's size, because the vector holds one element even when
        // the solid has no vertices.
        if (!vertices.empty()) release_vertex_data(vertices.data(), nverts);
        free_face_data_list(&faces, nfaces);
        std::free(edge_list);
        std::free(vertex_list);
    }
};

} // namespace

int remove_solid_tolerance_attributes(gco_block* block, int solid_id)
{
    const brep* s = (const brep*)repair_record(block, solid_id, repair_entity_type(block, solid_id));
    const int type = repair_entity_type(block, solid_id);
    // An entity that is not a B-rep has nothing to clear and counts as success.
    if (s == nullptr || (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN)) return 0;
    int total = 0;
    for (int k = 0; k < s->nshells; ++k) total += s->nfaces[k];
    for (int k = 0; k < total; ++k) {
        const int face_id = s->faceid[k];
        const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
        if (f == nullptr) continue;
        // The first three keys are deleted once per face. The three after them are deleted until
        // none is left, because a face can carry one attribute for each place found.
        delete_first(block, face_id, FACE_EDGE_ANGLES_ATTR);
        delete_first(block, face_id, FACE_SLIVER_WIDTH_ATTR);
        delete_first(block, face_id, FACE_EDGE_EDGE_WIDTH_ATTR);
        delete_repeated(block, face_id, FACE_SELF_INTERSECT_ATTR);
        delete_repeated(block, face_id, FACE_MIN_WIDTH_ATTR);
        delete_repeated(block, face_id, FACE_SPLIT_DOMAINS_ATTR);
        const int n = face_use_count(f);
        for (int i = 0; i < n; ++i) {
            const int id = f->edgeptr[i];
            // A positive entry in edgeptr is an edge. A negative one is the vertex with the id
            // negated, which has tolerances of its own to clear.
            if (id > 0) {
                const edge* e = (const edge*)repair_record(block, id, GCO_EDGE);
                if (e == nullptr) continue;
                // Shared edges and vertices are met again from other uses; if the first visit took
                // the only copy, later ones find nothing.
                delete_first(block, id, EDGE_TOL_ATTR);
                delete_first(block, id, FACE_EDGE_TOL_ATTR);
                delete_first(block, id, EDGE_CURVE_LENGTH_ATTR);
                delete_first(block, id, EDGE_TYPE_AND_FORM_ATTR);
                for (int end = 0; end < 2; ++end) {
                    if (repair_record(block, e->vertid[end], GCO_VERTEX) == nullptr) continue;
                    delete_first(block, e->vertid[end], VERTEX_TOL_ATTR);
                    delete_first(block, e->vertid[end], VERTEX_CURVE_TOL_ATTR);
                }
            } else if (id < 0 && repair_record(block, -id, GCO_VERTEX) != nullptr) {
                delete_first(block, -id, VERTEX_TOL_ATTR);
                delete_first(block, -id, VERTEX_CURVE_TOL_ATTR);
            }
        }
    }
    return 0;
}

int reconcile_face_width_attributes(gco_block* block, int face_id, double tol)
{
    const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
    if (f == nullptr) return 0;
    int position = -1;
    // A sliver is to be removed as a whole, so findings about narrow places inside it are dropped.
    if (find_attribute(block->items, face_id, FACE_SLIVER_WIDTH_ATTR, &position) == 0) {
        for (int pass = 0; pass < MAX_REPEATED_DELETES; ++pass) {
            bool any = delete_first(block, face_id, FACE_SELF_INTERSECT_ATTR);
            // delete_first stands left of || so that it runs even when any is already true; the
            // other way round, short-circuiting would skip it. A pass that deletes nothing ends
            // the loop.
            any = delete_first(block, face_id, FACE_MIN_WIDTH_ATTR) || any;
            any = delete_first(block, face_id, FACE_EDGE_EDGE_WIDTH_ATTR) || any;
            if (!any) break;
        }
    }
    const int n_entries = face_use_count(f);
    // Tells whether entry i is a real narrow width: at tol 0.01 it must lie between 1e-7 and
    // 0.0101, and i must still be a use of the face. Widths of practically zero do not count.
    auto narrow = [&](double v, size_t i) { return v > 1e-5 * tol && v < 1.01 * tol && (int)i < n_entries; };
    bool deleted = true;
    // Each pass reads the width list again and goes on only if the one before it deleted or
    // rewrote something.
    for (int pass = 0; pass < MAX_RECONCILE_PASSES && deleted; ++pass) {
        deleted = false;
        int eew = -1;
        std::vector<double> values;
        if (find_attribute(block->items, face_id, FACE_EDGE_EDGE_WIDTH_ATTR, &eew) != 0 ||
            !read_doubles(block, face_id, eew, values))
            break;
        for (size_t i = 0; i < values.size(); ++i) {
            if (!narrow(values[i], i)) continue;
            // Collects the curves of the narrow edge and of its neighbours at both ends. A pinch
            // recorded between any of these is taken for the same defect as the narrow width.
            std::vector<int> curves;
            const int e_id = f->edgeptr[i];
            const edge* e = e_id > 0 ? (const edge*)repair_record(block, e_id, GCO_EDGE) : nullptr;
            if (e != nullptr) {
                curves.push_back(e->curvid);
                for (int end = 0; end < 2; ++end) {
                    int nb = -1;
                    const edge* ne = nullptr;
                    if (find_loop_neighbour_edge(block, face_id, e_id, e->vertid[end], &nb) == 0 &&
                        (ne = (const edge*)repair_record(block, nb, GCO_EDGE)) != nullptr)
                        curves.push_back(ne->curvid);
                }
            }
            // Walks the face's attributes with the key until one names a collected curve. Their
            // first two values are curve ids held as doubles, hence the casts. where is set only
            // when the result is true.
            auto names_curve = [&](int key, int* where) {
                int p = -1;
                while (find_next_attribute(block->items, face_id, key, &p) == 0) {
                    std::vector<double> v;
                    if (!read_doubles(block, face_id, p, v) || v.size() < 2) continue;
                    for (int c : curves)
                        if ((int)v[0] == c || (int)v[1] == c) {
                            *where = p;
                            return true;
                        }
                }
                return false;
            };
            bool tried = false;
            int where = -1;
            if (!curves.empty() && names_curve(FACE_MIN_WIDTH_ATTR, &where)) {
                // tried is set even if the delete fails. The break then leaves deleted false,
                // which ends the outer loop instead of repeating the same failure.
                tried = true;
                if (delete_attribute(block->items, face_id, where) == 0) deleted = true;
            } else if (!curves.empty() && names_curve(FACE_SELF_INTERSECT_ATTR, &where)) {
                tried = true;
                if (delete_attribute(block->items, face_id, where) == 0) deleted = true;
            }
            if (tried) break;   // positions have moved: the next pass reads the list again
            // No pinch matches, so the edge itself may be the cause: an edge shorter than 1.01 *
            // tol is narrow by its own length, and pass 1 of the removal loop deals with it.
            int lp = -1;
            double length = 0;
            int one = 1;
            if (e != nullptr && find_attribute(block->items, e_id, EDGE_CURVE_LENGTH_ATTR, &lp) == 0 &&
                get_double_attribute_values(block->items, e_id, lp, &one, &length) == 0 && length < 1.01 * tol) {
                // 10 * tol takes the entry out of the narrow range, for example 0.1 at tol 0.01.
                // The list keeps its length, so the other entries still line up with edgeptr. It
                // is written back while another entry is narrow; otherwise the whole attribute
                // goes, and the break follows because eew is no longer its position.
                values[i] = 10 * tol;
                bool still = false;
                for (size_t k = 0; k < values.size(); ++k) still = still || narrow(values[k], k);
                if (still) {
                    if (set_entity_attribute_doubles(block->items, face_id, eew, (int)values.size(), values.data()) == 0)
                        deleted = true;
                } else {
                    if (delete_attribute(block->items, face_id, eew) == 0) deleted = true;
                    break;
                }
            }
        }
    }
    return 0;
}

// Only an entity that is not a B-rep, or a failed build of the lists, stops the analysis with -1.
// Failures in the later tables add up in sum: the vertex gap measurements are then skipped, the
// rest still runs, and the caller gets the nonzero sum.
int check_viewer_tols(gco_block* block, int solid_id, double sliver_tol, double width_tol, double intersect_tol)
{
    const int type = repair_entity_type(block, solid_id);
    if (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) return -1;
    AnalysisTables t;
    int sum = build_solid_entity_lists(block, solid_id, &t.nfaces, &t.nedges, &t.nverts, &t.edge_list,
                                       &t.vertex_list, &t.faces);
    if (sum != 0) return -1;
    // At least one element, so that data() is a valid pointer even for a solid without edges.
    t.edges.resize((size_t)std::max(t.nedges, 1));
    t.vertices.resize((size_t)std::max(t.nverts, 1));
    sum += build_edge_data(block, t.nedges, t.edge_list, t.edges.data());
    sum += build_vertex_data(block, t.nverts, t.vertex_list, t.vertices.data());
    sum += link_vertex_edge_data(block, t.nverts, t.nedges, t.vertices.data(), t.edges.data());
    if (sum == 0) measure_vertex_surface_gaps(block, t.nverts, t.vertices.data());
    // Must come before the first attribute is added below. Readers take the first attribute with a
    // key, and could otherwise meet a value from an earlier run.
    remove_solid_tolerance_attributes(block, solid_id);

    for (int i = 0; i < t.nedges; ++i) {
        edge_data& d = t.edges[(size_t)i];
        // The larger gap of the two sides is used. A negative side loses to the other, so 0.003
        // and -1 give 0.003, and two negative sides give 0.
        double gap = std::max(d.curve_gap[0], d.curve_gap[1]);
        if (d.curve_gap[0] < 0 && d.curve_gap[1] < 0) gap = 0;
        // Raises surf_gap to at least the curve gap before the next loop stores it, so
        // FACE_EDGE_TOL is not below EDGE_TOL on the same edge.
        if (gap > d.surf_gap) d.surf_gap = gap;
        add_double_attribute(block->items, d.edge_id, EDGE_TOL_ATTR, "EDGE_TOL", ANALYSIS_MARGIN * gap);
    }
    for (int i = 0; i < t.nedges; ++i) {
        const edge_data& d = t.edges[(size_t)i];
        const edge* e = (const edge*)repair_record(block, d.edge_id, GCO_EDGE);
        if (e != nullptr && e->nface > 1)
            add_double_attribute(block->items, d.edge_id, FACE_EDGE_TOL_ATTR, "FACE_EDGE_TOL", ANALYSIS_MARGIN * d.surf_gap);
    }
    for (int i = 0; i < t.nedges; ++i)
        add_int_attribute(block->items, t.edges[(size_t)i].edge_id, EDGE_TYPE_AND_FORM_ATTR, "EDGE_TYPE_AND_FORM",
                          edge_type_and_form(block, t.edges[(size_t)i]));
    // Scales the projection tolerance to the model's units: a factor of 1000 gives 1e-9. A factor
    // of 0 or less is treated as 1, which avoids a division by zero.
    const double projection_tol = 1e-6 / (units_factor > 0 ? units_factor : 1.0);
    for (int i = 0; i < t.nverts; ++i) {
        const vertex_data& d = t.vertices[(size_t)i];
        const vertex* v = (const vertex*)repair_record(block, d.vertex_id, GCO_VERTEX);
        double value = 0;
        for (int k = 0; k < d.nsurf; ++k) {
            // The vertex tolerance is the largest of its surface gaps and its distances to the
            // curves of its edges. A bad edge index or a failed projection loses only that
            // distance; the surface gap already counted stays.
            value = std::max(value, d.surf_gaps[k]);
            const int e = d.edges[k];
            if (e < 0 || e >= t.nedges) {
                print_debug_msg("ERROR : vertex_data[%d].edges[%d] = %d\n", i, k, e);
                continue;
            }
            const edge* ed = (const edge*)repair_record(block, t.edges[(size_t)e].edge_id, GCO_EDGE);
            double foot[3], param = 0, dist = 0;
            if (v != nullptr && ed != nullptr &&
                project_point_to_gco_curve(block->items, ed->curvid, v->org, projection_tol, foot, &param, &dist) == 0)
                value = std::max(value, dist);
        }
        add_double_attribute(block->items, d.vertex_id, VERTEX_TOL_ATTR, "VERTEX_TOL", ANALYSIS_MARGIN * value);
    }
    // This gets the vertex table to write to, and the loop after it reads surf_gaps again for
    // VERTEX_CURVE_TOL. The VERTEX_TOL loop above must therefore stay ahead of it.
    if (sum == 0) measure_vertex_edge_gaps(block, t.nverts, t.nedges, t.vertices.data(), t.edges.data());
    for (int i = 0; i < t.nverts; ++i) {
        const vertex_data& d = t.vertices[(size_t)i];
        double value = 0;
        for (int k = 0; k < d.nsurf; ++k) value = std::max(value, d.surf_gaps[k]);
        add_double_attribute(block->items, d.vertex_id, VERTEX_CURVE_TOL_ATTR, "VERTEX_CURVE_TOL", ANALYSIS_MARGIN * value);
    }
    for (int i = 0; i < t.nedges; ++i) {
        double length = 0;
        // An edge that cannot be measured gets no length attribute, and the short-edge pass then
        // leaves it alone.
        if (measure_edge_curve_length(block, t.edges[(size_t)i].edge_id, &length) == 0)
            add_double_attribute(block->items, t.edges[(size_t)i].edge_id, EDGE_CURVE_LENGTH_ATTR, "EDGE_CURVE_LENGTH",
                                 length);
    }
    if (width_tol > 0) {
        t.boxes.assign((size_t)t.nedges, nullptr);
        for (int i = 0; i < t.nedges; ++i) {
            const edge* e = (const edge*)repair_record(block, t.edges[(size_t)i].edge_id, GCO_EDGE);
            const int ct = e ? repair_entity_type(block, e->curvid) : -1;
            if (e == nullptr || build_edge_segment_boxes(block->items[e->curvid].data, ct, &t.boxes[(size_t)i]) != 0) {
                // All or nothing: if one edge has no boxes, those already built are freed and the
                // list is emptied, which turns off the self-intersection search for every face
                // below.
                for (segment_box_list*& l : t.boxes) free_edge_segment_boxes(&l);
                t.boxes.clear();
                break;
            }
        }
    }

    const int base_room = t.nedges + 2;
    for (int fi = 0; fi < t.nfaces; ++fi) {
        const int face_id = t.faces[fi].face_id;
        const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
        if (f == nullptr) continue;
        const int n = face_use_count(f);
        if (n > base_room) print_debug_msg("INFO : check_viewer_tols values realloc from %d to %d\n", base_room, n);
        // TWO_PI marks uses that are not edges or whose angle fails. It lies outside the range
        // from 0 to PI, so such a use is never chosen as the sharpest corner.
        std::vector<double> values((size_t)n, TWO_PI);
        int opens = 0;
        for (int i = 0; i < n; ++i) {
            if (f->edgeptr[i] <= 0) continue;
            int o = 0;
            if (compute_face_edge_angle(block->items, face_id, i, sliver_tol, &values[(size_t)i], &o) != 0) {
                values[(size_t)i] = TWO_PI;
                opens = 0;
            } else {
                opens = o;
            }
        }
        if (n > 0) add_double_array_attribute(block->items, face_id, FACE_EDGE_ANGLES_ATTR, "FACE_EDGE_ANGLES", n, values.data());
        bool sliver = false;
        if (sliver_tol > 0) {
            const double w = face_sliver_width(block, face_id, f, values, opens, sliver_tol);
            if (w < 1.0001 * sliver_tol) {
                add_double_attribute(block->items, face_id, FACE_SLIVER_WIDTH_ATTR, "FACE_SLIVER_WIDTH", w);
                sliver = true;
            }
        }
        if (!sliver) {
            if (width_tol > 0 && n > 0) {
                // One width per use, so that index i means the same use here and in edgeptr; the
                // spike removal depends on that. Uses that are not narrow keep the filler 2 *
                // width_tol, and the array is stored only if at least one entry is below
                // width_tol.
                std::vector<double> widths((size_t)n, 2 * width_tol);
                bool any = false;
                for (int i = 0; i < n; ++i) {
                    if (f->edgeptr[i] <= 0) continue;
                    double w = 0;
                    if (measure_edge_edge_width(block, face_id, i, width_tol, &w) == 0 && w < width_tol) {
                        widths[(size_t)i] = w;
                        any = true;
                    }
                }
                if (any)
                    add_double_array_attribute(block->items, face_id, FACE_EDGE_EDGE_WIDTH_ATTR, "FACE_EDGE_EDGE_WIDTH",
                                               n, widths.data());
            }
            if (intersect_tol > 0 && !t.boxes.empty()) {
                // Gathers the boxes in the order of the face's edge uses. The pointers are
                // borrowed: t.boxes still owns them, and an edge used twice by the face appears
                // twice. One bad index drops the search for this face alone.
                std::vector<segment_box_list*> uses;
                bool ok = true;
                for (int k = 0; k < t.faces[fi].nedges; ++k) {
                    const int e = t.faces[fi].edge_index[k];
                    if (e < 0 || e >= t.nedges) {
                        ok = false;
                        break;
                    }
                    uses.push_back(t.boxes[(size_t)e]);
                }
                if (ok && !uses.empty()) find_face_self_intersections(block, face_id, uses.data(), intersect_tol);
            }
            int e1 = 0, e2 = 0, vid = 0;
            if (intersect_tol > 0 && find_face_split_domains(block, face_id, &e1, &e2, &vid) == 1) {
                // The two edge ids and the vertex id are stored as doubles because they share one
                // attribute array.
                const double split[3] = {(double)e1, (double)e2, (double)vid};
                add_double_array_attribute(block->items, face_id, FACE_SPLIT_DOMAINS_ATTR, "FACE_SPLIT_DOMAINS", 3, split);
            }
        }
        // Runs last for each face, as it compares the widths just written with the edge lengths
        // stored earlier.
        reconcile_face_width_attributes(block, face_id, sliver_tol);
    }
    return sum;
}
