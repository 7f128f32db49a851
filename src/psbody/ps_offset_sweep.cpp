// Offset primitives of extruded sheets as linear sweeps: the offset band of the sheet's
// generator (an arc or a line) becomes the contour of a temporary prism primitive, built by the
// prism road.
#include "psbody/ps_primitive_body.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/inversion/psurface_inversion.h"
#include "geom/eval/inversion/tcylinder_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/nurbs/conversions/psurface_simple_forms.h"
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

// Band of an arc generator between radius + x b and radius + x c. 0 or -1.
int arc_band(const conic* arc, const double* d, double s, double o1, double o2, double b, double c, offset_band& band)
{
    if (!arc || arc->form != 'a') return -1;
    const double angles[3] = {0, std::atan(1.0) * 2, std::atan(1.0) * 4};
    double p[9];
    if (eval_conic_points(arc, 3, angles, 0, p) != 0) return -1;
    const double radius = arc->hmajor;
    double centre[3], x[3], y[3], n[3];
    for (int k = 0; k < 3; ++k) {
        centre[k] = (p[k] + p[6 + k]) / 2;
        x[k] = (p[k] - centre[k]) / radius;
        y[k] = (p[3 + k] - centre[k]) / radius;
    }
    if (unit_cross_product(x, y, n, 1e-9) != 0) return -1;
    const double e = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
    const double f = e < 0 ? -1.0 : 1.0;
    if (std::fabs(f * e - 1) > 1e-4) return -1;
    const double xs = f * s;
    if (-radius > std::fmin(xs * o1, xs * o2)) return -1;
    conic* copies[2];
    for (int i = 0; i < 2; ++i) {
        conic* source = const_cast<conic*>(arc);
        copies[i] = copy_conic(&source);
        if (!copies[i]) {
            if (i == 1) free_conic(&copies[0]);
            return -1;
        }
        copies[i]->hmajor = radius + xs * (i == 0 ? b : c);
    }
    reverse_conic(&copies[f < 0 ? 1 : 0]);
    const double t[2] = {0, 1};
    double ends[2][6];
    for (int i = 0; i < 2; ++i) eval_conic_points(copies[i], 2, t, 1, ends[i]);
    band.types[0] = GCO_CONIC, band.curves[0] = copies[0];
    band.types[1] = GCO_STRING, band.curves[1] = segment_string(ends[0] + 3, ends[1]);
    band.types[2] = GCO_CONIC, band.curves[2] = copies[1];
    band.types[3] = GCO_STRING, band.curves[3] = segment_string(ends[1] + 3, ends[0]);
    std::memcpy(band.frame, centre, sizeof centre);
    std::memcpy(band.frame + 3, x, sizeof x);
    std::memcpy(band.frame + 6, y, sizeof y);
    std::memcpy(band.normal, n, sizeof n);
    return band.curves[1] && band.curves[3] ? 0 : -1;
}

// Band of a line generator Q0-Q1 between the offsets b and c along n = line direction x D.
int line_band(const string* line, const double* d, double b, double c, offset_band& band)
{
    double pts[6], dir[3], n[3];
    if (!line || get_string_line(line, pts, dir) != 0) return -1;
    if (unit_cross_product(dir, d, n, 1e-6) != 0) return -1;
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
    std::memcpy(band.frame + 3, dir, sizeof dir);
    std::memcpy(band.frame + 6, n, sizeof n);
    std::memcpy(band.normal, d, sizeof(double[3]));
    return 0;
}

}  // namespace

