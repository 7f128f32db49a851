// The CAD exporter as the JT side runs it: opening and configuring, the pre-export callback,
// the export's announcement, faults and failure markers, and the no-export message.
#include "jt_structure_fixture.h"

#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/jt_exporter.h"
#include "model/model_test_support.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/run_results.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_kernel_seam.h"
#include "platform/jtk/jtk_pmi.h"
#include "platform/psk_jt/psk_jt_hooks.h"

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Runs the exporter from opening to written file and checks what it leaves behind: the structure
// mode, the error count, the progress text and the JT file itself. The export tests build a small
// toolkit tree, pass it with an exporter from exporter_into to export_jt_assembly, and then
// compare the captured text or read the file back. The two helpers return objects the test already
// holds a reference to, so the test must unref both root and exporter. Settings, error count and
// kernel hooks are globals shared by the tests, which is why several table-driven tests wrap a
// case in its own SetUp and TearDown.
class JtExporter : public JtStructureTest {
protected:
    // A test may pass the address of a hooks object on its own stack and leave it installed, as
    // the tessellation marker test does. Clearing the pointer here, before the base class tears
    // down, keeps the toolkit from calling through an object that no longer exists.
    void TearDown() override
    {
        jtk_set_kernel_hooks(nullptr);
        JtStructureTest::TearDown();
    }
    // A new exporter writing one file into `dir`, referenced by the test.
    JtkCADExporter* exporter_into(const fs::path& dir)
    {
        JtkCADExporter* exporter = JtkEntityFactory::createCADExporter();
        exporter->ref();
        exporter->setOutputDirectory(JtkString(dir.string()));
        // This is a default, not a fixed choice: the part-root test sets JtkCUSTOM on the same
        // exporter afterwards.
        exporter->setOption(JT_OPTION_MONOLITHIC);
        return exporter;
    }
    // The caller holds one reference on the root and none on the part, so a single root->unref()
    // is the test's whole share of the cleanup. More parts can be added to the returned root
    // before the export.
    JtkAssembly* assembly_with_part(const char* part_name)
    {
        JtkAssembly* root = JtkEntityFactory::createAssembly(JtkString("top"));
        root->ref();
        root->addChild(JtkEntityFactory::createPart(JtkString(part_name)));
        return root;
    }
};

TEST_F(JtExporter, VersionNumbersOfTheToolkitsVersionCodes)
{
    // Pairs of toolkit code and expected file version. Codes 13 to 18 follow code + 77 (18 gives
    // 95) and codes 19 to 28 follow code + 81 (19 gives 100), so the step between 18 and 19 is
    // checked from both sides. Codes 12 and 29 lie just outside the range and fall back to 95.
    const int codes[][2] = {{13, 90}, {14, 91}, {17, 94}, {18, 95}, {19, 100}, {23, 104}, {28, 109}, {12, 95}, {29, 95}};
    for (const auto& c : codes) EXPECT_EQ(c[1], jt_file_version_code(c[0])) << c[0];
}

TEST_F(JtExporter, OpenedExporterTakesTheStructureOfTheConfigurationFile)
{
    // A null structure means that no configuration file is written, and it must give the same
    // pair, 4 and 2, as per_part: that is the default. The last two columns are separate
    // numberings, one answered by the exporter and one kept in jt_structure_mode.
    const struct {
        const char* structure;
        int exporter_structure;
        int mode;
    } cases[] = {{nullptr, 4, 2}, {"per_part", 4, 2}, {"full_shatter", 6, 1}, {"monolithic", 7, 3}};
    for (const auto& c : cases) {
        SetUp();
        fs::path dir = temp_dir();
        if (c.structure) {
            std::ofstream(dir / "toolkit.config") << "structure = " << c.structure << "\n";
            set_text_setting(&config_copy_path, (dir / "toolkit.config").c_str());
        }
        JtkConfig* config = nullptr;
        JtkCADExporter* exporter = nullptr;
        ASSERT_EQ(0, open_jt_exporter(&config, &exporter, "27.1.001"));
        ASSERT_NE(nullptr, config);
        ASSERT_NE(nullptr, exporter);
        // The opened exporter already counts one reference, unlike one straight from the factory,
        // on which exporter_into has to call ref() itself.
        EXPECT_EQ(1, exporter->refCount());
        // Zero is none of the expected structures, so a query that left the variable alone would
        // fail the check below.
        int structure = 0;
        exporter->getOption(JT_QUERY_STRUCTURE, structure);
        EXPECT_EQ(c.exporter_structure, structure);
        EXPECT_EQ(c.mode, jt_structure_mode);
        // The path points into this case's temporary folder, so it is cleared before a later test
        // can open an exporter with it.
        set_text_setting(&config_copy_path, nullptr);
        TearDown();
    }
}

