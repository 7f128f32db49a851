// A psol entry of a rotational primitive kind, held by value, and the release of arrays.
#pragma once

#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/model_test_support.h"
#include "model/psol_records.h"
#include "model/surface_records.h"
#include "prim/prim_entity_array.h"
#include "prim/psol_dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

struct RotPrimitive {
    entity_header header{};
    prot rec{};
    psol record{};
    gco_data entry{};

    RotPrimitive(int kind, const double* p1, const double* p2, double v1, double v2)
    {
        header.type = GCO_PSOL;
        header.layer = 7;
        header.space_flag = 'm';
        header.flag_a = 'y';
        header.visible = 'y';
        header.state = 'n';
        header.header_extra = 99;
        std::memcpy(rec.origin, p1, sizeof rec.origin);
        std::memcpy(rec.axis, p2, sizeof rec.axis);
        rec.param1 = v1;
        rec.param2 = v2;
        rec.param3 = 1.0;
        record.type = GCO_PSOL;
        record.prim_type = kind;
        record.sub = &rec;
        entry.he_id = 41;
        entry.header = &header;
        entry.data = &record;
    }
};

// Releases an array on scope exit.
struct ArrayHolder {
    gco_data* items = nullptr;
    int count = 0;
    ~ArrayHolder() { release_prim_entity_array(items, count); }
};

// A rigid placement scaled by f: local (x, y, z) -> o + f (x e1 + y e2 + z e3).
struct Place {
    double o[3];
    double e[3][3];
    double f = 1.0;
    void point(const double* l, double* out) const
    {
        for (int i = 0; i < 3; ++i) out[i] = o[i] + f * (l[0] * e[0][i] + l[1] * e[1][i] + l[2] * e[2][i]);
    }
    void vec(const double* l, double* out) const
    {
        for (int i = 0; i < 3; ++i) out[i] = l[0] * e[0][i] + l[1] * e[1][i] + l[2] * e[2][i];
    }
};

inline const Place identity = {{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// Axes along no coordinate axis, origin off the coordinate origin.
inline const Place general = {{3.5, -2, 7},
                              {{1 / std::sqrt(2.0), -1 / std::sqrt(2.0), 0},
                               {1 / std::sqrt(6.0), 1 / std::sqrt(6.0), -2 / std::sqrt(6.0)},
                               {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)}}};

// A tube of radius r and length len about the local z axis: an exact rational circle in one
// direction (9 poles, degree 2), straight in the other (2 poles, degree 1).
inline psurface* rational_tube(const Place& pl, double r, double len, bool closed_in_u, double shift = 0.0)
{
    const double rs = 1.0 / std::sqrt(2.0);
    const double circle[9][3] = {{1, 0, 1}, {1, 1, rs}, {0, 1, 1},  {-1, 1, rs}, {-1, 0, 1},
                                 {-1, -1, rs}, {0, -1, 1}, {1, -1, rs}, {1, 0, 1}};
    std::vector<double> poles;
    const int nu = closed_in_u ? 9 : 2, nv = closed_in_u ? 2 : 9;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const int c = closed_in_u ? i : j, h = closed_in_u ? j : i;
            const double l[3] = {r * circle[c][0], r * circle[c][1], h * len};
            double g[3];
            pl.point(l, g);
            poles.insert(poles.end(), {g[0], g[1], g[2], circle[c][2]});
        }
    const std::vector<double> kc = {0, 0, .25, .25, .5, .5, .75, .75, 1, 1};
    const std::vector<double> kl = {shift, shift + 1};
    const double origin[3] = {0, 0, 0};
    return create_psurface(PSURFACE_NURBS, closed_in_u ? 2 : 1, closed_in_u ? 1 : 2, nu, nv, poles.data(), 0.0,
                           closed_in_u ? kc.data() : kl.data(), closed_in_u ? kl.data() : kc.data(), origin, 0, 0, 1,
                           0, 0, 0, 0);
}

// The caller's block of a primitive: entries added one by one after an empty entry 0, and
// the psol entry of kind `kind` over the sub-record, appended only while a build runs.
struct PrimBlock {
    std::vector<gco_data> block;
    psol record{};
    entity_header header{};
    gco_data entry{};

    PrimBlock(int kind, void* sub, int he_id)
    {
        block.resize(1);
        record.type = GCO_PSOL;
        record.prim_type = kind;
        record.sub = sub;
        header.type = GCO_PSOL;
        header.layer = 3;
        header.space_flag = 'm';
        header.flag_a = 'y';
        header.visible = 'y';
        header.state = 'n';
        entry.he_id = he_id;
        entry.header = &header;
        entry.data = &record;
    }
    PrimBlock(const PrimBlock&) = delete;
    PrimBlock& operator=(const PrimBlock&) = delete;
    ~PrimBlock()
    {
        for (size_t i = 0; i < block.size(); ++i) release_entry_contents(block.data(), (int)i);
    }
    int add(int type, void* data)
    {
        gco_data e{};
        e.he_id = (int)block.size();
        e.header = create_entity_header(HEADER_CREATE_TYPE, type, 0, 'm', 'y', 'y', 'g');
        e.data = data;
        block.push_back(e);
        return e.he_id;
    }
    // Runs the dispatcher on the psol entry placed at the end of the block.
    int build_psol(gco_data** items, int* count)
    {
        block.push_back(entry);
        const int id = (int)block.size() - 1;
        const int rc = create_psol_brep(block.data(), id, items, count);
        block.back() = gco_data{};
        block.pop_back();
        return rc;
    }
};

// Makes each allocation of `build` fail in turn (up to `limit`): every failed build must
// report a message and hand over no array. The number of failing runs.
inline int prim_build_allocation_failures(const std::function<int(ArrayHolder&)>& build, int limit)
{
    return sweep_allocation_failures([&] {
        ProgressCapture capture;
        ArrayHolder out;
        const int rc = build(out);
        if (rc != 0) {
            EXPECT_EQ(out.items, nullptr);
            EXPECT_NE(capture.text(), "");
        }
        return rc == 0;
    }, limit);
}

// A string through (x, y) points of the placement's local plane z = 0, added to the block.
inline int add_plane_string(PrimBlock& b, const Place& place, const std::vector<double>& xy)
{
    std::vector<double> pts;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        const double l[3] = {xy[i], xy[i + 1], 0};
        double g[3];
        place.point(l, g);
        pts.insert(pts.end(), g, g + 3);
    }
    return b.add(GCO_STRING, create_string(STRING_OP_ARRAY, (int)pts.size() / 3, pts.data(), STRING_OP_END));
}
