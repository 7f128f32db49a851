// The checked reader of the transmit files' shape section: bodies of every surface kind the
// stand-in makes read back with the volume and area of their closed forms in both forms, and
// each class of damage (indices and orientations out of range, counts beyond the file, numbers
// that are not finite, geometry its constructor would refuse, truncation) is refused quickly
// with the corrupt-file code, a reason in the call log and nothing made.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_fixtures.h"

namespace {

const double kPi = 3.14159265358979323846;

std::string section_base(const char* name) { return ::testing::TempDir() + "psk_section_" + name; }

void set_form(bool binary) {
  int code = 6, value = binary ? 2 : 1, ifail = 0;
  double real = value;
  SEINTP(&code, &value, &real, &ifail);
}

struct Solid {
  const char* name;
  int (*make)();
  double volume, area;
};

int make_block() { return make_cube(0.01).body; }
int make_cylinder() {
  const double base[3] = {0.01, 0, 0}, axis[3] = {0, 0, 1}, r = 0.02, h = 0.05;
  int body = 0, ifail = 0;
  CRCYSO(base, axis, &r, &h, &body, &ifail);
  return body;
}
int make_sphere() {
  const double centre[3] = {0, 0.1, 0}, r = 0.03;
  int body = 0, ifail = 0;
  CRSPSO(centre, &r, &body, &ifail);
  return body;
}
int make_cone() {
  const double base[3] = {0, 0, 0}, axis[3] = {1, 0, 0}, r1 = 0.02, r2 = 0.01, h = 0.04;
  int body = 0, ifail = 0;
  CRCOSO(base, axis, &r1, &r2, &h, &body, &ifail);
  return body;
}
int make_torus() {
  const double centre[3] = {0, 0, 0}, axis[3] = {0, 1, 0}, major = 0.05, minor = 0.01;
  int body = 0, ifail = 0;
  CRTOSO(centre, axis, &major, &minor, &body, &ifail);
  return body;
}
// A one-face sheet over a bilinear B-spline patch of 0.1 x 0.2 in the plane z = 0.
int make_spline_sheet() {
  const int dim = 3, order = 2, n = 2, options = 0;
  const double poles[] = {0, 0, 0, 0.1, 0, 0, 0, 0.2, 0, 0.1, 0.2, 0};
  const double knots[] = {0, 0, 1, 1};
  int surface = 0, body = 0, ifail = 0;
  CRBSPS(&dim, &order, &order, &n, &n, poles, knots, knots, &options, nullptr, &surface, &ifail);
  CRBYGE(&surface, &options, nullptr, &body, &ifail);
  return body;
}

const double r_cyl = 0.02, h_cyl = 0.05, r_sph = 0.03, r1 = 0.02, r2 = 0.01, h_cone = 0.04, R_tor = 0.05, r_tor = 0.01;
const Solid kSolids[] = {
    {"block", make_block, 1e-6, 6e-4},
    {"cylinder", make_cylinder, kPi * r_cyl * r_cyl * h_cyl, 2 * kPi * r_cyl * (r_cyl + h_cyl)},
    {"sphere", make_sphere, 4.0 / 3 * kPi * r_sph * r_sph * r_sph, 4 * kPi * r_sph * r_sph},
    {"cone", make_cone, kPi * h_cone / 3 * (r1 * r1 + r1 * r2 + r2 * r2),
     kPi * (r1 + r2) * std::sqrt((r1 - r2) * (r1 - r2) + h_cone * h_cone) + kPi * (r1 * r1 + r2 * r2)},
    {"torus", make_torus, 2 * kPi * kPi * R_tor * r_tor * r_tor, 4 * kPi * kPi * R_tor * r_tor},
    {"spline_sheet", make_spline_sheet, 0.0, 0.02},
};

TEST(ShapeSection, EverySurfaceKindReadsBackWithItsClosedForms) {
  for (bool binary : {false, true}) {
    for (const Solid& solid : kSolids) {
      SCOPED_TRACE(std::string(solid.name) + (binary ? " binary" : " text"));
      psk_session_reset();
      const int body = solid.make();
      ASSERT_GT(body, 0);
      const std::string base = section_base(solid.name);
      const std::string path = base + (binary ? ".x_b" : ".x_t");
      ASSERT_EQ(0, psk_write_transmit(body, path.c_str(), binary));
      // With QN_UPDATE_GOLDEN set the files become seeds of the transmit fuzz target.
      if (std::getenv("QN_UPDATE_GOLDEN"))
        std::filesystem::copy_file(path,
                                   std::string(QN_SOURCE_DIR) + "/fuzz/corpus/transmit_read/" + solid.name +
                                       (binary ? "_binary" : "_text"),
                                   std::filesystem::copy_options::overwrite_existing);
      psk_session_reset();
      set_form(binary);
      int part = 0, ifail = 0, len = static_cast<int>(base.size());
      GETMOD(&len, base.c_str(), &part, &ifail);
      std::remove(path.c_str());
      set_form(false);
      ASSERT_EQ(0, ifail);
      double area = 0, volume = 0;
      mass_of(part, &area, &volume);
      EXPECT_NEAR(solid.area, area, 1e-6 * solid.area);
      EXPECT_NEAR(solid.volume, volume, 1e-6 * solid.volume + 1e-15);
      EXPECT_TRUE(check_faults(part).empty());
    }
  }
}

std::string cube_text(const std::string& base) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01);
  EXPECT_EQ(0, psk_write_transmit(cube.body, (base + ".x_t").c_str(), false));
  std::ifstream in(base + ".x_t", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads `text` in a fresh session: the ifail; *bodies and *seconds as found, *reason the text
// the call log gives in brackets after the read.
int read_text(const std::string& base, const std::string& text, int* bodies, double* seconds, std::string* reason) {
  psk_session_reset();
  std::ofstream(base + ".x_t", std::ios::binary) << text;
  int part = 0, ifail = 0, len = static_cast<int>(base.size());
  const auto start = std::chrono::steady_clock::now();
  GETMOD(&len, base.c_str(), &part, &ifail);
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *bodies = psk_live_body_count();
  reason->clear();
  for (const std::string& line : psk_call_log())
    if (line.rfind("GETMOD", 0) == 0 && line.find(" (") != std::string::npos) *reason = line.substr(line.find(" (") + 2);
  std::remove((base + ".x_t").c_str());
  return ifail;
}

// The first edge of the written cube runs along curve 1, the line from the origin along y, over
// [0, 0.01]; its two vertices are shapes 35 and 34 of 35.
const char* const kLine = "1 0 0 0 0 1 0 \n";
const char* const kSpline = "7 0 0  1 2 2  0 0 0  0 0.01 0 \n 0 2 0.01 2\n";

struct Damage {
  const char* name;
  const char* find;     // text of the written cube's shape section
  std::string replace;  // what takes its place
  const char* reason;   // the start of the reason given; empty: the file still reads
};

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const Damage kDamages[] = {
    // Same geometry written another way: still the cube.
    {"spline_curve", kLine, kSpline, ""},
    {"trimmed_line", kLine, std::string("8 0 0.01\n") + kLine, ""},
    // Indices and orientations.
    {"curve_index_beyond_table", "1  1 0 0 0.01", "1  13 0 0 0.01", "edge curve 13 out of range"},
    {"curve_index_zero", "1  1 0 0 0.01", "1  0 0 0 0.01", "edge curve 0 out of range"},
    {"location_index_beyond_table", "1  1 0 0 0.01", "1  1 1 0 0.01", "edge location 1 out of range"},
    {"surface_index_beyond_table", "0  1e-07 1 0", "0  1e-07 7 0", "face surface 7 out of range"},
    {"sub_shape_written_later", "+35 0 -34 0 *", "+35 0 -1 0 *", "sub-shape index 1 out of range"},
    {"sub_shape_beyond_table", "+35 0 -34 0 *", "+36 0 -34 0 *", "sub-shape index 36 out of range"},
    {"orientation_out_of_range", "+35 0 -34 0 *", "+35 0 x34 0 *", "sub-shape orientation out of range"},
    {"sub_shape_of_wrong_kind", "+33 0 +31 0 -29 0 -28 0 *", "+35 0 +31 0 -29 0 -28 0 *", "sub-shape of the wrong kind"},
    {"edge_with_two_start_vertices", "+35 0 -34 0 *", "+35 0 +34 0 *", "edge with two vertices at one end"},
    {"unknown_shape_kind", "Wi\n", "Wx\n", "unknown shape kind \"Wx\""},
    {"malformed_flags", "0101101", "0102101", "shape flags expected"},
    {"edge_flag_out_of_range", " 1e-07 1 1 0", " 1e-07 1 7 0", "edge flag 7 out of range"},
    {"representation_out_of_range", "1  1 0 0 0.01", "9  1 0 0 0.01", "edge representation 9 out of range"},
    {"continuity_unknown", "1  1 0 0 0.01\n0", "1  1 0 0 0.01\n3  1 1XY 1 0 0 0.01\n0", "edge 2-D curve 1 out of range"},
    // Counts.
    {"curves_beyond_file", "Curves 12", "Curves 999999999", "Curves 999999999 more than the section holds"},
    {"shapes_beyond_file", "TShapes 35", "TShapes 2000000000", "shapes 2000000000 more than the section holds"},
    {"negative_count", "Curves 12", "Curves -3", "Curves -3 more than the section holds"},
    {"spline_poles_beyond_file", kLine, "7 0 0  1 900000000 2  0 0 0 \n", "curve 900000000 more than the section holds"},
    {"meshes", "\nTriangulations 0", "\nTriangulations 1", "Triangulations: meshes are not read"},
    {"polygons", "Polygon3D 0", "Polygon3D 1", "Polygon3D: meshes are not read"},
    // Numbers.
    {"nan_coordinate", kLine, "1 nan 0 0 0 1 0 \n", "curve: number expected"},
    {"infinite_tolerance", "1e-07\n0 0 0\n", "inf\n0 0 0\n", "vertex tolerance: number expected"},
    {"overflowing_number", kLine, "1 1e999 0 0 0 1 0 \n", "curve: number out of range"},
    {"huge_number", kLine, "1 1e300 0 0 0 1 0 \n", "curve: number out of range"},
    {"negative_tolerance", "1e-07\n0 0 0\n", "-1\n0 0 0\n", "vertex tolerance out of range"},
    {"number_too_long", "Curves 12", "Curves 0000000000000012", "Curves: number too long"},
    // Geometry a constructor would refuse.
    {"zero_direction", kLine, "1 0 0 0 0 0 0 \n", "curve: zero direction"},
    {"spline_knots_decreasing", kLine, "7 0 0  1 2 2  0 0 0  0 0.01 0 \n 0.01 2 0 2\n", "curve: knots not increasing"},
    {"spline_multiplicities_disagree", kLine, "7 0 0  1 2 2  0 0 0  0 0.01 0 \n 0 2 0.01 1\n", "curve: poles and knots disagree"},
    {"spline_zero_weight", kLine, "7 1 0  1 2 2  0 0 0 0  0 0.01 0 1 \n 0 2 0.01 2\n", "weight not positive"},
    {"spline_degree_out_of_range", kLine, "7 0 0  99 2 2  0 0 0  0 0.01 0 \n 0 2 0.01 2\n", "curve 99 out of range"},
    {"trim_outside_basis", kLine, std::string("8 -1 0.01\n") + kSpline, "trimmed curve: range outside its basis"},
    {"edge_range_reversed", "1  1 0 0 0.01", "1  1 0 0.01 0", "edge range outside its curve"},
    {"nested_too_deeply", kLine, repeated("8 0 0.01\n", 20) + kLine, "curve nested too deeply"},
    {"negative_radius", "1 0 0 0 0 0 -1 -1 0 -0 0 1 0 ", "2 0 0 0 0 0 -1 -1 0 -0 0 1 0 -1", "radius not positive"},
    {"location_not_rigid", "Locations 0", "Locations 1\n1\n2 0 0 0\n0 1 0 0\n0 0 1 0", "location: not a rigid motion"},
    {"location_power_huge", "Locations 0", "Locations 2\n1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n2 1 99999 0",
     "location power 99999 out of range"},
    {"location_refers_forward", "Locations 0", "Locations 1\n2 1 1 0", "location reference 1 out of range"},
    // Structure.
    {"shared_too_often", "+2 0 *\n\n+1 0", repeated("+2 0 ", 3000) + "*\n\n+1 0", "sub-shapes shared too often"},
    {"data_after_root", "\n+1 0", "\n+1 0 junk", "data after the root shape"},
    {"root_missing", "\n+1 0", "\n", "root shape missing"},
    {"header_line", "CASCADE Topology V1", "CASCADE Topology V9", "not a shape section"},
};

TEST(ShapeSection, EachClassOfDamageIsRefusedWithItsReason) {
  const std::string base = section_base("damage");
  const std::string text = cube_text(base);
  const size_t shapes = text.find("SHAPES\n");
  ASSERT_NE(std::string::npos, shapes);
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    const size_t at = text.find(d.find, shapes);
    ASSERT_NE(std::string::npos, at);
    std::string damaged = text;
    damaged.replace(at, std::string(d.find).size(), d.replace);
    int bodies = 0;
    double seconds = 0;
    std::string reason;
    const int ifail = read_text(base, damaged, &bodies, &seconds, &reason);
    EXPECT_LT(seconds, 2.0);
    if (*d.reason == '\0') {
      EXPECT_EQ(0, ifail) << reason;
      EXPECT_EQ(1, bodies);
      continue;
    }
    EXPECT_EQ(PSK_FILE_CORRUPT, ifail);
    EXPECT_EQ(0, bodies);
    EXPECT_EQ(0u, reason.rfind(d.reason, 0)) << reason;
  }
}

