// Reference sets: the list file's filter (exact names, line ends dropped, blanks kept), the
// REFSET properties of listed assemblies and their lowest assemblies, read back from the
// written JT file, and the cached toolkit reference sets.
#include "jtout/structure/ref_sets.h"

#include "jtout/structure/jt_structure_fixture.h"
#include "jtout/structure/structure_test_support.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The text value of the node's property `key`, or "<none>".
std::string property_text(JtkHierarchy* node, const char* key)
{
    for (int i = 0; i < node->numProperties(); ++i) {
        JtkProperty* property = node->getProperty(i);
        if (property->getKey().str() == key) return property->getStringValue().str();
    }
    return "<none>";
}

// Builds the same small assembly tree for each test. The node members are plain pointers into that
// tree and hold no reference of their own, so they must not be used once top has been released.
class RefSetsTest : public JtStructureTest {
protected:
    void SetUp() override
    {
        JtStructureTest::SetUp();
        folder = temp_dir();
        // top > frame > (rail, bolt); top > wheel > hub > (spoke); top > empty; top > short > (ab)
        top = JtkEntityFactory::createAssembly("top");
        // This reference keeps the tree alive until TearDown gives it back with unref.
        top->ref();
        frame = add_assembly(top, "frame");
        rail = add_part(frame, "rail");
        bolt = add_part(frame, "bolt");
        wheel = add_assembly(top, "wheel");
        hub = add_assembly(wheel, "hub");
        // The parts spoke and tread sit one level below hub, in rim and tyre. That makes hub an
        // assembly whose child assemblies hold only parts, the case the lists for wheel depend on.
        rim = add_assembly(hub, "rim");
        spoke = add_part(rim, "spoke");
        tyre = add_assembly(hub, "tyre");
        add_part(tyre, "tread");
        empty = add_assembly(top, "empty");
        short_names = add_assembly(top, "short");
        add_part(short_names, "ab");
    }
    void TearDown() override
    {
        top->unref();
        // The list name is global, so it is cleared to keep the next test from reading this one's
        // file.
        set_run_name(&ref_set_list, nullptr);
        JtStructureTest::TearDown();
    }
    JtkAssembly* add_assembly(JtkHierarchy* parent, const char* name)
    {
        JtkAssembly* node = JtkEntityFactory::createAssembly(name);
        parent->addChild(node);
        return node;
    }
    JtkPart* add_part(JtkHierarchy* parent, const char* name)
    {
        JtkPart* node = JtkEntityFactory::createPart(name);
        parent->addChild(node);
        return node;
    }
    // Writes the list and points the global setting at it. The tests call it before they construct
    // the manager.
    void write_list(const std::string& text)
    {
        fs::path path = folder / "refsets.txt";
        write_text(path, text);
        set_run_name(&ref_set_list, path.c_str());
    }

    fs::path folder;
    JtkAssembly* top = nullptr;
    JtkAssembly *frame = nullptr, *wheel = nullptr, *hub = nullptr, *rim = nullptr, *tyre = nullptr;
    JtkAssembly *empty = nullptr, *short_names = nullptr;
    JtkPart *rail = nullptr, *bolt = nullptr, *spoke = nullptr;
};

TEST_F(RefSetsTest, ListFileMatchesWholeNames)
{
    // The carriage return after frame and the tab before empty are not part of the names, but the
    // blank after wheel is, so only "wheel " matches. Case counts: neither frame nor FRAME lists
    // "Frame". A prefix such as "fram" and a null name are not listed.
    write_list("frame\r\nwheel \n\tempty\nFRAME\n");
    RefSetManager manager;
    struct Case {
        const char* name;
        int listed;
    } cases[] = {{"frame", 1}, {"wheel", 0}, {"wheel ", 1}, {"empty", 1}, {"Frame", 0}, {"fram", 0}, {nullptr, 0}};
    for (const Case& c : cases) EXPECT_EQ(manager.isListed(c.name), c.listed) << (c.name ? c.name : "null");
    EXPECT_EQ(manager.isNodeListed(frame), 1);
    EXPECT_EQ(manager.isNodeListed(wheel), 0);
}