TEST_F(JtExporter, PreExportCallbackSkipsExternalAndEmptyParts)
{
    JtkPart* external = JtkEntityFactory::createPart(JtkString("ext_part"));
    JtkPart* no_brep = JtkEntityFactory::createPart(JtkString("no_brep"));
    JtkPart* empty_brep = JtkEntityFactory::createPart(JtkString("empty_brep"));
    empty_brep->setBrep(JtkEntityFactory::createBrep(-1));
    JtkPart* wires = JtkEntityFactory::createPart(JtkString("wires"));
    JtkBrep* wire_brep = JtkEntityFactory::createBrep(-1);
    wire_brep->addWire(JtkEntityFactory::createWire(-1));
    wires->setBrep(wire_brep);
    JtkPart* parts[] = {external, no_brep, empty_brep, wires};
    // No assembly holds these parts, so the test keeps them alive through its own references until
    // the loop at the end.
    for (JtkPart* part : parts) part->ref();
    // With an empty B-rep the external part also counts as an empty part. That is why it gets
    // result 1 in the third row, where hybrid is 0 and external references are not looked at.
    external->setBrep(JtkEntityFactory::createBrep(-1));
    // Being listed in this table is what makes a part external for the callback; nothing is set on
    // the part itself.
    external_part_table = JtkEntityFactory::createPartTable();
    external_part_table->ref();
    external_part_table->addNode(external);

    const struct {
        int hybrid;
        int keep_empty;
        // Expected callback results in the order of `parts`: 1 leaves the part out, 2 exports it.
        int results[4];
    } cases[] = {
        {0, 1, {2, 2, 2, 2}},  // the default exports every part
        {1, 1, {1, 2, 2, 2}},  // external references are skipped
        {0, 0, {1, 1, 1, 2}},  // empty parts are omitted; a part with only wires is not empty
        {1, 0, {1, 1, 1, 2}},
    };
    for (const auto& c : cases) {
        hybrid_jt = c.hybrid;
        empty_parts = c.keep_empty;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(c.results[k], part_export_pre_callback(nullptr, parts[k], k, 4))
                << parts[k]->getName().getString() << " hybrid " << c.hybrid << " keep " << c.keep_empty;
    }
    for (JtkPart* part : parts) part->unref();
}

TEST_F(JtExporter, AnnouncementFollowsWhichFilesAreWritten)
{
    // Option 0 adds nothing to the monolithic setting from exporter_into, and that plain case
    // announces both parts and assembly. Options 1 and 3 narrow the announcement to the assembly
    // or to the parts.
    const struct {
        int option;  // 0 none
        const char* text;
    } cases[] = {
        {1, "Translation Complete...\n      Exporting Assembly to JT Files\n\n"},
        {3, "Translation Complete...\n      Exporting Parts to JT Files\n\n"},
        {0, "Translation Complete...\n      Exporting Parts and Assembly to JT Files\n\n"},
    };
    for (const auto& c : cases) {
        SetUp();
        fs::path dir = temp_dir();
        JtkCADExporter* exporter = exporter_into(dir);
        if (c.option) exporter->setOption(c.option);
        JtkAssembly* root = assembly_with_part("p");
        std::string text;
        {
            // The capture ends with this block, so its text is copied out before the closing
            // brace.
            ProgressCapture capture;
            print_error_msg("%s", "");  // the continuation line follows an enabled printer
            export_jt_assembly(exporter, nullptr, root);
            text = capture.text();
        }
        // The whole text is compared, not searched, so any additional notice during a good export
        // fails the test.
        EXPECT_EQ(c.text, text);
        EXPECT_EQ(0, error_count);
        root->unref();
        exporter->unref();
        TearDown();
    }
}

