// Face sampling and the surface check summary of the entity listing.
#include "model/surface_check.h"

#include "model/attributes.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

// Key of a surface-check point attribute (up to five doubles, the point first).
static const int SURFACE_CHECK_POINT_KEY = 241103;
// Distance of a pair not yet measured.
static const double UNMEASURED_DISTANCE = 1000000.0;
// Default chord tolerance of facetting, in millimetres.
static const double DEFAULT_FACET_TOL_MM = .01;
// Difference under which the facet tolerance counts as its default.
static const double FACET_TOL_SAME = 1e-8;

// Every label is a string literal, so callers own nothing and may keep the pointer. The longest
// one, the seven blanks for a type above the torus, needs eight bytes with its terminator, which
// is exactly the size of face_sample::label; a longer label would be cut short in
// sample_face_points.
const char* surface_check_label(int surface_type)
{
    switch (surface_type) {
    case GCO_PSURFACE: return "PSURF ";
    case GCO_TCYLINDER: return "TCYL  ";
    case GCO_SREVOLUTION: return "SREV  ";
    case GCO_RSURFACE: return "RSURF ";
    case GCO_PLANE: return "PLANE ";
    case GCO_CYLINDER: return "CYL   ";
    case GCO_CONE: return "CONE  ";
    case GCO_SPHERE: return "SPHERE";
    case GCO_TORUS: return "TORUS ";
    default: return surface_type > GCO_TORUS ? "       " : "";
    }
}

void print_time_stamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    char text[64];
    print_info_msg("  %s", asctime_r(&local, text));
}

int get_face_facet_points(gco_data* items, int face_id, std::vector<double>* points)
{
    points->clear();
    int position = -1;
    while (find_next_attribute(items, face_id, SURFACE_CHECK_POINT_KEY, &position) == 0) {
        // The buffer is zeroed for each attribute, so a coordinate the call does not fill is
        // stored as 0 and not as a leftover of the point before. Only the first three doubles are
        // kept, which holds the list at exactly three per point.
        double values[5] = {0, 0, 0, 0, 0};
        int n = 5;
        get_double_attribute_values(items, face_id, position, &n, values);
        points->insert(points->end(), values, values + 3);
    }
    if (points->empty()) {
        print_debug_msg("FACET : Found NO points on face %d \n", face_id);
        return -1;
    }
    print_debug_msg("FACET : Found %d points on face %d \n", (int)(points->size() / 3), face_id);
    return 0;
}

// Takes each pair once, n(n-1)/2 of them, so 1000 points mean 499500 pairs; sample_face_points
// therefore calls it only from diagnostics level 2 on. `pair` is written only when a closer pair
// turns up, so with fewer than two points it keeps what the caller put there.
int find_closest_facet_points(int n, const double* points, double* distance, double pair[2][3])
{
    if (debug_on) {
        print_info_msg("INFO : Face pts (%d) Start time :", n);
        print_time_stamp();
    }
    double best = UNMEASURED_DISTANCE;
    for (int i = 0; i < n; i++) {
        const double* p = points + 3 * i;
        for (int j = i + 1; j < n; j++) {
            const double* q = points + 3 * j;
            double dx = std::fabs(p[0] - q[0]), dy = std::fabs(p[1] - q[1]), dz = std::fabs(p[2] - q[2]);
            // A distance is never smaller than its largest axis difference, so one difference of
            // `best` or more rules the pair out before the square root. With `best` at 2, a pair
            // that lies 3 apart in x is skipped. Once two points coincide, `best` is 0 and the
            // later pairs are all skipped here.
            if (dx >= best || dy >= best || dz >= best) continue;
            double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d < best) {
                best = d;
                std::memcpy(pair[0], p, sizeof pair[0]);
                std::memcpy(pair[1], q, sizeof pair[1]);
            }
        }
    }
    *distance = best;
    if (debug_on) {
        print_info_msg(" (Min dist = %f) End :", best);
        print_time_stamp();
        print_info_msg("\n");
    }
    return 0;
}

// A face without points is still recorded, with npoints 0, although the result is -1, so that
// result alone does not tell whether the list has grown.
int sample_face_points(gco_data* items, int face_id, std::vector<body_sample>* bodies)
{
    if (!surf_check || surf_check_diags <= 0 || !items || face_id < 0 || !bodies) return -1;
    const face* record = static_cast<const face*>(items[face_id].data);
    if (!record || !items[face_id].header || items[face_id].header->type != GCO_FACE) return -1;
    int solid_id = record->solid;
    body_sample* body = nullptr;
    // A solid gets its record at its first face, so at most one entry matches. Faces with the same
    // negative solid index share a record too, with he_id -1 because there is no item to read it
    // from.
    for (body_sample& b : *bodies)
        if (b.solid_id == solid_id) body = &b;
    if (!body) {
        // The push may move the whole vector, so the pointer is taken from back() only afterwards.
        // It stays valid below because nothing else is added to `bodies` before the sample is
        // stored.
        bodies->push_back(body_sample{solid_id, solid_id >= 0 ? items[solid_id].he_id : -1, 0.0, -1, {}});
        body = &bodies->back();
    }
    face_sample sample = {};
    sample.face_id = face_id;
    sample.he_id = items[face_id].he_id;
    int surface_type = record->surfid >= 0 && items[record->surfid].header ? items[record->surfid].header->type : 0;
    std::snprintf(sample.label, sizeof sample.label, "%s", surface_check_label(surface_type));
    sample.distance = UNMEASURED_DISTANCE;
    std::vector<double> points;
    int result = get_face_facet_points(items, face_id, &points);
    if (result == 0) {
        sample.npoints = (int)(points.size() / 3);
        if (surf_check_diags >= 2)
            find_closest_facet_points(sample.npoints, points.data(), &sample.distance, sample.pair);
    }
    body->faces.push_back(sample);
    return result;
}

