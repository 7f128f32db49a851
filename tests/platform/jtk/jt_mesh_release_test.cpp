// The connected encoder that releases the mesh's coordinates and normals while it works: the
// same bytes as the encoder that leaves the mesh alone, nothing of them left after a connected
// encoding, and everything given back bit for bit when the mesh has to go out as triangle soup.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/jtk/jt_file_writer.h"
#include "platform/jtk/jt_mesh_coder.h"
#include "platform/jtk/jt_mesh_encoder.h"

namespace {

// A strip of `cells` squares along x, two triangles each, with a bump in z and per-corner
// normals (shared by the corners at one x, or a different one at every corner);
// `degenerate` adds one triangle whose corners all lie on one point.
JtTriangleMesh strip_mesh(int cells, bool degenerate, bool distinct_normals = false) {
  JtTriangleMesh m;
  auto corner = [&](int i, int j) {
    const float x = (float)i * 0.25f, y = (float)j, z = std::sin(0.1f * (float)i);
    m.xyz.insert(m.xyz.end(), {x, y, z});
    const float len = std::sqrt(1.0f + z * z), tilt = distinct_normals ? 1e-6f * (float)m.normals.size() : 0.0f;
    m.normals.insert(m.normals.end(), {-z / len, tilt, 1.0f / len});
  };
  for (int i = 0; i < cells; ++i) {
    corner(i, 0), corner(i + 1, 0), corner(i + 1, 1);
    corner(i, 0), corner(i + 1, 1), corner(i, 1);
  }
  if (degenerate) corner(0, 0), corner(0, 0), corner(0, 0);
  return m;
}

struct release_case {
  std::string what;
  JtTriangleMesh mesh;
  bool soup;            // the connected encoder refuses the mesh
};

TEST(JtMeshRelease, SameBytesAsTheEncoderThatKeepsTheMesh) {
  // A strip with a boundary of more than 65535 edges needs a hole polygon larger than readers
  // hold, so it goes out as soup.
  const release_case cases[] = {
      {"short strip", strip_mesh(40, false), false},
      {"strip with a degenerate triangle", strip_mesh(40, true), false},
      {"strip with a normal of its own at every corner", strip_mesh(40, false, true), false},
      {"strip with a boundary too long for one hole", strip_mesh(33000, false), true},
      {"strip with a boundary too long for one hole, a normal of its own at every corner",
       strip_mesh(33000, false, true), true},
  };
  for (const release_case& c : cases) {
    JtByteWriter kept_out, released_out;
    std::string kept_reason, released_reason;
    const int kept = jt_encode_topo_mesh(c.mesh, kept_out, &kept_reason);
    JtTriangleMesh mesh = c.mesh;
    const int released = jt_encode_topo_mesh_releasing(mesh, released_out, &released_reason);
    EXPECT_EQ(kept, released) << c.what;
    EXPECT_EQ(kept_out.data(), released_out.data()) << c.what;
    EXPECT_EQ(kept_reason, released_reason) << c.what;
    EXPECT_EQ(c.soup, !released_reason.empty()) << c.what;
    if (c.soup) {
      // Given back bit for bit.
      EXPECT_EQ(c.mesh.xyz, mesh.xyz) << c.what;
      EXPECT_EQ(c.mesh.normals, mesh.normals) << c.what;
      EXPECT_EQ(3 * c.mesh.numTriangles(), released) << c.what;
    } else {
      EXPECT_TRUE(mesh.xyz.empty()) << c.what;
      EXPECT_TRUE(mesh.normals.empty()) << c.what;
      JtTriangleMesh back;
      size_t pos = 0;
      ASSERT_EQ(0, jt_decode_topo_mesh(released_out.data().data(), released_out.size(), &pos, back, nullptr))
          << c.what;
      EXPECT_EQ(c.mesh.numTriangles(), back.numTriangles()) << c.what;
    }
  }
}

TEST(JtMeshRelease, MismatchedNormalsLeaveTheMeshWhole) {
  JtTriangleMesh mesh = strip_mesh(3, false);
  mesh.normals.pop_back();
  const JtTriangleMesh before = mesh;
  JtByteWriter out;
  std::string why;
  EXPECT_EQ(-1, jt_encode_connected_mesh_releasing(mesh, out, &why));
  EXPECT_EQ(0u, out.size());
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(before.xyz, mesh.xyz);
  EXPECT_EQ(before.normals, mesh.normals);
}

TEST(JtMeshRelease, ShapeHintsComeFromTheCoordinatesBeforeTheyGo) {
  JtTriangleMesh mesh = strip_mesh(8, false);
  JtEncodedShape kept, released;
  jt_encode_shape(mesh, kept);
  jt_encode_shape_releasing(mesh, released);
  EXPECT_EQ(kept.rep.data(), released.rep.data());
  EXPECT_EQ(16, released.n_triangles);
  EXPECT_EQ(kept.n_vertex_records, released.n_vertex_records);
  EXPECT_EQ(kept.area, released.area);
  // The strip covers 8 x 0.25 in x and 1 in y: its area is at least the flat 2.
  EXPECT_GE(released.area, 2.0);
  EXPECT_TRUE(mesh.xyz.empty());
}

}  // namespace
