// The body builder's heal call on the pieces of the open-solid road: an open box with a corner
// moved off its faces comes back healed, and a heal that fails is reported.
#include "psbody/ps_heal.h"

#include "blockops/block_copy.h"
#include "brep/fitting/fix_tables.h"
#include "model/gco_entries.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "psbody/open_body_fixture.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// The open box (primitive case 0 without its first face) in a block of its own, one corner
// that keeps its three faces moved off them by `amount` along x.
struct OpenBoxPiece {
    gco_block block{};
    int corner = -1;
    double exact[3] = {0, 0, 0};
    ~OpenBoxPiece() { free_gco_block(&block); }
};

void build_open_box_piece(double amount, OpenBoxPiece* out)
{
    BrepSolid solid;
    ASSERT_EQ(build_primitive_brep(primitive_cases()[0], &solid), 0);
    open_solid_by_dropping_face(&solid, 0);
    ASSERT_EQ(copy_brep_block(solid.items, 0, &out->block), 0);
    gco_data* items = out->block.items;
    for (int id = 1; id < out->block.count && out->corner < 0; id++) {
        if (!items[id].header || items[id].header->type != GCO_VERTEX) continue;
        const vertex* v = static_cast<const vertex*>(items[id].data);
        bool inner = v->ncurves == 3;
        for (int k = 0; k < v->ncurves && inner; k++)
            inner = static_cast<const edge*>(items[v->edgelist[k]].data)->nface == 2;
        if (inner) out->corner = id;
    }
    ASSERT_GT(out->corner, 0);
    vertex* v = static_cast<vertex*>(items[out->corner].data);
    for (int k = 0; k < 3; k++) out->exact[k] = v->org[k];
    v->org[0] += amount;
}

double largest_gap(gco_block* block, int piece)
{
    double largest = -1;
    EXPECT_EQ(check_vertex_edge_extents(block, piece, &largest), 0);
    return largest;
}

struct HealCall {
    gco_block* block;
    int id;
    int result;
};

TEST(HealWorkSolid, AnOpenPieceIsHealedAndAFailureIsReported)
{
    const double fit_tol = 2.5e-10 * scale_factor;
    const double amount = 2e-5;
    {
        // The measure widens curve extents: the gap before the heal is taken on a twin.
        OpenBoxPiece twin;
        build_open_box_piece(amount, &twin);
        EXPECT_GT(largest_gap(&twin.block, 0), fit_tol);
    }
    OpenBoxPiece piece;
    build_open_box_piece(amount, &piece);
    auto run = [](void* data) {
        HealCall* call = static_cast<HealCall*>(data);
        call->result = heal_work_solid_ps(call->block, call->id);
    };
    HealCall healed{&piece.block, 0, -9};
    std::string text = capture_progress(run, &healed);
    EXPECT_EQ(healed.result, 0);
    EXPECT_EQ(text.find("Unsuccessful result for healing process"), std::string::npos) << text;
    EXPECT_EQ(piece.block.items[0].header->type, GCO_BREP_OPEN);
    EXPECT_LE(largest_gap(&piece.block, 0), fit_tol);
    const vertex* v = static_cast<const vertex*>(piece.block.items[piece.corner].data);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(v->org[k], piece.exact[k], fit_tol) << k;

    // Not a solid: -1, reported, the corner untouched.
    OpenBoxPiece other;
    build_open_box_piece(amount, &other);
    HealCall refused{&other.block, other.corner, -9};
    text = capture_progress(run, &refused);
    EXPECT_EQ(refused.result, -1);
    EXPECT_NE(text.find("Unsuccessful result for healing process\n"), std::string::npos) << text;
    EXPECT_EQ(static_cast<const vertex*>(other.block.items[other.corner].data)->org[0], other.exact[0] + amount);
}

}  // namespace
