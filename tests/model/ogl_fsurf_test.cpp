// The facet tolerance scope: facet_tol comes back to its value at the scope's start on
// every return path, with nested scopes and with changes made inside.
#include "model/ogl_fsurf.h"

#include <gtest/gtest.h>

namespace {

// An entry point with three ways out: it settles a default (.1 mm at 25.4 mm per unit),
// facets a coarse pass at ten times the value in an inner scope, and returns early or late.
double tolerance_seen_by_coarse_pass = 0.0;

int facet_with_early_returns(int way_out)
{
    Facet_Tol_Scope keep;
    if (facet_tol < 1e-8 / 25.4) facet_tol = 0.1 / 25.4;
    if (way_out == 0) return -1;
    {
        Facet_Tol_Scope coarse(10.0 * facet_tol);
        tolerance_seen_by_coarse_pass = facet_tol;
        if (way_out == 1) return -1;
    }
    facet_tol *= 2.0;   // a change the scope must undo as well
    return 0;
}

TEST(FacetTolScope, EveryReturnPathPutsTheStartingValueBack)
{
    struct Case {
        double start;
        int way_out;
        double coarse;   // tolerance the coarse pass saw, 0 when it did not run
    };
    const Case cases[] = {
        {-1.0, 0, 0.0},
        {-1.0, 1, 1.0 / 25.4},
        {-1.0, 2, 1.0 / 25.4},
        {0.0, 2, 1.0 / 25.4},
        {0.5, 1, 5.0},
        {0.5, 2, 5.0},
    };
    const double saved = facet_tol;
    for (const Case& c : cases) {
        facet_tol = c.start;
        tolerance_seen_by_coarse_pass = 0.0;
        facet_with_early_returns(c.way_out);
        EXPECT_EQ(facet_tol, c.start) << c.start << " " << c.way_out;
        EXPECT_DOUBLE_EQ(tolerance_seen_by_coarse_pass, c.coarse) << c.start << " " << c.way_out;
    }
    facet_tol = saved;
}

TEST(FacetTolScope, NestedScopesRestoreInTurn)
{
    const double saved = facet_tol;
    facet_tol = 0.25;
    {
        Facet_Tol_Scope outer(0.5);
        EXPECT_EQ(facet_tol, 0.5);
        {
            Facet_Tol_Scope inner(0.75);
            EXPECT_EQ(facet_tol, 0.75);
        }
        EXPECT_EQ(facet_tol, 0.5);
        facet_tol = 2.0;
    }
    EXPECT_EQ(facet_tol, 0.25);
    facet_tol = saved;
}

}  // namespace