TEST_F(JtExporter, PartRootExportsTheOnlyPartInPlaceOfTheRoot)
{
    part_root = 1;
    const struct {
        int n_parts;
        const char* file;
        const char* message;
    } cases[] = {{1, "top.jt", "Exported JT as a PART\n"}, {2, "top.jt", "Exported JT as a ASSY - 'part_root' ignored\n"}};
    for (const auto& c : cases) {
        SetUp();
        // Set after SetUp, so that the case runs with the value whatever SetUp does to the
        // settings.
        part_root = 1;
        fs::path dir = temp_dir();
        JtkCADExporter* exporter = exporter_into(dir);
        // The program names JT files of its own in the custom structure.
        exporter->setOption(JtkCUSTOM);
        JtkAssembly* root = assembly_with_part("p1");
        if (c.n_parts == 2) root->addChild(JtkEntityFactory::createPart(JtkString("p2")));
        // The file name sits on the root in both cases. With one part it is the part that gets
        // exported, yet the file read back below is still top.jt, so the name has to carry over
        // from the root to the part.
        root->setJtFileName(JtkString(c.file));
        std::string text;
        {
            ProgressCapture capture;
            export_jt_assembly(exporter, nullptr, root);
            text = capture.text();
        }
        EXPECT_NE(std::string::npos, text.find(c.message)) << c.n_parts;
        JtReadFile file = read_jt(dir / c.file);
        // The kind of the file root's children shows which node was exported. One part gives a
        // Part child and no MetaData child; two parts give the reverse, because the setting
        // applies only when there is a single part to put in place of the root.
        EXPECT_EQ(c.n_parts == 1 ? 1u : 0u, children_of_kind(file, file.root(), "Part").size());
        EXPECT_EQ(c.n_parts == 1 ? 0u : 1u, children_of_kind(file, file.root(), "MetaData").size());
        root->unref();
        exporter->unref();
        TearDown();
    }
}

TEST_F(JtExporter, FailedExportSetsTheExportFailedMarker)
{
    fs::path dir = temp_dir();
    // The next line makes "missing" a regular file, so the folder "missing/deeper" cannot be
    // created and the export has to fail at writing.
    JtkCADExporter* exporter = exporter_into(dir / "missing" / "deeper");
    std::ofstream(dir / "missing") << "a file where the folder must go";
    JtkAssembly* root = assembly_with_part("p");
    // A count above zero shows that the failure marker replaces the count: the result must be
    // -999, not a sum such as -996.
    error_count = 3;
    export_jt_assembly(exporter, nullptr, root);
    EXPECT_EQ(-999, error_count);
    root->unref();
    exporter->unref();
}

// Takes the place of the kernel's tessellation: it ignores its arguments, fills no mesh and
// reports failure with -1 for any part.
int no_mesh(const JtkPart*, JtkMesh*, void*) { return -1; }

TEST_F(JtExporter, FirstFaultOfSeverityOneSetsTheTessellationMarker)
{
    JtkKernelHooks hooks;
    hooks.tessellate_xt_bodies = no_mesh;
    jtk_set_kernel_hooks(&hooks);
    fs::path dir = temp_dir();
    JtkCADExporter* exporter = exporter_into(dir);
    JtkAssembly* root = JtkEntityFactory::createAssembly(JtkString("top"));
    root->ref();
    JtkPart* part = JtkEntityFactory::createPart(JtkString("body"));
    // The body number is arbitrary. It makes the exporter ask the tessellation hook for a mesh,
    // and no_mesh never looks the body up.
    part->setXTBody(7);
    root->addChild(part);
    std::string text;
    {
        ProgressCapture capture;
        export_jt_assembly(exporter, nullptr, root);
        text = capture.text();
    }
    // The marker differs from the -999 of an export that could not write its file, so the caller
    // can tell the two failures apart.
    EXPECT_EQ(-998, error_count);
    EXPECT_NE(std::string::npos, text.find("ERROR : JT Exporter failed to produce tessellation\n"));
    EXPECT_NE(std::string::npos, text.find("Fault Code "));
    root->unref();
    exporter->unref();
}

// The uv line from (u0, v0) to (u1, v1) as the trimming curve of one edge use.
JtkCoedge* uv_line_use(double u0, double v0, double u1, double v1)
{
    // Degree 1 with two poles, which needs 2 + 1 + 1 = 4 knots.
    JtkUVCurve* line = JtkEntityFactory::createUVCurve(1, 2);
    // Poles are (u, v, 1) triples, hence the dimension 3 passed below. The doubled end knots make
    // the line start exactly at the first pole and end at the second, so neighbouring sides meet
    // only if their end points agree.
    const double knots[] = {0, 0, 1, 1}, poles[] = {u0, v0, 1, u1, v1, 1};
    line->setKnots(knots, 4);
    line->setControlPoints(poles, 2, 3);
    JtkCoedge* use = JtkEntityFactory::createCoedge();
    use->setUVCurve(line);
    use->setSense(1);
    return use;
}

