/*
 * Supplies the facet generator with a grid limit from the environment and with a chord tolerance
 * for each kind of caller. The limit is parsed on first use and cached until it is reset.
 * Tolerances come from a rule table and are scaled by units_factor when that is positive, while a
 * guard object restores the global facet_tol at the end of its scope.
 */
#include "facets/facet_settings.h"

#include "model/ogl_fsurf.h"
#include "model/settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

bool limit_read = false;
int limit_value = 0;

struct tol_rule {
    facet_tol_caller caller;
    double fallback_mm;    // default in millimetres (divided by units_factor)
    double fallback_raw;   // default when units_factor is not positive
};

// One row per caller: the default that replaces an unset tolerance.
const tol_rule TOL_RULES[] = {
    {FACET_TOL_FACE, .01, .01},
    {FACET_TOL_JT_BREP, .1, .1},
    {FACET_TOL_GCO_FACETS, .1, .1},
    {FACET_TOL_JT_POLYGONS, .001, .001},
};

}  // namespace

int parse_max_face_uv(const char* text)
{
    if (!text) return 0;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    // Text after the digits is ignored: "12abc" gives 12, "abc" gives 0.
    if (end == text) return 0;
    if (errno == ERANGE || v > INT_MAX) return INT_MAX;
    if (v < -INT_MAX) return -INT_MAX;
    return static_cast<int>(v);
}

int max_face_uv_limit()
{
    if (!limit_read) {
        limit_value = parse_max_face_uv(std::getenv("QN_MAX_FACE_UV"));
        limit_read = true;
    }
    return limit_value;
}

void reset_max_face_uv_limit()
{
    limit_read = false;
    limit_value = 0;
}

double default_facet_tol(facet_tol_caller caller, double current)
{
    const tol_rule* rule = nullptr;
    for (const tol_rule& r : TOL_RULES)
        if (r.caller == caller) rule = &r;
    if (!rule) return current;
    switch (caller) {
    case FACET_TOL_FACE:
        if (current < 0) return units_factor > 0 ? rule->fallback_mm / units_factor : rule->fallback_raw;
        return current;
    case FACET_TOL_JT_BREP:
    case FACET_TOL_GCO_FACETS:
        // The threshold is scaled like the default: with units_factor 25.4 an unset value becomes
        // about .0039. Negative values fall below it too.
        if (units_factor > 0) return current < 1e-8 / units_factor ? rule->fallback_mm / units_factor : current;
        return current < 1e-8 ? rule->fallback_raw : current;
    case FACET_TOL_JT_POLYGONS:
        return current == -1.0 ? rule->fallback_raw : current;
    }
    return current;
}

facet_tol_restore::facet_tol_restore() : saved_(facet_tol) {}

facet_tol_restore::~facet_tol_restore()
{
    facet_tol = saved_;
}
