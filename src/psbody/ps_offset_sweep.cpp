// Offset primitives of extruded sheets as linear sweeps and of surfaces of revolution as
// rotational sweeps: the offset band of the sheet's generator (an arc or a line) becomes the
// contour of a temporary prism or vase primitive, built by the prism or vase road.
#include "psbody/ps_primitive_body.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/inversion/psurface_inversion.h"
#include "geom/eval/inversion/srevolution_inversion.h"
#include "geom/eval/inversion/tcylinder_inversion.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/nurbs/conversions/psurface_simple_forms.h"
#include "geom/nurbs/conversions/psurface_to_srev.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/feature_records.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"
#include "prim/prim_entity_array.h"

namespace {

void set_text(char** text, const char* value)
{
    std::free(*text);
    *text = gco_strdup(value);
}

// A two-point string from a to b.
string* segment_string(const double* a, const double* b)
{
    double xyz[6];
    std::memcpy(xyz, a, sizeof(double[3]));
    std::memcpy(xyz + 3, b, sizeof(double[3]));
    return create_string(STRING_OP_ARRAY, 2, xyz, STRING_OP_END);
}

// The band's four curves, its contour frame (origin, x, y) and the end-frame normal N.
struct offset_band {
    int types[4] = {0, 0, 0, 0};
    void* curves[4] = {nullptr, nullptr, nullptr, nullptr};
    double frame[9];
    double normal[3];
};

void free_band(offset_band& band)
{
    for (int i = 0; i < 4; ++i) {
        if (band.types[i] == GCO_CONIC) free_conic(reinterpret_cast<conic**>(&band.curves[i]));
        if (band.types[i] == GCO_STRING) free_string(reinterpret_cast<string**>(&band.curves[i]));
    }
}

// Centre, unit x and y axes, unit normal and radius of an arc conic in model space. 0 or -1.
int read_arc_frame(const conic* arc, double* centre, double* x, double* y, double* n, double* radius)
{
    if (!arc || arc->form != 'a') return -1;
    const double angles[3] = {0, std::atan(1.0) * 2, std::atan(1.0) * 4};
    double p[9];
    if (eval_conic_points(arc, 3, angles, 0, p) != 0) return -1;
    *radius = arc->hmajor;
    for (int k = 0; k < 3; ++k) {
        centre[k] = (p[k] + p[6 + k]) / 2;
        x[k] = (p[k] - centre[k]) / *radius;
        y[k] = (p[3 + k] - centre[k]) / *radius;
    }
    return unit_cross_product(x, y, n, 1e-9);
}

// The band of two copies of the arc of radii r0 and r1, copy `reversed` reversed: copy 0, a
// line to copy 1, copy 1, a line back; the contour frame is the arc's (centre, x, y). 0 or -1.
int arc_copies_band(const conic* arc, double r0, double r1, int reversed, const double* centre, const double* x,
                    const double* y, offset_band& band)
{
    conic* copies[2];
    for (int i = 0; i < 2; ++i) {
        conic* source = const_cast<conic*>(arc);
        copies[i] = copy_conic(&source);
        if (!copies[i]) {
            if (i == 1) free_conic(&copies[0]);
            return -1;
        }
        copies[i]->hmajor = i == 0 ? r0 : r1;
    }
    reverse_conic(&copies[reversed]);
    const double t[2] = {0, 1};
    double ends[2][6];
    for (int i = 0; i < 2; ++i) eval_conic_points(copies[i], 2, t, 1, ends[i]);
    band.types[0] = GCO_CONIC, band.curves[0] = copies[0];
    band.types[1] = GCO_STRING, band.curves[1] = segment_string(ends[0] + 3, ends[1]);
    band.types[2] = GCO_CONIC, band.curves[2] = copies[1];
    band.types[3] = GCO_STRING, band.curves[3] = segment_string(ends[1] + 3, ends[0]);
    std::memcpy(band.frame, centre, sizeof(double[3]));
    std::memcpy(band.frame + 3, x, sizeof(double[3]));
    std::memcpy(band.frame + 6, y, sizeof(double[3]));
    return band.curves[1] && band.curves[3] ? 0 : -1;
}

// The four lines Q0 + b n, Q1 + b n, Q1 + c n, Q0 + c n of a line generator Q0-Q1 (pts) with
// direction dir; the contour frame is (Q0, dir, n). 0 or -1.
int line_offset_band(const double* pts, const double* dir, const double* n, double b, double c, offset_band& band)
{
    double corner[4][3];
    for (int k = 0; k < 3; ++k) {
        corner[0][k] = pts[k] + b * n[k];
        corner[1][k] = pts[3 + k] + b * n[k];
        corner[2][k] = pts[3 + k] + c * n[k];
        corner[3][k] = pts[k] + c * n[k];
    }
    for (int i = 0; i < 4; ++i) {
        band.types[i] = GCO_STRING;
        band.curves[i] = segment_string(corner[i], corner[(i + 1) % 4]);
        if (!band.curves[i]) return -1;
    }
    std::memcpy(band.frame, pts, sizeof(double[3]));
    std::memcpy(band.frame + 3, dir, sizeof(double[3]));
    std::memcpy(band.frame + 6, n, sizeof(double[3]));
    return 0;
}

// Band of an arc generator between radius + x b and radius + x c. 0 or -1.
int arc_band(const conic* arc, const double* d, double s, double o1, double o2, double b, double c, offset_band& band)
{
    double centre[3], x[3], y[3], n[3], radius = 0;
    if (read_arc_frame(arc, centre, x, y, n, &radius) != 0) return -1;
    const double e = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
    const double f = e < 0 ? -1.0 : 1.0;
    if (std::fabs(f * e - 1) > 1e-4) return -1;
    const double xs = f * s;
    if (-radius > std::fmin(xs * o1, xs * o2)) return -1;
    std::memcpy(band.normal, n, sizeof n);
    return arc_copies_band(arc, radius + xs * b, radius + xs * c, f < 0 ? 1 : 0, centre, x, y, band);
}

// Band of a line generator Q0-Q1 between the offsets b and c along n = line direction x D.
int line_band(const string* line, const double* d, double b, double c, offset_band& band)
{
    double pts[6], dir[3], n[3];
    if (!line || get_string_line(line, pts, dir) != 0) return -1;
    if (unit_cross_product(dir, d, n, 1e-6) != 0) return -1;
    std::memcpy(band.normal, d, sizeof(double[3]));
    return line_offset_band(pts, dir, n, b, c, band);
}

// The band's contour definition: one closed contour solid of one domain over entries 1 to 4,
// in the band's frame.
cont_def* band_contour(const offset_band& band)
{
    const int32_t ids[4] = {1, 2, 3, 4};
    const double values[4] = {0, 0, 0, 0};
    char zero[] = "0.0";
    char* texts[4] = {zero, zero, zero, zero};
    cont_dom* dom = create_cont_dom(2600, 4, ids, values, texts);
    cont_sol* sol = create_cont_sol(2600, 1, &dom, 1);
    cont_def* def = dom && sol ? create_cont_def(2600, 1, &sol, band.frame) : nullptr;
    free_cont_sol(&sol);
    free_cont_dom(&dom);
    return def;
}

void set_number_text(char** text, double value)
{
    char number[64];
    std::snprintf(number, sizeof number, "%g", value);
    set_text(text, number);
}

// The temporary block of the band's sweep: the primitive `kind` over `sub` at entry 0 (with the
// offset's common part), its four curves at 1 to 4, all on the offset's layer. The block owns
// the band's curves and the record from here on; build() makes the bodies. The first body, or -1.
template <class Build>
int sweep_offset_band(gco_data entry, int kind, void* sub, feature_info** sub_info, offset_band& band, Build build,
                      const char* success, int* body)
{
    const pofst* offset = static_cast<const pofst*>(static_cast<const psol*>(entry.data)->sub);
    gco_data* items = static_cast<gco_data*>(std::calloc(5, sizeof(gco_data)));
    psol* primitive = items ? create_psol(PSOL_CREATE, kind) : nullptr;
    if (!primitive) {
        free_band(band);
        free_psol_sub_record(kind, &sub);
        std::free(items);
        return -1;
    }
    if (offset->feature_info) {
        free_feature_info(sub_info);
        *sub_info = copy_feature_info(offset->feature_info);
    }
    primitive->sub = sub;
    const int layer = entry.header->layer;
    items[0].header = create_entity_header(HEADER_CREATE_TYPE, GCO_PSOL, layer, 'm', 'y', 'y', 'n');
    items[0].data = primitive;
    items[0].he_id = entry.he_id;
    for (int i = 0; i < 4; ++i) {
        items[i + 1].header = create_entity_header(HEADER_CREATE_TYPE, band.types[i], layer, 'm', 'y', 'y', 'g');
        items[i + 1].data = band.curves[i];
        items[i + 1].he_id = i + 1;
    }
    int count = 0;
    int* list = nullptr;
    const int r = build(items[0], items, &count, &list);
    if (r == 0 && count > 0) *body = list[0];
    std::free(list);
    release_prim_entity_array(items, 5);
    if (r == 0 && count > 0) {
        print_write_msg(success);
        return 0;
    }
    return r != 0 ? r : -1;
}

// Band of an arc generator of a surface of revolution about the axis A + t dir: the copies of
// radius + l b and + l c (the smaller one reversed, so that the loop runs counter-clockwise
// about the arc's normal). 0 or -1.
int arc_revolution_band(const conic* arc, const double* a, const double* dir, const double* normal, double s,
                        double o1, double o2, double b, double c, offset_band& band)
{
    double centre[3], x[3], y[3], n[3], radius = 0;
    if (read_arc_frame(arc, centre, x, y, n, &radius) != 0) return -1;
    double off = 0;
    for (int k = 0; k < 3; ++k) off += (a[k] - centre[k]) * n[k];
    if (std::fabs(dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2]) > 1e-5 || std::fabs(off) > 1e-5) return -1;
    const double l = x[0] * normal[0] + x[1] * normal[1] + x[2] * normal[2] < 0 ? -1.0 : 1.0;
    if (-radius > std::fmin(l * s * o1, l * s * o2)) return -1;
    const double r0 = radius + l * b, r1 = radius + l * c;
    return arc_copies_band(arc, r0, r1, r0 < r1 ? 0 : 1, centre, x, y, band);
}