// A unit square face on the plane z = `z`, id `id`, its loop's second side moved `gap` along v.
JtkFace* square_face(int id, double z, double gap)
{
    JtkNURBSSurface* plane = JtkEntityFactory::createNURBSSurface(1, 1, 2, 2);
    // The four poles are the corners of the unit square at height z, so parameters from 0 to 1
    // cover the whole surface and the trimming lines below can use plain 0 and 1 corners.
    const double knots[] = {0, 0, 1, 1}, poles[] = {0, 0, z, 1, 0, z, 0, 1, z, 1, 1, z};
    plane->setKnots(knots, 4, knots, 4);
    plane->setControlPoints(poles, 4, 3);
    JtkLoop* loop = JtkEntityFactory::createLoop();
    // The sides run (0,0), (1,0), (1,1), (0,1) and back. With gap 0 the loop closes. With gap 0.5
    // the second side starts at (1,0.5) while the first still ends at (1,0), which leaves half a
    // side open.
    for (JtkCoedge* use : {uv_line_use(0, 0, 1, 0), uv_line_use(1, gap, 1, 1), uv_line_use(1, 1, 0, 1),
                           uv_line_use(0, 1, 0, 0)})
        loop->addCoedge(use);
    JtkFace* face = JtkEntityFactory::createFace(id);
    face->setSurface(plane);
    face->addLoop(loop);
    return face;
}

TEST_F(JtExporter, BrepFaceTheKernelCannotBuildIsATessellationFailureOfTheRun)
{
    // These hooks let the kernel build the B-rep faces. They are taken out again at the end of the
    // test.
    psk_jt_install_hooks(nullptr);
    fs::path dir = temp_dir();
    JtkCADExporter* exporter = exporter_into(dir);
    JtkAssembly* root = JtkEntityFactory::createAssembly(JtkString("top"));
    root->ref();
    // A part with a note the file cannot carry comes first: its notice must not hide the loss.
    JtkPart* noted = JtkEntityFactory::createPart(JtkString("noted"));
    JtkEntityFactory::createPMI(JtkPMI_NOTE, noted);
    root->addChild(noted);
    JtkPart* plates = JtkEntityFactory::createPart(JtkString("plates"));
    JtkBrep* brep = JtkEntityFactory::createBrep();
    JtkRegion* region = JtkEntityFactory::createRegion();
    JtkShell* shell = JtkEntityFactory::createShell();
    shell->addFace(square_face(21, 0, 0));
    // Face 21 has a closed loop and face 22 an open one, so a single shell holds a face that can
    // be built and one that cannot.
    shell->addFace(square_face(22, 1, 0.5));
    region->addShell(shell);
    brep->addRegion(region);
    plates->setBrep(brep);
    root->addChild(plates);
    std::string text;
    {
        ProgressCapture capture;
        // Informational output is switched on so that the notice about the note is really printed
        // ahead of the fault, then put back to what it was.
        const int saved_info = info_on;
        info_on = 1;
        export_jt_assembly(exporter, nullptr, root);
        info_on = saved_info;
        text = capture.text();
    }
    EXPECT_EQ(-998, error_count);
    // The marker must also reach the run's result: the -998 alone, with 0 as the other argument,
    // gives the second exporter failure code.
    EXPECT_EQ(CONFIRM_EXPORTER_FAILED_2, confirm_code(0, error_count));
    EXPECT_NE(std::string::npos, text.find("ERROR : JT Exporter failed to produce tessellation\n"));
    EXPECT_NE(std::string::npos, text.find("Fault Code 4 (face 22: gap between trimming curves) context (plates)\n"))
        << text;
    // The face that could be built is written.
    JtReadFile file = read_jt(dir / "top.jt");
    // Triangles are summed over all elements, so the check does not depend on where in the file
    // the mesh ends up. Any number above zero shows that the failed face did not take its
    // neighbour with it.
    long triangles = 0;
    for (const JtReadElement& e : file.elements) triangles += e.mesh.numTriangles();
    EXPECT_GT(triangles, 0);
    root->unref();
    exporter->unref();
    psk_jt_remove_hooks();
}

TEST_F(JtExporter, NoExportMessage)
{
    ProgressCapture capture;
    // Enables the continuation line, as in the announcement test; the exact comparison below
    // includes that line.
    print_error_msg("%s", "");
    report_no_export();
    EXPECT_EQ("Translation Complete...\n      No export required\n", capture.text());
}

}  // namespace
