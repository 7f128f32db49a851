// Structure dumps of the PMI annotation: labels of coded fields, the graphics restriction
// and its switch, and the two forms of a string's characters.
#include "model/dimension2_records.h"
#include "model/message_printers.h"
#include "model_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Counts matches by restarting the search one character past the start of the last hit, so
// overlapping matches would count too.
size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Graphic 0 gets the sub_type 7, which the dump must report as invalid, and the rest are arcs. A
// record with n graphics therefore holds n - 1 arcs, which the counts in the test rely on. The
// caller releases it with free_dimension2.
dimension2* make_with_graphics(int n)
{
    dimension2* d = create_dimension2(DIM2_CREATE_DEFAULT_APPEARANCE);
    d->ngraphics = n;
    d->graphics = static_cast<dimension2_graphic**>(calloc(n, sizeof(dimension2_graphic*)));
    for (int i = 0; i < n; ++i) {
        d->graphics[i] = static_cast<dimension2_graphic*>(calloc(1, sizeof(dimension2_graphic)));
        d->graphics[i]->sub_type = i == 0 ? 7 : DIM2_GRAPHIC_ARC;
        d->graphics[i]->visible = 'n';
    }
    return d;
}

// Printing depends on the global info_on, so it is forced to 1 for the one call and then put back
// for other tests. The capture has to exist before the print starts.
std::string dump(const dimension2* d)
{
    ProgressCapture capture;
    int saved = info_on;
    info_on = 1;
    print_gco_dimension2(d);
    info_on = saved;
    return capture.text();
}

}  // namespace

TEST(Dimension2Dump, LabelsAndGraphicsRestriction)
{
    dimension2* d = make_with_graphics(150);
    // A value inherited from the shell would lift the limit, so the first dump starts with the
    // variable removed.
    unsetenv("QN_DIM2_ALL_GRAPHICS");
    std::string text = dump(d);
    EXPECT_NE(text.find("----------- GCO DIMENSION2 OBJECT STRUCTURE ----------\n"), std::string::npos);
    EXPECT_NE(text.find("rd->dim_type = 0 linear\n"), std::string::npos);
    EXPECT_NE(text.find("rd->sub_type = -1 undefined\n"), std::string::npos);
    EXPECT_NE(text.find("rd->appearance->first_value->units = MM"), std::string::npos);
    EXPECT_NE(text.find("Error - sub_type is not a valid value\n"), std::string::npos);
    EXPECT_NE(text.find("= n invisible\n"), std::string::npos);
    // The first 100 of 150 graphics are printed, indices 0 to 99. Index 0 is not an arc, which
    // leaves 99 radius lines.
    EXPECT_EQ(count_of(text, "dim_arc.radius"), 99u);
    EXPECT_NE(text.find(" Graphics dump restricted to 1st 100 graphics\n"), std::string::npos);
    setenv("QN_DIM2_ALL_GRAPHICS", "1", 1);
    text = dump(d);
    unsetenv("QN_DIM2_ALL_GRAPHICS");
    // With the switch set all 150 graphics appear, less the one that is no arc. The same process
    // gives both results, so the variable must be read again after the first dump.
    EXPECT_EQ(count_of(text, "dim_arc.radius"), 149u);
    EXPECT_EQ(text.find("restricted"), std::string::npos);
    free_dimension2(&d);
}

TEST(Dimension2Dump, StringCharactersOneByOneOrAsUtf8)
{
    dimension2* d = create_dimension2(DIM2_CREATE_EMPTY);
    d->ntext = 1;
    d->text = static_cast<Gco_char_block2**>(calloc(1, sizeof(Gco_char_block2*)));
    d->text[0] = create_dimension2_text(0);
    d->text[0]->nstxt = 2;
    d->text[0]->stxt = static_cast<dimension2_stxt**>(calloc(2, sizeof(dimension2_stxt*)));
    for (int i = 0; i < 2; ++i) {
        dimension2_stxt* s = create_dimension2_stxt(0);
        s->string->nchars = 2;
        s->string->chars = static_cast<int32_t*>(calloc(2, sizeof(int32_t)));
        d->text[0]->stxt[i] = s;
    }
    d->text[0]->stxt[0]->string->chars[0] = 'A';
    // 200 lies outside ASCII and is expected as a bare number, while 65 is followed by its
    // character.
    d->text[0]->stxt[0]->string->chars[1] = 200;
    d->text[0]->stxt[1]->params.font_id = DIM2_UTF8_FONT_ID;
    // Five bytes are copied: two for one UTF-8 character, '1', '2' and the terminator. They fit in
    // the eight bytes of the two int32_t slots. The literal is split because "\x98" followed
    // directly by 12 would be read as one longer hex escape.
    std::memcpy(d->text[0]->stxt[1]->string->chars, "\xc3\x98" "12", 5);
    std::string text = dump(d);
    EXPECT_NE(text.find("rd->appearance = 0\n"), std::string::npos);
    EXPECT_NE(text.find("<Gco_char_block2>  rd->text[0] ====> \n"), std::string::npos);
    EXPECT_NE(text.find("rd->stxt[0]->string->chars[0] = 65 'A'\n"), std::string::npos);
    EXPECT_NE(text.find("rd->stxt[0]->string->chars[1] = 200\n"), std::string::npos);
    EXPECT_NE(text.find("<utf8>   rd->stxt[1]->string->chars = \xc3\x98" "12\n"), std::string::npos);
    free_dimension2(&d);
}
