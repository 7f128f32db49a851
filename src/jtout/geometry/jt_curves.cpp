// JT XYZ curves of edges, degenerate edge uses and free curves: edge curves become pcurves in
// the block, curves above the JT degree limit are reduced, and the B-spline data reach the
// toolkit with padded knot vectors and homogeneous poles for rational curves.
#include "jtout/geometry/jt_brep_writer.h"

#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/nurbs/base/pcurve_degree_reduction.h"
#include "jtout/geometry/selection_set_members.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/string_containers.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"

#include <vector>

// Form code of the zero-length curve of a degenerate edge use.
static const int JT_FORM_DEGENERATE_EDGE = 8;

void abandon_jt_entity(JtkEntity* entity)
{
    if (!entity) return;
    entity->ref();
    entity->unref();
}

void make_jt_knot_vector(char form, int degree, int n_poles, const double* stored, double* out)
{
    const int n_stored = n_poles + degree - 1;
    if (form == 'n' && stored) {
        for (int i = 0; i < n_stored; ++i) out[i + 1] = stored[i];
    } else {
        make_uniform_knot_vector(degree, n_stored, out + 1);
    }
    out[0] = out[1];
    out[n_stored + 1] = out[n_stored];
}

// Knots and control points of a pcurve set on a new JT curve of the same degree and pole count.
// With `uv` the poles are (u + ou, v + ov, w); otherwise (x + ox, y + oy, z + oz), or the
// homogeneous form when the curve is rational: a weighted curve of the uniform forms too, whose
// weights would otherwise be lost. The curve, or null when the toolkit refuses.
template <class JtCurve>
static JtCurve* fill_jt_curve(JtCurve* jt, const pcurve* c, bool uv)
{
    if (!jt) return nullptr;
    const int n = c->npoints, p = c->degree;
    std::vector<double> knots((size_t)(n + p + 1));
    make_jt_knot_vector(c->form, p, n, c->knots, knots.data());
    const bool rational = !uv && c->rational > 0;
    const int dim = rational ? 4 : 3;
    std::vector<double> poles((size_t)n * dim);
    for (int i = 0; i < n; ++i) {
        const double* q = c->points[i];
        double* out = &poles[(size_t)i * dim];
        if (uv) {
            out[0] = q[0] + c->origin[0];
            out[1] = q[1] + c->origin[1];
            out[2] = c->rational > 0 ? q[3] : 1.0;
        } else if (rational) {
            for (int k = 0; k < 3; ++k) out[k] = (q[k] + c->origin[k]) * q[3];
            out[3] = q[3];
        } else {
            for (int k = 0; k < 3; ++k) out[k] = q[k] + c->origin[k];
        }
    }
    if (!jt->setKnots(knots.data(), (int)knots.size()) || !jt->setControlPoints(poles.data(), n, dim)) {
        abandon_jt_entity(jt);
        return nullptr;
    }
    return jt;
}

JtkUVCurve* create_uv_curve_jt(const pcurve* uv)
{
    if (!uv || uv->npoints < 1 || !uv->points) return nullptr;
    return fill_jt_curve(JtkEntityFactory::createUVCurve(uv->degree, uv->npoints), uv, true);
}

static JtkXYZCurve* create_xyz_curve_jt(const pcurve* c)
{
    if (!c || c->npoints < 1 || !c->points) return nullptr;
    return fill_jt_curve(JtkEntityFactory::createXYZCurve(c->degree, c->npoints), c, false);
}

// Frees what the entity held and stores the new pcurve as its data.
static void replace_with_pcurve(gco_data* entries, int curve_id, pcurve* c)
{
    free_entity_data(entries, curve_id);
    entries[curve_id].data = c;
    entries[curve_id].header->type = GCO_PCURVE;
}

int convert_edge_curve_to_pcurve(gco_data* entries, int curve_id)
{
    const int type = entries[curve_id].header ? entries[curve_id].header->type : (int)GCO_NONE;
    pcurve* c = nullptr;
    if (type == GCO_CONIC) {
        const int rc = convert_conic_to_pcurve((const conic*)entries[curve_id].data, &c);
        if (rc != 0 || !c) {
            print_error_msg("%d processing CONIC\n", rc ? rc : -1);
            return rc ? rc : -1;
        }
    } else if (type == GCO_STRING) {
        const int rc = convert_string_to_pcurve((const string*)entries[curve_id].data, &c);
        if (rc != 0 || !c) return rc ? rc : -1;
    } else {
        if (type != GCO_PCURVE) print_debug_msg("Curve Type not currently Supported\n");
        return 0;
    }
    // The old record is released whatever the min memory setting: nothing else refers to it.
    replace_with_pcurve(entries, curve_id, c);
    return 0;
}

