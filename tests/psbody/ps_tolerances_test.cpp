// Tolerant modelling ladders, the topology fault explanation and the timing row of the solid
// road, through the kernel stand-in's call log and fault injection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/attributes.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"
#include "psbody/ps_solid_body.h"
#include "psbody/ps_tolerances.h"
#include "psbody/ps_topology.h"
#include "psbody_fixture.h"

namespace {

// The tolerances handed to SETLEN since the log was cleared, in order.
std::vector<double> setlen_tolerances()
{
    // The blank after SETLEN keeps out routines whose names merely begin that way. The value is
    // read from just behind the opening parenthesis; a line without one is passed over.
    std::vector<double> out;
    for (const std::string& line : psk_call_log()) {
        if (line.rfind("SETLEN ", 0) != 0) continue;
        size_t open = line.find('(');
        if (open != std::string::npos) out.push_back(std::strtod(line.c_str() + open + 1, nullptr));
    }
    return out;
}

// A gco edge and vertex with their gap attributes (model units), and an edge and a vertex of a
// kernel cylinder to set tolerances on.
struct EdgeFixture {
    EntryBlock block;
    int edge_id = -1, vertex_id = -1;
    int edge_tag = 0, vertex_tag = 0;
    // Build it after reset_body_builder_state(), because the tags belong to the current kernel
    // session. A gap of 0 adds no attribute, and a tag the cylinder does not yield stays 0, which
    // a test can check before going on.
    EdgeFixture(double edge_gap_model, double vertex_gap_model)
    {
        edge* e = static_cast<edge*>(std::calloc(1, sizeof(edge)));
        e->type = GCO_EDGE;
        edge_id = block.add(GCO_EDGE, e);
        if (edge_gap_model > 0) add_double_attribute(block.items(), edge_id, 5001, "EDGE_TOL", edge_gap_model);
        vertex* v = static_cast<vertex*>(std::calloc(1, sizeof(vertex)));
        v->type = GCO_VERTEX;
        vertex_id = block.add(GCO_VERTEX, v);
        if (vertex_gap_model > 0) add_double_attribute(block.items(), vertex_id, 5002, "VERTEX_TOL", vertex_gap_model);
        // The kernel cylinder's first edge and that edge's vertex.
        double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, r = 0.01, h = 0.02;
        int body = 0, ifail = 0;
        CRCYSO(base, axis, &r, &h, &body, &ifail);
        int n = 0, *edges = nullptr;
        PK_BODY_ask_edges(body, &n, &edges);
        if (n > 0) edge_tag = edges[0];
        PK_MEMORY_free(edges);
        int cls = 5001, list = 0, count = 0, one = 1;
        // IDCOEN hands back a kernel list, which has to be deleted once its first member has been
        // taken out.
        IDCOEN(&edge_tag, &cls, &list, &count, &ifail);
        if (count > 0) GTTGLI(&list, &one, &one, &vertex_tag, &ifail);
        if (list > 0) DELENT(&list, &ifail);
    }
};

// SETLEN is made to fail with 1043 on each call, so the ladder runs to its end and the call log
// shows every value tried. The result is then -1 and the tag must come back unchanged.
TEST(ToleranceLadders, EdgeLadderWhenEverySetlenFails)
{
    const struct {
        int factor;
        int last_j;
    } cases[] = {{3, 50}, {1, 14}};
    for (const auto& c : cases) {
        reset_body_builder_state();
        EdgeFixture f(1e-6 * 1000.0, 0);  // 1e-6 kernel units
        ASSERT_GT(f.edge_tag, 0);
        ASSERT_EQ(psk_fault_parse("SETLEN@*=1043"), 0);
        psk_call_log_clear();
        int tag = f.edge_tag;
        EXPECT_EQ(set_edge_tolerance_ps(f.block.items(), f.edge_id, &tag, c.factor), -1);
        EXPECT_EQ(tag, f.edge_tag);
        const double g = 1e-6, fac = c.factor >= 2 ? c.factor : 1.5, g1 = g * fac;
        std::vector<double> expected;
        // With factor 3 the target g1 is 3e-6 and the start is 5e-6. Each step covers a quarter of
        // the remaining way: 4.5e-6, 4.125e-6, 3.84375e-6, 3.6328125e-6. These stay above 1.05 g1
        // = 3.15e-6, so the limit of four steps ends the descent.
        double t = std::max(g1, 5e-6);
        expected.push_back(t);
        for (int k = 0; k < 4 && t > 1.05 * g1; ++k) {
            t = .25 * g1 + .75 * t;
            expected.push_back(t);
        }
        // After the descent come the bare gap, then g1 if the start lay above it, then steps of 5
        // % of the gap. Factor 3 makes 5 + 1 + 1 + 50 = 57 tries ending at 3.5e-6, factor 1 makes
        // 21 ending at 1.7e-6.
        expected.push_back(g);
        if (5e-6 > g1) expected.push_back(g1);
        for (int j = 1; j <= c.last_j; ++j) expected.push_back((1 + .05 * j) * g);
        std::vector<double> tried = setlen_tolerances();
        ASSERT_EQ(tried.size(), expected.size()) << "factor " << c.factor;
        for (size_t i = 0; i < tried.size(); ++i) EXPECT_NEAR(tried[i], expected[i], 1e-18) << i;
        if (c.factor == 3) {
            // The Part's own figures.
            const double first[7] = {5e-6, 4.5e-6, 4.125e-6, 3.84375e-6, 3.6328125e-6, 1e-6, 3e-6};
            for (int i = 0; i < 7; ++i) EXPECT_NEAR(tried[static_cast<size_t>(i)], first[i], 1e-18);
            EXPECT_NEAR(tried.back(), 3.5e-6, 1e-18);
        }
        // Lifted here so that the injected failure does not reach the next pass or a later test.
        psk_fault_clear();
    }
}

// A gap of 1e-9 kernel units counts as a success with nothing to do: result 0, the same tag and no
// SETLEN call.
TEST(ToleranceLadders, TinyGapSetsNothing)
{
    reset_body_builder_state();
    EdgeFixture f(1e-9 * 1000.0, 0);
    psk_call_log_clear();
    int tag = f.edge_tag;
    EXPECT_EQ(set_edge_tolerance_ps(f.block.items(), f.edge_id, &tag, 3), 0);
    EXPECT_EQ(tag, f.edge_tag);
    EXPECT_TRUE(setlen_tolerances().empty());
}

TEST(ToleranceLadders, VertexAlreadyTolerantEnoughGetsNoSetlen)
{
    reset_body_builder_state();
    EdgeFixture f(0, 1e-6 * 1000.0);
    ASSERT_GT(f.vertex_tag, 0);
    int list = 0, ifail = 0;
    double big = 1e-5;
    SETLEN(&f.vertex_tag, &big, &list, &ifail);
    ASSERT_EQ(ifail, 0);
    if (list > 0) DELENT(&list, &ifail);
    // The test's own SETLEN gave the vertex 1e-5, ten times its gap of 1e-6. Clearing the log
    // afterwards leaves just the calls made by set_vertex_tolerance_ps to be counted.
    psk_call_log_clear();
    int tag = f.vertex_tag;
    EXPECT_EQ(set_vertex_tolerance_ps(f.block.items(), f.vertex_id, &tag), 0);
    EXPECT_TRUE(setlen_tolerances().empty());
}

// Two faults with different codes on the same entity, tag 1, are handed over together; the mixed
// list is refused as a whole with -1.
TEST(ToleranceLadders, ToleranceFaultsRefusedWhenAnotherFaultIsPresent)
{
    reset_body_builder_state();
    const int codes_v[2] = {13818, 13806};
    int codes = 0, ents = 0;
    ASSERT_EQ(create_int_list_ps(codes_v, 2, &codes), 0);
    const int tags_v[2] = {1, 1};
    ASSERT_EQ(create_tag_list_ps(tags_v, 2, &ents), 0);
    int tags[1] = {0};
    EXPECT_EQ(apply_tolerances_for_faults_ps(codes, ents, 2, 6, nullptr, 0, 0, 0, 0, nullptr, nullptr, tags), -1);
    int ifail = 0;
    DELENT(&codes, &ifail);
    DELENT(&ents, &ifail);
}

// Takes a plain function pointer, so the lambdas passed in cannot capture variables. If the
// capture cannot be started the text is "<no capture>", which makes the searches of the callers
// fail.
std::string capture_text(void (*body)())
{
    FILE* saved = nullptr;
    char* path = nullptr;
    reset_printer_switches();
    if (begin_progress_capture(&saved, &path) != 0) return "<no capture>";
    body();
    // The file is read back through a second stream, so text still buffered in progress_stream
    // would be missing without the flush.
    std::fflush(progress_stream);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    end_progress_capture_discard(saved, path);
    return text.str();
}

// A state code in the second argument gives the fault heading and a line explaining it, here with
// the loop tag 9. An error code in the first argument gives the problem line instead, and a state
// without an explanation of its own, 15199, is called an unexpected return code.
TEST(TopologyFaults, InvalidLoopAndProblemLines)
{
    std::string text = capture_text([] { report_topology_fault_ps(0, 15113, 9, 0, nullptr, 0, nullptr); });
    EXPECT_NE(text.find("INFO : A fault (15113) has been encountered when creating the topology of the body :-\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("INFO : ... invalid loop 9 : the start and end vertices of the edges in a loop, taking sense "
                        "into account, do not all match up\n"),
              std::string::npos);
    EXPECT_NE(text.find("INFO : ... The body will be created by sewing\n"), std::string::npos);
    text = capture_text([] { report_topology_fault_ps(546, 0, 0, 0, nullptr, 0, nullptr); });
    EXPECT_NE(text.find("INFO : A problem (546) has been encountered when creating the topology of the body\n"),
              std::string::npos);
    text = capture_text([] { report_topology_fault_ps(0, 15199, 0, 0, nullptr, 0, nullptr); });
    EXPECT_NE(text.find("INFO : ... unexpected return code\n"), std::string::npos);
}

}  // namespace
