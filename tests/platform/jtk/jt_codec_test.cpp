// Integer packets and the triangle-soup mesh form: what is written reads back exactly.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/jtk/jt_codec.h"
#include "platform/jtk/jt_mesh_encoder.h"

namespace {

TEST(JtCodec, PacketsRoundTripForEveryValueRange) {
  // INT32_MIN beside INT32_MAX spans 2^32 - 1, more than a signed 32-bit difference can hold, so
  // the packet's value range has to be worked out without overflow.
  const std::vector<std::vector<int32_t>> cases = {
      {},
      {0},
      {7, 7, 7, 7},
      {-1},
      {3, -4, 0, 5, 1000000},
      {INT32_MIN, INT32_MAX, 0},
      {INT32_MIN},
      {INT32_MAX, INT32_MAX - 1},
  };
  for (const auto& values : cases) {
    JtByteWriter out;
    jt_write_int32_cdp(out, values);
    std::vector<int32_t> back;
    size_t pos = 0;
    ASSERT_EQ(0, jt_read_int32_cdp(out.data().data(), out.size(), &pos, back)) << values.size();
    EXPECT_EQ(values, back);
    EXPECT_EQ(out.size(), pos);  // nothing left over
  }
}

TEST(JtCodec, EmptyPacketIsFourBytesAndConstantRunsCarryNoValueBits) {
  JtByteWriter empty;
  jt_write_int32_cdp(empty, {});
  EXPECT_EQ(4u, empty.size());
  // Ten 1s: mode bit, two 6-bit widths, min and max of 2 bits each = 17 bits, one word.
  JtByteWriter ones;
  jt_write_int32_cdp(ones, std::vector<int32_t>(10, 1));
  // The bit count lies at offset 5, behind a four-byte and a one-byte field; the 17 bits then fill
  // one 32-bit word, which gives the 13 bytes checked below.
  int32_t bits;
  memcpy(&bits, ones.data().data() + 5, 4);
  EXPECT_EQ(17, bits);
  EXPECT_EQ(4u + 1u + 4u + 4u, ones.size());
}

TEST(JtCodec, ReaderRejectsUnusedBitsAndTruncation) {
  JtByteWriter out;
  jt_write_int32_cdp(out, {1, 2, 3});
  std::vector<uint8_t> bytes = out.data();
  int32_t bits;
  memcpy(&bits, bytes.data() + 5, 4);
  bits += 1;  // claims one more bit than the values use
  memcpy(bytes.data() + 5, &bits, 4);
  std::vector<int32_t> back;
  size_t pos = 0;
  EXPECT_EQ(-1, jt_read_int32_cdp(bytes.data(), bytes.size(), &pos, back));
  // The position is reset, since the refused read may have moved it. This time the data is whole
  // but its stated length is one byte short.
  pos = 0;
  EXPECT_EQ(-1, jt_read_int32_cdp(out.data().data(), out.size() - 1, &pos, back));
}

TEST(JtCodec, Lag1ResidualsKeepTheFirstFourRaw) {
  std::vector<int32_t> v = {5, 9, -2, 4, 10, 7, INT32_MIN, INT32_MAX};
  std::vector<int32_t> r = jt_lag1_residuals(v);
  EXPECT_EQ(std::vector<int32_t>(v.begin(), v.begin() + 4), std::vector<int32_t>(r.begin(), r.begin() + 4));
  // The fifth value is the first one stored as a difference: 10 - 4 = 6. The last step, INT32_MAX
  // - INT32_MIN, does not fit 32 bits, yet undoing must still give back the exact input.
  EXPECT_EQ(6, r[4]);
  jt_undo_lag1(r);
  EXPECT_EQ(v, r);
}

float from_bits(uint32_t u) {
  float f;
  // Copying the bytes keeps the bit pattern; from_bits(1) is the smallest positive subnormal.
  memcpy(&f, &u, 4);
  return f;
}

TEST(JtMeshEncoder, SoupKeepsEveryCoordinateBit) {
  JtTriangleMesh mesh;
  // Ordinary, negative zero, subnormal, large and tiny values.
  const float specials[] = {0.0f, -0.0f, from_bits(1), 1e30f, -1e-30f, 3.14159274f, -250.5f, 1.0f, 0.1f};
  for (int t = 0; t < 5; ++t)
    for (int k = 0; k < 9; ++k) {
      // Starting one value further on for each triangle moves the special values through different
      // corners and axes.
      mesh.xyz.push_back(specials[(t + k) % 9]);
      mesh.normals.push_back(k % 3 == 2 ? 1.0f : 0.0f);
    }
  JtByteWriter out;
  jt_encode_topo_mesh(mesh, out);
  JtTriangleMesh back;
  size_t pos = 0;
  std::string error;
  ASSERT_EQ(0, jt_decode_topo_mesh(out.data().data(), out.size(), &pos, back, &error)) << error;
  EXPECT_EQ(out.size(), pos);
  ASSERT_EQ(mesh.xyz.size(), back.xyz.size());
  // Compared as bytes, because == would take -0.0 and 0.0 as equal.
  EXPECT_EQ(0, memcmp(mesh.xyz.data(), back.xyz.data(), mesh.xyz.size() * sizeof(float)));
  EXPECT_EQ(0, memcmp(mesh.normals.data(), back.normals.data(), mesh.normals.size() * sizeof(float)));
}

TEST(JtMeshEncoder, EmptyMeshAndForeignConnectivity) {
  JtTriangleMesh empty, back;
  JtByteWriter out;
  jt_encode_topo_mesh(empty, out);
  size_t pos = 0;
  std::string error;
  EXPECT_EQ(0, jt_decode_topo_mesh(out.data().data(), out.size(), &pos, back, &error));
  EXPECT_EQ(0, back.numTriangles());
  // A stream set whose valence is 4 (a quad) is not the soup form: refused with a reason.
  JtByteWriter quad;
  for (int i = 0; i < 8; ++i) jt_write_int32_cdp(quad, i == 1 ? std::vector<int32_t>{1} : std::vector<int32_t>{});
  jt_write_int32_cdp(quad, {4});
  for (int i = 0; i < 15; ++i) jt_write_int32_cdp(quad, {});
  quad.u32(0);
  pos = 0;
  EXPECT_EQ(-1, jt_decode_topo_mesh(quad.data().data(), quad.size(), &pos, back, &error));
  // The reason is checked too, so a refusal for another cause, such as a short stream, would not
  // pass.
  EXPECT_NE(std::string::npos, error.find("connectivity"));
}

}  // namespace
