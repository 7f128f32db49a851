// Slots of one slot block, relative to its solid slot S (n pieces, k = 0 .. n - 1):
//   0 solid; 1, 2 start cap plane and face; 3, 4 end cap plane and face;
//   2k + 5, 2k + 6 side surface and face of piece k;
//   2n + 5 + k start edge, 3n + 5 + k end edge, 4n + 5 + k side edge at the start of piece k;
//   5n + 5 + k, 6n + 5 + k their curves, 7n + 5 + k the side edge's line;
//   8n + 5 + k start vertex, 9n + 5 + k end vertex.
#include "prim/linear_sweep_brep.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/record_lifecycle.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "prim/contour_pieces.h"
#include "prim/prim_entity_array.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Copies of a block share the same pieces pointer and nothing frees it on destruction, which is
// what lets create_plswp_brep push blocks into its vector by value. The price is that
// release_blocks has to run on each way out once a block has been stored; a destructor that freed
// the pieces would free them twice.
struct contour_block {
    pcurve** pieces = nullptr;
    int n = 0;
    std::vector<int> domain_sizes;  // pieces per domain
};

void release_blocks(std::vector<contour_block>& blocks)
{
    for (contour_block& b : blocks) free_contour_pieces(&b.pieces, b.n);
}

// One solid's slots filled from its pieces. 0 or -1 (message given).
int build_block(gco_data* items, int s, const contour_block& blk, plswp* rec, const double* contour_normal)
{
    const int n = blk.n;
    pcurve** pc = blk.pieces;
    const double* v_dir = rec->vector;
    // b gets the start point of each piece on the start cap and t the one on the end cap, three
    // doubles per piece. End points are not kept, because piece k ends where piece next[k] starts.
    std::vector<double> b((size_t)3 * n), t((size_t)3 * n);
    for (int k = 0; k < n; ++k) {
        const double zero = 0.0;
        eval_pcurve(pc[k], 1, &zero, 1, &b[3 * k]);
    }
    const bool by_distance = rec->option1 == 1;
    if (by_distance) {
        for (int k = 0; k < 3 * n; ++k) {
            // t has to be computed before b is overwritten, since both start from the contour
            // point. With z = 0, a vector (0, 0, 1) and distances 2 and 7, t becomes 7 and b
            // becomes 2; the other order would give 9 for t.
            t[k] = b[k] + rec->param2 * v_dir[k % 3];
            b[k] = b[k] + rec->param1 * v_dir[k % 3];
        }
    } else {
        // The copy is taken before b is projected in place, so both ends start from the same
        // contour point and differ only along v_dir.
        t = b;
        if (project_points_along_vector(b.data(), n, v_dir, rec->matrix1, rec->matrix1 + 3, rec->matrix1 + 6) != 0 ||
            project_points_along_vector(t.data(), n, v_dir, rec->matrix2, rec->matrix2 + 3, rec->matrix2 + 6) != 0)
            return -1;
    }
    double sweep[3] = {t[0] - b[0], t[1] - b[1], t[2] - b[2]};
    // A sweep against the contour normal is turned round by exchanging start and end, so the rest
    // can rely on the sweep going with the normal. The change is made in the record itself: a
    // later solid of the same contour then finds mode 0 and the exchanged frames, and projects
    // onto them in the forward direction. A sweep of (0, 0, -5) over a normal (0, 0, 1) gives a
    // product of -5 and becomes (0, 0, 5).
    if (dot3(sweep, contour_normal) < 0.0) {
        double tmp[9];
        std::memcpy(tmp, rec->matrix1, sizeof tmp);
        std::memcpy(rec->matrix1, rec->matrix2, sizeof tmp);
        std::memcpy(rec->matrix2, tmp, sizeof tmp);
        b.swap(t);
        rec->option1 = 0;
        for (int c = 0; c < 3; ++c) sweep[c] = -sweep[c];
    }
    // Read after the exchange above, which sets the mode to 0. An exchanged sweep therefore gets
    // spline side surfaces spanned between the two planes, even if it was given by distances.
    const bool tcyl = rec->option1 == 1;
    const double size = sqrt(dot3(sweep, sweep));
    if (size < 1e-9) {
        print_error_msg("Error in linear sweep - sweep of zero length\n");
        return -1;
    }
    // The caps must face away from the solid: each plane's u x v along the sweep, and
    // (by distances) the start and end points on the planes.
    for (const double* frame : {rec->matrix1, rec->matrix2}) {
        double np[3];
        cross_product(frame + 3, frame + 6, np);
        if (dot3(np, sweep) <= 0.0) {
            print_error_msg("Error in linear sweep - end plane normal not along the sweep\n");
            return -1;
        }
        // Comparing the pointer with matrix1 tells which cap is being checked. The exchange above
        // swaps the frames and the point arrays together, so b still belongs to matrix1.
        const std::vector<double>& pts = frame == rec->matrix1 ? b : t;
        const double len = sqrt(dot3(np, np));
        for (int k = 0; k < n; ++k) {
            const double d[3] = {pts[3 * k] - frame[0], pts[3 * k + 1] - frame[1], pts[3 * k + 2] - frame[2]};
            // The distance from the plane is judged relative to the size of the model. With a
            // sweep of length 9 and a point 90 from the frame's origin, the limit is 1e-9 * 100 =
            // 1e-7.
            if (fabs(dot3(d, np)) / len > 1e-9 * (1.0 + size + sqrt(dot3(d, d)))) {
                print_error_msg("Error in linear sweep - end plane does not match the sweep distances\n");
                return -1;
            }
        }
    }
    std::vector<int> next((size_t)n), prev((size_t)n);
    // Neighbours wrap round within their own domain, so outer loop and holes stay separate rings.
    // For domain sizes 4 and 3 the second ring starts at f = 4: next[6] is 4 and prev[4] is 6. The
    // loop header must add domain_sizes[d] to f before it advances d.
    for (size_t d = 0, f = 0; d < blk.domain_sizes.size(); f += blk.domain_sizes[d], ++d) {
        const int m = blk.domain_sizes[d];
        for (int j = 0; j < m; ++j) {
            next[f + j] = (int)f + (j + 1) % m;
            prev[f + j] = (int)f + (j + m - 1) % m;
        }
    }
    auto start_edge = [&](int k) { return s + 2 * n + 5 + k; };
    auto end_edge = [&](int k) { return s + 3 * n + 5 + k; };
    auto side_edge = [&](int k) { return s + 4 * n + 5 + k; };
    auto face_slot = [&](int k) { return s + 2 * k + 6; };

    std::vector<int32_t> faces((size_t)n + 2);
    // Even offsets from s + 2 on are the faces: the two caps first, then the sides. With s = 0 and
    // n = 4 this gives 2, 4, 6, 8, 10, 12.
    for (int k = 0; k < n + 2; ++k) faces[k] = s + 2 * k + 2;
    const int32_t counts[1] = {n + 2};
    brep* solid = create_bsolid(BREP_SHELLS, 0, 1, counts, faces.data());
    if (set_prim_slot(items, s, GCO_BREP_CLOSED, solid) != 0) return report_prim_slot_failure(s);
    items[s].header->state = 'n';

    // End caps.
    const int ndom = (int)blk.domain_sizes.size();
    for (int cap = 0; cap < 2; ++cap) {
        const double* frame = cap == 0 ? rec->matrix1 : rec->matrix2;
        double np[3];
        cross_product(frame + 3, frame + 6, np);
        // The fourth coefficient makes the frame's origin satisfy np . x + d = 0. An origin (0, 0,
        // 5) with u x v = (0, 0, 1) gives d = -5.
        plane* pl = create_plane(2500, np[0], np[1], np[2], -dot3(np, frame), frame, frame + 3, frame + 6);
        std::vector<int32_t> ids((size_t)n), senses((size_t)n, 1);
        std::vector<pcurve*> uv((size_t)n, nullptr);
        int rc = 0;
        for (int k = 0; k < n; ++k) {
            ids[k] = cap == 0 ? start_edge(k) : end_edge(k);
            if (rc == 0 && project_pcurve_to_plane_uv_curve(pc[k], v_dir, frame, frame + 3, frame + 6, &uv[k]) != 0)
                rc = -1;
        }
        // Outer loops must run counter-clockwise about the cap normal and holes clockwise,
        // or the solid would come out inside out.
        for (int d = 0, first = 0; rc == 0 && d < ndom; first += blk.domain_sizes[d], ++d) {
            // The area is taken in the cap's own (u, v), whose normal was checked above to run
            // along the sweep. Domain 0 must give a positive area and every later domain must not,
            // so an outer loop of zero area is refused as well. The uv curves are freed by hand on
            // this way out because no face has been given them yet.
            const double area = uv_loop_signed_area(uv.data() + first, blk.domain_sizes[d]);
            if ((d == 0) != (area > 0.0)) {
                print_error_msg("Error in linear sweep - contour loop %d runs the wrong way\n", d + 1);
                for (pcurve*& c : uv)
                    if (c) free_pcurve(&c);
                if (pl) free_flat_record(&pl);
                return -1;
            }
        }
        // The call is made even after a failed projection; the face then holds the uv curves, and
        // freeing it below is the only clean-up they get. The start cap passes -1 because its
        // plane normal runs along the sweep and so points into the solid, while the end cap's
        // normal already points outwards.
        face* f = create_prim_face(s, s + 2 * cap + 1, ndom, blk.domain_sizes.data(), ids.data(), senses.data(),
                                   uv.data(), cap == 0 ? -1 : 1);
        if (rc != 0 || !pl || !f) {
            if (pl) free_flat_record(&pl);
            if (f) free_face(&f);
            return report_prim_slot_failure(s + 2 * cap + 2);
        }
        set_prim_slot(items, s + 2 * cap + 1, GCO_PLANE, pl);
        set_prim_slot(items, s + 2 * cap + 2, GCO_FACE, f);
    }

    // Side faces.
    for (int k = 0; k < n; ++k) {
        const pcurve* piece = pc[k];
        void* surface = nullptr;
        int surface_type = 0;
        double u0 = 0.0, u1 = 1.0, v0 = 0.0, v1 = 1.0;
        if (tcyl) {
            // The direction segment runs from param1 * v_dir to param2 * v_dir and the generator
            // is the unmoved contour piece, so the surface's v is the sweep distance itself. That
            // is why the box of the uv loop goes from param1 to param2 here and not from 0 to 1.
            const double ends[6] = {rec->param1 * v_dir[0], rec->param1 * v_dir[1], rec->param1 * v_dir[2],
                                    rec->param2 * v_dir[0], rec->param2 * v_dir[1], rec->param2 * v_dir[2]};
            string* dir = create_string(STRING_OP_SEGMENT_ARRAY, ends, STRING_OP_END);
            pcurve* gen = copy_pcurve(&pc[k]);
            if (dir && gen)
                surface = create_tcylinder(1100, rec->param1, rec->param2, GCO_STRING, (void*)&dir, GCO_PCURVE,
                                           (void*)&gen);
            if (dir) free_string(&dir);
            if (gen) free_pcurve(&gen);
            surface_type = GCO_TCYLINDER;
            v0 = rec->param1;
            v1 = rec->param2;
        } else {
            const int np = piece->npoints;
            // Each side surface has two rows of np poles, first the start cap's and then the end
            // cap's, four doubles per pole. The piece's origin is added to the poles here, so the
            // surface gets a zero origin.
            std::vector<double> rows((size_t)8 * np), r0((size_t)3 * np), r1;
            for (int i = 0; i < np; ++i)
                for (int c = 0; c < 3; ++c) r0[3 * i + c] = piece->points[i][c] + piece->origin[c];
            r1 = r0;
            if (project_points_along_vector(r0.data(), np, v_dir, rec->matrix1, rec->matrix1 + 3, rec->matrix1 + 6) !=
                    0 ||
                project_points_along_vector(r1.data(), np, v_dir, rec->matrix2, rec->matrix2 + 3, rec->matrix2 + 6) != 0)
                return -1;
            for (int i = 0; i < np; ++i) {
                for (int c = 0; c < 3; ++c) {
                    rows[4 * i + c] = r0[3 * i + c];
                    rows[4 * (np + i) + c] = r1[3 * i + c];
                }
                // Moving points along a fixed direction onto a plane is an affine map, so
                // projecting the poles projects the curve exactly and the weights carry over
                // unchanged to both rows.
                rows[4 * i + 3] = rows[4 * (np + i) + 3] = piece->points[i][3];
            }
            const double vknots[2] = {0.0, 1.0};
            const double origin[3] = {0.0, 0.0, 0.0};
            surface = create_psurface(802, piece->degree, 1, np, 2, rows.data(), 0.0, piece->knots, vknots, origin, 0,
                                      0, piece->rational, 0, 0, 0, 0);
            surface_type = GCO_PSURFACE;
            u0 = piece->knots[0];
            // The stored knot vector has np + degree - 1 entries, so this is its last one. A cubic
            // piece with 4 poles has 6 knots, and the index is 5.
            u1 = piece->knots[np + piece->degree - 2];
        }
        // The loop goes forward along the start edge, up the side edge of the next piece, back
        // along the end edge and down the piece's own side edge. The senses and the uv box loop
        // have to follow this same order.
        const int32_t ids[4] = {start_edge(k), side_edge(next[k]), end_edge(k), side_edge(k)};
        const int32_t senses[4] = {1, 1, -1, -1};
        const int32_t sizes[1] = {4};
        pcurve* uv[4];
        create_uv_box_loop(u0, u1, v0, v1, 0, 0, uv);
        face* f = create_prim_face(s, s + 2 * k + 5, 1, sizes, ids, senses, uv, 1);
        if (!surface || !f) {
            // The surface is known only as a void pointer here, so it is put into its slot
            // together with its type and left for create_plswp_brep, which releases the whole
            // array on failure.
            if (surface) {
                items[s + 2 * k + 5].data = surface;
                items[s + 2 * k + 5].header->type = static_cast<int8_t>(surface_type);
            }
            if (f) free_face(&f);
            return report_prim_slot_failure(face_slot(k));
        }
        set_prim_slot(items, s + 2 * k + 5, surface_type, surface);
        set_prim_slot(items, face_slot(k), GCO_FACE, f);
    }

    // Edges, their curves, and the vertices.
    for (int k = 0; k < n; ++k) {
        const int32_t sv[2] = {s + 8 * n + 5 + k, s + 8 * n + 5 + next[k]};
        const int32_t ev[2] = {s + 9 * n + 5 + k, s + 9 * n + 5 + next[k]};
        const int32_t xv[2] = {s + 8 * n + 5 + k, s + 9 * n + 5 + k};
        const int32_t sf[2] = {s + 2, face_slot(k)};
        const int32_t ef[2] = {s + 4, face_slot(k)};
        // The side edge at the start of piece k is shared by the side faces of k and of the piece
        // before it in the loop.
        const int32_t xf[2] = {face_slot(k), face_slot(prev[k])};
        const double* bk = &b[3 * k];
        const double* tk = &t[3 * k];
        if (set_prim_slot(items, start_edge(k), GCO_EDGE, create_edge(EDGE_IDS, s + 5 * n + 5 + k, 2, sf, sv)) != 0 ||
            set_prim_slot(items, end_edge(k), GCO_EDGE, create_edge(EDGE_IDS, s + 6 * n + 5 + k, 2, ef, ev)) != 0 ||
            set_prim_slot(items, side_edge(k), GCO_EDGE, create_edge(EDGE_IDS, s + 7 * n + 5 + k, 2, xf, xv)) != 0 ||
            set_prim_slot(items, s + 5 * n + 5 + k, GCO_PCURVE, project_pcurve_along_vector(pc[k], rec->matrix1, v_dir)) !=
                0 ||
            set_prim_slot(items, s + 6 * n + 5 + k, GCO_PCURVE, project_pcurve_along_vector(pc[k], rec->matrix2, v_dir)) !=
                0 ||
            set_prim_slot(items, s + 7 * n + 5 + k, GCO_STRING,
                          create_string(STRING_OP_SEGMENT, bk[0], bk[1], bk[2], tk[0], tk[1], tk[2], STRING_OP_END)) != 0)
            return report_prim_slot_failure(start_edge(k));
    }
    for (int k = 0; k < n; ++k) {
        // Three edges meet in each vertex: the cap edge arriving, the cap edge leaving and the
        // side edge. With s = 0 and n = 4, start vertex 37 gets edges 16, 13 and 21.
        const int32_t se[3] = {start_edge(prev[k]), start_edge(k), side_edge(k)};
        const int32_t ee[3] = {end_edge(prev[k]), end_edge(k), side_edge(k)};
        if (set_prim_slot(items, s + 8 * n + 5 + k, GCO_VERTEX, create_vertex(VERTEX_EDGES, &b[3 * k], s, 3, se)) != 0 ||
            set_prim_slot(items, s + 9 * n + 5 + k, GCO_VERTEX, create_vertex(VERTEX_EDGES, &t[3 * k], s, 3, ee)) != 0)
            return report_prim_slot_failure(s + 8 * n + 5 + k);
    }
    return 0;
}

}  // namespace