int create_offset_solid_as_linear_sweep(gco_data entry, gco_data* entries, tcylinder* tc, int sign, int* body)
{
    const psol* p = entry.header && entry.header->type == GCO_PSOL ? static_cast<const psol*>(entry.data) : nullptr;
    const pofst* offset = p ? static_cast<const pofst*>(p->sub) : nullptr;
    if (!offset || !entries[offset->option1].header || entries[offset->option1].header->type != GCO_PSURFACE) return -1;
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
    if (made != 0) {
        free_band(band);
        return -1;
    }
    // The temporary block: the prism at 0, its four curves at 1 to 4.
    gco_data* items = static_cast<gco_data*>(std::calloc(5, sizeof(gco_data)));
    if (!items) {
        free_band(band);
        return -1;
    }
    const int layer = entry.header->layer;
    plswp* rec = static_cast<plswp*>(create_psol_sub_record(PSOL_PRISM, 0, nullptr));
    psol* prism = create_psol(PSOL_CREATE, PSOL_PRISM);
    if (!rec || !prism) {
        free_band(band);
        std::free(items);
        return -1;
    }
    if (offset->feature_info) {
        free_feature_info(&rec->feature_info);
        rec->feature_info = copy_feature_info(offset->feature_info);
    }
    const int32_t ids[4] = {1, 2, 3, 4};
    const double values[4] = {0, 0, 0, 0};
    char zero[] = "0.0";
    char* texts[4] = {zero, zero, zero, zero};
    cont_dom* dom = create_cont_dom(2600, 4, ids, values, texts);
    cont_sol* sol = create_cont_sol(2600, 1, &dom, 1);
    free_cont_def(&rec->contour);
    rec->contour = create_cont_def(2600, 1, &sol, band.frame);
    free_cont_sol(&sol);
    free_cont_dom(&dom);
    std::memcpy(rec->vector, d, sizeof d);
    rec->option1 = 1;
    char number[64];
    rec->param1 = p1;
    std::snprintf(number, sizeof number, "%g", p1);
    set_text(&rec->param1_text, number);
    rec->param2 = p2;
    std::snprintf(number, sizeof number, "%g", p2);
    set_text(&rec->param2_text, number);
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
    prism->sub = rec;
    items[0].header = create_entity_header(HEADER_CREATE_TYPE, GCO_PSOL, layer, 'm', 'y', 'y', 'n');
    items[0].data = prism;
    items[0].he_id = entry.he_id;
    for (int i = 0; i < 4; ++i) {
        items[i + 1].header = create_entity_header(HEADER_CREATE_TYPE, band.types[i], layer, 'm', 'y', 'y', 'g');
        items[i + 1].data = band.curves[i];
        items[i + 1].he_id = i + 1;
    }
    int count = 0;
    int* list = nullptr;
    const int r = create_prism_bodies_ps(items[0], items, &count, &list);
    if (r == 0 && count > 0) *body = list[0];
    std::free(list);
    release_prim_entity_array(items, 5);
    if (r == 0 && count > 0) {
        print_write_msg("Offset surface solid created as linear swept solid\n");
        return 0;
    }
    return r != 0 ? r : -1;
}

int create_offset_solid_as_sweep_ps(gco_data entry, gco_data* entries, int* body)
{
    const psol* p = entry.header && entry.header->type == GCO_PSOL ? static_cast<const psol*>(entry.data) : nullptr;
    const pofst* offset = p ? static_cast<const pofst*>(p->sub) : nullptr;
    if (!offset || offset->option1 < 0) return -1;
    const gco_data& base = entries[offset->option1];
    if (!base.header || base.header->type != GCO_PSURFACE || !base.data) return -1;
    psurface* sheet = static_cast<psurface*>(base.data);
    const double t = 5e-6 / units_factor;
    tcylinder* tc = nullptr;
    if (convert_psurface_to_tcylinder(sheet, &tc, t) != 0 || !tc) {
        free_tcylinder(&tc);
        return -1;
    }
    // Orientation of the sheet against the extrusion at its first control point.
    double point[3], eval_sheet[9], eval_tc[9], uv_sheet[2] = {0, 0}, uv_tc[2] = {0, 0}, n1[3], n2[3];
    for (int k = 0; k < 3; ++k) point[k] = sheet->rows[0][0][k] + sheet->origin[k];
    int r = -1;
    if (invert_point_on_psurface(point, sheet, 10 * t, 0, 0, eval_sheet, uv_sheet) == 0 &&
        invert_point_on_tcylinder(point, tc, 10 * t, 0, 0, eval_tc, uv_tc) == 0 &&
        unit_cross_product(eval_sheet + 3, eval_sheet + 6, n1, 10 * t) == 0 &&
        unit_cross_product(eval_tc + 3, eval_tc + 6, n2, 10 * t) == 0) {
        const int sign = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2] > 0 ? 1 : -1;
        r = create_offset_solid_as_linear_sweep(entry, entries, tc, sign, body);
    }
    free_tcylinder(&tc);
    return r;
}
