// The edge-curve dump of the trace output: each curve type's structure dump, nothing for other
// entities.
#include "brep/validate/uv_hermite_fit.h"

#include "geom/eval/base/structure_dumps.h"
#include "geom/eval/geom_test_support.h"
#include "model/gco_block.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

// The expected text comes from calling each type's own print function on the same record, so the
// test pins which dump is picked and that nothing is added around it, while the wording of the
// dumps stays free to change.
TEST(PrintEdgeCurveDebug, EachCurveTypeGetsItsOwnDumpAndOtherEntitiesNothing)
{
    TestBlock block;
    const double centre[3] = {1, 2, 3};
    const int arc = block.add(GCO_CONIC, make_arc(centre, 2.0, 0.5, 2.5));
    const int str = block.add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0, 1, 1, 0}));
    const int pc = block.add(GCO_PCURVE, make_nurbs(2, {0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 0, 1}, {0, 0, 1, 1}, 0));
    const int pl = block.add(GCO_PLANE, create_plane(-1));
    gco_data* e = block.entries();
    struct Case {
        const char* name;
        int id;
        std::string want;
    };
    // The plane stands for entities that are not edge curves: its expected text is empty, so a
    // single stray line fails the case.
    const Case cases[] = {
        {"conic", arc, capture_progress_lines([&] { print_gco_conic((const conic*)e[arc].data); })},
        {"string", str, capture_progress_lines([&] { print_gco_string((const string*)e[str].data); })},
        {"pcurve", pc, capture_progress_lines([&] { print_gco_pcurve((const pcurve*)e[pc].data); })},
        {"plane", pl, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this check a capture that returned nothing would leave both sides empty and the
        // comparison below would still pass.
        if (c.id != pl) {
            EXPECT_FALSE(c.want.empty());
        }
        EXPECT_EQ(capture_progress_lines([&] { print_edge_curve_debug(e, c.id); }), c.want);
    }
}
