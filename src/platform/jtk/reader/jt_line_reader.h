// Reads the Polyline Set and Point Set Shape LOD elements the stand-in writes (layout in
// jt_line_shapes.cpp): the primitive list and the lossless coordinates, with every count checked
// against the data that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the element data at data[*pos] (after the element header, up to and including the
// closing version), advancing *pos. `points` selects the point set form (no face group list).
// Fills `xyz` (3 floats a vertex) and `starts` (each primitive's first vertex, then the vertex
// count). Returns 0, or -1 with *error naming the first problem.
int jt_read_line_lod(const uint8_t* data, size_t size, size_t* pos, bool points, std::vector<float>& xyz,
                     std::vector<int32_t>& starts, std::string* error);
