#include "blockops/face_reversal.h"

#include "model/curve_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>
#include <vector>

// Each domain is walked the other way round with its directions and uv curves; reversing
// twice gives the face back.
TEST(ReverseGcoFace, ReversesEachDomainAndTwiceRestores)
{
    face* f = create_face(FACE_ARRAYS, 1, 2, 2, 4, 1);
    f->nedges[0] = 3;
    f->nedges[1] = 1;
    const int uses[4] = {11, 12, 13, -5};
    for (int k = 0; k < 4; ++k) f->edgeptr[k] = uses[k];
    f->direction[1] = -1;
    const double poles[3][4] = {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}};
    f->curvelist[0] = create_pcurve(PCURVE_BEZIER, 2, 3, &poles[0][0]);
    pcurve* first = f->curvelist[0];
    reverse_gco_face(&f);
    EXPECT_EQ(f->dirn, -1);
    EXPECT_EQ(std::vector<int>(f->edgeptr, f->edgeptr + 4), (std::vector<int>{13, 12, 11, -5}));
    EXPECT_EQ(std::vector<int>(f->direction, f->direction + 4), (std::vector<int>{-1, 1, -1, -1}));
    EXPECT_EQ(f->curvelist[2], first);
    EXPECT_DOUBLE_EQ(first->points[0][0], 2.0);   // the curve itself runs the other way
    reverse_gco_face(&f);
    EXPECT_EQ(f->dirn, 1);
    EXPECT_EQ(std::vector<int>(f->edgeptr, f->edgeptr + 4), (std::vector<int>{11, 12, 13, -5}));
    EXPECT_EQ(std::vector<int>(f->direction, f->direction + 4), (std::vector<int>{1, -1, 1, 1}));
    EXPECT_EQ(f->curvelist[0], first);
    EXPECT_DOUBLE_EQ(first->points[0][0], 0.0);
    free_face(&f);
}