// Band of a line generator Q0-Q1 of a surface of revolution, offset along the surface normal n
// at its middle: the line must lie in one plane with the axis. 0 or -1.
int line_revolution_band(const string* line, const double* a, const double* dir, const srevolution* sr, double b,
                         double c, offset_band& band)
{
    double pts[6], ld[3], eval[9], n[3], side[3];
    const double uv[2] = {0.5, 0};
    if (!line || get_string_line(line, pts, ld) != 0) return -1;
    if (eval_srevolution_points_derivs(sr, 1, uv, eval) != 0 || unit_cross_product(eval + 3, eval + 6, n, 1e-5) != 0)
        return -1;
    if (unit_cross_product(ld, dir, side, 1e-9) == 0) {
        // Not parallel to the axis: the midpoint lies in the plane of the axis and the line.
        double off = 0;
        for (int k = 0; k < 3; ++k) off += ((pts[k] + pts[3 + k]) / 2 - a[k]) * side[k];
        if (std::fabs(off) > 1e-5) return -1;
    }
    double check[3];
    if (unit_cross_product(ld, n, check, 1e-5) != 0) return -1;
    return line_offset_band(pts, ld, n, b, c, band);
}

// Sign of the psurface's normal against the normal of its recognised form at the psurface's
// first control point, each found by inversion at 10 t. 0 or -1.
template <class Invert>
int offset_orientation_sign(psurface* sheet, double t, Invert invert, int* sign)
{
    double point[3], eval_sheet[9], eval_form[9], uv_sheet[2] = {0, 0}, uv_form[2] = {0, 0}, n1[3], n2[3];
    for (int k = 0; k < 3; ++k) point[k] = sheet->rows[0][0][k] + sheet->origin[k];
    if (invert_point_on_psurface(point, sheet, 10 * t, 0, 0, eval_sheet, uv_sheet) != 0 ||
        invert(point, 10 * t, eval_form, uv_form) != 0 || unit_cross_product(eval_sheet + 3, eval_sheet + 6, n1, 10 * t) != 0 ||
        unit_cross_product(eval_form + 3, eval_form + 6, n2, 10 * t) != 0)
        return -1;
    *sign = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2] > 0 ? 1 : -1;
    return 0;
}