TEST_F(RefSetsTest, PropertiesOfListedAssemblies)
{
    write_list("frame\nempty\nshort\nwheel\nspoke\n");
    RefSetManager manager;
    // The call starts at top, which is not listed itself, and finds the listed assemblies below
    // it. The part spoke is in the list too but gets no properties.
    manager.addReferenceSetAttributes(top);
    struct Case {
        JtkHierarchy* node;
        const char* hide;
        const char* show;
    } cases[] = {
        {frame, "TDD=rail,bolt", "VIEW="},
        {empty, "TDD=", "VIEW="},
        {short_names, "TDD=ab,", "VIEW="},   // a list of 7 characters or fewer keeps its final comma
        // wheel holds assemblies two levels down: the assemblies below it whose own child
        // assemblies hold no further assembly take the lists.
        {wheel, "<none>", "<none>"},
        {hub, "TDD=spoke,tread", "VIEW="},
        {rim, "<none>", "<none>"},
        {tyre, "<none>", "<none>"},
        {top, "<none>", "<none>"},
        {spoke, "<none>", "<none>"},
    };
    // For frame the names are joined as "TDD=rail,bolt," and the last comma is cut. "TDD=ab," has
    // exactly 7 characters and keeps it. The list of hub gathers the parts of both rim and tyre.
    for (const Case& c : cases) {
        EXPECT_EQ(property_text(c.node, "REFSET002"), c.hide) << c.node->getName().str();
        EXPECT_EQ(property_text(c.node, "REFSET001"), c.show) << c.node->getName().str();
    }
    // Parts named in a TDD list carry the flag, while the assembly that holds the list does not.
    EXPECT_EQ(rail->getHierarchyFlag(), 1);
    EXPECT_EQ(bolt->getHierarchyFlag(), 1);
    EXPECT_EQ(spoke->getHierarchyFlag(), 1);
    EXPECT_EQ(frame->getHierarchyFlag(), 0);
    // These two checks only hold after addReferenceSetAttributes, which exchanges the entry wheel
    // for hub in the filter list.
    EXPECT_EQ(manager.checkFilterListForName("wheel"), 0) << "an expanded node no longer matches";
    EXPECT_EQ(manager.checkFilterListForName("hub"), 1) << "the assembly below it does";
    // The flag is also set on rim, the assembly between hub and the part spoke.
    EXPECT_EQ(rim->getHierarchyFlag(), 1);

    // The properties reach the JT file as text properties of the assembly nodes.
    JtReadFile file = export_and_read(top, folder);
    int found = 0;
    for (const JtReadElement& element : file.elements) {
        if (element.name() != "frame") continue;
        const JtValue* hide = element.property("REFSET002");
        const JtValue* show = element.property("REFSET001");
        ASSERT_NE(hide, nullptr);
        ASSERT_NE(show, nullptr);
        EXPECT_EQ(hide->type, JtValue::kString);
        EXPECT_EQ(hide->text, "TDD=rail,bolt");
        EXPECT_EQ(show->text, "VIEW=");
        found++;
    }
    // Makes sure that the loop met the frame node, and met it exactly once; without it an empty
    // file would pass.
    EXPECT_EQ(found, 1);
}

TEST_F(RefSetsTest, NothingListedWithoutAFile)
{
    // The path is set but no such file is written, and the manager then behaves as with an empty
    // list.
    set_run_name(&ref_set_list, (folder / "missing.txt").c_str());
    RefSetManager manager;
    manager.addReferenceSetAttributes(top);
    EXPECT_EQ(property_text(frame, "REFSET002"), "<none>");
    EXPECT_EQ(manager.isListed("frame"), 0);
}

TEST_F(RefSetsTest, ToolkitReferenceSetsAreCachedPerPath)
{
    ref_set_attr = 0;
    RefSetManager manager;
    // The cache key is the set's name together with its node: the same pair returns the same
    // object, and a change of either gives another one.
    JtkReferenceSet* tdd = manager.getReferenceSet("TDD", frame);
    ASSERT_NE(tdd, nullptr);
    EXPECT_EQ(manager.getReferenceSet("TDD", frame), tdd);
    EXPECT_NE(manager.getReferenceSet("VIEW", frame), tdd);
    EXPECT_NE(manager.getReferenceSet("TDD", wheel), tdd);
    manager.addPartToReferenceSet(tdd, rail);
    manager.addPartToReferenceSet(tdd, bolt);
    // A null on either side is ignored, so the member count below stays at 2.
    manager.addPartToReferenceSet(tdd, nullptr);
    manager.addPartToReferenceSet(nullptr, rail);
    EXPECT_EQ(tdd->numMembers(), 2);
    EXPECT_EQ(rail->getHierarchyFlag(), 1);

    JtReadFile file = export_and_read(top, folder);
    for (const JtReadElement& element : file.elements) {
        if (element.name() != "frame") continue;
        const JtValue* members = element.property("REFSET::TDD");
        ASSERT_NE(members, nullptr);
        // Members are written in the order they were added, joined by semicolons.
        EXPECT_EQ(members->text, "rail;bolt");
    }
}

}  // namespace
