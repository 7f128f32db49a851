// The solid road: closed gco solids (boxes, cylinders, cones, spheres, tori, made by the
// primitive builders) become one clean kernel solid body each, whose volume and area are the
// closed forms, and whose faces, edges and vertices carry their attributes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "brep/validate/solid_block_fixture.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/colours.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/psol_records.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"
#include "prim/prim_entity_array.h"
#include "prim/psol_dispatch.h"
#include "psbody/ps_attributes.h"
#include "psbody/ps_solid_body.h"
#include "psbody_fixture.h"

namespace {

// Builds closed solids from primitives, sends them through create_solid_body_ps and checks the
// kernel body against closed-form mass, attributes and printed text. SolidCase rows go through
// build_solid into a PrimArray, whose entry 0 is then given to the solid road. Other tests arm
// kernel faults after the primitive is built and look at the result, the captured progress text or
// the timing row. Settings, armed faults and the progress stream are global, so tests reset them
// at the start and clear what they armed before they end.
const double kSolidPi = 3.14159265358979323846;

// A psol entry held by value (rotational kinds take prot, the box ppipd).
struct Primitive {
    // The parts point at each other: entry refers to header and record, and record.sub to rot or
    // box. A copied Primitive would still point into its source, so the object must stay in place
    // and outlive the use of its entry.
    entity_header header{};
    prot rot{};
    ppipd box{};
    psol record{};
    gco_data entry{};
    // For the rotational kinds p1 goes into the origin and p2 into the axis slot as they are;
    // whether p2 is an end point or a direction depends on the kind, as the rows of solid_cases
    // show.
    Primitive(int kind, const double* p1, const double* p2, double v1, double v2)
    {
        init(kind);
        std::memcpy(rot.origin, p1, sizeof rot.origin);
        std::memcpy(rot.axis, p2, sizeof rot.axis);
        rot.param1 = v1;
        rot.param2 = v2;
        rot.param3 = 1.0;
        record.sub = &rot;
    }
    // The three axes are the unit vectors of the model frame, so the box lies parallel to it and
    // grows from origin by the three lengths.
    Primitive(const double* origin, const double* lengths)
    {
        init(PSOL_PPIPED);
        std::memcpy(box.origin, origin, sizeof box.origin);
        const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
        std::memcpy(box.axis1, x, sizeof x);
        std::memcpy(box.axis2, y, sizeof y);
        std::memcpy(box.axis3, z, sizeof z);
        std::memcpy(box.length, lengths, sizeof box.length);
        record.sub = &box;
    }
    // Both constructors call this first and then set record.sub, which init leaves null because
    // the payload differs by kind.
    void init(int kind)
    {
        header.type = GCO_PSOL;
        header.space_flag = 'm';
        header.flag_a = 'y';
        header.visible = 'y';
        header.state = 'n';
        record.type = GCO_PSOL;
        record.prim_type = kind;
        entry.he_id = 41;
        entry.header = &header;
        entry.data = &record;
    }
};

struct SolidCase {
    std::string name;
    int kind;  // 0 box, else the psol kind
    // The meaning follows the kind. Box: corner and edge lengths. Cylinder and frustum: the two
    // ends of the axis. Sphere: p1 is the centre and p2 is unused. Torus: centre and axis
    // direction. v1 and v2 are the inner and outer radius of a cylinder, the end radii of a
    // frustum, the major and minor radius of a torus; a sphere has its radius in v2.
    double p1[3], p2[3], v1, v2;
    double volume, area;  // model units
};

// Height h and end radii a and b. For h = 2, a = 1, b = 3 this is pi * 2 * (1 + 3 + 9) / 3, about
// 27.23.
double frustum_volume(double h, double a, double b) { return kSolidPi * h * (a * a + a * b + b * b) / 3.0; }
// Two end discs plus the conical side, whose slant length is the root. For h = 2, a = 1, b = 3: 10
// pi for the discs and 4 pi * sqrt(8) for the side, about 66.96 in all.
double frustum_area(double h, double a, double b)
{
    return kSolidPi * (a * a + b * b) + kSolidPi * (a + b) * std::sqrt(h * h + (a - b) * (a - b));
}

std::vector<SolidCase> solid_cases()
{
    return {
        {"box", 0, {1, 2, 3}, {10, 20, 30}, 0, 0, 6000.0, 2 * (200 + 600 + 300)},
        {"cylinder", 3, {2, 3, -1}, {2, 3, 9}, 0.0, 4.0, kSolidPi * 16 * 10, 2 * kSolidPi * 16 + 2 * kSolidPi * 4 * 10},
        {"tilted cylinder", 3, {0, 0, 0}, {3, 4, 0}, 0.0, 2.0, kSolidPi * 4 * 5, 2 * kSolidPi * 4 + 2 * kSolidPi * 2 * 5},
        {"frustum", 4, {0, 0, 0}, {0, 0, 2}, 1.0, 3.0, frustum_volume(2, 1, 3), frustum_area(2, 1, 3)},
        {"sphere", 1, {10.5, -3, 7}, {0, 0, 0}, 0, 2.5, 4.0 / 3.0 * kSolidPi * 15.625, 4 * kSolidPi * 6.25},
        {"torus", 5, {0, 0, 0}, {0, 0, 1}, 3.0, 1.0, 2 * kSolidPi * kSolidPi * 3.0, 4 * kSolidPi * kSolidPi * 3.0},
        {"hollow cylinder", 3, {-1, 5, 2}, {-1, 8, 6}, 0.75, 2.0, kSolidPi * (4 - 0.5625) * 5,
         2 * kSolidPi * (4 - 0.5625) + 2 * kSolidPi * (2 + 0.75) * 5},
    };
}

// Owns the entity array and releases it when the scope ends, also after a failed assertion. Do not
// copy it: both copies would release the same items.
struct PrimArray {
    gco_data* items = nullptr;
    int count = 0;
    ~PrimArray() { release_prim_entity_array(items, count); }
};

// The primitive sits at index 2 of a zeroed block and is expanded into out, which owns the result.
// The return code is handed on; unless it is 0 no ids are given. Callers then use entry 0 of out
// as the solid.
int build_solid(const SolidCase& c, PrimArray& out)
{
    gco_data block[3] = {};
    Primitive* prim = c.kind == 0 ? new Primitive(c.p1, c.p2) : new Primitive(c.kind, c.p1, c.p2, c.v1, c.v2);
    block[2] = prim->entry;
    int rc = create_psol_brep(block, 2, &out.items, &out.count);
    delete prim;
    // Entity ids as a reader gives them: one per entity.
    for (int i = 0; rc == 0 && i < out.count; ++i) out.items[i].he_id = 1000 + i;
    return rc;
}

// Results are in kernel units, metres squared and cubed; callers convert them. The kernel hands
// back lists, from which the first real is read before the lists are deleted.
void mass(int body, double* area, double* volume)
{
    int option = 14002, a = 0, v = 0, centre = 0, ifail = 0, one = 1;
    double accuracy = 0.95;
    MASSPR(&body, &option, &accuracy, &a, &v, &centre, &ifail);
    // A failed assertion leaves only this helper. The caller goes on with the zeros it started
    // with, so its comparisons with the expected mass fail as well.
    ASSERT_EQ(ifail, 0);
    GTRLLI(&a, &one, &one, area, &ifail);
    GTRLLI(&v, &one, &one, volume, &ifail);
    for (int l : {a, v, centre})
        if (l > 0) DELENT(&l, &ifail);
}

// Gives the number of faults the kernel body check reports, so 0 is the only good answer. The -1
// keeps a failing call from being taken for a body without faults.
int check_fault_count(int body)
{
    int codes = 0, entities = 0, positions = 0, count = 0, ifail = 0, n = 0, token = 0;
    CHCKEN(&body, &n, nullptr, &token, &codes, &entities, &positions, &count, &ifail);
    // Only tags above 0 are deleted: a list that was not handed out leaves its variable at the
    // initial 0.
    for (int l : {codes, entities, positions})
        if (l > 0) DELENT(&l, &ifail);
    return ifail ? -1 : count;
}

// The first int of the entity's attribute of the definition, -1 without one.
int int_attribute(int entity, int attdef)
{
    int n = 0, *attribs = nullptr;
    if (PK_ENTITY_ask_attribs(entity, attdef, &n, &attribs) != 0 || n < 1) return -1;
    int nints = 0, *ints = nullptr;
    // Stays -1 when the attribute exists but has no integers. Callers ask for an id above 0, so
    // that case fails like a missing attribute.
    int value = -1;
    if (PK_ATTRIB_ask_ints(attribs[0], 0, &nints, &ints) == 0 && nints > 0) value = ints[0];
    PK_MEMORY_free(ints);
    PK_MEMORY_free(attribs);
    return value;
}

class SolidRoad : public ::testing::TestWithParam<SolidCase> {
protected:
    void SetUp() override
    {
        // The builder state is global and shared by the tests of this program, so each parameter
        // case starts from a reset.
        reset_body_builder_state();
        reset_unavailable_option_notes();
    }
};

TEST_P(SolidRoad, OneCleanBodyWithExactMassAndAttributes)
{
    const SolidCase& c = GetParam();
    PrimArray solid;
    ASSERT_EQ(build_solid(c, solid), 0);
    // Taken after the primitive is built and right before the call under test, so a difference can
    // come only from create_solid_body_ps.
    int lists_before = psk_live_list_count();
    int body = -1;
    ASSERT_EQ(create_solid_body_ps(solid.items, 0, &body), 0);
    ASSERT_GT(body, 0);
    // Has to come before the mass and fault helpers, which make and delete kernel lists of their
    // own.
    EXPECT_EQ(psk_live_list_count(), lists_before) << "kernel lists left undeleted";
    EXPECT_EQ(check_fault_count(body), 0);
    double area = 0, volume = 0;
    mass(body, &area, &volume);
    const double k3 = 1e9, k2 = 1e6;  // model mm^3 / mm^2 per kernel m^3 / m^2
    // The box shows the scale: 6000 cubic millimetres come back as 6e-6 cubic metres, times 1e9 is
    // 6000, with 0.006 allowed. No absolute value is taken, so a body with negative volume fails
    // here.
    EXPECT_NEAR(volume * k3, c.volume, 1e-6 * c.volume);
    EXPECT_NEAR(area * k2, c.area, 1e-6 * c.area);
    // Every face and edge carries a he_id unique within the solid, every face its moniker data,
    // the body its GUID table.
    int type = 0;
    ASSERT_EQ(PK_BODY_ask_type(body, &type), 0);
    EXPECT_EQ(type, 5601);
    int nfaces = 0, *faces = nullptr, nedges = 0, *edges = nullptr;
    ASSERT_EQ(PK_BODY_ask_faces(body, &nfaces, &faces), 0);
    ASSERT_EQ(PK_BODY_ask_edges(body, &nedges, &edges), 0);
    // Sets drop duplicates. Their sizes are compared with the face and edge counts below, so two
    // faces sharing an id leave the set one short: a box would give 5 instead of 6.
    std::set<int> face_ids, edge_ids;
    for (int i = 0; i < nfaces; ++i) {
        int id = int_attribute(faces[i], ps_entity_id_attdef);
        EXPECT_GT(id, 0);
        face_ids.insert(id);
        int n = 0, *attribs = nullptr;
        EXPECT_EQ(PK_ENTITY_ask_attribs(faces[i], ps_moniker_data_attdef, &n, &attribs), 0);
        EXPECT_EQ(n, 1);
        PK_MEMORY_free(attribs);
    }
    for (int i = 0; i < nedges; ++i) {
        int id = int_attribute(edges[i], ps_entity_id_attdef);
        EXPECT_GT(id, 0);
        edge_ids.insert(id);
    }
    // Faces and edges are checked separately; an id used by both a face and an edge would not show
    // up here.
    EXPECT_EQ(static_cast<int>(face_ids.size()), nfaces);
    EXPECT_EQ(static_cast<int>(edge_ids.size()), nedges);
    PK_MEMORY_free(faces);
    PK_MEMORY_free(edges);
    int n = 0, *attribs = nullptr;
    EXPECT_EQ(PK_ENTITY_ask_attribs(body, ps_guid_table_attdef, &n, &attribs), 0);
    EXPECT_EQ(n, 1);
    PK_MEMORY_free(attribs);
}

INSTANTIATE_TEST_SUITE_P(ClosedSolids, SolidRoad, ::testing::ValuesIn(solid_cases()),
                         [](const ::testing::TestParamInfo<SolidCase>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "tilted cylinder" becomes tilted_cylinder. The cast is needed
                             // because isalnum is undefined for negative char values.
                             std::string s;
                             for (char ch : info.param.name) s += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return s;
                         });

TEST(SolidRoadEdges, SolidWithoutDataBuildsNothing)
{
    reset_body_builder_state();
    EntryBlock b;
    int id = b.add(GCO_BREP_CLOSED, nullptr);
    // The start value is one the call would not give as a body, so finding -1 afterwards shows
    // that the output was left untouched although the result is 0.
    int body = -1;
    psk_call_log_clear();
    EXPECT_EQ(create_solid_body_ps(b.items(), id, &body), 0);
    EXPECT_EQ(body, -1);
}

// A ball whose one face is bounded by nothing but its pole-to-pole seam, used both ways: the
// seam pass takes the seam away and the face, the whole sphere, makes the body.
TEST(SolidRoadEdges, SphereBoundedByItsSeamAloneIsTheWholeBall)
{
    reset_body_builder_state();
    const double r = 2.0, centre[3] = {0, 0, 0};
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const int surface = m.add(GCO_SPHERE, create_sphere(SPHERE_SHORT, r, centre));
    // Three points of four values each: from (0, 0, -2) over (2, 0, 0) to (0, 0, 2). All lie at
    // distance r from the centre, in the half plane y = 0, x >= 0, so the curve joins the poles on
    // the sphere.
    const double meridian[] = {0, 0, -r, 1, r, 0, 0, 1, 0, 0, r, 1};
    const int seam = m.add_edge(GCO_PCURVE, create_pcurve(700, 1, 3, meridian));
    // One loop that runs up the seam and back down it. It closes at its starting pole but encloses
    // no area of its own.
    const int face_id = m.add_face(surface, {{{seam, 1}, {seam, -1}}});
    m.face_of(face_id)->dirn = -1;  // outward: gco spheres are used against their normal
    const int solid = m.add_solid({face_id});
    int body = -1;
    ASSERT_EQ(create_solid_body_ps(m.entries(), solid, &body), 0);
    ASSERT_GT(body, 0);
    EXPECT_EQ(check_fault_count(body), 0);
    int nfaces = 0, *faces = nullptr;
    ASSERT_EQ(PK_BODY_ask_faces(body, &nfaces, &faces), 0);
    EXPECT_EQ(nfaces, 1);
    PK_MEMORY_free(faces);
    double area = 0, volume = 0;
    mass(body, &area, &volume);
    const double k3 = 1e9, k2 = 1e6;  // model mm^3 / mm^2 per kernel m^3 / m^2
    // For r = 2 the expected volume is about 33.51 and the area about 50.27. A sphere with a part
    // missing or counted twice would miss these.
    const double exact_volume = 4.0 / 3.0 * kSolidPi * r * r * r, exact_area = 4 * kSolidPi * r * r;
    EXPECT_NEAR(volume * k3, exact_volume, 1e-6 * exact_volume);
    EXPECT_NEAR(area * k2, exact_area, 1e-6 * exact_area);
}

// A refusal by the kernel must be told apart from an empty solid: both leave body alone, but this
// one returns -1 where the solid without data returns 0.
TEST(SolidRoadEdges, RefusedTopologyEndsWithMinusOneForSewing)
{
    reset_body_builder_state();
    PrimArray solid;
    SolidCase c = solid_cases()[0];
    ASSERT_EQ(build_solid(c, solid), 0);
    // Armed only after the solid is built, and for the first CRTOBY call.
    ASSERT_EQ(psk_fault_parse("CRTOBY@1=0/15113:27"), 0);
    int body = -1;
    EXPECT_EQ(create_solid_body_ps(solid.items, 0, &body), -1);
    EXPECT_EQ(body, -1);
    // Fault rules are global; one left armed would reach the tests that follow.
    psk_fault_clear();
}

}  // namespace

