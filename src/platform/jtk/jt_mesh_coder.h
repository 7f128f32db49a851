// Connected meshes in the topologically compressed form of JT 9.x: the dual vertex/face mesh
// decoder (polygons are dual vertices, mesh vertices are dual faces) and the encoder that runs
// the same traversal over a source mesh and emits the symbols that make the decoder rebuild it.
// Shared vertices are written once; boundaries are closed by hidden hole polygons and vertices
// that are not manifold are split, so any triangle mesh can be encoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/jtk/jt_bytes.h"
#include "platform/jtk/jt_mesh_encoder.h"

const int kJtMeshContexts = 8;

// The symbol streams of Topologically Compressed Rep Data that carry connectivity. The two
// high-bit mask streams hold one entry per mask of context 7 (bits from 30 up, all 0 here: no
// face has more than 30 slots); the large-mask stream is always empty. Split offsets hold plain
// values; the writer applies the Lag1 residuals.
struct JtMeshSymbols {
  std::vector<int32_t> degrees[kJtMeshContexts];
  std::vector<int32_t> valences, groups, flags;
  std::vector<int32_t> masks[kJtMeshContexts];
  std::vector<int32_t> high_masks_30, high_masks_4;  // streams 20 and 21
  std::vector<int32_t> split_offsets, split_positions;
};

// What the decoder rebuilds: per output triangle (polygon of group >= 0, in creation order) three
// vertex-record indices and three normal-record indices, corners in slot order.
struct JtDecodedMesh {
  int n_vertices = 0;    // dual faces made (coordinate records expected)
  int n_attributes = 0;  // attribute numbers handed out (normal records expected)
  std::vector<int32_t> vertex_index, normal_index;
};

// Writes the 24 symbol packets (stream 22 empty) and the hash word that follows them.
void jt_write_mesh_symbols(JtByteWriter& out, const JtMeshSymbols& symbols);
// Reads them back at data[*pos] (Lag1 of the split offsets undone). Returns 0, or -1 when a
// packet is malformed or the large-mask stream is not empty.
int jt_read_mesh_symbols(const uint8_t* data, size_t size, size_t* pos, JtMeshSymbols& symbols);

// Runs the dual mesh decoder over the symbols, with the traversal readers use (face choice among
// the last 16 listed faces, retired faces only marked, split offsets over the list as it stands).
// Returns 0, or -1 with *error set when the symbols are inconsistent, run out (the high-bit mask
// streams included), are left over, or describe output polygons other than triangles.
int jt_decode_mesh_symbols(const JtMeshSymbols& symbols, JtDecodedMesh& out, std::string* error);

// Encodes the mesh in connected form: symbols, vertex records (one coordinate per shared vertex,
// normals per run of equal normals around a vertex). Returns the number of vertex (coordinate)
// records written, with the data appended to `out`, or -1 with *why set and nothing written when
// the mesh cannot be encoded this way. `symbols`, when given, receives the symbols written.
int jt_encode_connected_mesh(const JtTriangleMesh& mesh, JtByteWriter& out, std::string* why,
                             JtMeshSymbols* symbols = nullptr);
// The same, releasing the mesh's coordinates once they are welded, and its normals once they are
// numbered by their bits (when that form is smaller) or at the latest once their runs around the
// vertices are collected, so that the soup is not held beside the encoder's tables. What was
// released is left empty when the mesh was encoded and is given back bit for bit when it cannot
// be encoded this way (-1).
int jt_encode_connected_mesh_releasing(JtTriangleMesh& mesh, JtByteWriter& out, std::string* why);
