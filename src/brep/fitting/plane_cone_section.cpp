// Plane sections of cones and cylinders.
#include "brep/fitting/plane_cone_section.h"

#include "geom/eval/base/analytic_recognition.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <cstdlib>

// Works out the section from the tilt between the plane's normal and the axis, which reduces it to
// one quadratic whose terms give the centre and both half axes. The surface-of-revolution entry
// first has the analytic surface recognised, copies its axis data out and frees the record. It
// then turns the axis to the normal's side, as the closed form expects, and builds a conic from
// the result. Parabolic and open sections are refused.
int plane_cone_section(const double* a, const double* d, double r0, double half, const double* n,
                       const double* o, const double* fallback, const double* vvec, const double* p_ref,
                       double tol, double* centre, double* u, double* v, double* j, double* k)
{
    double p[3], t = 0.0;
    cross_product(d, n, p);
    // With the axis along the normal, p can be any direction across it and t stays 0, so d has to
    // point the same way as n here. The section is then a circle of radius r0 + w * tan(half).
    if (std::sqrt(dot3(p, p)) < 5e-8) {
        if (unit_cross_product(d, fallback, p, tol) != 0 && unit_cross_product(d, vvec, p, tol) != 0) return -1;
    } else {
        normalise_vector(p);
        double c = dot3(n, d);
        // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
        c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
        t = std::acos(c);
    }
    if (p_ref && dot3(p, p_ref) < 0)
        for (int i = 0; i < 3; i++) p[i] = -p[i];
    double q[3];
    if (unit_cross_product(p, d, q, tol) != 0) return -1;
    if (unit_cross_product(p, n, u, tol) != 0) return -1;
    if (unit_cross_product(n, u, v, tol) != 0) return -1;
    // Turning p towards p_ref also turns u, so the tilt changes sign with it and the centre stays
    // where it was.
    if (dot3(n, q) < 0) t = -t;
    const double w = dot3(n, o) - dot3(n, a);
    const double f = std::tan(half), c = std::cos(t), s = std::sin(t);
    // h reaches 0 when the plane is parallel to a generator line. A cylinder of radius 2 tilted by
    // 60 degrees with w = 0 has h = .25 and r2 = 4, so j = 4 and k = 2.
    const double h = c * c - s * s * f * f;
    if (std::fabs(h) < 1e-6) return 1;
    if (h < 0) return -1;
    const double i = c * w * f + r0;
    const double l = (i * f + c * w) * s;
    const double e = -l / h;
    const double r2 = i * i - s * s * w * w + l * l / h;
    if (r2 < 0) return -1;
    for (int m = 0; m < 3; m++) centre[m] = a[m] + e * u[m] + w * n[m];
    *j = std::sqrt(r2 / h);
    *k = std::sqrt(r2);
    return 0;
}

int intersect_srev_cone_with_plane(const srevolution* srev, const plane* pl, conic** out)
{
    if (!srev || !pl || !out) return -1;
    *out = nullptr;
    void* record = nullptr;
    int type = 0, sense = 0;
    if (!srev->generator || srev->generator->curve_type != 3) return -1;
    if (srev_to_analytic_surface(srev, 5e-5, &record, &type, &sense) != 0 || !record) return -1;
    double a[3], d[3], r0 = 0.0, half = 0.0;
    int known = 1;
    if (type == 31) {
        cylinder* cy = (cylinder*)record;
        copy3(cy->point, a);
        copy3(cy->axis, d);
        r0 = cy->radius;
        free_cylinder(&cy);
    } else if (type == 32) {
        cone* co = (cone*)record;
        copy3(co->point, a);
        copy3(co->axis, d);
        r0 = co->radius;
        half = co->cone_angle;
        free_cone(&co);
    } else {
        // A sphere or torus is still an allocated record, so it is freed before the surface is
        // refused.
        known = 0;
        if (type == 33) {
            sphere* sp = (sphere*)record;
            free_sphere(&sp);
        } else if (type == 34) {
            torus* to = (torus*)record;
            free_torus(&to);
        }
    }
    if (!known) return -1;
    double n[3];
    if (unit_cross_product(pl->uvec, pl->vvec, n, 1e-5) != 0) return -1;
    if (normalise_vector(d) != 0) return -1;
    // Along the reversed axis the radius shrinks where it grew before, so the half angle changes
    // sign to describe the same cone.
    if (dot3(d, n) < 0) {
        for (int i = 0; i < 3; i++) d[i] = -d[i];
        half = -half;
    }
    double centre[3], u[3], v[3], jj = 0, kk = 0;
    if (plane_cone_section(a, d, r0, half, n, pl->org, pl->uvec, pl->vvec, nullptr, 1e-5, centre, u, v, &jj, &kk) != 0)
        return -1;
    double local[3], m[9];
    if (to_local_frame(centre, u, v, local, m) != 0) return -1;
    conic* c = nullptr;
    if (std::fabs(jj - kk) > 1e-5)
        c = create_conic(CONIC_ELLIPSE, local, 0.0, jj, kk, 0.0, 2.0 * PI, m);
    else
        c = create_conic(CONIC_ARC, local, jj, 0.0, 2.0 * PI, m);
    if (!c) return -1;
    *out = c;
    return 0;
}
