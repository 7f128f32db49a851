// The summary tool counts what JT files hold: a box part of six quads (12 triangles) placed
// three times under a root assembly, written by the toolkit stand-in; and the part uses a JT
// reader composes, through the part files of a per-part structure.
#include "platform/jtk/jtk_exporter.h"
#include "platform/os/os_system.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A cube of side s with one corner at the origin. Each row of `quads` holds four xyz corners, and
// row f of `normals` belongs to the same face, so the two tables must keep the same order. The
// corners run anticlockwise seen from outside: the first face turns from +y to +x, which gives its
// normal (0,0,-1).
JtkPart* box_part(const char* name, float s)
{
    JtkPart* part = JtkEntityFactory::createPart(name, 0, 1);
    JtkPolygonSet* faces = JtkEntityFactory::createPolygonSet(JtkShape::PER_FACET, 0, 0);
    const float quads[6][12] = {
        {0, 0, 0, 0, s, 0, s, s, 0, s, 0, 0}, {0, 0, s, s, 0, s, s, s, s, 0, s, s},
        {0, 0, 0, s, 0, 0, s, 0, s, 0, 0, s}, {0, s, 0, 0, s, s, s, s, s, s, s, 0},
        {0, 0, 0, 0, 0, s, 0, s, s, 0, s, 0}, {s, 0, 0, s, s, 0, s, s, s, s, 0, s}};
    const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (int f = 0; f < 6; ++f) faces->addPrimitive(quads[f], 4, normals[f], 1);
    part->addPolyShape(faces, 0);
    return part;
}

// Runs the tool on `words`; its exit code and output.
std::pair<int, std::string> summarise(const std::vector<std::string>& words, const fs::path& folder)
{
    // The program path comes first, as argv[0].
    std::vector<std::string> all = {JT_SUMMARY_PROGRAM};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, so the list must be complete before this loop
    // and outlive the spawn.
    for (std::string& word : all) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    std::string out = (folder / "summary.txt").string();
    // Standard error goes into the same file, so a message is found whichever stream the tool
    // writes it to.
    os_child_output output = {out.c_str(), OS_STDERR_TO_STDOUT};
    int pid = 0, code = -1;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void. If the spawn fails, the code stays -1 and the callers' checks fail too.
    EXPECT_EQ(os_spawn_process(argv.data(), &output, 0, &pid), 0);
    // The output is read only after the child has ended, when the file is complete.
    EXPECT_EQ(os_wait_process(pid, &code), 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return {code, text.str()};
}

}  // namespace

TEST(JtSummary, CountsPartsInstancesAndTriangles)
{
    // The process id keeps test processes running side by side out of each other's folders.
    fs::path folder = fs::temp_directory_path() / ("qn_jt_summary_" + std::to_string(getpid()));
    // The JT files get a folder of their own, so the captured summary.txt beside it is not part of
    // what the tool is given.
    fs::create_directories(folder / "jt");
    JtkEntityFactory::init(1, 0, nullptr);
    JtkCADExporter* exporter = JtkEntityFactory::createCADExporter();
    exporter->ref();
    exporter->setOutputDirectory((folder / "jt").c_str());
    exporter->setOption(JtkMONOLITHIC);
    JtkAssembly* root = JtkEntityFactory::createAssembly("Root");
    root->ref();
    JtkPart* box = box_part("box", 10);
    // Only instances are added, not the part itself, hence 3 instances and 3 placements of 1 part.
    for (int i = 0; i < 3; i++) root->addChild(JtkEntityFactory::createInstance(box));
    ASSERT_EQ(exporter->exportAssembly(root), 1);
    JtkEntityFactory::fini();

    auto [code, text] = summarise({(folder / "jt").string()}, folder);
    EXPECT_EQ(code, 0);
    // Triangles count once for the part, 6 quads of 2 each, and not 36 for the three placements.
    // The closing newline in the text pins the end of the line.
    EXPECT_NE(text.find("  Total: 1 JT files, 1 parts, 3 instances, 3 part placements, 12 triangles\n"),
              std::string::npos)
        << text;

    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the tool starts.
    std::ofstream(folder / "broken.jt") << "not a JT file";
    auto [bad_code, bad_text] = summarise({(folder / "broken.jt").string()}, folder);
    EXPECT_EQ(bad_code, 1);
    // Stops at the opening bracket: the file and the verdict are checked, the reason given is not.
    EXPECT_NE(bad_text.find((folder / "broken.jt").string() + ": unreadable ("), std::string::npos) << bad_text;
    fs::remove_all(folder);
}

TEST(JtSummary, PartPlacementsFollowReferencesAndAreCountedOnceFromTheTopFiles)
{
    // The part's first use is the part itself, the others are instances: 3 uses of one part
    // and 1 of another, in one file or with a file per part.
    struct Case {
        // The structure option handed to the exporter, and the lines the tool must print for it,
        // in whatever order.
        int structure;
        std::vector<std::string> lines;
    } cases[] = {
        {JtkMONOLITHIC,
         {"/top.jt: 2 parts, 3 instances, 4 part placements, 24 triangles\n",
          "  Total: 1 JT files, 2 parts, 3 instances, 4 part placements, 24 triangles\n"}},
        {JtkPER_PART,
         {"/top.jt: 0 parts, 3 instances, 4 part placements, 0 triangles\n",
          "/top/bolt.jt: 1 parts, 0 instances, 1 part placements, 12 triangles\n",
          "/top/nut.jt: 1 parts, 0 instances, 1 part placements, 12 triangles\n",
          "  Total: 3 JT files, 2 parts, 3 instances, 4 part placements, 24 triangles\n"}},
    };
    // Both cases export the same assembly: 3 bolts and 1 nut make 4 placements, and 2 parts of 12
    // triangles make 24. With a file per part the file lines show 4, 1 and 1 placements, yet the
    // total must be 4 and not 6, since the part files are already reached from the top file.
    for (const Case& c : cases) {
        fs::path folder = fs::temp_directory_path() / ("qn_jt_summary_uses_" + std::to_string(getpid()));
        fs::create_directories(folder / "jt");
        JtkEntityFactory::init(1, 0, nullptr);
        JtkCADExporter* exporter = JtkEntityFactory::createCADExporter();
        exporter->ref();
        exporter->setOutputDirectory((folder / "jt").c_str());
        exporter->setOption(c.structure);
        JtkAssembly* root = JtkEntityFactory::createAssembly("top");
        root->ref();
        JtkPart* bolt = box_part("bolt", 10);
        // The translation sits in elements 12 to 14, here 10 along x.
        float first[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
        bolt->setTransform(JtkEntityFactory::createTransform(first));
        root->addChild(bolt);
        for (int i = 0; i < 2; i++) {
            JtkInstance* use = JtkEntityFactory::createInstance(bolt);
            // Moves the two instances to y = 20 and y = 40.
            float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 20.0f * (i + 1), 0, 1};
            use->setTransform(JtkEntityFactory::createTransform(m));
            root->addChild(use);
        }
        root->addChild(box_part("nut", 5));
        ASSERT_EQ(exporter->exportAssembly(root), 1);
        JtkEntityFactory::fini();

        auto [code, text] = summarise({(folder / "jt").string()}, folder);
        EXPECT_EQ(code, 0);
        for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << line << text;
        // Both cases use the same folder name, so files left by the first would be counted in the
        // second.
        fs::remove_all(folder);
    }
}