const pofst* offset_of_psurface(gco_data entry, gco_data* entries)
{
    const psol* p = entry.header && entry.header->type == GCO_PSOL ? static_cast<const psol*>(entry.data) : nullptr;
    const pofst* offset = p ? static_cast<const pofst*>(p->sub) : nullptr;
    if (!offset || offset->option1 < 0 || !entries[offset->option1].header ||
        entries[offset->option1].header->type != GCO_PSURFACE || !entries[offset->option1].data)
        return nullptr;
    return offset;
}

}  // namespace

int create_offset_solid_as_linear_sweep(gco_data entry, gco_data* entries, tcylinder* tc, int sign, int* body)
{
    const pofst* offset = offset_of_psurface(entry, entries);
    if (!offset) return -1;
    double b = sign * offset->param2, c = sign * offset->param1;
    if (b > c) std::swap(b, c);
    double d[3], p1 = 0, p2 = 0;
    if (get_tcylinder_direction(tc, d, &p1, &p2) != 0 || !tc->generator) return -1;
    offset_band band;
    int made = -1;
    if (tc->generator->curve_type == GCO_CONIC)
        made = arc_band(static_cast<const conic*>(tc->generator->curve), d, sign, offset->param1, offset->param2, b, c,
                        band);
    else if (tc->generator->curve_type == GCO_STRING)
        made = line_band(static_cast<const string*>(tc->generator->curve), d, b, c, band);
    plswp* rec = made == 0 ? static_cast<plswp*>(create_psol_sub_record(PSOL_PRISM, 0, nullptr)) : nullptr;
    cont_def* contour = rec ? band_contour(band) : nullptr;
    if (!contour) {
        free_band(band);
        if (rec) free_psol_sub_record(PSOL_PRISM, reinterpret_cast<void**>(&rec));
        return -1;
    }
    free_cont_def(&rec->contour);
    rec->contour = contour;
    std::memcpy(rec->vector, d, sizeof d);
    rec->option1 = 1;
    rec->param1 = p1;
    set_number_text(&rec->param1_text, p1);
    rec->param2 = p2;
    set_number_text(&rec->param2_text, p2);
    for (int k = 0; k < 3; ++k) {
        rec->matrix1[k] = band.frame[k] + band.normal[k] * p1;
        rec->matrix2[k] = band.frame[k] + band.normal[k] * p2;
    }
    std::memcpy(rec->matrix1 + 3, band.frame + 3, sizeof(double[6]));
    std::memcpy(rec->matrix2 + 3, band.frame + 3, sizeof(double[6]));
    rec->param3 = rec->param4 = rec->param5 = 0;
    set_text(&rec->param3_text, "0.0");
    set_text(&rec->param4_text, "0.0");
    set_text(&rec->param5_text, "0.0");
    rec->option2 = 0;
    return sweep_offset_band(entry, PSOL_PRISM, rec, &rec->feature_info, band, create_prism_bodies_ps,
                             "Offset surface solid created as linear swept solid\n", body);
}