static const char* const BLANK_BOX = "<CHCK>|                                                       |\n";
static const char* const TABLE_RULE = "<CHCK>|------------+---------+------------+-------------------+\n";

static void print_read_leg_box()
{
    static const char* const top[] = {
        "<CHCK>+----------------------------------------------------------------+\n",
        "<CHCK>|                      READ leg Summary                          |\n",
        "<CHCK>|                      ================                          |\n",
        "<CHCK>|                                                                |\n",
    };
    for (const char* line : top) print_info_msg("%s", line);
    if (main_status != 0) print_info_msg("<CHCK>|  READ errors reported  - check progress file for details       |\n");
    else print_info_msg("<CHCK>|   NO READ errors have been reported                            |\n");
    print_info_msg("<CHCK>|                                                                |\n");
    print_info_msg("<CHCK>+----------------------------------------------------------------+\n");
    print_info_msg("\n");
    print_info_msg("\n");
}

static void print_tolerance_box()
{
    print_info_msg("<CHCK>|-------------------------------------------------------+\n");
    print_info_msg("<CHCK>|                Surface Checking Summary               |\n");
    print_info_msg("<CHCK>|                ========================               |\n");
    print_info_msg("<CHCK>|                                                       |\n");
    print_info_msg("<CHCK>| Facetting Tolerance used to generate points           |\n");
    // The default is fixed in millimetres and divided by units_factor to reach the unit of
    // facet_tol: a factor of 1 gives 0.01, a factor of 25.4 about 0.000394. The comparison allows
    // a small difference because the division may not reproduce the stored value exactly.
    double default_tol = DEFAULT_FACET_TOL_MM / units_factor;
    if (std::fabs(facet_tol - default_tol) > FACET_TOL_SAME) {
        print_info_msg("<CHCK>|   facet_tol = %-6.6f                                |\n", facet_tol);
        print_info_msg("<CHCK>|  (Note : default = %-6.6f)                          |\n", default_tol);
    } else {
        print_info_msg("<CHCK>|   facet_tol = %-6.6f (this is the default value)    |\n", facet_tol);
        print_info_msg("<CHCK>|  Use option 'facet_tol  <tol value>' to change this   |\n");
    }
    print_info_msg("<CHCK>|    ***********************************************    |\n");
    print_info_msg("<CHCK>|    *  smaller tol = denser spread of points      *    |\n");
    print_info_msg("<CHCK>|    *              = increased translation times! *    |\n");
    print_info_msg("<CHCK>|    ***********************************************    |\n");
}

int print_surface_check_summary(std::vector<body_sample>* bodies)
{
    if (!surf_check || surf_check_diags <= 0) return -1;
    const int full = surf_check_diags >= 2;
    print_read_leg_box();
    print_tolerance_box();
    const char* separator = BLANK_BOX;
    for (size_t b = 0; bodies && b < bodies->size(); b++) {
        body_sample& body = (*bodies)[b];
        print_info_msg("%s", separator);
        // At the full level each body can have a closest-pair block under its rows, so the column
        // heads are repeated per body. At level 1 the rows form one table and the heads are
        // printed once.
        if (b == 0 || full) {
            print_info_msg("%s", TABLE_RULE);
            print_info_msg("<CHCK>| Body Id    | Face Id |  SurfType  |  No. of points    |\n");
            print_info_msg("%s", TABLE_RULE);
        }
        for (const face_sample& f : body.faces) {
            char row[128];
            std::snprintf(row, sizeof row, "<CHCK>|  %-7d   | %-7d | %-10.10s | %7d           |", body.he_id, f.he_id,
                          f.label, f.npoints);
            print_info_msg("%s\n", row);
        }
        if (full) {
            for (size_t k = 0; k < body.faces.size(); k++) {
                const face_sample& f = body.faces[k];
                // Picks the face whose closest pair lies furthest apart: distances of 0.5, 2.0 and
                // 1.25 give extreme 2.0 and extreme_face 1. Coincident points, at distance 0, are
                // passed over. The result is kept in the body, and the strict comparison makes a
                // second call end at the same face.
                if (f.npoints > 0 && f.distance > 0.0 && f.distance > body.extreme) {
                    body.extreme = f.distance;
                    body.extreme_face = (int)k;
                }
            }
            if (body.extreme_face >= 0) {
                const face_sample& f = body.faces[body.extreme_face];
                print_info_msg("%s", BLANK_BOX);
                print_info_msg("<CHCK>|  Max dist between adjacent points = %-6.6f          |\n", f.distance);
                print_info_msg("<CHCK>|   Face id = %-7d                                   |\n", f.he_id);
                print_info_msg("<CHCK>|   Coords (%-6.6f %-6.6f %-6.6f)               |\n", f.pair[0][0], f.pair[0][1],
                               f.pair[0][2]);
                print_info_msg("<CHCK>|          (%-6.6f %-6.6f %-6.6f)               |\n", f.pair[1][0], f.pair[1][1],
                               f.pair[1][2]);
            }
        }
        // The separator is printed before the next body and once more after the last one, so it
        // also closes the table. With no bodies the blank line set at the start is printed
        // instead.
        separator = full ? BLANK_BOX : TABLE_RULE;
    }
    print_info_msg("%s", separator);
    if (full) print_info_msg("%s", TABLE_RULE);
    print_info_msg("\n");
    return 0;
}
