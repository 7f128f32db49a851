// Part placements as a JT reader composes them: from a file's root, every node's own transform
// is applied below its parent's, an Instance applies its transform and then the placed node's
// own one, and an empty Partition that references another file continues in that file's root.
// Used by tests of the writer and by tools that report what a translation wrote.
#pragma once

#include <string>
#include <vector>

// One use of a part: the outermost Part node on its path (sub-parts belong to their part), or
// a reference to a part file that could not be read (taken from its ".part" name).
struct JtPartPlacement {
  std::string name;   // the part's name without the writer's ".part;..." suffix
  std::string file;   // the file that holds the Part node (or the reference)
  double matrix[16];  // world placement, row-vector convention: translation at 12, 13, 14
};

struct JtPlacementWalk {
  long n_placements = 0;                     // part uses below the file's root
  std::vector<JtPartPlacement> placements;   // each use, when listed, in graph order
  std::vector<std::string> files;            // files read, the start file first (normal form)
  std::vector<std::string> unreadable;       // referenced files that could not be read
};

// Walks the file at `path` and the files it references (relative to the referencing file).
// With `list` the placements are listed with their world matrices; without, only counted (a
// node shared in a file is counted once per use without being walked again). Returns 0, or -1
// with *error set when the start file cannot be read or the graph closes a cycle.
int jt_walk_part_placements(const std::string& path, bool list, JtPlacementWalk& out, std::string* error);
