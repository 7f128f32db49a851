// Damaged and hostile JT input: packet counts bounded by the bytes they come from, element
// lengths that leave the scene graph, a folder given as the file, and graphs whose instances
// place themselves. Each is refused with a message; nothing crashes, hangs or asks for memory
// out of proportion to the file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <zlib.h>

#include "platform/jtk/jt_codec.h"
#include "platform/jtk/jt_file_writer.h"
#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/reader/jt_placements.h"
#include "platform/jtk/reader/jt_reader.h"

namespace fs = std::filesystem;

namespace {

struct LimitsFolder {
  fs::path path = fs::temp_directory_path() / ("qn_jt_limits_" + std::to_string(getpid()));
  LimitsFolder() { fs::create_directories(path); }
  ~LimitsFolder() { fs::remove_all(path); }
};

void put_i32(std::vector<uint8_t>& out, int32_t v) {
  uint8_t b[4];
  memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

void put_guid(std::vector<uint8_t>& out, const JtGuid& g) {
  put_i32(out, (int32_t)g.a);
  for (uint16_t h : {g.b, g.c}) {
    uint8_t b[2];
    memcpy(b, &h, 2);
    out.insert(out.end(), b, b + 2);
  }
  out.insert(out.end(), g.d, g.d + 8);
}

// A JT 9.5 file of one TOC entry: the scene-graph segment, its body stored plainly, or with
// the zlib header (flag 2, `zlib_length`, algorithm 2) when `zlib` is set.
std::vector<uint8_t> file_with_scene_graph(const std::vector<uint8_t>& lsg, bool zlib = false,
                                           int32_t zlib_length = 0) {
  const uint8_t tail[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const JtGuid lsg_guid = jt_guid(0x12345678, 1, 2, tail);
  std::vector<uint8_t> bytes(80, ' ');
  const char* version = "Version 9.5 JT";
  memcpy(bytes.data(), version, strlen(version));
  bytes.push_back(0);   // little-endian
  put_i32(bytes, 0);
  put_i32(bytes, 105);  // TOC offset
  put_guid(bytes, lsg_guid);
  put_i32(bytes, 1);    // TOC entries
  const int32_t segment_offset = 105 + 4 + 28;
  const int32_t segment_length = 24 + 9 + (int32_t)lsg.size();
  put_guid(bytes, lsg_guid);
  put_i32(bytes, segment_offset);
  put_i32(bytes, segment_length);
  put_i32(bytes, (int32_t)((uint32_t)kJtSegLSG << 24));
  put_guid(bytes, lsg_guid);
  put_i32(bytes, kJtSegLSG);
  put_i32(bytes, segment_length);
  put_i32(bytes, zlib ? 2 : 0);    // compressed or not
  put_i32(bytes, zlib_length);
  bytes.push_back(zlib ? 2 : 0);
  bytes.insert(bytes.end(), lsg.begin(), lsg.end());
  return bytes;
}

// A packet of `count` equal values 1 (no value bits): 13 bytes whatever the count.
std::vector<uint8_t> constant_packet(int32_t count) {
  JtByteWriter out;
  jt_write_int32_cdp(out, std::vector<int32_t>(10, 1));
  std::vector<uint8_t> bytes = out.data();
  memcpy(bytes.data(), &count, 4);
  return bytes;
}

TEST(JtReaderLimits, PacketCountsStayInProportionToTheirBytes) {
  const int32_t bound = 256 * 13 + 4096;
  const struct {
    int32_t count;
    int result;
  } cases[] = {{10, 0}, {bound, 0}, {bound + 1, -1}, {1 << 27, -1}, {INT32_MAX, -1}, {-1, -1}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = constant_packet(c.count);
    std::vector<int32_t> values;
    size_t pos = 0;
    ASSERT_EQ(c.result, jt_read_int32_cdp(bytes.data(), bytes.size(), &pos, values)) << c.count;
    if (c.result == 0) {
      EXPECT_EQ((size_t)c.count, values.size());
      EXPECT_EQ(std::vector<int32_t>((size_t)c.count, 1), values);
    }
  }
}

TEST(JtReaderLimits, ElementLengthsOutsideTheSceneGraphAreRefused) {
  // An element of an unknown class is skipped by its length: lengths before the element's
  // own bytes or past the scene graph are damage.
  const uint8_t tail[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  for (int32_t length : {-100, -1, 0, 16, 1 << 30, INT32_MAX}) {
    std::vector<uint8_t> lsg;
    put_i32(lsg, length);
    put_guid(lsg, jt_guid(0xabcdef01, 3, 4, tail));
    lsg.push_back(1);
    put_i32(lsg, 7);
    lsg.resize(lsg.size() + 64, 0);
    JtReadFile file;
    std::string error;
    EXPECT_EQ(-1, jt_read_bytes(file_with_scene_graph(lsg), file, &error)) << length;
    EXPECT_EQ("scene graph segment at offset 137: Unknown element length outside the scene graph", error) << length;
  }
}

// A zlib header's length that does not match the segment is refused, also at the ends of the
// integer range; a stream that inflates far beyond what writers' segments do is refused after
// output in proportion to the file, not after gigabytes.
TEST(JtReaderLimits, ZlibLengthsAndBombsAreRefused) {
  std::vector<uint8_t> deflated(compressBound(1u << 24));
  uLongf deflated_size = deflated.size();
  const std::vector<uint8_t> zeros(1u << 24, 0);   // 16 MB: about 16 KB deflated
  ASSERT_EQ(Z_OK, compress2(deflated.data(), &deflated_size, zeros.data(), zeros.size(), 9));
  deflated.resize(deflated_size);
  const int32_t matching = (int32_t)deflated.size() + 1;
  const struct {
    int32_t length;
    const char* message;
  } cases[] = {
      {INT32_MIN, "zlib length does not match the segment"},
      {INT32_MAX, "zlib length does not match the segment"},
      {0, "zlib length does not match the segment"},
      {matching, "segment inflates beyond the size limit"},
  };
  for (const auto& c : cases) {
    JtReadFile file;
    std::string error;
    EXPECT_EQ(-1, jt_read_bytes(file_with_scene_graph(deflated, true, c.length), file, &error)) << c.length;
    EXPECT_EQ(std::string("scene graph segment at offset 137: ") + c.message, error) << c.length;
  }
}

// Damage to the table of contents or to a segment's stream is refused with where it lies: the
// TOC's offset, the entry and its bounds, the segment's file offset.
TEST(JtReaderLimits, DamageIsNamedWithItsOffset) {
  std::vector<uint8_t> deflated(compressBound(4096));
  uLongf deflated_size = deflated.size();
  const std::vector<uint8_t> zeros(4096, 0);
  ASSERT_EQ(Z_OK, compress2(deflated.data(), &deflated_size, zeros.data(), zeros.size(), 9));
  deflated.resize(deflated_size);
  const std::vector<uint8_t> sound = file_with_scene_graph(deflated, true, (int32_t)deflated.size() + 1);
  // Offsets in the file of file_with_scene_graph: TOC at 105, its one entry's offset at 125 and
  // length at 129, the segment at 137 with its stream after 24 + 9 header bytes.
  auto with_i32 = [&](size_t at, int32_t value) {
    std::vector<uint8_t> bytes = sound;
    memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  std::vector<uint8_t> broken_stream = sound;
  for (size_t k = 137 + 24 + 9 + 2; k < broken_stream.size(); ++k) broken_stream[k] = 0xff;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"TOC offset", with_i32(85, 1 << 30), "bad TOC offset 1073741824"},
      {"TOC entry count", with_i32(105, -5), "bad TOC entry count -5 at offset 105"},
      {"entry offset", with_i32(125, 1 << 20),
       "TOC entry 0 (offset 1048576, length " + std::to_string(sound.size() - 137) + ") outside the file"},
      {"entry length", with_i32(129, INT32_MAX), "TOC entry 0 (offset 137, length 2147483647) outside the file"},
      {"segment header", with_i32(157, 1), "scene graph segment at offset 137: header disagrees with the TOC"},
      {"stream", broken_stream, "scene graph segment at offset 137: corrupt zlib stream"},
      {"scene graph GUID", with_i32(89, 7),
       "scene graph segment named at offset 89: late-loaded segment not in the TOC: 00000007-0001-0002-0102-030405060708"},
  };
  for (const auto& c : cases) {
    JtReadFile file;
    std::string error;
    EXPECT_EQ(-1, jt_read_bytes(c.bytes, file, &error)) << c.what;
    EXPECT_EQ(c.message, error) << c.what;
  }
}

TEST(JtReaderLimits, AFolderOrAMissingFileIsNotRead) {
  LimitsFolder folder;
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {folder.path.string(), "not a regular file: " + folder.path.string()},
      {(folder.path / "none.jt").string(), "not a regular file: " + (folder.path / "none.jt").string()},
  };
  for (const auto& c : cases) {
    JtReadFile file;
    std::string error;
    EXPECT_EQ(-1, jt_read_file(c.path, file, &error)) << c.path;
    EXPECT_EQ(c.error, error);
    EXPECT_TRUE(file.elements.empty());
  }
  JtkEntityFactory::init();
  jtk_clear_error_log();
  JtkCADImporter* importer = JtkEntityFactory::createCADImporter();
  importer->ref();
  EXPECT_EQ(nullptr, importer->importJt(folder.path.string().c_str()));
  ASSERT_FALSE(jtk_error_log().empty());
  EXPECT_EQ("importJt: cannot read [" + folder.path.string() + "]: not a regular file: " + folder.path.string(),
            jtk_error_log().back());
  importer->unref();
  JtkEntityFactory::fini();
}

// top.jt: root > assembly > { part, instance }, the instance placing `target(ids)`.
void write_self_placing(const fs::path& path, bool of_assembly) {
  JtFileBuilder b("top");
  int root = b.add_node(kJtPartition);
  b.set_partition(root, "top.jt", JtBox(), 0, 0, 0);
  int assembly = b.add_node(kJtMetaData);
  b.add_property(assembly, "JT_PROP_NAME", JtValue::str("top.asm;0;0:"));
  int part = b.add_node(kJtPart);
  b.add_property(part, "JT_PROP_NAME", JtValue::str("bolt.part;0;0:"));
  int use = b.add_node(kJtInstance);
  b.set_instance_target(use, of_assembly ? assembly : use);
  b.add_child(root, assembly);
  b.add_child(assembly, part);
  b.add_child(assembly, use);
  long long size = 0;
  std::string error;
  ASSERT_EQ(0, b.write(path.string(), &size, &error)) << error;
}

TEST(JtReaderLimits, InstancesThatPlaceThemselvesOrTheirAssemblyAreLeftOut) {
  LimitsFolder folder;
  for (bool of_assembly : {false, true}) {
    const fs::path path = folder.path / "top.jt";
    write_self_placing(path, of_assembly);
    JtkEntityFactory::init();
    jtk_clear_error_log();
    JtkCADImporter* importer = JtkEntityFactory::createCADImporter();
    importer->ref();
    JtkHierarchy* back = importer->importJt(path.string().c_str());
    ASSERT_NE(nullptr, back) << of_assembly;
    back->ref();
    // The part stays; the instance that would place its own ancestor is reported and left out.
    ASSERT_EQ(1, back->numChildren()) << of_assembly;
    EXPECT_TRUE(back->getChild(0)->isOfType(JtkPART));
    bool reported = false;
    for (const std::string& line : jtk_error_log())
      reported = reported || line.find("lies below itself in [" + path.lexically_normal().string() + "]") !=
                                 std::string::npos;
    EXPECT_TRUE(reported) << of_assembly;
    back->unref();
    importer->unref();
    JtkEntityFactory::fini();

    JtPlacementWalk walk;
    std::string error;
    EXPECT_EQ(-1, jt_walk_part_placements(path.string(), true, walk, &error));
    EXPECT_NE(std::string::npos, error.find("lies below itself")) << error;
  }
}

}  // namespace
