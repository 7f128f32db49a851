// Facetted solids to B-rep: the sorted facet sides against hand-worked lists, and closed
// polyhedra (cube, tetrahedron, prism, a concave L prism, a frame with a hole through it)
// converted to plane faces whose edges pair up, whose volume (divergence theorem on the uv
// loops of the planes) equals the facetted solid's, with the Part's failures and messages.
#include "brep/validate/fsol_edge_sort.h"
#include "brep/validate/fsol_to_brep.h"
#include "brep/validate/topology_check.h"
#include "model/entity_header.h"
#include "model/fsol_records.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/progress_fixture.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/curve_records.h"
#include "model/colours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Loop = std::vector<int>;
using Facet = std::vector<Loop>;

// An fsol entry of the given points and facets (outer loop first); each facet's normal by
// Newell's rule from its first loop unless one is given.
struct FsolEntry {
    gco_data entry{};
    FsolEntry(const std::vector<double>& xyz, const std::vector<Facet>& facets, const double* normal = nullptr,
              int colour = FACET_NO_COLOUR)
    {
        const int nv = (int)xyz.size() / 3, nf = (int)facets.size();
        fsol* s = create_fsol(FSOL_ARRAYS, nv, nf);
        for (int i = 0; i < nv; i++)
            for (int k = 0; k < 3; k++) s->verts[i][k] = xyz[3 * i + k];
        for (int j = 0; j < nf; j++) {
            fsol_facet& f = s->facets[j];
            std::vector<int32_t> flat;
            for (const Loop& l : facets[j]) {
                flat.push_back((int32_t)l.size());
                flat.insert(flat.end(), l.begin(), l.end());
            }
            f.nloops = (int32_t)facets[j].size();
            f.loops = (int32_t*)gco_malloc(sizeof(int32_t) * flat.size());
            std::copy(flat.begin(), flat.end(), f.loops);
            f.colour = colour;
            double n[3] = {0, 0, 0};
            const Loop& l = facets[j][0];
            for (size_t i = 0; i < l.size(); i++) {
                const double* a = s->verts[l[i]];
                const double* b = s->verts[l[(i + 1) % l.size()]];
                n[0] += (a[1] - b[1]) * (a[2] + b[2]);
                n[1] += (a[2] - b[2]) * (a[0] + b[0]);
                n[2] += (a[0] - b[0]) * (a[1] + b[1]);
            }
            for (int k = 0; k < 3; k++) f.normal[k] = normal ? normal[k] : n[k];
        }
        entry.header = create_entity_header(HEADER_CREATE_FIELDS, GCO_FSOL, 7, 'm', 'y', 'y', 'n');
        entry.data = s;
    }
    ~FsolEntry() { release_entry_contents(&entry, 0); }
    const fsol* record() const { return (const fsol*)entry.data; }
};

// The converted entries, freed at the end.
struct Converted {
    gco_data* items = nullptr;
    int count = 0;
    ~Converted()
    {
        gco_block b{items, count, count, -1};
        if (items) free_gco_block(&b);
    }
};

// Volume of the facetted solid: triangle fans of every loop.
double fsol_volume(const fsol* s)
{
    double vol = 0;
    for (int j = 0; j < s->nfacets; j++) {
        const int32_t* lp = s->facets[j].loops;
        for (int l = 0; l < s->facets[j].nloops; l++) {
            const int n = *lp++;
            const double* a = s->verts[lp[0]];
            for (int i = 1; i + 1 < n; i++) {
                const double* b = s->verts[lp[i]];
                const double* c = s->verts[lp[i + 1]];
                vol += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                       a[2] * (b[0] * c[1] - b[1] * c[0]);
            }
            lp += n;
        }
    }
    return vol / 6;
}

