// Point-list inversion onto a surface in two walks from the middle of the list.

#include "brep/validate/point_list_inversion.h"

#include "geom/eval/inversion/surface_point_lists.h"
#include "geom/eval/ranges/surface_ranges.h"

#include <cmath>
#include <cstring>
#include <vector>

int invert_point_list_on_surface(const double* points, int n, gco_data* entries, int surface_id,
                                 double tol, double* sdata, double* uv)
{
    if (n < 1) return -1;
    if (eval_psurface_normals_along_points(points, n, entries, surface_id, tol, sdata, uv) == 0) return 0;
    const int b = n / 2;
    // With fewer than 3 points the second half would hold at most one point, and the start guess
    // below needs two results from it.
    if (n < 3 || b < 1)
        return eval_surface_normals_along_points(points, n, entries, surface_id, tol, sdata, uv) == 0 ? 0 : -1;
    if (eval_surface_normals_along_points(points + 3 * b, n - b, entries, surface_id, tol, sdata + 9 * b, uv + 2 * b) != 0)
        return -1;
    auto sq = [](const double* p, const double* q) {
        return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
    };
    const double* pb = points + 3 * b;
    const double s = sq(pb, pb + 3), c2 = sq(pb, pb - 3);
    // How far to step back, as a fraction of the first forward step, taken from squared distances
    // and held to at most 0.5: s 4 and c2 1 give 0.25. A tiny s also gives 0.5, which avoids
    // dividing by it.
    const double c = (c2 > 0.5 * s || s < 1e-4) ? 0.5 : c2 / s;
    double box[4];
    get_surface_param_range(entries, surface_id, box);
    const double* r = uv + 2 * b;
    const double* d = uv + 2 * (b + 1);
    // Reversed first half: points b - 1, b - 2, ..., 0.
    std::vector<double> rpoints(3 * b), rsdata(9 * b), ruv(2 * b);
    for (int i = 0; i < b; i++) std::memcpy(&rpoints[3 * i], points + 3 * (b - 1 - i), 3 * sizeof(double));
    for (int k = 0; k < 2; k++) {
        const double range = box[k + 2] - box[k];
        // Steps back from r, away from d: r 0.4, d 0.5 and c 0.25 give 0.375. A jump of a quarter
        // of the range or more, as across a seam, says nothing of the direction, so r itself is
        // used.
        double g = std::fabs(r[k] - d[k]) < 0.25 * range ? r[k] + c * (r[k] - d[k]) : r[k];
        // A guess outside the range moves to the nearer bound, unless r already lies beyond that
        // bound; then r is kept.
        if (g < box[k]) g = r[k] < box[k] ? r[k] : box[k];
        else if (g > box[k + 2]) g = r[k] > box[k + 2] ? r[k] : box[k + 2];
        ruv[k] = g;
    }
    const double* sb = sdata + 9 * b;
    // Cross product of d/du and d/dv at the middle point, handed to the backward walk as its
    // starting normal.
    const double normal[3] = {sb[4] * sb[8] - sb[5] * sb[7], sb[5] * sb[6] - sb[3] * sb[8], sb[3] * sb[7] - sb[4] * sb[6]};
    if (eval_surface_normals_along_curve(rpoints.data(), b, entries, surface_id, tol, normal, rsdata.data(), ruv.data()) != 0)
        return -1;
    for (int i = 0; i < b; i++) {
        std::memcpy(sdata + 9 * (b - 1 - i), &rsdata[9 * i], 9 * sizeof(double));
        std::memcpy(uv + 2 * (b - 1 - i), &ruv[2 * i], 2 * sizeof(double));
    }
    return 0;
}
