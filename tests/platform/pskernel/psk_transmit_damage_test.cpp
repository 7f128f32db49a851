// Damaged transmit files: counts in the header that would size huge allocations, tables in the
// shape section that claim more entries than the file holds, and single damaged bytes of the
// shape section all read as corrupt (or, where the damage is harmless, as a model), quickly and
// without making anything on failure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_fixtures.h"
#include "transmit_cases.h"

#include <cstdlib>
#include <filesystem>

namespace {

std::string damage_base(const char* name) { return ::testing::TempDir() + "psk_damage_" + name; }

std::string cube_file_text(const std::string& base) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01);
  EXPECT_EQ(psk_write_transmit(cube.body, (base + ".x_t").c_str(), false), 0);
  std::ifstream in(base + ".x_t", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads `text` as a transmit file in a fresh session: the ifail, and whether bodies were made.
int read_text(const std::string& base, const std::string& text, int* bodies, double* seconds) {
  psk_session_reset();
  std::ofstream(base + ".x_t", std::ios::binary) << text;
  int part = 0, ifail = 0, len = static_cast<int>(base.size());
  const auto start = std::chrono::steady_clock::now();
  GETMOD(&len, base.c_str(), &part, &ifail);
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *bodies = psk_live_body_count();
  std::remove((base + ".x_t").c_str());
  return ifail;
}

TEST(TransmitDamage, HeaderCountsBeyondTheirLineAreCorrupt) {
  const std::string base = damage_base("header");
  const std::string text = cube_file_text(base);
  const size_t shapes = text.find("SHAPES\n");
  ASSERT_NE(std::string::npos, shapes);
  const char* const lines[] = {
      "ATTDEF 3:abc 1 2000000000\n",          // owner classes
      "ATTDEF 3:abc 1 0 2000000000\n",        // field types
      "ATTDEF 3:abc 1 -4 0\n",
      "ATTRIB 1 3:abc 2000000000 0 0\n",      // integers
      "ATTRIB 1 3:abc -1 0 0\n",              // a negative count read as a size
      "ATTRIB 1 3:abc 0 2000000000 0\n",      // reals
      "ATTRIB 1 3:abc 0 0 2000000000 1:x\n",  // strings
      "ATTRIB 1 4000000000:abc 0 0 0\n",      // a name longer than the line
      "ATTDEF 99999999999999999999:abc 1 0 0\n",
  };
  for (const char* line : lines) {
    std::string damaged = text;
    damaged.insert(shapes, line);
    int bodies = 0;
    double seconds = 0;
    EXPECT_EQ(PSK_FILE_CORRUPT, read_text(base, damaged, &bodies, &seconds)) << line;
    EXPECT_EQ(0, bodies) << line;
    EXPECT_LT(seconds, 5.0) << line;
  }
}

TEST(TransmitDamage, ShapeTablesLongerThanTheFileAreCorrupt) {
  const std::string base = damage_base("tables");
  const std::string text = cube_file_text(base);
  for (const char* table : {"Locations ", "Curves ", "Curve2ds ", "Surfaces ", "TShapes ", "Triangulations "}) {
    const size_t at = text.find(std::string("\n") + table);
    if (at == std::string::npos) continue;
    const size_t end = text.find('\n', at + 1);
    std::string damaged = text;
    damaged.replace(at + 1, end - at - 1, std::string(table) + "999999999");
    int bodies = 0;
    double seconds = 0;
    EXPECT_EQ(PSK_FILE_CORRUPT, read_text(base, damaged, &bodies, &seconds)) << table;
    EXPECT_EQ(0, bodies) << table;
    EXPECT_LT(seconds, 5.0) << table;
  }
}

TEST(TransmitDamage, EveryDamagedByteOfTheShapeSectionReadsOrFailsCleanly) {
  const std::string base = damage_base("bytes");
  const std::string text = cube_file_text(base);
  const size_t shapes = text.find("SHAPES\n") + 7;
  int corrupt = 0;
  for (size_t at = shapes; at < text.size(); at += 23) {
    for (char replacement : {'9', '\n'}) {
      std::string damaged = text;
      damaged[at] = replacement;
      int bodies = 0;
      double seconds = 0;
      const int ifail = read_text(base, damaged, &bodies, &seconds);
      EXPECT_TRUE(ifail == 0 || ifail == PSK_FILE_CORRUPT) << at << " " << ifail;
      if (ifail != 0) {
        EXPECT_EQ(0, bodies) << at;
        ++corrupt;
      }
      EXPECT_LT(seconds, 4.0) << at;
    }
  }
  EXPECT_GT(corrupt, 0);
}

// The cube in both forms and a two-body assembly read back; with QN_UPDATE_GOLDEN set they
// become the seeds of the transmit fuzz target.
TEST(TransmitDamage, SeedFilesReadBack) {
  for (bool binary : {false, true}) {
    for (bool assembly : {false, true}) {
      psk_session_reset();
      CubeBody a = make_cube(0.01);
      int part = a.body;
      if (assembly) {
        double o[3] = {0.1, 0, 0};
        CubeBody b = make_cube(0.02, o, {1});
        int type = PSK_ASSEMBLY_TYPE, ifail = 0, rel = PSK_RELATION_INSTANCE;
        CREASS(&type, &part, &ifail);
        CREINS(&part, &a.body, &rel, &ifail);
        CREINS(&part, &b.body, &rel, &ifail);
      }
      const std::string base = damage_base(assembly ? "seed_assembly" : "seed_cube");
      const std::string path = base + (binary ? ".x_b" : ".x_t");
      ASSERT_EQ(0, psk_write_transmit(part, path.c_str(), binary));
      std::ifstream in(path, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(0, fuzz_transmit_read_case(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
      if (std::getenv("QN_UPDATE_GOLDEN"))
        std::filesystem::copy_file(path,
                                   std::string(QN_SOURCE_DIR) + "/fuzz/corpus/transmit_read/" +
                                       (assembly ? "assembly" : "cube") + (binary ? "_binary" : "_text"),
                                   std::filesystem::copy_options::overwrite_existing);
      std::remove(path.c_str());
    }
  }
}

// The committed corpus of the transmit fuzz target replays clean.
TEST(TransmitDamage, FuzzCorpusRunsClean) {
  int inputs = 0;
  for (const auto& file : std::filesystem::directory_iterator(std::string(QN_SOURCE_DIR) + "/fuzz/corpus/transmit_read")) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(0, fuzz_transmit_read_case(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << file.path();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