// Volume of the B-rep: per face the signed uv area of its loops (from the uv lines) times the
// plane's distance term, a third of the sum.
double brep_volume(gco_data* items)
{
    const brep* b = (const brep*)items[0].data;
    int total = 0;
    for (int s = 0; s < b->nshells; s++) total += b->nfaces[s];
    double vol = 0;
    for (int i = 0; i < total; i++) {
        const face* f = (const face*)items[b->faceid[i]].data;
        const plane* p = (const plane*)items[f->surfid].data;
        int uses = 0;
        for (int d = 0; d < f->ndom; d++) uses += f->nedges[d];
        double area = 0;
        for (int k = 0; k < uses; k++) {
            const pcurve* c = f->curvelist[k];
            const double u0 = c->origin[0], v0 = c->origin[1];
            const double u1 = u0 + c->points[1][0], v1 = v0 + c->points[1][1];
            area += (u0 * v1 - u1 * v0) / 2;
        }
        vol += area * -p->d * f->dirn;
    }
    return vol / 3;
}

std::vector<double> box_points(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return {x0, y0, z0, x1, y0, z0, x1, y1, z0, x0, y1, z0, x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y1, z1};
}

// The six faces of a box on points base .. base + 7, counter-clockwise seen from outside.
std::vector<Facet> box_facets(int o)
{
    return {{{o + 0, o + 3, o + 2, o + 1}}, {{o + 4, o + 5, o + 6, o + 7}}, {{o + 0, o + 1, o + 5, o + 4}},
            {{o + 1, o + 2, o + 6, o + 5}}, {{o + 2, o + 3, o + 7, o + 6}}, {{o + 3, o + 0, o + 4, o + 7}}};
}

// A prism over a counter-clockwise polygon (in z = 0) up to z = h: its cap facets and walls.
void prism(const std::vector<double>& xy, double h, std::vector<double>* pts, std::vector<Facet>* facets)
{
    const int n = (int)xy.size() / 2;
    for (int z = 0; z < 2; z++)
        for (int i = 0; i < n; i++) pts->insert(pts->end(), {xy[2 * i], xy[2 * i + 1], z * h});
    Loop bottom, top;
    for (int i = n - 1; i >= 0; i--) bottom.push_back(i);
    for (int i = 0; i < n; i++) top.push_back(n + i);
    facets->push_back({bottom});
    facets->push_back({top});
    for (int i = 0; i < n; i++) facets->push_back({{i, (i + 1) % n, n + (i + 1) % n, n + i}});
}

}  // namespace

TEST(FsolEdgeSort, SidesSplitByDirectionAndSorted)
{
    // Triangles (0, 1, 2) and (2, 1, 3) sharing the side 1-2.
    FsolEntry e({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {{{0, 1, 2}}, {{2, 1, 3}}});
    int fwd[12], fk[12], bwd[12], bk[12], nf = -1, nb = -1;
    ASSERT_EQ(sort_fsol_facet_edges(e.record(), 4, 2, fwd, fk, bwd, bk, &nf, &nb), 0);
    ASSERT_EQ(nf, 3);
    ASSERT_EQ(nb, 3);
    const int want_f[6] = {0, 1, 1, 2, 1, 3}, want_b[6] = {0, 2, 1, 2, 2, 3};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(fwd[i], want_f[i]) << i;
        EXPECT_EQ(bwd[i], want_b[i]) << i;
    }
}

TEST(FsolEdgeSort, OrderHoldsBeyondTheIntKeyRange)
{
    // Points 50000 and 50001 with 0: a key smaller x count + larger would pass 2^31.
    std::vector<double> xyz(3 * 50002, 0.0);
    xyz[3 * 50000] = 1;
    xyz[3 * 50001 + 1] = 1;
    FsolEntry e(xyz, {{{50001, 50000, 0}}, {{0, 50000, 50001}}});
    std::vector<int> fwd(12), fk(12), bwd(12), bk(12);
    int nf = 0, nb = 0;
    ASSERT_EQ(sort_fsol_facet_edges(e.record(), 50002, 2, fwd.data(), fk.data(), bwd.data(), bk.data(), &nf, &nb), 0);
    ASSERT_EQ(nf, 3);
    const int want_f[6] = {0, 50000, 0, 50001, 50000, 50001};
    for (int i = 0; i < 6; i++) EXPECT_EQ(fwd[i], want_f[i]) << i;
}