namespace {

// Fields of the last row of the timing file.
std::vector<std::string> timing_fields(FILE* f)
{
    // The same stream is written by the solid road and read here, so it is flushed and rewound
    // between the two. Reading on to the end of the file puts the position back where the next row
    // is appended, and C allows writing again straight after a read that met the end.
    std::fflush(f);
    std::rewind(f);
    std::string last, line;
    // A row longer than 511 characters would arrive in pieces and only its last piece would be
    // split.
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) last = buf;
    std::vector<std::string> fields;
    size_t start = 0;
    // Splits at each comma, keeping empty fields: n commas give n + 1 fields, so "a,b," gives
    // three. The line end stays in the last field, and an empty file gives one empty field.
    while (true) {
        size_t comma = last.find(',', start);
        fields.push_back(last.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

TEST(SolidRoadTiming, RowHasTheColumnsOfThePhasesFinished)
{
    reset_body_builder_state();
    reset_unavailable_option_notes();
    PrimArray solid;
    ASSERT_EQ(build_solid(solid_cases()[0], solid), 0);
    // The road writes to this global stream while it is set. A file from tmpfile vanishes when it
    // is closed.
    ps_timing_file = std::tmpfile();
    ASSERT_NE(ps_timing_file, nullptr);
    int body = -1;
    ASSERT_EQ(create_solid_body_ps(solid.items, 0, &body), 0);
    // gco_id, copy, prepare, tolerant model 1, topology, faces, edges, vertices, tolerant model 2,
    // repair, overall (no simplification by default).
    std::vector<std::string> fields = timing_fields(ps_timing_file);
    EXPECT_EQ(fields.size(), 11u);
    // The first column is the index passed to the call, not the he_id, which build_solid set to
    // 1000 for this entry.
    EXPECT_EQ(fields[0], "0");
    // A surface that cannot be attached ends the row after the topology column.
    ASSERT_EQ(psk_fault_parse("ATTGEO@*=105"), 0);
    PrimArray again;
    ASSERT_EQ(build_solid(solid_cases()[0], again), 0);
    // Reset because the first run left a valid tag here.
    body = -1;
    EXPECT_EQ(create_solid_body_ps(again.items, 0, &body), -1);
    fields = timing_fields(ps_timing_file);
    // Six fields mean five commas: the columns gco_id, copy, prepare, tolerant model 1 and
    // topology, and whatever follows the last comma.
    EXPECT_EQ(fields.size(), 6u);
    psk_fault_clear();
    std::fclose(ps_timing_file);
    // Without this, later solids would write their rows to a closed stream.
    ps_timing_file = nullptr;
}

TEST(SolidRoadAttributes, FaceColourOfSystem100ReachesTheKernelFace)
{
    reset_body_builder_state();
    PrimArray solid;
    ASSERT_EQ(build_solid(solid_cases()[0], solid), 0);
    int first_face = -1;
    // Stops at the first face entry; entries without a header are passed over.
    for (int i = 0; i < solid.count && first_face < 0; ++i)
        if (solid.items[i].header && solid.items[i].header->type == GCO_FACE) first_face = i;
    ASSERT_GE(first_face, 0);
    // Packs red, green and blue into one integer, red highest: 255, 128, 0. The kernel face should
    // then show 1.0, 128/255 (about 0.502) and 0.0. The attribute must be set before the body is
    // made, since it is carried over during that call.
    ASSERT_GE(set_colour_attribute(solid.items, first_face, 100, (255 << 16) | (128 << 8) | 0), 0);
    int body = -1;
    ASSERT_EQ(create_solid_body_ps(solid.items, 0, &body), 0);
    PskMeshParameters p;
    std::vector<PskFaceMesh> faces;
    std::vector<int> failed;
    ASSERT_EQ(psk_tessellate_body(body, p, &faces, &failed), 0);
    int coloured = 0;
    for (const PskFaceMesh& f : faces) {
        // Faces without a colour are skipped, and the count at the end proves that just one of the
        // six box faces got it.
        if (!f.has_colour) continue;
        ++coloured;
        EXPECT_DOUBLE_EQ(f.colour[0], 1.0);
        EXPECT_NEAR(f.colour[1], 128.0 / 255.0, 1e-12);
        EXPECT_DOUBLE_EQ(f.colour[2], 0.0);
    }
    EXPECT_EQ(coloured, 1);
    // The primitive arrays carry no attribute lists of their own: this one goes here.
    free_attributes(&solid.items[first_face].attributes);
}

}  // namespace

namespace {

// One injected check result and what should come of it. The expected line is searched as plain
// text, so it may be part of a line or span several.
struct CheckCase {
    const char* name;
    const char* faults;      // CHCKEN fault rule (every call)
    int result;              // of create_solid_body_ps
    const char* line;        // a line the run prints
};

class SolidRoadCheck : public ::testing::TestWithParam<CheckCase> {};

// Runs a good box with the body check switched on while CHCKEN is made to report faults, so the
// result depends on the handling of the reported faults and not on the geometry.
TEST_P(SolidRoadCheck, FaultsOfTheBodyCheck)
{
    reset_body_builder_state();
    ps_check = 1;
    PrimArray solid;
    ASSERT_EQ(build_solid(solid_cases()[0], solid), 0);
    // Armed after build_solid, so the rules meet only calls made from here on. This matters for a
    // rule such as CHCKEN@1, which applies to one call.
    ASSERT_EQ(psk_fault_parse(GetParam().faults), 0);
    FILE* saved = nullptr;
    char* path = nullptr;
    reset_printer_switches();
    // From here the progress output goes to a temporary file at path, until the capture is ended
    // with the saved stream.
    ASSERT_EQ(begin_progress_capture(&saved, &path), 0);
    int body = -1;
    int result = create_solid_body_ps(solid.items, 0, &body);
    // The file is read through a second handle, which sees only what has been flushed.
    std::fflush(progress_stream);
    std::string text;
    if (FILE* f = std::fopen(path, "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) text += buf;
        std::fclose(f);
    }
    // Comes after the reading, since the captured output is dropped here. Capture and faults are
    // both ended before the expectations are checked.
    end_progress_capture_discard(saved, path);
    psk_fault_clear();
    EXPECT_EQ(result, GetParam().result) << text;
    EXPECT_NE(text.find(GetParam().line), std::string::npos) << text;
}

// A rule with @* applies to every check, one with @1 to the first only, so the same 13818 on edge1
// ends with -1 under @* and with 0 under @1. Several cases share a rule and differ only in the
// text they look for; their names must differ all the same, because they become the test names.
INSTANTIATE_TEST_SUITE_P(
    Faults, SolidRoadCheck,
    ::testing::Values(
        CheckCase{"face_face_only", "CHCKEN@*=faults:13816@face1,13829@face2", 0,
                  "Errors may be incorrect - downgraded to warning\nSolid will be created\n"},
        CheckCase{"vertex_and_degenerate", "CHCKEN@*=faults:13818@edge1,13806@face1", -1,
                  "Solid mend unsuccessful\n"},
        CheckCase{"inside_out_of_positive_volume", "CHCKEN@*=faults:13801@body1", 0, "Volume ok - error ignored\n"},
        // A tolerance fault of the first check only: the tolerances are widened (rolled back to the
        // mark and set again with twice the factor) and the second check is clean.
        CheckCase{"tolerance_fault_cured_by_widening", "CHCKEN@1=faults:13818@edge1", 0, "INFO : gco id 0"},
        // The detail lines: the gco edge of a vertex-not-on-curve fault and its kernel vertices,
        // the gap attributes of vertices that touch, the two faces of a face-face fault by their
        // places in the face list, the face dump of inconsistent loops.
        CheckCase{"vertex_not_on_curve_details", "CHCKEN@*=faults:13818@edge1", -1, " vertex ids "},
        CheckCase{"vertex_not_on_curve_kernel_vertices", "CHCKEN@*=faults:13818@edge1", -1, "Vertex tag "},
        CheckCase{"vertices_touch_details", "CHCKEN@*=faults:13821@edge1", -1, " error attribute "},
        CheckCase{"face_face_tags", "CHCKEN@*=faults:13816@edge1", 0, "    index 0 "},
        CheckCase{"face_face_edge_middle", "CHCKEN@*=faults:13829@edge1", 0, " edge mid point "},
        CheckCase{"loops_inconsistent_dump", "CHCKEN@*=faults:13826@face1", -1, "----------- GCO FACE OBJECT STRUCTURE"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(SolidRoadCheckDump, DegenerateGeometryFaultDumpsTheFaceWithDebugPrintFace)
{
    reset_body_builder_state();
    ps_check = 1;
    PrimArray solid;
    ASSERT_EQ(build_solid(solid_cases()[0], solid), 0);
    ASSERT_EQ(psk_fault_parse("CHCKEN@*=faults:13806@face1"), 0);
    // The environment variable and debug_on are both set for this run and must be in place before
    // the body is made; both are taken back below so that other tests keep their shorter output.
    setenv("DEBUG_PRINT_FACE", "1", 1);
    FILE* saved = nullptr;
    char* path = nullptr;
    reset_printer_switches();
    // Set after reset_printer_switches, so that the reset cannot undo it.
    debug_on = 1;
    ASSERT_EQ(begin_progress_capture(&saved, &path), 0);
    int body = -1;
    EXPECT_EQ(create_solid_body_ps(solid.items, 0, &body), -1);
    std::fflush(progress_stream);
    std::string text;
    if (FILE* f = std::fopen(path, "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) text += buf;
        std::fclose(f);
    }
    end_progress_capture_discard(saved, path);
    unsetenv("DEBUG_PRINT_FACE");
    debug_on = 0;
    psk_fault_clear();
    EXPECT_NE(text.find("Error - degenerate geometry\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Debug face info for face "), std::string::npos) << text;
    // A box face has four edges, each with two vertices.
    size_t edges = 0, vertices = 0;
    // Each search restarts one character past the last hit, which counts every line with this
    // lead. The leading blanks are part of the pattern, so a change of indentation in the dump
    // breaks the count.
    for (size_t at = text.find("   Edge tag "); at != std::string::npos; at = text.find("   Edge tag ", at + 1)) ++edges;
    for (size_t at = text.find("      Vertex tag "); at != std::string::npos; at = text.find("      Vertex tag ", at + 1))
        ++vertices;
    EXPECT_EQ(edges, 4u);
    // Vertices are listed under their edges, so each of the four corners appears twice: 4 * 2 = 8.
    EXPECT_EQ(vertices, 8u);
    EXPECT_NE(text.find("Solid mend unsuccessful\n"), std::string::npos);
}

}  // namespace

namespace {

// heal runs the solid fix and ps_fix_small the small-feature analysis and removal on the work
// copy, which leave clean solids whole and their bodies made.
TEST(SolidRoadOptions, HealAndFixSmallRunOnCleanSolids)
{
    reset_body_builder_state();
    reset_unavailable_option_notes();
    // Both options are switched on together, so the two steps run one after the other on the same
    // solid.
    heal = 1;
    ps_fix_small = 1;
    FILE* saved = nullptr;
    char* path = nullptr;
    reset_printer_switches();
    ASSERT_EQ(begin_progress_capture(&saved, &path), 0);
    // Rows 0 and 1 are the box and the cylinder: one solid with flat faces only, one with a curved
    // side. Both runs write into the same capture.
    for (int k = 0; k < 2; ++k) {
        PrimArray solid;
        ASSERT_EQ(build_solid(solid_cases()[k], solid), 0);
        int body = -1;
        EXPECT_EQ(create_solid_body_ps(solid.items, 0, &body), 0);
        EXPECT_GT(body, 0);
    }
    std::fflush(progress_stream);
    std::string text;
    if (FILE* f = std::fopen(path, "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) text += buf;
        std::fclose(f);
    }
    end_progress_capture_discard(saved, path);
    // The options are put back before the text is checked, so a failing expectation does not leave
    // them on.
    heal = 0;
    ps_fix_small = 0;
    // These checks only ask for the absence of messages and would hold for empty output too. That
    // the bodies were really made is shown by the expectations inside the loop.
    EXPECT_EQ(text.find("is not available in this build"), std::string::npos) << text;
    EXPECT_EQ(text.find("Unsuccessful result for healing process"), std::string::npos) << text;
    EXPECT_EQ(text.find("ps_fix_small is not available"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error in analysis for solid"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error in fix analysis for solid"), std::string::npos) << text;
}

}  // namespace

namespace {

// Checks the explanation printed for a face whose edges are reported off its surface: a heading
// that names the face, then one line for each edge with its tolerance.
TEST(SolidRoadCheckDump, EdgeNotOnSurfaceListsTheFaceEdges)
{
    reset_body_builder_state();
    ps_check = 1;
    PrimArray solid;
    ASSERT_EQ(build_solid(solid_cases()[0], solid), 0);
    // Not a tolerance fault alone (13806 beside it), so the widening is refused and it is explained.
    ASSERT_EQ(psk_fault_parse("CHCKEN@*=faults:13823@face1,13806@face2"), 0);
    FILE* saved = nullptr;
    char* path = nullptr;
    reset_printer_switches();
    ASSERT_EQ(begin_progress_capture(&saved, &path), 0);
    int body = -1;
    EXPECT_EQ(create_solid_body_ps(solid.items, 0, &body), -1);
    std::fflush(progress_stream);
    std::string text;
    if (FILE* f = std::fopen(path, "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) text += buf;
        std::fclose(f);
    }
    end_progress_capture_discard(saved, path);
    psk_fault_clear();
    EXPECT_NE(text.find("Edge not on surface - face 0 id "), std::string::npos) << text;
    size_t edges = 0;
    for (size_t at = text.find("  edge "); at != std::string::npos; at = text.find("  edge ", at + 1)) ++edges;
    // The faulted face belongs to a box, so four edges are listed. Any other output holding "edge"
    // after two blanks would be counted as well.
    EXPECT_EQ(edges, 4u) << text;
    EXPECT_NE(text.find("  set tol "), std::string::npos);
}

}  // namespace
