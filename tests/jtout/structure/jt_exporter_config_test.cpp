// The exporter's configuration from the run settings: the JT version raised (never lowered)
// from the requested version, extended PMI and Libra data, the options of structure-only
// runs, LOD simplification and XT B-rep output.
#include "jt_structure_fixture.h"

#include "jtout/structure/jt_exporter.h"
#include "model/model_test_support.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <cstdlib>

namespace {

// Each test sets run-state globals and environment variables row by row, runs
// configure_jt_exporter on a new exporter through configure(), then compares the exporter's
// options and the captured log with the row. The globals and the environment outlive a single
// test, so SetUp and TearDown clear what could leak from one to the next.
class JtExporterConfig : public JtStructureTest {
protected:
    void SetUp() override
    {
        // The two variables are cleared so that values inherited from the shell running the tests
        // cannot switch options on in rows that expect them off.
        JtStructureTest::SetUp();
        unsetenv("ZIR_SIMPLIFY_OFF");
        unsetenv("QN_XT_BREP_ON");
        debug_on = 1;
    }
    void TearDown() override
    {
        // The environment belongs to the whole process. The last row of the simplification test
        // leaves ZIR_SIMPLIFY_OFF at "yes", which later tests would otherwise see.
        unsetenv("ZIR_SIMPLIFY_OFF");
        unsetenv("QN_XT_BREP_ON");
        assembly_only = 0;
        JtStructureTest::TearDown();
    }
    // Configures a new exporter that starts at `start` and returns the log; the version value
    // after the call goes to *value.
    std::string configure(int start, int* value, JtkCADExporter** kept = nullptr)
    {
        JtkConfig* config = JtkEntityFactory::createConfig();
        config->ref();
        JtkCADExporter* exporter = JtkEntityFactory::createCADExporter();
        exporter->ref();
        // The starting version has to be in place before the configuration runs, because the
        // result depends on whether the requested version is above it.
        exporter->setOption(start);
        std::string text;
        {
            ProgressCapture capture;
            EXPECT_EQ(0, configure_jt_exporter(config, exporter));
            text = capture.text();
        }
        exporter->getOption(JT_QUERY_VERSION, *value);
        if (kept) *kept = exporter;
        else exporter->unref();
        config->unref();
        return text;
    }
};

static bool has(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(JtExporterConfig, VersionCodesOfTheToolkitValues)
{
    // Values 13 to 18 map to value + 77 (18 gives 95) and 19 to 28 to value + 81 (19 gives 100).
    // Anything outside 13 to 28 falls back to 95, so 95 alone does not prove that the input was
    // 18.
    const int cases[][2] = {{13, 90}, {14, 91}, {17, 94}, {18, 95}, {19, 100}, {20, 101}, {28, 109},
                            {12, 95}, {29, 95}, {0, 95}, {-1, 95}};
    for (const auto& c : cases) EXPECT_EQ(c[1], jt_file_version_code(c[0])) << c[0];
}

TEST_F(JtExporterConfig, VersionIsRaisedNeverLowered)
{
    const struct {
        int requested;     // jt_version
        int extended;      // extended_pmi
        int with_libra;
        int start;         // the exporter's value before
        int expected;      // its value after
        const char* reset; // the reset line, or null when none may appear
        bool invalid;      // the invalid-version error line
    } cases[] = {
        {0, 1, 0, 13, 18, "JT File Version Reset [95]", false},
        {101, 1, 0, 13, 20, "JT File Version Reset [101]", false},
        {97, 1, 0, 13, 18, "JT File Version Reset [95]", true},
        {97, 0, 0, 13, 13, nullptr, true},
        {90, 1, 0, 20, 20, nullptr, false},
        {0, 0, 0, 13, 13, nullptr, false},
        {109, 0, 0, 13, 28, "JT File Version Reset [109]", false},
        {92, 0, 0, 13, 15, "JT File Version Reset [92]", false},
        {100, 1, 1, 13, 19, "JT File Version Reset [100]", false},
    };
    for (const auto& c : cases) {
        jt_version = c.requested;
        extended_pmi = c.extended;
        libra = c.with_libra;
        int value = 0;
        std::string log = configure(c.start, &value);
        EXPECT_EQ(c.expected, value) << c.requested << " from " << c.start;
        if (c.reset) EXPECT_TRUE(has(log, c.reset)) << log;
        else EXPECT_FALSE(has(log, "JT File Version Reset")) << log;
        EXPECT_EQ(c.invalid, has(log, "Invalid JT version number supplied (97) - ignored")) << log;
        // The log must also name the version held before the change, as a file code: a start of 13
        // appears as "JT File Version [90]".
        std::string before = "JT File Version [" + std::to_string(jt_file_version_code(c.start)) + "]";
        EXPECT_TRUE(has(log, before.c_str())) << log;
    }
}

TEST_F(JtExporterConfig, XtBrepOptionsByModeAndEnvironment)
{
    const struct {
        int mode;
        const char* env;
        bool options;  // 57 and 11 switched on
        bool xt_line, corvane_line;
    } cases[] = {
        {2, nullptr, false, false, true},
        {2, "1", true, true, true},
        {1, nullptr, true, true, false},
        {0, nullptr, false, false, false},
    };
    for (const auto& c : cases) {
        brep_mode = c.mode;
        if (c.env) setenv("QN_XT_BREP_ON", c.env, 1);
        else unsetenv("QN_XT_BREP_ON");
        int value = 0;
        JtkCADExporter* exporter = nullptr;
        std::string log = configure(18, &value, &exporter);
        EXPECT_EQ(c.options, exporter->isOptionSet(57) == 1) << c.mode;
        EXPECT_EQ(c.options, exporter->isOptionSet(11) == 1) << c.mode;
        size_t lines = 0;
        // The plain message is also a substring of the CORVANE one, so a simple search could not
        // tell them apart. Counting matches does: mode 2 with the variable set must give two, mode
        // 1 just one.
        for (size_t at = log.find("XT BREP Output Enabled"); at != std::string::npos;
             at = log.find("XT BREP Output Enabled", at + 1))
            ++lines;
        EXPECT_EQ((size_t)(c.xt_line + c.corvane_line), lines) << log;
        EXPECT_EQ(c.corvane_line, has(log, "CORVANE XT BREP Output Enabled")) << log;
        exporter->unref();
    }
}

TEST_F(JtExporterConfig, StructureOnlyAndSimplificationOptions)
{
    const struct {
        int structure_only, sub_assy;
        const char* simplify;
        bool assembly_options, simplify_options, sub_assy_line;
    } cases[] = {
        {0, 0, nullptr, false, false, false},
        {1, 0, nullptr, true, false, false},
        {1, 1, nullptr, false, false, true},
        {0, 0, "yes", false, true, false},
    };
    for (const auto& c : cases) {
        assembly_only = c.structure_only;
        wr_sub_assy = c.sub_assy;
        if (c.simplify) setenv("ZIR_SIMPLIFY_OFF", c.simplify, 1);
        else unsetenv("ZIR_SIMPLIFY_OFF");
        int value = 0;
        JtkCADExporter* exporter = nullptr;
        std::string log = configure(18, &value, &exporter);
        EXPECT_EQ(c.assembly_options, exporter->isOptionSet(JtkCUSTOM) == 1);
        EXPECT_EQ(c.assembly_options, exporter->isOptionSet(JtkOPT_ASSEMBLY_ONLY) == 1);
        EXPECT_EQ(c.simplify_options, exporter->isOptionSet(46) == 1 && exporter->isOptionSet(48) == 1);
        EXPECT_EQ(c.simplify_options, has(log, "Switching LOD Simplification OFF"));
        EXPECT_EQ(c.sub_assy_line, has(log, "Ensure Sub assembly JT files are created"));
        exporter->unref();
    }
}

}  // namespace
