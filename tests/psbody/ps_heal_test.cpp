// The heal step of the open-solid road: with `heal` the piece is healed on a copy of its own
// (or, when the copy fails, in its block), without it nothing is done.
#include "psbody/ps_heal.h"

#include "blockops/block_copy.h"
#include "brep/fitting/fix_tables.h"
#include "model/gco_alloc.h"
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

struct HealOption {
    explicit HealOption(int on) : saved_heal(heal), saved_tol(heal_tol)
    {
        heal = on;
        heal_tol = -1;
    }
    ~HealOption()
    {
        heal = saved_heal;
        heal_tol = saved_tol;
    }
    int saved_heal;
    double saved_tol;
};

TEST(HealOpenSolidPiece, CopiedAndHealedWithHealInPlaceWhenTheCopyFailsUntouchedWithout)
{
    const double fit_tol = 2.5e-10 * scale_factor;
    const double amount = 2e-5;
    {
        // The measure widens curve extents: the gap before the heal is taken on a twin.
        OpenBoxPiece twin;
        build_open_box_piece(amount, &twin);
        EXPECT_GT(largest_gap(&twin.block, 0), fit_tol);
    }
    struct Case {
        const char* name;
        int heal_on;
        bool copy_fails;
    };
    for (const Case& c : {Case{"healed copy", 1, false}, Case{"copy failed", 1, true}, Case{"no heal", 0, false}}) {
        OpenBoxPiece piece;
        build_open_box_piece(amount, &piece);
        HealOption option(c.heal_on);
        gco_block copy{};
        int piece_id = -1;
        if (c.copy_fails) gco_fail_alloc_after(0);   // the copy's first allocation
        gco_block* used = heal_open_solid_piece_ps(&piece.block, 0, &copy, &piece_id);
        gco_fail_alloc_after(-1);
        const bool copied = c.heal_on && !c.copy_fails;
        EXPECT_EQ(used, copied ? &copy : &piece.block) << c.name;
        EXPECT_EQ(piece_id, 0) << c.name;
        if (!copied) {
            EXPECT_EQ(copy.items, nullptr) << c.name;
        }
        EXPECT_EQ(used->items[0].header->type, GCO_BREP_OPEN) << c.name;
        // The copy keeps the source's ids: a healed corner is back at the box's exact corner.
        const vertex* v = static_cast<const vertex*>(used->items[piece.corner].data);
        if (c.heal_on) {
            EXPECT_LE(largest_gap(used, piece_id), fit_tol) << c.name;
            for (int k = 0; k < 3; k++) EXPECT_NEAR(v->org[k], piece.exact[k], fit_tol) << c.name << k;
        }
        const vertex* source = static_cast<const vertex*>(piece.block.items[piece.corner].data);
        if (c.heal_on == 0 || copied) {
            EXPECT_EQ(source->org[0], piece.exact[0] + amount) << c.name;
        }
        free_gco_block(&copy);
    }
}

}  // namespace
