// Structure queries over the block's assembly shared by the tree walks and the PLM XML
// writer: the class of a detail, root geometry, the top-level entries and a detail's dittos.
#pragma once

#include "model/gco_block.h"

enum { DETAIL_NOT_A_DETAIL = -1, DETAIL_LEAF = 0, DETAIL_SUB_ASSEMBLY = 1, DETAIL_SUB_ASSEMBLY_WITH_GEOMETRY = 2 };

// -1 not a detail, 0 leaf, 1 sub-assembly, 2 sub-assembly with geometry of its own.
int classify_detail(gco_block* block, int detail_id);
// 1 when the detail carries the ORIGINAL_LEAF marker (key 40005), else 0.
int has_leaf_marker(gco_block* block, int detail_id);
// 1 when some standalone entry is neither a ditto, a detail nor the design.
int has_root_geometry(gco_block* block);
// The top-level dittos in gco id order, then -1 when other standalone entries exist. 0 with
// a malloc'ed list, or -1 with a null list when there is none.
int get_top_level_entries(gco_block* block, int* count, int** list);
// The dittos among the detail's items in item order. 0 with a malloc'ed list, or -1 with a
// null list when the detail lists none.
int get_child_dittos(gco_block* block, int detail_id, int* count, int** list);
