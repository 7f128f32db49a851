// A deterministic text listing of a node tree, for tests that check what writers handed to the
// toolkit (names, ids, units, placements, materials, properties with their flags, layers, file
// names, shapes, B-rep and XT-body counts, PMI entities with every recorded call).
#pragma once

#include <string>

#include "platform/jtk/jtk_hierarchy.h"

// The listing of the tree under `root` (an empty text for null). A node placed or added twice is
// listed once; later places name it by its first listing's number ("see #3").
std::string jtk_dump_tree(const JtkHierarchy* root);