int create_offset_solid_as_rotational_sweep(gco_data entry, gco_data* entries, srevolution* sr, int sign, int* body)
{
    const pofst* offset = offset_of_psurface(entry, entries);
    if (!offset || !sr || !sr->axis || !sr->generator) return -1;
    double b = sign * offset->param2, c = sign * offset->param1;
    if (b > c) std::swap(b, c);
    double axis[6], dir[3], eval[9], normal[3];
    const double uv[2] = {0, 0};
    if (get_string_line(sr->axis, axis, dir) != 0) return -1;
    offset_band band;
    int made = -1;
    if (sr->generator->curve_type == GCO_CONIC) {
        if (eval_srevolution_points_derivs(sr, 1, uv, eval) != 0 || unit_cross_product(eval + 3, eval + 6, normal, 1e-5) != 0)
            return -1;
        made = arc_revolution_band(static_cast<const conic*>(sr->generator->curve), axis, dir, normal, sign,
                                   offset->param1, offset->param2, b, c, band);
    } else if (sr->generator->curve_type == GCO_STRING) {
        made = line_revolution_band(static_cast<const string*>(sr->generator->curve), axis, dir, sr, b, c, band);
    }
    prswp* rec = made == 0 ? static_cast<prswp*>(create_psol_sub_record(PSOL_VASE, 0, nullptr)) : nullptr;
    cont_def* contour = rec ? band_contour(band) : nullptr;
    if (!contour) {
        free_band(band);
        if (rec) free_psol_sub_record(PSOL_VASE, reinterpret_cast<void**>(&rec));
        return -1;
    }
    free_cont_def(&rec->contour);
    rec->contour = contour;
    std::memcpy(rec->point1, axis, sizeof(double[3]));
    std::memcpy(rec->point2, dir, sizeof dir);
    const double degrees = 180 / (4 * std::atan(1.0));
    rec->param1 = sr->start_angle;
    set_number_text(&rec->param1_text, sr->start_angle * degrees);
    rec->param2 = sr->end_angle;
    set_number_text(&rec->param2_text, sr->end_angle * degrees);
    rec->param3 = rec->param4 = 0;
    set_text(&rec->param3_text, "0.0");
    set_text(&rec->param4_text, "0.0");
    return sweep_offset_band(entry, PSOL_VASE, rec, &rec->feature_info, band, create_vase_bodies_ps,
                             "Offset surface solid created as rotational swept solid\n", body);
}