JtkEdge* WR_Edge_to_JT(gco_data* entries, int edge_id, int /*direction*/, int part_index)
{
    print_debug_msg("processing Edge GCO Id %d\n", edge_id);
    const edge* e = (const edge*)entries[edge_id].data;
    if (!e || !entries[edge_id].header || entries[edge_id].header->type != GCO_EDGE) {
        print_error_msg("GCO Entity %d is not an edge\n", edge_id);
        return nullptr;
    }
    const int curve_id = e->curvid;
    if (!entries[curve_id].header || entries[curve_id].header->type != GCO_PCURVE) {
        if (convert_edge_curve_to_pcurve(entries, curve_id) != 0 || !entries[curve_id].header ||
            entries[curve_id].header->type != GCO_PCURVE) {
            print_error_msg("Failed to convert face edge for curve [%d]\n", curve_id);
            return nullptr;
        }
    }
    pcurve* block_curve = (pcurve*)entries[curve_id].data;
    pcurve* c = copy_pcurve(&block_curve);
    if (!c) return nullptr;

    const int he_id = entries[edge_id].he_id;
    int jt_id = edge_id;
    if (he_id > 0) {
        print_debug_msg("WR_Edge_to_JT (CAD ID) [%d] pmi\n", he_id);
        jt_id = he_id;
    }
    JtkEdge* jt_edge = JtkEntityFactory::createEdge(jt_id);
    if (c->degree > JT_MAX_DEGREE) {
        print_debug_msg("WR_Edge_to_JT curve degree  [%d] > 15 exceeds JT limit \n", c->degree);
        if (reduce_pcurve_degree(c, JT_DEGREE_REDUCTION_TOL) == 0)
            print_debug_msg("WR_Edge_to_JT curve degree reduced to [%d]\n", c->degree);
        else
            print_error_msg("WR_Edge_to_JT failed to reduce degree !\n");
    }
    JtkXYZCurve* jt_curve = create_xyz_curve_jt(c);
    free_pcurve(&c);
    if (!jt_edge || !jt_curve) {
        abandon_jt_entity(jt_edge);
        abandon_jt_entity(jt_curve);
        return nullptr;
    }
    jt_edge->setCurve(jt_curve);

    add_entity_to_selection_sets(entries[edge_id].attributes, he_id, JT_SET_MEMBER_EDGE, part_index);
    if (!disable_part_mapping_table) he_id_part_map.addTo(he_id, part_index);
    print_debug_msg("Completed Edge GCO Id %d\n", edge_id);
    return jt_edge;
}

JtkEdge* create_degenerate_edge_jt(gco_data* entries, int vertex_id, int /*spare*/)
{
    const vertex* v = vertex_id >= 0 ? (const vertex*)entries[vertex_id].data : nullptr;
    if (!v || !entries[vertex_id].header || entries[vertex_id].header->type != GCO_VERTEX) return nullptr;
    string* s = create_string(STRING_OP_SEGMENT, v->org[0], v->org[1], v->org[2], v->org[0], v->org[1], v->org[2],
                              STRING_OP_END);
    pcurve* c = nullptr;
    if (!s || convert_string_to_pcurve(s, &c) != 0 || !c) {
        free_string(&s);
        free_pcurve(&c);
        return nullptr;
    }
    JtkEdge* jt_edge = JtkEntityFactory::createEdge(-1);
    JtkXYZCurve* jt_curve = create_xyz_curve_jt(c);
    free_string(&s);
    free_pcurve(&c);
    if (!jt_edge || !jt_curve) {
        abandon_jt_entity(jt_edge);
        abandon_jt_entity(jt_curve);
        return nullptr;
    }
    jt_curve->setForm(JT_FORM_DEGENERATE_EDGE);
    jt_edge->setCurve(jt_curve);
    print_debug_msg("Completed Edge GCO Id %d\n", vertex_id);
    return jt_edge;
}

JtkXYZCurve* WR_Curve_to_JT(pcurve** curve)
{
    if (!curve || !*curve) return nullptr;
    if (trim_pcurve_to_range(curve) != 0) {
        print_error_msg("Error trimming gco curve \n");
        error_count = 1;
    }
    pcurve* c = *curve;
    if (c->degree > JT_MAX_DEGREE) {
        print_debug_msg("WR_Curve_to_JT curve degree  [%d] > 15 exceeds JT limit \n", c->degree);
        if (reduce_pcurve_degree(c, JT_DEGREE_REDUCTION_TOL) == 0)
            print_debug_msg("WR_Curve_to_JT curve degree reduced to [%d]\n", c->degree);
        else
            print_error_msg("WR_Curve_to_JT failed to reduce degree !\n");
    }
    return create_xyz_curve_jt(c);
}
