// The expand-part option: accepted for a part (collapse-hierarchy mode -1, output units
// settled), dropped for an assembly, nothing without the option.
#include "jtout/structure/expand_part.h"

#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/jt_structure_fixture.h"
#include "model/model_test_support.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Runs the expand-part option on small blocks and checks what it prints and what it leaves in the
// global settings. A test sets the globals, builds a block, passes it to run() and compares the
// captured text and the globals afterwards. The order matters, because the call reads its option
// from those globals and writes its decision back into them.
class ExpandPartTest : public JtStructureTest {
protected:
    std::string run(gco_block* block)
    {
        ProgressCapture capture;
        apply_expand_part_option(block, "out.jt", nullptr, nullptr);
        return capture.text();
    }
};

TEST_F(ExpandPartTest, AcceptedForAPartIgnoredForAnAssembly)
{
    // The `_after` values are the globals expected once the call returns; 3 is the collapse mode
    // set beforehand, so it shows that nothing changed.
    struct Case {
        const char* what;
        int option;
        bool assembly;
        bool dead_instance;
        int option_after;
        int collapse_after;
        const char* message;
    } cases[] = {
        {"part", 1, false, false, 1, COLLAPSE_HIERARCHY_EXPAND_PART, "Accept 'expand_part' option, this is a part\n"},
        {"assembly", 1, true, false, 0, 3, "Ignore 'expand_part' option, this is an assembly !\n"},
        {"only a deleted instance", 1, true, true, 1, COLLAPSE_HIERARCHY_EXPAND_PART,
         "Accept 'expand_part' option, this is a part\n"},
        {"no option", 0, false, false, 0, 3, ""},
    };
    for (const Case& c : cases) {
        BlockBuilder builder;
        builder.design("top");
        int solid = builder.open_solid('g');
        int detail = builder.detail("bracket", {solid});
        if (c.assembly) {
            int ditto = builder.ditto_at(detail, 0, 0, 0, 'n');
            // A he_id of -999 makes the instance dead, so this block counts as a part although a
            // ditto entry is present.
            if (c.dead_instance) builder.items()[ditto].he_id = -999;
        }
        // Set again for each case, since an accepted option overwrites the collapse mode and the
        // output units.
        expand_part = c.option;
        collapse_hierarchy = 3;
        output_units_factor = OUTPUT_UNITS_UNSET;
        units_factor = 25.4;
        std::string text = run(builder.block());
        EXPECT_EQ(text, c.message) << c.what;
        EXPECT_EQ(expand_part, c.option_after) << c.what;
        EXPECT_EQ(collapse_hierarchy, c.collapse_after) << c.what;
        if (c.collapse_after == COLLAPSE_HIERARCHY_EXPAND_PART) {
            EXPECT_NE(output_units_factor, OUTPUT_UNITS_UNSET) << c.what << ": output units settled";
        }
    }
}

}  // namespace
