// Mass properties on JT nodes in the output units (masses in pounds for imperial output) and
// the CADID map of leaf instances.
#include "jt_structure_fixture.h"
#include "structure_test_support.h"

#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/mass_properties.h"
#include "model/attributes.h"
#include "model/cad_property_map.h"
#include "model/model_test_support.h"
#include "model/settings.h"
#include "platform/jtk/jtk_attrib.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"

#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// Builds small models in memory, runs the mass property and CADID writers on them, and checks the
// resulting JT nodes, the CADID.map file and the progress log. The unit factors, the mapping file
// setting and the CADID switch are globals, so the fixture resets the mapping and the CADID file
// before and after a test. Tests that loop over unit factors repeat SetUp and TearDown in each
// round to keep the cases apart. use_mapping() has to follow SetUp, because SetUp resets the
// mapping.
class MassProperties : public JtStructureTest {
protected:
    void SetUp() override
    {
        JtStructureTest::SetUp();
        reset_cad_property_mapping();
        reset_cadid_file();
    }
    void TearDown() override
    {
        reset_cad_property_mapping();
        reset_cadid_file();
        // Without this the setting would still name a file in this test's folder, and a later test
        // that expects no mapping could pick it up.
        set_text_setting(&cad_prop_map_file, nullptr);
        JtStructureTest::TearDown();
    }
    void use_mapping()
    {
        fs::path map = temp_dir() / "map.txt";
        // Two source names are mapped to output keys. The mass test stores its attribute under
        // "MASS Kg" and so looks for the property "CAD_MASS".
        write_text(map, "MASS Kg,CAD_MASS,1,0,0,0\nINERTIA VOLUME M^3,CAD_VOLUME,1,0,0,0\n");
        set_text_setting(&cad_prop_map_file, map.c_str());
    }
    // Scans the properties in order and returns the first one whose key matches, or null when
    // there is none, so callers check the pointer before reading a value.
    const JtkProperty* property(JtkHierarchy* node, const char* key)
    {
        for (int k = 0; k < node->numProperties(); ++k)
            if (node->getProperty(k)->getKey().str() == key) return node->getProperty(k);
        return nullptr;
    }
};

TEST_F(MassProperties, MassOfAttributesInTheOutputMassUnit)
{
    // Factors 1 and 10 give unit code 4 and leave the 2.0 as it is. Factors 25.4 and 304.8 give
    // code 6 and pounds: 2.0 * 2.204622622 = 4.409245244. The factor -99 also gives code 6, but
    // its mass stays 2.0, so the code alone does not tell whether a value was converted.
    const struct {
        double units;
        int code;
        double mass;
    } cases[] = {
        {1, 4, 2.0}, {10, 4, 2.0}, {25.4, 6, 2.0 * 2.204622622}, {304.8, 6, 2.0 * 2.204622622}, {-99, 6, 2.0},
    };
    for (const auto& c : cases) {
        SetUp();
        use_mapping();
        output_units_factor = c.units;
        BlockBuilder model;
        int detail = model.detail("bolt", {});
        add_double_attribute(model.items(), detail, 44444, "MASS Kg", 2.0);
        JtkPart* part = JtkEntityFactory::createPart(JtkString("bolt"));
        part->ref();
        {
            // The inner block ends the capture before the checks, so only the writer's own output
            // is caught.
            ProgressCapture capture;
            EXPECT_EQ(0, put_mass_properties_zir(part, model.block(), detail));
        }
        const JtkMassProperties& mass = part->massProperties();
        EXPECT_EQ(c.code, mass.mass_units) << c.units;
        ASSERT_TRUE(mass.has_mass);
        EXPECT_NEAR(c.mass, mass.mass, 1e-9) << c.units;
        const JtkProperty* written = property(part, "CAD_MASS");
        ASSERT_NE(nullptr, written);
        // The property holds a float, whose steps near 4.4 are about 5e-7, so the 1e-9 tolerance
        // used for the double above would be too tight here.
        EXPECT_NEAR(c.mass, written->getFloatValue(), 1e-5);
        // The factor is a global that other export steps read, so the call must leave it as it
        // was.
        EXPECT_EQ(c.units, output_units_factor);
        part->unref();
        TearDown();
    }
}

TEST_F(MassProperties, VolumeAndCentreFromModelUnits)
{
    // Lengths are divided by the output factor and volumes by its cube. For factor 10 the volume
    // is 8000 / 1000 = 8 and the centre 10 / 10 = 1; for factor 1000 they are 8e-6 and 0.01.
    const struct {
        double units, volume, cog_x;
    } cases[] = {{1, 8000, 10}, {10, 8, 1}, {1000, 8e-6, 0.01}};
    for (const auto& c : cases) {
        SetUp();
        output_units_factor = c.units;
        units_factor = 1;
        BlockBuilder model;
        int detail = model.detail("block", {});
        // Volume, area and centre of a cube with side 20: 20 * 20 * 20 = 8000 and 6 * 400 = 2400.
        const double mprops[5] = {8000, 2400, 10, 20, 30};
        add_double_array_attribute(model.items(), detail, 80001, "MPROPS", 5, mprops);
        JtkPart* part = JtkEntityFactory::createPart(JtkString("block"));
        part->ref();
        {
            ProgressCapture capture;
            put_mass_properties_zir(part, model.block(), detail);
        }
        const JtkMassProperties& mass = part->massProperties();
        ASSERT_TRUE(mass.has_volume);
        // The tolerance scales with the volume because the cases span nine orders of magnitude;
        // the added 1e-15 keeps it from becoming tighter than rounding allows for the 8e-6 case.
        EXPECT_NEAR(c.volume, mass.volume, 1e-12 * c.volume + 1e-15);
        ASSERT_TRUE(mass.has_cog);
        EXPECT_NEAR(c.cog_x, mass.cog[0], 1e-12);
        // Without a mapping file no mass property is written.
        EXPECT_EQ(0, part->numProperties());
        part->unref();
        TearDown();
    }
}

