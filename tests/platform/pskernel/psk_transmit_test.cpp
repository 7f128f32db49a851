// Transmit files: round trips keep volume, sharing, identifiers and attributes; bad files give
// their codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_fixtures.h"

namespace {

// Writes models with psk_write_transmit, reads them back through GETMOD and compares volumes,
// topology counts and attributes with values known from the geometry; a table of hand-written
// texts covers the failing reads. Each test resets the session first, then works on a base name
// without extension: the writing side appends .x_t or .x_b, while read_model passes the bare base.
// How a file is read depends on session parameters set through SEINTP, code 6 for the form and
// code 8 for strictness, so these must be set before the read they are meant for.
std::string temp_base(const char* name) { return ::testing::TempDir() + "psk_" + name; }

// The part starts at 0, so a read that hands nothing back returns 0, which the failure tests
// compare against.
int read_model(const std::string& base, int* ifail) {
  int part = 0, len = static_cast<int>(base.size());
  GETMOD(&len, base.c_str(), &part, ifail);
  return part;
}

// Must match the form of the file about to be read, since the base name says nothing of it: 2
// selects binary, 1 text.
void set_binary(bool binary) {
  int code = 6, ival = binary ? 2 : 1, ifail = 0;
  double rval = ival;
  SEINTP(&code, &ival, &rval, &ifail);
}

class TransmitRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(TransmitRoundTrip, HollowCylinderKeepsVolumeIdentifiersAndColour) {
  psk_session_reset();
  bool binary = GetParam();
  // The inner cylinder runs from z = -0.005 to 0.105 and so sticks out 0.005 past both ends of the
  // outer one; the cut goes right through without coincident end faces.
  double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, r1 = 0.01, h1 = 0.1, inner_base[3] = {0, 0, -0.005}, r2 = 0.005,
         h2 = 0.11;
  int outer = 0, inner = 0, ifail = 0, result = 0, count = 0;
  CRCYSO(base, axis, &r1, &h1, &outer, &ifail);
  CRCYSO(inner_base, axis, &r2, &h2, &inner, &ifail);
  int tools = tag_list({inner});
  SUBBYS(&outer, &tools, &result, &count, &ifail);
  ASSERT_EQ(ifail, 0);
  int n_faces = 0, *faces = nullptr, colour = 0, len = 15, none = 0, three = 3;
  PK_BODY_ask_faces(outer, &n_faces, &faces);
  // Outer wall, bore and two ring-shaped ends.
  ASSERT_EQ(n_faces, 4);
  ENDFNM(&len, "SDL/TYSA_COLOUR", &colour, &ifail);
  double rgb[3] = {0.1, 0.2, 0.3};
  // Only the three reals are given; the other two counts are 0 with null arrays.
  CREATT(&faces[2], &colour, &none, nullptr, &three, rgb, &none, nullptr, nullptr, &ifail);
  int id = 0;
  // Taken before writing, so that the coloured face can be recognised after the read without
  // relying on the order of faces.
  OUIDEN(&faces[2], &id, &ifail);
  PK_MEMORY_free(faces);

  std::string path_base = temp_base(binary ? "hollow_b" : "hollow_t");
  std::string path = path_base + (binary ? ".x_b" : ".x_t");
  ASSERT_EQ(psk_write_transmit(outer, path.c_str(), binary), 0);
  set_binary(binary);
  int part = read_model(path_base, &ifail);
  ASSERT_EQ(ifail, 0);
  // The original is still in the session, so a different tag shows that the read made a new body.
  ASSERT_NE(part, outer);
  double area = 0, volume = 0;
  mass_of(part, &area, &volume);
  EXPECT_NEAR(volume, M_PI * (r1 * r1 - r2 * r2) * h1, 1e-12);
  int n_edges = 0, *edges = nullptr;
  PK_BODY_ask_faces(part, &n_faces, &faces);
  PK_BODY_ask_edges(part, &n_edges, &edges);
  EXPECT_EQ(n_faces, 4);
  int with_colour = 0;
  for (int i = 0; i < n_faces; ++i) {
    int n_att = 0, *atts = nullptr, face_id = 0;
    PK_ENTITY_ask_attribs(faces[i], colour, &n_att, &atts);
    if (n_att == 1) {
      ++with_colour;
      OUIDEN(&faces[i], &face_id, &ifail);
      EXPECT_EQ(face_id, id);
    }
    PK_MEMORY_free(atts);
  }
  // Without this count the test would pass if the colour were lost, as the identifier check in the
  // loop would never run.
  EXPECT_EQ(with_colour, 1);
  EXPECT_TRUE(check_faults(part).empty());
  PK_MEMORY_free(faces);
  PK_MEMORY_free(edges);
  std::remove(path.c_str());
  set_binary(false);
}

INSTANTIATE_TEST_SUITE_P(Forms, TransmitRoundTrip, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "binary" : "text"); });