class FsolMessages : public ProgressFixture {};

TEST_F(FsolMessages, RepeatedPointInALoopIsASortingError)
{
    FsolEntry e({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1}, {{{5, 5, 7}}});
    int fwd[12], fk[12], bwd[12], bk[12], nf = 0, nb = 0;
    EXPECT_EQ(sort_fsol_facet_edges(e.record(), 8, 1, fwd, fk, bwd, bk, &nf, &nb), -1);
    EXPECT_EQ(written(), "Sorting error - facet 0 uses point 5 twice\n");
}

TEST(FsolToBrep, ClosedPolyhedraBecomeClosedPlaneFacedSolids)
{
    struct Case {
        const char* name;
        std::vector<double> pts;
        std::vector<Facet> facets;
        int entries;   // 1 + 2F + 2E + V
        int shells;
    };
    std::vector<Case> cases;
    cases.push_back({"cube", box_points(0, 0, 0, 1, 1, 1), box_facets(0), 45, 1});
    cases.push_back({"tetrahedron", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
                     {{{0, 2, 1}}, {{0, 1, 3}}, {{1, 2, 3}}, {{2, 0, 3}}}, 1 + 8 + 12 + 4, 1});
    {
        Case c{"triangular prism", {}, {}, 1 + 10 + 18 + 6, 1};
        prism({0, 0, 2, 0, 0, 1}, 3, &c.pts, &c.facets);
        cases.push_back(c);
    }
    {
        // An L: concave corner at (1, 1).
        Case c{"L prism", {}, {}, 1 + 16 + 36 + 12, 1};
        prism({0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2}, 1, &c.pts, &c.facets);
        cases.push_back(c);
    }
    {
        // A 3 x 3 frame of height 1 with a 1 x 1 hole through it: caps with an inner loop.
        Case c{"frame with a hole", {}, {}, 0, 1};
        c.pts = box_points(0, 0, 0, 3, 3, 1);
        const std::vector<double> inner = box_points(1, 1, 0, 2, 2, 1);
        c.pts.insert(c.pts.end(), inner.begin(), inner.end());
        c.facets = {{{0, 3, 2, 1}, {8, 9, 10, 11}}, {{4, 5, 6, 7}, {12, 15, 14, 13}},
                    {{0, 1, 5, 4}}, {{1, 2, 6, 5}}, {{2, 3, 7, 6}}, {{3, 0, 4, 7}},
                    // The hole's walls face inwards, towards its axis.
                    {{8, 12, 13, 9}}, {{9, 13, 14, 10}}, {{10, 14, 15, 11}}, {{11, 15, 12, 8}}};
        c.entries = 1 + 20 + 48 + 16;
        cases.push_back(c);
    }
    {
        Case c{"two cubes", box_points(5, 0, 0, 6, 1, 1), box_facets(0), 89, 2};
        const std::vector<double> second = box_points(0, 0, 0, 1, 1, 1);
        c.pts.insert(c.pts.end(), second.begin(), second.end());
        const std::vector<Facet> more = box_facets(8);
        c.facets.insert(c.facets.end(), more.begin(), more.end());
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FsolEntry e(c.pts, c.facets);
        Converted out;
        ASSERT_EQ(convert_fsol_to_brep(&e.entry, &out.items, &out.count), 0);
        EXPECT_EQ(out.count, c.entries);
        EXPECT_EQ(out.items[0].header->type, GCO_BREP_CLOSED);
        EXPECT_EQ(out.items[0].header->state, 'n');
        EXPECT_EQ(out.items[1].header->state, 'g');
        EXPECT_EQ(out.items[1].header->layer, 7);
        const brep* b = (const brep*)out.items[0].data;
        EXPECT_EQ(b->complet, 0);
        EXPECT_EQ(b->nshells, c.shells);
        EXPECT_EQ(check_brep_topology(out.items, 0), 0);
        EXPECT_NEAR(brep_volume(out.items), fsol_volume(e.record()), 1e-9);
        EXPECT_GT(fsol_volume(e.record()), 0);
        // Every edge's string runs from its first vertex to its last.
        const int F = (int)c.facets.size();
        for (int k = 2 * F + 1; k < out.count; k++) {
            if (out.items[k].header->type != GCO_EDGE) continue;
            const edge* ed = (const edge*)out.items[k].data;
            EXPECT_EQ(ed->nface, 2);
            const string* s = (const string*)out.items[ed->curvid].data;
            const double* v0 = ((const vertex*)out.items[ed->vertid[0]].data)->org;
            const double* v1 = ((const vertex*)out.items[ed->vertid[1]].data)->org;
            for (int q = 0; q < 3; q++) {
                EXPECT_EQ(s->sections[0].points[0][q], v0[q]);
                EXPECT_EQ(s->sections[0].points[1][q], v1[q]);
            }
        }
        if (c.shells == 2) {
            // The shell holding the vertex of smallest x (the second cube) comes first.
            EXPECT_EQ(b->faceid[0], 2 * 6 + 2);
        }
    }
}

