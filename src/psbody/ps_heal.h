// The solid fix of the body builder: with the option `heal`, each solid is healed on the
// builder's work copy before it becomes a kernel body (closed solids and sheet bodies alike).
#pragma once

struct gco_block;

// Heals solid solid_id of the work block with the heal tolerance of the option (its value when
// above 0, else .001 / units_factor) and the fit tolerance 2.5e-10 x scale_factor. A non-zero
// result prints "Unsuccessful result for healing process\n"; the body is built from the solid
// as the fix left it either way. Returns the fix's result.
int heal_work_solid_ps(gco_block* work, int solid_id);

// The heal step of the open-solid road that builds a piece as one sheet with its topology.
// Without `heal`: nothing is done; returns source with *piece_id = piece. With `heal`: the
// piece (an entry of source) is copied into *copy, its own block with the piece at entry 0,
// and the copy healed (heal_work_solid_ps); when the copy fails the piece is healed in source
// itself. Returns the block the road goes on with and in *piece_id the piece's entry there.
// The caller frees *copy (empty when no copy was made).
gco_block* heal_open_solid_piece_ps(gco_block* source, int piece, gco_block* copy, int* piece_id);
