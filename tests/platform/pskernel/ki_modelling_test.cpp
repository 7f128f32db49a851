// Sewing, Booleans, primitives and sweeps on real geometry, checked against closed forms.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_fixtures.h"

namespace {

// One sewing case. The gap is a length in the same unit as the cube's side of 0.01, and has to
// stay below the sewing tolerance of 1e-4 that the test passes: 2e-6 is a fiftieth of it.
struct SewCase {
  const char* name;
  double gap;
  bool spline_faces = false;  // faces on B-spline patches: their edges run along the patches' sides
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure instead of the struct's raw bytes.
void PrintTo(const SewCase& c, std::ostream* os) { *os << c.name; }

class SewSixSheets : public ::testing::TestWithParam<SewCase> {};

// Sews six one-face sheets into a cube and checks it from several sides: tags, body type, mass,
// topology, attributes, and what is left of the sheets. The curves and the array count have to be
// recorded before the sew, since the sheets' own edges can't be asked for them afterwards.
TEST_P(SewSixSheets, GiveOneClosedSolidKeepingFaceTagsAndAttributes) {
  psk_session_reset();
  std::vector<int> sheets = make_cube_sheets(0.01, GetParam().gap, 0.0, GetParam().spline_faces);
  ASSERT_EQ(sheets.size(), 6u);
  // A colour on one face must survive sewing on the same face tag.
  int faces = 0, count = 0, ifail = 0, cls = PSK_CLASS_FACE;
  IDCOEN(&sheets[5], &cls, &faces, &count, &ifail);
  int face = read_tags(faces)[0], colour = 0, len = 15, none = 0, three = 3;
  // The length passed has to match the name: "SDL/TYSA_COLOUR" has 15 characters.
  ENDFNM(&len, "SDL/TYSA_COLOUR", &colour, &ifail);
  double rgb[3] = {1.0, 0.5, 0.0};
  CREATT(&face, &colour, &none, nullptr, &three, rgb, &none, nullptr, nullptr, &ifail);
  ASSERT_EQ(ifail, 0);

  // The curves of the sheets' edges: the sewn body's edges get curves of their own.
  std::vector<int> sheet_curves;
  // Six sheets with four edges each give 24 curves. Neighbouring sheets don't share an edge yet,
  // so each side of the cube is counted twice here, against 12 edges after sewing.
  for (int sheet : sheets) {
    int n_sheet_edges = 0, *sheet_edges = nullptr;
    PK_BODY_ask_edges(sheet, &n_sheet_edges, &sheet_edges);
    for (int k = 0; k < n_sheet_edges; ++k) {
      int curves = 0, n_curves = 0, curve_class = PSK_CLASS_CURVE;
      IDCOEN(&sheet_edges[k], &curve_class, &curves, &n_curves, &ifail);
      for (int c : read_tags(curves)) sheet_curves.push_back(c);
    }
    PK_MEMORY_free(sheet_edges);
  }
  ASSERT_EQ(sheet_curves.size(), 24u);
  // Taken after the edge arrays above are freed, so the comparison at the end covers just the
  // arrays handed out by the sew and the queries that follow it.
  int arrays_before = psk_live_pk_array_count();
  int n_sewn = 0, n_unsewn = 0, n_problems = 0, *sewn = nullptr, *unsewn = nullptr;
  PK_BODY_problem_group_t* problems = nullptr;
  PK_BODY_sew_bodies_o_t options{8, 0, 1, 1, 18073, 18076, 5, nullptr, 24190, 24240, 25500, 26450};
  ASSERT_EQ(PK_BODY_sew_bodies(6, sheets.data(), 1e-4, &options, &n_sewn, &sewn, &n_unsewn, &unsewn, &n_problems,
                               &problems),
            0);
  ASSERT_EQ(n_sewn, 1);
  EXPECT_EQ(n_unsewn, 0);
  // The sewn body goes on under the first sheet's tag. With one live body left, the other five
  // sheets are gone as bodies.
  EXPECT_EQ(sewn[0], sheets[0]);
  int body = sewn[0], type = 0;
  PK_BODY_ask_type(body, &type);
  EXPECT_EQ(type, PSK_BODY_SOLID);
  EXPECT_EQ(psk_live_body_count(), 1);
  double area = 0, volume = 0;
  mass_of(body, &area, &volume);
  // The relative tolerance of 1e-3 leaves room for the gapped cases: a gap of 2e-6 is 2e-4 of the
  // side, so their volume need not be exactly 1e-6.
  EXPECT_NEAR(volume, 1e-6, 1e-6 * 1e-3);
  EXPECT_NEAR(area, 6e-4, 6e-4 * 1e-3);
  EXPECT_TRUE(check_faults(body).empty());
  int n_faces = 0, n_edges = 0, *fa = nullptr, *ea = nullptr;
  PK_BODY_ask_faces(body, &n_faces, &fa);
  PK_BODY_ask_edges(body, &n_edges, &ea);
  EXPECT_EQ(n_faces, 6);
  EXPECT_EQ(n_edges, 12);
  // No record of the sheets outlives them: none of their edges holds its curve any longer.
  for (int c : sheet_curves) {
    // The delete doubles as the probe: an answer of 0 for each curve is what shows that nothing
    // holds it. It comes after the mass, fault and edge checks, so those see the body before any
    // curve is deleted.
    DELENT(&c, &ifail);
    EXPECT_EQ(ifail, 0) << "curve " << c;
  }
  // The coloured face belonged to the last sheet, not to the one whose tag survives, so finding it
  // here shows that face tags are kept across the merge of bodies.
  EXPECT_NE(std::find(fa, fa + n_faces, face), fa + n_faces);
  int n_att = 0, *atts = nullptr;
  EXPECT_EQ(PK_ENTITY_ask_attribs(face, colour, &n_att, &atts), 0);
  EXPECT_EQ(n_att, 1);
  // Each array the kernel handed out since the count was taken is given back here; one left out of
  // this list would make the next check fail.
  for (void* p : {static_cast<void*>(sewn), static_cast<void*>(unsewn), static_cast<void*>(problems),
                  static_cast<void*>(fa), static_cast<void*>(ea), static_cast<void*>(atts)})
    PK_MEMORY_free(p);
  EXPECT_EQ(psk_live_pk_array_count(), arrays_before);
}

// The names use underscores because GoogleTest accepts only letters, digits and underscores in a
// parameter name.
INSTANTIATE_TEST_SUITE_P(Table, SewSixSheets,
                         ::testing::Values(SewCase{"touching", 0.0}, SewCase{"two_micron_gap", 2e-6},
                                           SewCase{"spline_faces", 0.0, true}, SewCase{"spline_faces_gap", 2e-6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A partial sew: the joined pair becomes an open sheet body under the first sheet's tag, the
// second sheet's tag dies, and the distant sheet is returned as unsewn under its own tag.
TEST(Sewing, TwoTouchingSheetsAndOneApartGiveOneSewnAndOneUnsewn) {
  psk_session_reset();
  std::vector<int> sheets = make_cube_sheets(0.01);
  std::vector<int> far = make_cube_sheets(0.01, 0.0, 1.0);
  // Bottom and front share an edge; a sheet of the far cube shares none with them.
  int three[3] = {sheets[0], sheets[2], far[1]};
  int n_sewn = 0, n_unsewn = 0, n_problems = 0, *sewn = nullptr, *unsewn = nullptr;
  PK_BODY_problem_group_t* problems = nullptr;
  ASSERT_EQ(PK_BODY_sew_bodies(3, three, 1e-4, nullptr, &n_sewn, &sewn, &n_unsewn, &unsewn, &n_problems, &problems), 0);
  ASSERT_EQ(n_sewn, 1);
  int n_f = 0, *fa = nullptr;
  PK_BODY_ask_faces(sewn[0], &n_f, &fa);
  EXPECT_EQ(n_f, 2);
  PK_MEMORY_free(fa);
  ASSERT_EQ(n_unsewn, 1);
  EXPECT_EQ(sewn[0], sheets[0]);
  EXPECT_EQ(unsewn[0], far[1]);
  int type = 0;
  PK_BODY_ask_type(sewn[0], &type);
  EXPECT_EQ(type, PSK_BODY_SHEET);
  int dead = 0;
  EXPECT_EQ(PK_BODY_ask_type(sheets[2], &dead), PSK_DEAD_TAG);
  PK_MEMORY_free(sewn);
  PK_MEMORY_free(unsewn);
  PK_MEMORY_free(problems);
}

// The inner cylinder runs from z = -0.005 to 0.105, past both ends of the outer one (0 to 0.1), so
// the hole goes right through and no end faces coincide.
TEST(Booleans, HollowCylinderFromSubtraction) {
  psk_session_reset();
  double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, r1 = 0.01, h1 = 0.1;
  double inner_base[3] = {0, 0, -0.005}, r2 = 0.005, h2 = 0.11;
  int outer = 0, inner = 0, ifail = 0;
  CRCYSO(base, axis, &r1, &h1, &outer, &ifail);
  ASSERT_EQ(ifail, 0);
  CRCYSO(inner_base, axis, &r2, &h2, &inner, &ifail);
  ASSERT_EQ(ifail, 0);
  int tools = tag_list({inner}), result = 0, count = 0;
  SUBBYS(&outer, &tools, &result, &count, &ifail);
  ASSERT_EQ(ifail, 0);
  ASSERT_EQ(count, 1);
  int list = 0, n = 0, cls = PSK_CLASS_BODY;
  IDCOEN(&result, &cls, &list, &n, &ifail);
  ASSERT_EQ(n, 1);
  int body = read_tags(list)[0];
  // The target keeps its tag through the subtraction, and the tool is used up: one live body
  // remains at the end.
  EXPECT_EQ(body, outer);
  double area = 0, volume = 0;
  mass_of(body, &area, &volume);
  EXPECT_NEAR(volume, M_PI * (r1 * r1 - r2 * r2) * h1, 1e-12);
  EXPECT_NEAR(area, 2 * M_PI * (r1 + r2) * h1 + 2 * M_PI * (r1 * r1 - r2 * r2), 1e-10);
  EXPECT_TRUE(check_faults(body).empty());
  EXPECT_EQ(psk_live_body_count(), 1);
}

// What a, b and c mean depends on kind: radius and height for the cylinder, radius for the sphere,
// two radii and a height for the cone, ring radius and tube radius for the torus. Unused ones are
// 0. The volume and area are closed forms worked out from the same numbers.
struct PrimitiveCase {
  const char* name;
  int kind;  // 0 cylinder, 1 sphere, 2 cone, 3 torus
  double a, b, c;
  double volume;
  double area;
};
void PrintTo(const PrimitiveCase& c, std::ostream* os) { *os << c.name; }

class Primitives : public ::testing::TestWithParam<PrimitiveCase> {};

TEST_P(Primitives, HaveClosedFormVolumeAndAreaAndCheckClean) {
  psk_session_reset();
  const PrimitiveCase& c = GetParam();
  double origin[3] = {0.1, 0.2, 0.3}, axis[3] = {0, 1, 0};
  int body = 0, ifail = 0;
  switch (c.kind) {
    case 0: CRCYSO(origin, axis, &c.a, &c.b, &body, &ifail); break;
    case 1: CRSPSO(origin, &c.a, &body, &ifail); break;
    case 2: CRCOSO(origin, axis, &c.a, &c.b, &c.c, &body, &ifail); break;
    default: CRTOSO(origin, axis, &c.a, &c.b, &body, &ifail); break;
  }
  ASSERT_EQ(ifail, 0);
  double area = 0, volume = 0;
  mass_of(body, &area, &volume);
  EXPECT_NEAR(volume, c.volume, 1e-9 * c.volume);
  EXPECT_NEAR(area, c.area, 1e-6 * c.area);
  EXPECT_TRUE(check_faults(body).empty());
}

// Slant length of the truncated cone's side: over a height of 0.02 the radius changes by 0.02 -
// 0.01 = 0.01, giving about 0.02236. The side's area is pi times the sum of the radii times this.
const double kSlant = std::sqrt(0.02 * 0.02 + 0.01 * 0.01);
INSTANTIATE_TEST_SUITE_P(
    Table, Primitives,
    ::testing::Values(PrimitiveCase{"cylinder", 0, 0.01, 0.05, 0, M_PI * 1e-4 * 0.05, 2 * M_PI * 0.01 * 0.05 + 2 * M_PI * 1e-4},
                      PrimitiveCase{"sphere", 1, 0.02, 0, 0, 4.0 / 3.0 * M_PI * 8e-6, 4 * M_PI * 4e-4},
                      PrimitiveCase{"cone", 2, 0.02, 0.01, 0.02, M_PI * 0.02 / 3 * (4e-4 + 2e-4 + 1e-4),
                                    M_PI * (0.02 + 0.01) * kSlant + M_PI * (4e-4 + 1e-4)},
                      PrimitiveCase{"torus", 3, 0.05, 0.01, 0, 2 * M_PI * M_PI * 0.05 * 1e-4, 4 * M_PI * M_PI * 0.05 * 0.01}),
    [](const auto& info) { return std::string(info.param.name); });

// A zero radius has a code of its own, while a negative height gets the general one. In the second
// call h serves as a valid radius of 1, so the height is the only bad argument. Neither call may
// leave a body behind.
TEST(Primitives, BadRadiiGiveTheirCodes) {
  psk_session_reset();
  double origin[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, zero = 0.0, negative = -1.0, h = 1.0;
  int body = 0, ifail = 0;
  CRCYSO(origin, axis, &zero, &h, &body, &ifail);
  EXPECT_EQ(ifail, PSK_RADIUS_EQ_0);
  CRCYSO(origin, axis, &h, &negative, &body, &ifail);
  EXPECT_EQ(ifail, PSK_BAD_PARAMETER);
  EXPECT_EQ(body, 0);
  EXPECT_EQ(psk_live_body_count(), 0);
}

TEST(Sweeps, SquareSheetSweptAndSpunIntoSolids) {
  psk_session_reset();
  std::vector<int> sheets = make_cube_sheets(0.01);
  // Sheet 5 is the face x = 0.01; sweep it along +x by 0.03.
  int ifail = 0, faces = 0;
  double v[3] = {0.03, 0, 0};
  // The sheet's own tag becomes the solid, which is why type and mass are read from it below. A
  // square of 0.01 by 0.01 swept by 0.03 gives 3e-6.
  SWEENT(&sheets[5], v, &faces, &ifail);
  ASSERT_EQ(ifail, 0);
  EXPECT_EQ(read_tags(faces).size(), 6u);
  int type = 0;
  ENBYTY(&sheets[5], &type, &ifail);
  EXPECT_EQ(type, PSK_BODY_SOLID);
  double area = 0, volume = 0;
  mass_of(sheets[5], &area, &volume);
  EXPECT_NEAR(std::fabs(volume), 3e-6, 1e-15);
  // Sheet 4 is the face x = 0 (y, z in [0, 0.01]); spin it about the line x = -0.02 along z.
  double point[3] = {-0.02, 0, 0}, axis[3] = {0, 0, 1}, angle = 2 * M_PI;
  SWIENT(&sheets[4], point, axis, &angle, &faces, &ifail);
  ASSERT_EQ(ifail, 0);
  mass_of(sheets[4], &area, &volume);
  // The square spans radial distances sqrt(0.02^2 + y^2) for y in [0, 0.01]: the solid is a ring
  // between radius 0.02 and sqrt(0.02^2 + 0.01^2), height 0.01.
  double exact = M_PI * (0.02 * 0.02 + 0.01 * 0.01 - 0.02 * 0.02) * 0.01;
  // The 0.02 terms cancel, leaving pi * 1e-4 * 0.01, about 3.14e-6. The magnitude alone is
  // compared, as for the sweep.
  EXPECT_NEAR(std::fabs(volume), exact, 1e-9 * exact + 1e-15);
}

TEST(Sheets, WholeSurfaceSheetOfASphereAndUnboundedPlaneRefused) {
  psk_session_reset();
  double centre[3] = {0, 0, 0}, r = 0.03, normal[3] = {0, 0, 1};
  int sphere = 0, plane = 0, body = 0, ifail = 0, none = 0;
  CRSPSU(centre, &r, &sphere, &ifail);
  // With no bounds given the sheet covers the whole surface. That works for a sphere, which is
  // closed and has a finite area, but not for a plane.
  CRBYGE(&sphere, &none, nullptr, &body, &ifail);
  ASSERT_EQ(ifail, 0);
  double area = 0, volume = 0;
  mass_of(body, &area, &volume);
  EXPECT_NEAR(area, 4 * M_PI * r * r, 1e-9);
  CRPLSU(centre, normal, &plane, &ifail);
  CRBYGE(&plane, &none, nullptr, &body, &ifail);
  EXPECT_EQ(ifail, PSK_BAD_PARAMETER);
  // The variable still held the sphere sheet's tag before the second call, so 0 here means the
  // refused call cleared it.
  EXPECT_EQ(body, 0);
}

}  // namespace

namespace {

// The cylinder's radius of 0.006 lies between half the side (0.005) and half the diagonal (about
// 0.00707): it breaks through the four sides but misses the corner edges, so four separate solids
// remain.
TEST(Booleans, SplitFaceGivesEveryPieceItsAttributes) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01);
  int colour = 0, len = 15, none = 0, three = 3, ifail = 0, front = cube.face(2);
  ENDFNM(&len, "SDL/TYSA_COLOUR", &colour, &ifail);
  double rgb[3] = {0.0, 1.0, 0.0};
  CREATT(&front, &colour, &none, nullptr, &three, rgb, &none, nullptr, nullptr, &ifail);
  // A cylinder through the middle of the cube along y, narrower than the cube's diagonal, leaves
  // its four corner edges as four solids; the front face is cut into four pieces.
  double base[3] = {0.005, -0.01, 0.005}, axis[3] = {0, 1, 0}, r = 0.006, h = 0.03;
  int tool = 0;
  CRCYSO(base, axis, &r, &h, &tool, &ifail);
  int tools = tag_list({tool}), result = 0, count = 0;
  SUBBYS(&cube.body, &tools, &result, &count, &ifail);
  ASSERT_EQ(ifail, 0);
  ASSERT_EQ(count, 4);
  std::vector<int> bodies = read_tags(result);
  // The first piece keeps the cube's tag.
  EXPECT_EQ(bodies[0], cube.body);
  for (int b : bodies) {
    int n = 0, *faces = nullptr, coloured = 0;
    PK_BODY_ask_faces(b, &n, &faces);
    for (int i = 0; i < n; ++i) {
      int n_att = 0, *atts = nullptr;
      PK_ENTITY_ask_attribs(faces[i], colour, &n_att, &atts);
      coloured += n_att;
      PK_MEMORY_free(atts);
    }
    PK_MEMORY_free(faces);
    // The sum counts attributes over all the faces of a piece, so it catches a lost colour as well
    // as one copied twice or onto a second face.
    EXPECT_EQ(coloured, 1) << "body " << b;
  }
}

}  // namespace