TEST(Transmit, ExplicitTopologyCubeRoundTripsAsAnAssembly) {
  psk_session_reset();
  CubeBody a = make_cube(0.01);
  double o[3] = {0.1, 0, 0};
  CubeBody b = make_cube(0.02, o, {1});
  int type = PSK_ASSEMBLY_TYPE, assembly = 0, ifail = 0, rel = PSK_RELATION_INSTANCE;
  CREASS(&type, &assembly, &ifail);
  CREINS(&assembly, &a.body, &rel, &ifail);
  CREINS(&assembly, &b.body, &rel, &ifail);
  std::string base = temp_base("assembly");
  ASSERT_EQ(psk_write_transmit(assembly, (base + ".x_t").c_str(), false), 0);
  int part = read_model(base, &ifail);
  ASSERT_EQ(ifail, 0);
  int cls = 0;
  PK_ENTITY_ask_class(part, &cls);
  EXPECT_EQ(cls, PSK_CLASS_ASSEMBLY);
  int n = 0, *instances = nullptr;
  PK_ASSEMBLY_ask_instances(part, &n, &instances);
  ASSERT_EQ(n, 2);
  // Cubes of side 0.01 and 0.02, in the order their instances were created; the comparison by
  // index expects that order to survive.
  double expected[2] = {1e-6, 8e-6};
  for (int i = 0; i < 2; ++i) {
    PK_INSTANCE_sf_t d;
    PK_INSTANCE_ask(instances[i], &d);
    double area = 0, volume = 0;
    mass_of(d.part, &area, &volume);
    EXPECT_NEAR(volume, expected[i], 1e-15);
  }
  PK_MEMORY_free(instances);
  std::remove((base + ".x_t").c_str());
}

// One file text with the ifail of a first read and of a second one after code 8 is set to 0.
struct BadFileCase {
  const char* name;
  const char* content;  // null: no file
  int strict_ifail;
  int relaxed_ifail;
};
void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class TransmitFailures : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(TransmitFailures, GiveTheirCodesAndMakeNothing) {
  psk_session_reset();
  const BadFileCase& c = GetParam();
  std::string base = temp_base(c.name);
  if (c.content) std::ofstream(base + ".x_t") << c.content;
  int ifail = 0;
  int part = read_model(base, &ifail);
  EXPECT_EQ(ifail, c.strict_ifail);
  EXPECT_EQ(part, 0);
  EXPECT_EQ(psk_live_body_count(), 0);
  int code = 8, relaxed = 0;
  double rv = 0.0;
  SEINTP(&code, &relaxed, &rv, &ifail);
  part = read_model(base, &ifail);
  EXPECT_EQ(ifail, c.relaxed_ifail);
  std::remove((base + ".x_t").c_str());
}

// The "newer" text shows the difference: a strict read stops at its version, a relaxed one gets
// past that and fails on the shape data instead.
INSTANTIATE_TEST_SUITE_P(
    Table, TransmitFailures,
    ::testing::Values(BadFileCase{"missing", nullptr, PSK_FILE_NOT_FOUND, PSK_FILE_NOT_FOUND},
                      BadFileCase{"foreign", "**ABCDEFGHIJKLMNOPQRSTUVWXYZ\n", PSK_FILE_SCHEMA, PSK_FILE_SCHEMA},
                      BadFileCase{"newer", "PSK-TRANSMIT 1 9 TEXT\nPART BODY 5601\nBODY 1 5601\nFUTURE x\nSHAPES\nnot shapes\n",
                                  PSK_FILE_NEWER, PSK_FILE_CORRUPT},
                      BadFileCase{"corrupt", "PSK-TRANSMIT 1 0 TEXT\nPART BODY 5601\nBODY 1 5601\nSHAPES\ngarbage\n",
                                  PSK_FILE_CORRUPT, PSK_FILE_CORRUPT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Transmit, RelaxedReadSkipsUnknownSectionsOfANewerFile) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01);
  std::string base = temp_base("newer_ok");
  ASSERT_EQ(psk_write_transmit(cube.body, (base + ".x_t").c_str(), false), 0);
  std::string text;
  {
    // The inner scope closes this stream before the same path is written again.
    std::ifstream in(base + ".x_t");
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Replaces the header up to but not including its newline, so the next line stays separate.
  text.replace(0, text.find('\n'), "PSK-TRANSMIT 1 3 TEXT");
  text.insert(text.find("SHAPES"), "FUTURE section\n");
  // The temporary stream is flushed and closed at the end of the statement, before the read below
  // opens the file.
  std::ofstream(base + ".x_t") << text;
  int ifail = 0;
  EXPECT_EQ(read_model(base, &ifail), 0);
  EXPECT_EQ(ifail, PSK_FILE_NEWER);
  int code = 8, relaxed = 0;
  double rv = 0.0;
  SEINTP(&code, &relaxed, &rv, &ifail);
  int part = read_model(base, &ifail);
  ASSERT_EQ(ifail, 0);
  double area = 0, volume = 0;
  mass_of(part, &area, &volume);
  EXPECT_NEAR(volume, 1e-6, 1e-15);
  std::remove((base + ".x_t").c_str());
}

}  // namespace
