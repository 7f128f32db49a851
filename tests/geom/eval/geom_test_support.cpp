/*
 * Builds the fixture records that geometry tests evaluate and ties their lifetime to a small
 * entity block. Builders turn flat arrays of doubles into curve and surface records;
 * TestBlock::add takes such a record over, and the block's destructor hands it to free_record,
 * which picks the matching free function from the entity type. A record that never enters a block
 * stays with its caller. Two helpers stand apart: one returns what a callback writes to the
 * progress stream, the other measures how far points lie from a surface entity.
 */
#include "geom/eval/geom_test_support.h"

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/dimension2_records.h"
#include "model/fsol_records.h"
#include "model/progress_file.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"
#include "geom/eval/inversion/surface_inversion.h"

#include <algorithm>

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

TestBlock::~TestBlock()
{
    // The type is read from the header at destruction, so a test may change other header fields
    // but must leave the type matching the data. Attributes hang on the entry, not on the record,
    // and are freed separately.
    for (gco_data& e : entries_) {
        if (e.header)
            free_record(e.header->type, e.data);
        if (e.attributes)
            free_attributes(&e.attributes);
    }
}

int TestBlock::add(int type, void* data)
{
    // The constructor reserves 64 headers, so a move can come at the earliest with the 65th.
    // Pointers a test got from entries() also go stale once the entry array grows.
    const entity_header* before = headers_.data();
    headers_.push_back(entity_header{(int8_t)type, 0, 'm', 0, 'y', 'y', 'n'});
    // A grown header array moved: the entries point at the new place.
    if (headers_.data() != before)
        for (size_t k = 0; k < entries_.size(); ++k) entries_[k].header = &headers_[k];
    gco_data e{};
    // The id is one more than the index: the first entry gets he_id 1 while add returns 0.
    e.he_id = (int)entries_.size() + 1;
    e.mark = -1;
    e.header = &headers_.back();
    e.data = data;
    entries_.push_back(e);
    return (int)entries_.size() - 1;
}

void free_record(int type, void* data)
{
    // Each call receives the address of a local pointer, so the caller's own pointer is not reset
    // and must not be used afterwards. A type without a case here keeps its data unfreed.
    switch (type) {
    case GCO_POINT: { point* p = (point*)data; free_point(&p); break; }
    case GCO_CONIC: { conic* c = (conic*)data; free_conic(&c); break; }
    case GCO_STRING: { string* s = (string*)data; free_string(&s); break; }
    case GCO_PCURVE: { pcurve* c = (pcurve*)data; free_pcurve(&c); break; }
    case GCO_PSURFACE: { psurface* s = (psurface*)data; free_psurface(&s); break; }
    case GCO_TCYLINDER: { tcylinder* s = (tcylinder*)data; free_tcylinder(&s); break; }
    case GCO_SREVOLUTION: { srevolution* s = (srevolution*)data; free_srevolution(&s); break; }
    case GCO_RSURFACE: { rsurface* s = (rsurface*)data; free_rsurface(&s); break; }
    case GCO_PLANE: free_flat_record(&data); break;
    case GCO_CYLINDER: { cylinder* s = (cylinder*)data; free_cylinder(&s); break; }
    case GCO_CONE: { cone* s = (cone*)data; free_cone(&s); break; }
    case GCO_SPHERE: { sphere* s = (sphere*)data; free_sphere(&s); break; }
    case GCO_TORUS: { torus* s = (torus*)data; free_torus(&s); break; }
    case GCO_COMP_CRV: { comp_crv* c = (comp_crv*)data; free_comp_crv(&c); break; }
    case GCO_DETAIL:
    case GCO_GROUP: { detail* d = (detail*)data; free_detail(&d); break; }
    case GCO_DITTO: { ditto* d = (ditto*)data; free_ditto(&d); break; }
    case GCO_FACE: { face* f = (face*)data; free_face(&f); break; }
    case GCO_VERTEX: { vertex* v = (vertex*)data; free_vertex(&v); break; }
    case GCO_EDGE: free_flat_record(&data); break;
    case GCO_BREP_CLOSED:
    case GCO_BREP_OPEN: { brep* b = (brep*)data; free_brep(&b); break; }
    case GCO_FSOL: { fsol* f = (fsol*)data; free_fsol(&f); break; }
    case GCO_DIMENSION2: { dimension2* d = (dimension2*)data; free_dimension2(&d); break; }
    default: break;
    }
}

