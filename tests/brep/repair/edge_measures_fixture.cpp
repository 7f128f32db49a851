/*
 * Collects the parameter interval, tolerance figures and curve length of one edge into a record,
 * and compares such a record with expected values as a gtest assertion.
 */
#include "brep/repair/edge_measures_fixture.h"

#include "brep/fitting/edge_tolerance.h"
#include "brep/repair/solid_gaps.h"
#include "brep/validate/edge_interval.h"
#include "model/topology_records.h"

#include <cmath>

// The interval comes first because the tolerance is computed over it. The first non-zero result
// ends the work, and out then keeps the fields filled so far.
int measure_edge_on_its_faces(RepairModel& m, int edge_id, edge_measures* out)
{
    const int r = get_edge_curve_interval(&m.block, edge_id, out->interval);
    if (r != 0) return r;
    const edge* ed = m.edge_of(edge_id);
    out->surf1 = m.face_of(ed->faceid[0])->surfid;
    // The edge needs at least one face, as the first is read unconditionally.
    out->surf2 = ed->nface == 2 ? m.face_of(ed->faceid[1])->surfid : -1;
    double boxes[8];
    const int t = compute_edge_tolerance(&m.block, ed->curvid, out->surf1, out->surf2, out->interval, &out->edge_class,
                                         &out->form1, &out->form2, &out->iso1, &out->iso2, &out->surf_gap, &out->gap1,
                                         &out->gap2, boxes);
    return t != 0 ? t : measure_edge_curve_length(&m.block, edge_id, &out->length);
}

// Reports only the first mismatch, in the order interval, length, class. The length tolerance
// scales with the expected value: 5 allows 5e-6.
testing::AssertionResult edge_interval_length_class(const edge_measures& g, double t0, double t1, double length,
                                                    int edge_class)
{
    if (std::fabs(g.interval[0] - t0) > 1e-9 || std::fabs(g.interval[1] - t1) > 1e-9)
        return testing::AssertionFailure() << "interval " << g.interval[0] << " .. " << g.interval[1];
    if (std::fabs(g.length - length) > 1e-6 * length) return testing::AssertionFailure() << "length " << g.length;
    if (g.edge_class != edge_class) return testing::AssertionFailure() << "angle class " << g.edge_class;
    return testing::AssertionSuccess();
}