// A closed solid carrying its own MPROPS: volume, area 1, centre (x, 0, 0).
int solid_with_mass(BlockBuilder& model, char state, double volume, double x)
{
    int id = model.open_solid(state);
    // The builder makes an open solid, so the type is switched to closed; the sums checked below
    // are over closed solids.
    model.items()[id].header->type = GCO_BREP_CLOSED;
    const double mprops[5] = {volume, 1, x, 0, 0};
    add_double_array_attribute(model.items(), id, 80001, "MPROPS", 5, mprops);
    return id;
}

TEST_F(MassProperties, SumsOverSolidsWithoutAnAttribute)
{
    // The root sums the standalone closed solids up to the first standalone ditto; solids inside
    // details are counted by their details, so a placed part adds nothing to the root however
    // many times it is placed. A detail sums its own closed solids.
    output_units_factor = 1;
    units_factor = 1;
    BlockBuilder model;
    int design = model.design("assy");
    solid_with_mass(model, 'n', 6, 0);
    solid_with_mass(model, 'n', 2, 4);
    int a = solid_with_mass(model, 'g', 10, 1);
    int b = solid_with_mass(model, 'g', 30, 5);
    int peg = model.detail("peg", {a, b});
    for (int k = 0; k < 3; ++k) model.ditto_at(peg, k, 0, 0, 'n');
    solid_with_mass(model, 'n', 100, 0);   // after the first standalone ditto
    struct Case {
        // Centres are weighted by volume. The root gets 6 + 2 = 8 and (6 * 0 + 2 * 4) / 8 = 1; the
        // peg gets 10 + 30 = 40 and (10 * 1 + 30 * 5) / 40 = 4. Counting the late solid would make
        // the root 108, and counting the three placed pegs would add 120.
        int id;
        double volume, cog_x;
    } cases[] = {{design, 8, 1}, {peg, 40, 4}};
    for (const Case& c : cases) {
        JtkPart* part = JtkEntityFactory::createPart(JtkString("node"));
        part->ref();
        {
            ProgressCapture capture;
            put_mass_properties_zir(part, model.block(), c.id);
        }
        const JtkMassProperties& mass = part->massProperties();
        ASSERT_TRUE(mass.has_volume) << c.id;
        EXPECT_NEAR(c.volume, mass.volume, 1e-12) << c.id;
        ASSERT_TRUE(mass.has_cog) << c.id;
        EXPECT_NEAR(c.cog_x, mass.cog[0], 1e-12) << c.id;
        part->unref();
    }
}

TEST_F(MassProperties, CadidLinesOfLeafInstances)
{
    fs::path dir = temp_dir();
    std::string jt_path = (dir / "asm.jt").string();
    output_jt_path = strdup(jt_path.c_str());
    create_cadid = 1;
    BlockBuilder model;
    int leaf = model.detail("leaf", {});
    // The leaf is placed inside "sub", and "sub" is placed standalone, so the path from the top
    // down has two tagged instances.
    int inner = model.ditto_at(leaf, 0, 0, 0);
    add_tag_attribute(model.items(), inner, "bolt.1");
    int sub = model.detail("sub", {inner});
    int top = model.ditto_at(sub, 0, 0, 0, 'n');
    add_tag_attribute(model.items(), top, "sub.1");
    JtkPart* part = JtkEntityFactory::createPart(JtkString("bolt"), 0, inner);
    part->ref();
    char occurrences[1024] = "", cadids[1024] = "";
    {
        ProgressCapture capture;
        testing::internal::CaptureStdout();
        // The walk starts at the outer instance with empty path buffers and collects the tags on
        // the way down, which yields "sub.1,bolt.1" for the leaf.
        write_cadid_entry(model.items(), top, occurrences, cadids, 1, part);
        testing::internal::GetCapturedStdout();
    }
    // The first column joins the part name, the node's unique id and the id of the instance the
    // part was created with, separated by semicolons.
    std::string name = "bolt.part;" + std::to_string(part->getUniqueId()) + ";" + std::to_string(inner);
    EXPECT_EQ("CADID,catiaOccurrenceName\n" + name + ",\"sub.1,bolt.1\"\n", read_text(dir / "CADID.map"));

    // A path that would reach 1024 characters ends the CADID output.
    std::string long_name(1100, 'x');
    int long_named = model.detail(nullptr, {});
    add_tag_attribute(model.items(), long_named, long_name.c_str());
    std::string log;
    {
        ProgressCapture capture;
        char a[1024] = "", b[1024] = "";
        write_cadid_entry(model.items(), long_named, a, b, 0, part);
        log = capture.text();
    }
    // The call clears the switch itself, so one overlong path turns CADID output off for what
    // follows and not just for this instance.
    EXPECT_EQ(0, create_cadid);
    EXPECT_NE(std::string::npos, log.find("CADID Reference is greater than 1024 characters")) << log;
    part->unref();
}

}  // namespace
