/*
 * Checks how the facetting settings are obtained: the face limit parsed from an environment
 * variable and cached, the default tolerance chosen by caller and units, and the guard that
 * restores facet_tol on leaving a scope.
 */
#include "facets/facet_settings.h"

#include "model/ogl_fsurf.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(FaceUvLimit, ParsesTheLeadingSignedInteger)
{
    struct row {
        const char* text;
        int limit;
    };
    // Text without a leading number gives 0, the same as an absent variable.
    const row rows[] = {{nullptr, 0}, {"", 0}, {"40", 40}, {"-40", -40}, {"0", 0},
                        {"+7", 7}, {"12abc", 12}, {"abc", 0}, {"  25", 25}, {"-", 0}};
    for (const row& r : rows)
        EXPECT_EQ(parse_max_face_uv(r.text), r.limit) << (r.text ? r.text : "(absent)");
}

TEST(FaceUvLimit, IsReadOncePerProcess)
{
    reset_max_face_uv_limit();
    setenv("QN_MAX_FACE_UV", "40", 1);
    EXPECT_EQ(max_face_uv_limit(), 40);
    setenv("QN_MAX_FACE_UV", "-3", 1);
    EXPECT_EQ(max_face_uv_limit(), 40);
    reset_max_face_uv_limit();
    EXPECT_EQ(max_face_uv_limit(), -3);
    unsetenv("QN_MAX_FACE_UV");
    reset_max_face_uv_limit();
    EXPECT_EQ(max_face_uv_limit(), 0);
    // Drops the cached 0, so that a later reader in this process looks at the environment again.
    reset_max_face_uv_limit();
}

TEST(FacetTolDefaults, EachCallerSettlesItsOwnDefault)
{
    double saved_units = units_factor;
    struct row {
        facet_tol_caller caller;
        double units;
        double current;
        double expected;
    };
    // Whether the current value is kept depends on the caller: -0.5 is replaced for FACET_TOL_FACE
    // but kept for FACET_TOL_JT_POLYGONS. Defaults are divided by the units factor, .01 / 25.4 in
    // the second row, except that a factor of 0 leaves .1 undivided.
    const row rows[] = {
        {FACET_TOL_FACE, 1.0, -1.0, .01},          {FACET_TOL_FACE, 25.4, -0.5, .01 / 25.4},
        {FACET_TOL_FACE, 1.0, 0.2, 0.2},           {FACET_TOL_JT_BREP, 1.0, 0.0, .1},
        {FACET_TOL_JT_BREP, 1000.0, 5e-12, .1 / 1000}, {FACET_TOL_JT_BREP, 1.0, 0.05, 0.05},
        {FACET_TOL_JT_BREP, 0.0, 0.0, .1},         {FACET_TOL_GCO_FACETS, 25.4, 0.0, .1 / 25.4},
        {FACET_TOL_JT_POLYGONS, 1.0, -1.0, .001},  {FACET_TOL_JT_POLYGONS, 1.0, -0.5, -0.5},
    };
    for (const row& r : rows) {
        units_factor = r.units;
        EXPECT_DOUBLE_EQ(default_facet_tol(r.caller, r.current), r.expected) << r.caller << " " << r.current;
    }
    units_factor = saved_units;
}

TEST(FacetTolRestore, PutsTheCallersValueBack)
{
    facet_tol = 0.25;
    {
        facet_tol_restore keep;
        facet_tol = 0.025;
    }
    EXPECT_EQ(facet_tol, 0.25);
    facet_tol = 0.0;
}
