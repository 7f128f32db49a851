// Polylines and points for the shape segments: line-strip sets and point sets of a part (and the
// polylines its B-rep wires are sampled into) become Polyline Set and Point Set shapes, one per
// colour, each a Shape LOD element of the compressed (not topologically compressed) vertex form
// with lossless coordinates.
#pragma once

#include <string>
#include <vector>

#include "platform/jtk/jt_file_writer.h"
#include "platform/jtk/jt_shape_mesh.h"

// One shape node's primitives: polylines (each two or more vertices) or point groups.
// `starts` has one entry per primitive plus the end: primitive i covers vertices
// [starts[i], starts[i + 1]).
struct JtLineSet {
  bool points = false;
  std::vector<float> xyz;
  std::vector<int32_t> starts{0};
  bool has_material = false;
  JtMaterialValues material;
  int numPrimitives() const { return (int)starts.size() - 1; }
  int numVertices() const { return (int)(xyz.size() / 3); }
};

// A line set encoded once for its shape segment: the whole Shape LOD element and the node's hints.
struct JtEncodedLines {
  bool points = false;
  JtByteWriter element;
  JtBox box;
  int n_vertices = 0, n_primitives = 0;
  bool has_material = false;
  JtMaterialValues material;
};

// Appends the primitives of a line-strip set or point set to `out`: one JtLineSet per colour
// (a primitive takes its first bound colour; without colours the shape's material). Other shape
// kinds add nothing. Returns the number of primitives taken.
int jt_line_sets_of_shape(const JtkShape* shape, std::vector<JtLineSet>& out);

// Samples the wires of a B-rep into polylines (each XYZ curve `kJtWireSamplesPerSpan` points
// per non-empty knot span, rational curves included), one JtLineSet per wire material.
// Returns the number of curves sampled; a curve whose data is unsound is skipped and named in
// `skipped`.
const int kJtWireSamplesPerSpan = 16;
int jt_line_sets_of_wires(const JtkBrep* brep, std::vector<JtLineSet>& out, std::vector<std::string>& skipped);

// Encodes the Shape LOD element (Polyline Set or Point Set) of a line set.
void jt_encode_line_set(const JtLineSet& set, JtEncodedLines& out);

// Element classes of the two Shape LOD elements.
JtGuid jt_polyline_lod_guid();
JtGuid jt_point_lod_guid();