int create_offset_solid_as_sweep_ps(gco_data entry, gco_data* entries, int* body)
{
    const pofst* offset = offset_of_psurface(entry, entries);
    if (!offset) return -1;
    psurface* sheet = static_cast<psurface*>(entries[offset->option1].data);
    const double t = 5e-6 / units_factor;
    int r = -1, sign = 1;
    tcylinder* tc = nullptr;
    if (convert_psurface_to_tcylinder(sheet, &tc, t) == 0 && tc) {
        auto invert = [tc](const double* p, double tol, double* eval, double* uv) {
            return invert_point_on_tcylinder(p, tc, tol, 0, 0, eval, uv);
        };
        if (offset_orientation_sign(sheet, t, invert, &sign) != 0) {
            free_tcylinder(&tc);
            return -1;
        }
        r = create_offset_solid_as_linear_sweep(entry, entries, tc, sign, body);
        if (r == 0) {
            free_tcylinder(&tc);
            return 0;
        }
    }
    if (tc) free_tcylinder(&tc);
    // A revolution of an arc or a line: the band spun about the axis.
    srevolution* sr = nullptr;
    if (convert_psurface_to_srev(sheet, &sr, t) != 0 || !sr) {
        if (sr) free_srevolution(&sr);
        return r;
    }
    auto invert = [sr](const double* p, double tol, double* eval, double* uv) {
        return invert_point_on_srevolution(p, sr, tol, 0, 0, eval, uv);
    };
    r = offset_orientation_sign(sheet, t, invert, &sign) == 0
            ? create_offset_solid_as_rotational_sweep(entry, entries, sr, sign, body)
            : -1;
    free_srevolution(&sr);
    return r;
}