TEST(FsolToBrep, SingleFacetIsAnOpenSolidAndAClockwiseLoopTurnsThePlane)
{
    // The square runs clockwise about the stored normal +z.
    const double up[3] = {0, 0, 1};
    FsolEntry e({0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, {{{0, 1, 2, 3}}}, up);
    Converted out;
    ASSERT_EQ(convert_fsol_to_brep(&e.entry, &out.items, &out.count), 0);
    EXPECT_EQ(out.count, 1 + 2 + 8 + 4);
    const brep* b = (const brep*)out.items[0].data;
    EXPECT_EQ(b->complet, 1);
    EXPECT_EQ(out.items[0].header->type, GCO_BREP_CLOSED);
    const plane* p = (const plane*)out.items[1].data;
    EXPECT_NEAR(p->c, -1, 1e-12);
    for (int k = 3; k < 7; k++) EXPECT_EQ(((const edge*)out.items[k].data)->nface, 1);
}

TEST_F(FsolMessages, FailuresGiveTheirMessagesAndNothingIsHandedOut)
{
    {
        const double zero[3] = {0, 0, 0};
        FsolEntry e({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{{0, 1, 2}}}, zero);
        Converted out;
        EXPECT_EQ(convert_fsol_to_brep(&e.entry, &out.items, &out.count), -1);
        EXPECT_EQ(out.items, nullptr);
        EXPECT_EQ(written(), "Error - Facet normal too small \n");
    }
    {
        // Three triangles on the side 0-1.
        FsolEntry e({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1}, {{{0, 1, 2}}, {{1, 0, 3}}, {{0, 1, 4}}});
        Converted out;
        EXPECT_EQ(convert_fsol_to_brep(&e.entry, &out.items, &out.count), -1);
        EXPECT_EQ(out.items, nullptr);
        EXPECT_NE(written().find("Edge with 3 faces\n ii 2 i 0 j 1 edge 0 n 2\n Facet Points (3) :\n"
                                 "x=0.000000 y=0.000000 z=0.000000\nx=1.000000 y=0.000000 z=0.000000\n"
                                 "x=0.000000 y=0.000000 z=1.000000\n"),
                  std::string::npos)
            << written();
    }
}

TEST(FsolToBrep, FacetColourBecomesAFaceColour)
{
    FsolEntry e({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{{0, 1, 2}}}, nullptr, 0x00FF00);
    Converted out;
    ASSERT_EQ(convert_fsol_to_brep(&e.entry, &out.items, &out.count), 0);
    int system = 0, value = 0;
    ASSERT_EQ(get_colour_attribute(out.items, 2, &system, &value), 0);
    EXPECT_EQ(system, 100);
    EXPECT_EQ(value, 0x00FF00);
}
