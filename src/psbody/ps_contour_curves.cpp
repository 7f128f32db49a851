// Kernel curves of contour curves: for the faces of explicit topology (pcurves that are arcs
// become circles) and for scribing (straight pcurves and two-point strings become lines, arc
// pcurves circles, conics of huge radius lines or B-spline curves).
#include "psbody/ps_sweep_body.h"

#include <cmath>
#include <cstdio>

#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/nurbs/base/curve_recognition.h"
#include "model/curve_records.h"
#include "model/settings.h"
#include "platform/pskernel/ki_routines.h"
#include "psbody/ps_geometry.h"

namespace {

void set_contour_type_name(char* type_name, const char* name)
{
    if (type_name) std::snprintf(type_name, 10, "%s", name);
}

// The kernel line through a (model units) along b - a, or a - b for a sense below 1.
int contour_line_ps(const double* a, const double* b, int sense, int* tag)
{
    double point[3], direction[3];
    for (int c = 0; c < 3; ++c) {
        point[c] = a[c] / scale_factor;
        direction[c] = (sense < 1 ? a[c] - b[c] : b[c] - a[c]) / scale_factor;
    }
    int ifail = 0;
    CRLICU(point, direction, tag, &ifail);
    return ifail;
}

}  // namespace

int create_string_line_ps(const string* s, int sense, int* tag)
{
    if (!s || s->nsections != 1 || !s->sections || s->sections[0].npoints != 2) return -1;
    return contour_line_ps(s->sections[0].points[0], s->sections[0].points[1], sense, tag);
}

int create_pcurve_line_ps(const pcurve* c, int sense, int* tag)
{
    if (!c || c->degree != 1 || c->npoints != 2) return -1;
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = c->points[0][k] + c->origin[k];
        b[k] = c->points[1][k] + c->origin[k];
    }
    return contour_line_ps(a, b, sense, tag);
}

int create_contour_curve_ps(gco_data entry, int sense, char* type_name, int* tag)
{
    if (entry.header && entry.header->type == GCO_PCURVE && entry.data) {
        conic* arc = nullptr;
        if (convert_pcurve_to_arc(static_cast<const pcurve*>(entry.data), .01 / units_factor, &arc) == 0 && arc) {
            const int r = create_conic_curve_ps(arc, sense, tag);
            free_conic(&arc);
            set_contour_type_name(type_name, "arc");
            return r;
        }
    }
    return create_curve_ps(&entry, sense, type_name, tag);
}

int create_contour_edge_curve_ps(gco_data entry, int sense, char* type_name, int* tag)
{
    const double tol = 1e-4 / units_factor;
    const int type = entry.header && entry.data ? entry.header->type : 0;
    pcurve* converted = nullptr;
    const pcurve* pc = type == GCO_PCURVE ? static_cast<const pcurve*>(entry.data) : nullptr;
    if (type == GCO_CONIC && static_cast<const conic*>(entry.data)->hmajor > 10000 * scale_factor) {
        // A conic too large for the kernel: its pcurve, a line when straight.
        if (convert_conic_to_pcurve(static_cast<const conic*>(entry.data), &converted) != 0 || !converted) return -1;
        pc = converted;
    }
    int r = -2;  // not made yet
    if (pc) {
        string* line = nullptr;
        conic* arc = nullptr;
        if (pc->degree == 1 && pc->npoints == 2) {
            r = create_pcurve_line_ps(pc, sense, tag);
            set_contour_type_name(type_name, "line");
        } else if (convert_pcurve_to_line(pc, tol, &line) == 0 && line) {
            r = create_string_line_ps(line, sense, tag);
            free_string(&line);
            set_contour_type_name(type_name, "line");
        } else if (!converted && convert_pcurve_to_arc(pc, tol, &arc) == 0 && arc) {
            r = create_circle_ps(arc, sense, tag);
            free_conic(&arc);
            set_contour_type_name(type_name, "arc");
        } else if (converted) {
            r = create_bspline_curve_ps(&converted, sense, tag);
            set_contour_type_name(type_name, "pcurve");
        }
    }
    if (converted) free_pcurve(&converted);
    return r != -2 ? r : create_curve_ps(&entry, sense, type_name, tag);
}