// Works in two passes: the first checks and cuts every contour solid and adds up the slots, the
// second fills one array with build_block. The array has to be sized before any slot is written,
// because the ids in it are absolute.
int create_plswp_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count)
{
    *out_count = 0;
    *out_items = nullptr;
    const psol* ps = static_cast<const psol*>(psol_entry.data);
    plswp* rec = ps ? static_cast<plswp*>(ps->sub) : nullptr;
    cont_def* contour = rec ? rec->contour : nullptr;
    if (!contour || contour->nsolids < 0 || (contour->nsolids > 0 && !contour->solids)) {
        print_error_msg("Error in linear sweep - no contour\n");
        return -1;
    }
    double contour_normal[3];
    cross_product(contour->matrix + 3, contour->matrix + 6, contour_normal);

    std::vector<contour_block> blocks;
    int count = 0;
    for (int i = 0; i < contour->nsolids; ++i) {
        const cont_sol* sol = contour->solids[i];
        if (!sol || sol->ndomains < 1 || !sol->domains) {
            print_error_msg("Error in linear sweep - contour solid without domains\n");
            release_blocks(blocks);
            return -1;
        }
        std::vector<int32_t> ids;
        std::vector<int> curves_per_domain;
        for (int d = 0; d < sol->ndomains; ++d) {
            const cont_dom* dom = sol->domains[d];
            if (!dom || dom->ncurves < 1 || !dom->curves) {
                print_error_msg("Error in linear sweep - contour domain without curves\n");
                release_blocks(blocks);
                return -1;
            }
            ids.insert(ids.end(), dom->curves, dom->curves + dom->ncurves);
            curves_per_domain.push_back(dom->ncurves);
        }
        contour_block blk;
        std::vector<int> per_curve(ids.size());
        // A failed split hands over nothing, so only the blocks stored earlier have to be
        // released.
        if (split_contour_curves((int)ids.size(), ids.data(), entries, &blk.n, per_curve.data(), &blk.pieces) != 0) {
            release_blocks(blocks);
            return -1;
        }
        for (size_t d = 0, c = 0; d < curves_per_domain.size(); ++d) {
            int m = 0;
            // c runs on across the domains, matching the order in which their curves were joined
            // into ids. Domains of 2 and 1 curves with 4, 1 and 3 pieces give sizes 5 and 3.
            for (int j = 0; j < curves_per_domain[d]; ++j) m += per_curve[c++];
            blk.domain_sizes.push_back(m);
        }
        blocks.push_back(blk);
        // Solids of 4 and 3 pieces take 45 and 35 slots, so the second one starts at slot 45 of
        // 80. The second pass must advance s by the same formula.
        count += 10 * blk.n + 5;
    }
    if (count == 0) {
        // No solid to hand over: callers read slot 0 of every array they get.
        print_error_msg("Error in linear sweep - no contour solids\n");
        return -1;
    }
    *out_count = count;
    gco_data* items = new_prim_entity_array(&psol_entry, count);
    int rc = items ? 0 : -1;
    for (size_t i = 0, s = 0; rc == 0 && i < blocks.size(); s += 10 * blocks[i].n + 5, ++i)
        rc = build_block(items, (int)s, blocks[i], rec, contour_normal);
    release_blocks(blocks);
    if (rc != 0) {
        release_prim_entity_array(items, count);
        return -1;
    }
    *out_items = items;
    return 0;
}