// A file cut anywhere before the end of its root shape is corrupt, never half read.
TEST(ShapeSection, TruncatedFilesAreCorrupt) {
  const std::string base = section_base("truncated");
  const std::string text = cube_text(base);
  const size_t shapes = text.find("SHAPES\n") + 7;
  const size_t last = text.find_last_not_of(" \n");
  for (size_t cut = shapes; cut <= last; cut += 41) {
    int bodies = 0;
    double seconds = 0;
    std::string reason;
    EXPECT_EQ(PSK_FILE_CORRUPT, read_text(base, text.substr(0, cut), &bodies, &seconds, &reason)) << cut;
    EXPECT_EQ(0, bodies) << cut;
    EXPECT_FALSE(reason.empty()) << cut;
    EXPECT_LT(seconds, 2.0) << cut;
  }
}

// A folder or a pipe named like a transmit file is not read (a pipe could feed the reader without
// end, or block it): the file-not-found code, at once.
TEST(ShapeSection, OnlyRegularFilesAreRead) {
  for (bool pipe : {false, true}) {
    const std::string base = section_base(pipe ? "pipe" : "folder");
    const std::string path = base + ".x_t";
    std::remove(path.c_str());
    ASSERT_EQ(0, pipe ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0700));
    psk_session_reset();
    int part = 0, ifail = 0, len = static_cast<int>(base.size());
    GETMOD(&len, base.c_str(), &part, &ifail);
    EXPECT_EQ(PSK_FILE_NOT_FOUND, ifail) << pipe;
    EXPECT_EQ(0, part);
    std::remove(path.c_str());
  }
}

}  // namespace