conic* make_arc(const double* centre, double radius, double start, double end,
                const double* x_axis, const double* normal)
{
    const double xd[3] = {1, 0, 0}, zd[3] = {0, 0, 1};
    const double* x = x_axis ? x_axis : xd;
    const double* z = normal ? normal : zd;
    double y[3];
    // With the default axes z x x gives (0, 1, 0), a right-handed frame. The axes become the
    // columns of orient.
    unit_cross_product(z, x, y, 1e-9);
    double orient[9];
    for (int i = 0; i < 3; i++) {
        orient[3 * i] = x[i];
        orient[3 * i + 1] = y[i];
        orient[3 * i + 2] = z[i];
    }
    // The vertex is the centre in the conic's own frame: orient^T x centre.
    double v[3];
    // Each component is the centre's dot product with one axis, which inverts orient only for
    // perpendicular unit axes. For x axis (0, 1, 0), default normal and centre (5, 0, 0), y is
    // (-1, 0, 0) and v is (0, -5, 0).
    for (int k = 0; k < 3; k++)
        v[k] = orient[k] * centre[0] + orient[3 + k] * centre[1] + orient[6 + k] * centre[2];
    return create_conic(CONIC_ARC, v, radius, start, end, orient);
}

conic* make_conic(char form, const double* vertex, double theta, double a, double b,
                  double start, double end)
{
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // An arc ignores theta and b, and a parabola, chosen by any other letter, ignores b.
    switch (form) {
    case 'a': return create_conic(CONIC_ARC, vertex, a, start, end, identity);
    case 'e': return create_conic(CONIC_ELLIPSE, vertex, theta, a, b, start, end, identity);
    case 'h': return create_conic(CONIC_HYPERBOLA, vertex, theta, a, b, start, end, identity);
    default: return create_conic(CONIC_PARABOLA, vertex, theta, a, start, end, identity);
    }
}

string* make_string(const std::vector<double>& xyz)
{
    return create_string(STRING_OP_ARRAY, (int)(xyz.size() / 3), xyz.data(), STRING_OP_END);
}

pcurve* make_nurbs(int degree, const std::vector<double>& poles4, const std::vector<double>& knots,
                   int rational, const double* origin)
{
    const double zero[3] = {0, 0, 0};
    const double extents[2] = {0, 0};
    // Four doubles make one pole, so 8 values give 2 poles.
    return create_pcurve(PCURVE_NURBS, degree, (int)(poles4.size() / 4), poles4.data(), knots.data(),
                         origin ? origin : zero, 0, extents, 0, rational, 0, 0, 0);
}

generator* make_generator(int type, void* curve)
{
    return create_generator(GENERATOR_COPY, type, &curve);
}

psurface* make_psurface(char form, int du, int dv, int ncols, int nrows,
                        const std::vector<double>& poles4, const std::vector<double>& uknots,
                        const std::vector<double>& vknots, int rational)
{
    const double zero[3] = {0, 0, 0};
    if (form == 'n')
        return create_psurface(PSURFACE_NURBS, du, dv, ncols, nrows, poles4.data(), 0.0, uknots.data(),
                               vknots.data(), zero, 0, 0, rational, 0, 0, 0, 0);
    psurface* s = create_psurface(form == 's' ? PSURFACE_UNIFORM : PSURFACE_BEZIER, du, dv, ncols, nrows,
                                  poles4.data(), 0.0);
    // The creation call for these two forms is not given the rational flag, so it is set
    // afterwards; the knot vectors go unused.
    if (s)
        s->rational = (int16_t)rational;
    return s;
}

std::string capture_progress_lines(const std::function<void()>& f)
{
    FILE* saved = nullptr;
    char* path = nullptr;
    // When the capture cannot start, f is not run and the result is empty.
    if (begin_progress_capture(&saved, &path) != 0) return "";
    f();
    // Buffered text must reach the file before it is read back by path.
    std::fflush(progress_stream);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    end_progress_capture_discard(saved, path);
    return text.str();
}

double largest_surface_distance(gco_data* entries, int surf, const std::vector<double>& pts, double tol)
{
    double worst = 0;
    // An incomplete last triple is skipped, and an empty list gives 0.
    for (size_t i = 0; i + 2 < pts.size(); i += 3) {
        double ev[9], uv[2] = {0, 0};
        if (invert_point_on_gco_surface(&pts[i], entries, surf, tol, 0, 1, ev, uv) != 0)
            return std::numeric_limits<double>::infinity();
        const double d = std::sqrt((ev[0] - pts[i]) * (ev[0] - pts[i]) + (ev[1] - pts[i + 1]) * (ev[1] - pts[i + 1]) +
                                   (ev[2] - pts[i + 2]) * (ev[2] - pts[i + 2]));
        worst = std::max(worst, d);
    }
    return worst;
}
