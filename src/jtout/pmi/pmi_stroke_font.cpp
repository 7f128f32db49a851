/*
 * Draws text as line strokes: a table of character polylines is parsed once into flat arrays, and
 * glyphs are then appended to a caller's lists. stroke_glyph_index turns font and code into a
 * table index, get_stroke_glyph gives a view into the arrays, and stroke_pmi_glyph scales, places
 * and turns the points and moves the pen on. Calling it character by character with the same lists
 * and pen lays out a line of text. The arrays are built at the first lookup and not changed
 * afterwards, so the pointers in a stroke_glyph stay usable for the run.
 */
#include "jtout/pmi/pmi_stroke_font.h"

#include "model/generic_containers.h"
#include "model/message_printers.h"
#include "platform/jtk/jtk_pmi.h"
#include "platform/jtk/jtk_string.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Strokes of the printable characters 33 .. 126 on a grid of 22 units a character cell: points
// "x,y" separated by blanks, polylines separated by "/". Font 1 stands on the baseline y = 1;
// the other fonts are drawn from the same strokes (font 9 one unit lower, on y = 0).
struct stroke_row {
    int code;
    const char* strokes;
};

// Rows are found by their code, not by position. Heights run from -7 (the tail of "g") to 24
// (brackets), so scaled points can lie below 0 and above 1.
const stroke_row k_stroke_rows[] = {
    {33, "10,22 10,8/10,2 10,1"},
    {34, "7,22 7,16/13,22 13,16"},
    {35, "8,22 6,1/14,22 12,1/4,15 17,15/3,8 16,8"},
    {36, "18,18 14,21 6,21 2,18 2,14 6,12 14,11 18,8 18,4 14,1 6,1 2,4/10,24 10,-2"},
    {37, "18,22 2,1/5,22 2,19 5,16 8,19 5,22/15,7 12,4 15,1 18,4 15,7"},
    {38, "18,1 5,15 5,19 8,22 11,19 11,16 2,8 2,4 5,1 10,1 16,8"},
    {39, "10,22 10,16"},
    {40, "13,24 9,19 7,12 9,4 13,-1"},
    {41, "7,24 11,19 13,12 11,4 7,-1"},
    {42, "10,18 10,6/5,15 15,9/15,15 5,9"},
    {43, "10,18 10,4/3,11 17,11"},
    {44, "11,2 10,1 9,-2"},
    {45, "3,11 17,11"},
    {46, "10,2 10,1"},
    {47, "18,24 2,-2"},
    {48, "8,22 4,19 2,13 2,10 4,4 8,1 12,1 16,4 18,10 18,13 16,19 12,22 8,22"},
    {49, "6,18 8,19 11,22 11,1"},
    {50, "3,17 4,20 7,22 13,22 16,20 17,17 16,14 3,1 18,1"},
    {51, "3,22 17,22 10,13 13,13 16,11 18,7 16,3 12,1 7,1 3,3"},
    {52, "14,1 14,22 2,7 18,7"},
    {53, "16,22 4,22 3,12 7,14 12,14 16,12 18,7 16,3 12,1 7,1 3,3"},
    {54, "16,19 13,22 8,22 4,19 2,13 2,7 4,3 8,1 12,1 16,3 18,7 16,11 12,13 8,13 4,11 2,7"},
    {55, "2,22 18,22 8,1"},
    {56, "8,22 4,20 4,15 8,12 12,12 16,9 18,6 16,2 12,1 8,1 4,2 2,6 4,9 8,12 12,12 16,15 16,20 12,22 8,22"},
    {57, "18,15 16,11 12,9 8,9 4,11 2,15 4,20 8,22 12,22 16,20 18,15 18,9 16,4 12,1 7,1 4,3"},
    {58, "10,15 10,14/10,2 10,1"},
    {59, "10,15 10,14/11,2 10,1 9,-2"},
    {60, "17,18 3,11 17,4"},
    {61, "3,14 17,14/3,8 17,8"},
    {62, "3,18 17,11 3,4"},
    {63, "3,18 5,21 8,22 12,22 16,20 17,17 16,14 10,10 10,7/10,2 10,1"},
    {64, "15,8 13,6 9,6 7,9 7,12 9,15 13,15 15,12 15,6 18,6 19,9 19,14 16,20 11,22 7,21 3,17 1,12 2,6 5,2 10,0 15,1"},
    {65, "10,22 2,1/10,22 18,1/5,8 15,8"},
    {66, "2,22 2,1/2,22 12,22 16,20 16,14 12,12 2,12/12,12 16,10 17,6 16,3 12,1 2,1"},
    {67, "18,17 15,21 11,22 8,22 4,20 2,15 2,8 4,3 8,1 11,1 15,2 18,6"},
    {68, "2,22 2,1/2,22 10,22 15,20 17,16 18,11 17,6 15,3 10,1 2,1"},
    {69, "2,22 2,1/2,22 17,22/2,12 12,12/2,1 17,1"},
    {70, "2,22 2,1/2,22 17,22/2,12 12,12"},
    {71, "18,17 15,21 11,22 8,22 4,20 2,15 2,8 4,3 8,1 11,1 15,2 18,6 18,10/13,10 18,10"},
    {72, "2,22 2,1/18,22 18,1/2,12 18,12"},
    {73, "10,22 10,1"},
    {74, "14,22 14,6 12,2 9,1 6,1 3,3 2,6"},
    {75, "2,22 2,1/18,22 2,8/7,13 18,1"},
    {76, "2,22 2,1 16,1"},
    {77, "2,1 2,22 10,1 18,22 18,1"},
    {78, "2,1 2,22 18,1 18,22"},
    {79, "8,22 4,20 2,15 2,8 4,3 8,1 12,1 16,3 18,8 18,15 16,20 12,22 8,22"},
    {80, "2,1 2,22 12,22 16,20 17,17 16,13 12,11 2,11"},
    {81, "8,22 4,20 2,15 2,8 4,3 8,1 12,1 16,3 18,8 18,15 16,20 12,22 8,22/11,6 18,-1"},
    {82, "2,1 2,22 12,22 16,20 17,17 16,13 12,11 2,11/10,11 18,1"},
    {83, "18,18 14,22 6,22 2,18 2,14 6,12 14,11 18,8 18,4 14,1 6,1 2,4"},
    {84, "3,22 17,22/10,22 10,1"},
    {85, "2,22 2,6 4,2 8,1 12,1 16,2 18,6 18,22"},
    {86, "2,22 10,1 18,22"},
    {87, "1,22 5,1 10,16 15,1 19,22"},
    {88, "2,22 18,1/18,22 2,1"},
    {89, "2,22 10,12 18,22/10,12 10,1"},
    {90, "2,22 18,22 2,1 18,1"},
    {91, "13,24 8,24 8,-2 13,-2"},
    {92, "2,24 18,-2"},
    {93, "7,24 12,24 12,-2 7,-2"},
    {94, "4,15 10,22 16,15"},
    {95, "1,-2 19,-2"},
    {96, "8,22 12,17"},
    {97, "16,15 16,1/16,12 13,15 8,15 4,13 3,8 4,3 8,1 13,1 16,4"},
    {98, "3,22 3,1/3,12 6,15 11,15 15,13 17,8 15,3 11,1 6,1 3,4"},
    {99, "16,12 13,15 8,15 4,13 3,8 4,3 8,1 13,1 16,4"},
    {100, "16,22 16,1/16,12 13,15 8,15 4,13 3,8 4,3 8,1 13,1 16,4"},
    {101, "3,8 16,8 16,11 13,15 8,15 4,13 3,8 4,3 8,1 13,1 16,4"},
    {102, "15,22 11,22 8,20 8,1/4,15 14,15"},
    {103, "16,15 16,-3 14,-6 10,-7 6,-6/16,12 13,15 8,15 4,13 3,8 4,3 8,1 13,1 16,4"},
    {104, "3,22 3,1/3,11 7,15 12,15 16,12 16,1"},
    {105, "10,15 10,1/10,21 10,20"},
    {106, "11,15 11,-3 9,-6 6,-6/11,21 11,20"},
    {107, "3,22 3,1/15,15 3,5/8,9 16,1"},
    {108, "10,22 10,1"},
    {109, "2,15 2,1/2,11 5,15 8,15 10,11 10,1/10,11 13,15 16,15 18,11 18,1"},
    {110, "3,15 3,1/3,11 7,15 12,15 16,12 16,1"},
    {111, "8,15 4,13 3,8 4,3 8,1 12,1 16,3 17,8 16,13 12,15 8,15"},
    {112, "3,15 3,-7/3,12 6,15 11,15 15,13 17,8 15,3 11,1 6,1 3,4"},
    {113, "16,15 16,-7/16,12 13,15 8,15 4,13 3,8 4,3 8,1 13,1 16,4"},
    {114, "5,15 5,1/5,9 8,13 12,15 16,15"},
    {115, "16,12 13,15 7,15 4,12 7,9 13,7 16,4 13,1 7,1 3,4"},
    {116, "8,22 8,4 10,1 14,1/4,15 14,15"},
    {117, "3,15 3,4 6,1 11,1 16,5/16,15 16,1"},
    {118, "3,15 10,1 17,15"},
    {119, "2,15 6,1 10,12 14,1 18,15"},
    {120, "3,15 17,1/17,15 3,1"},
    {121, "3,15 10,1/17,15 10,1 7,-5 4,-7"},
    {122, "3,15 17,15 3,1 17,1"},
    {123, "13,24 10,22 10,14 7,11 10,8 10,0 13,-2"},
    {124, "10,24 10,-2"},
    {125, "7,24 10,22 10,14 13,11 10,8 10,0 7,-2"},
    {126, "3,10 6,13 9,13 12,10 15,10 18,13"},
};

// Dividing by this turns grid units into character cells: a height of 22 becomes 1.0.
const double k_stroke_grid = 22.0;

// The glyphs of all fonts lie one after another, and a glyph's number of ends is the difference of
// two neighbouring glyph_ends. The last glyph therefore needs the closing entry.
struct stroke_font_table {
    std::vector<int> glyph_ends;     // per glyph: start into `ends` (glyph count + 1 entries)
    std::vector<int> glyph_points;   // per glyph: start into `points`, in doubles
    // For each glyph a leading 0, then the running point count at the end of each polyline. "10,22
    // 10,8/10,2 10,1" gives 0, 2, 4.
    std::vector<int> ends;
    // x and y in turn, so point i of a glyph is at 2 * i and 2 * i + 1 from its start.
    std::vector<double> points;
};

// Appends one glyph. Null strokes leave just the leading 0, a glyph with no points that still
// keeps its place in the index order.
void add_glyph(stroke_font_table* t, const char* strokes, double y_shift)
{
    t->glyph_ends.push_back((int)t->ends.size());
    t->glyph_points.push_back((int)t->points.size());
    t->ends.push_back(0);
    if (!strokes) return;
    int count = 0;
    const char* p = strokes;
    while (*p) {
        char* end = nullptr;
        const long x = std::strtol(p, &end, 10);
        // No format check is made: strtol must have stopped at the comma, or the parse goes out of
        // step with the string.
        p = end + 1;   // the comma
        const long y = std::strtol(p, &end, 10);
        p = end;
        t->points.push_back(x / k_stroke_grid);
        t->points.push_back((y - y_shift) / k_stroke_grid);
        ++count;
        // A polyline is closed only at "/" or at the end of the string. A trailing blank in a row
        // would therefore lose the end of its last polyline.
        if (*p == '/' || *p == 0) t->ends.push_back(count);
        if (*p) ++p;
    }
}

const stroke_font_table& stroke_table()
{
    // A function-local static is built once, at the first call, even with several threads.
    static const stroke_font_table table = [] {
        stroke_font_table t;
        for (int font = 1; font <= STROKE_FONT_COUNT; ++font) {
            const double shift = font == 9 ? 1.0 : 0.0;
            // Fonts outside, codes inside: stroke_glyph_index computes its index from this same
            // order, so the two must change together.
            for (int code = STROKE_FONT_FIRST_CODE; code < STROKE_FONT_FIRST_CODE + STROKE_FONT_GLYPHS; ++code) {
                const char* strokes = nullptr;
                for (const stroke_row& row : k_stroke_rows)
                    if (row.code == code) strokes = row.strokes;
                add_glyph(&t, strokes, shift);
            }
        }
        // The closing entry.
        t.glyph_ends.push_back((int)t.ends.size());
        t.glyph_points.push_back((int)t.points.size());
        return t;
    }();
    return table;
}

// The glyph orientation the entity's properties ask for: true with the angle when ORIENTATION
// is VERTICAL or ANGLE and ORIENTATION_REF is neither VIEW nor SCREEN.
bool glyph_rotation(const JtkPMIEntity* entity, double* angle)
{
    *angle = 0;
    if (!entity) return false;
    bool turned = false, view = false;
    for (int i = 0; i < entity->numProperties(); ++i) {
        JtkString key, value;
        int type = 0;
        // Properties that cannot be read are skipped; keys or values that are not UTF-8 are
        // reported below but still compared.
        if (entity->getAttrProperty(i, key, value, type) != 1) continue;
        if (!key.isUTF8Encoded()) print_info_msg("PMI Property Key is NOT UTF8 encoded \n");
        if (!value.isUTF8Encoded()) print_info_msg("PMI Property value is NOT UTF8 encoded \n");
        const std::string k = key.str(), v = value.str();
        // Both flags are gathered over the whole list before they are combined, so the order of
        // the properties does not matter.
        if (k == "ORIENTATION" && (v == "VERTICAL" || v == "ANGLE")) turned = true;
        if (k == "ORIENTATION_REF" && (v == "VIEW" || v == "SCREEN")) view = true;
        // The angle may be set even when the function returns false, so callers must test the
        // result first. The value goes straight to cos and sin, hence radians.
        if (k == "TEXT_ANGLE") *angle = std::atof(v.c_str());
    }
    return turned && !view;
}

} // namespace

// Gives -1 for a font or code outside the table, which get_stroke_glyph then refuses. The first
// code of font 2 gets index STROKE_FONT_GLYPHS.
int stroke_glyph_index(int font, int code)
{
    if (font < 1 || font > STROKE_FONT_COUNT || code < STROKE_FONT_FIRST_CODE ||
        code >= STROKE_FONT_FIRST_CODE + STROKE_FONT_GLYPHS)
        return -1;
    return (font - 1) * STROKE_FONT_GLYPHS + code - STROKE_FONT_FIRST_CODE;
}

// Lends pointers into the shared table and copies no points. On false, `out` is left as it was.
bool get_stroke_glyph(int index, stroke_glyph* out)
{
    const stroke_font_table& t = stroke_table();
    if (index < 0 || index >= STROKE_FONT_COUNT * STROKE_FONT_GLYPHS) return false;
    out->ends = t.ends.data() + t.glyph_ends[index];
    out->n_ends = t.glyph_ends[index + 1] - t.glyph_ends[index];
    out->points = t.points.data() + t.glyph_points[index];
    return true;
}

// The largest x of the glyph, measured from the left edge of its cell and not from its first
// stroke: "A" reaches 18 / 22, about 0.82. Without points it is 0.
double stroke_glyph_extent(const stroke_glyph& glyph)
{
    double e = 0;
    // The last end is also the glyph's point count.
    const int n = glyph.n_ends > 0 ? glyph.ends[glyph.n_ends - 1] : 0;
    for (int i = 0; i < n; ++i) e = std::fmax(e, glyph.points[2 * i]);
    return e;
}

// Returns 0 with the lists and the pen untouched when the table has no such glyph, otherwise 1.
// The pen is counted in character cells and multiplied by size only when points are written.
int stroke_pmi_glyph(const JtkPMIEntity* entity, int code, int font, double* pen_x, double size,
                     Generic_Int_List* index_list, Generic_Float_Buffer* point_list, double pen_y, double scale)
{
    stroke_glyph glyph{};
    if (!get_stroke_glyph(stroke_glyph_index(font, code), &glyph)) return 0;
    const int count = index_list->getCount();
    // Read before anything is added, since the new ends continue from the last one in the list:
    // after a 4, the ends 2 and 4 are stored as 6 and 8. They count points, not floats.
    const int last = count > 0 ? index_list->getItem(count - 1) : 0;
    // Starts at 1 to leave out the glyph's leading 0.
    for (int k = 1; k < glyph.n_ends; ++k) index_list->add(glyph.ends[k] + last);
    double angle = 0;
    const bool turned = glyph_rotation(entity, &angle);
    const double c = std::cos(angle), s = std::sin(angle);
    const int n = glyph.n_ends > 0 ? glyph.ends[glyph.n_ends - 1] : 0;
    for (int i = 0; i < n; ++i) {
        // With scale 1 the middle term vanishes and the result is (point + pen) * size.
        const double x = (glyph.points[2 * i] * scale - (1 - scale) / 2 + *pen_x) * size;
        const double y = (glyph.points[2 * i + 1] * scale - (1 - scale) / 2 + pen_y) * size;
        // Turns about the origin of the list's coordinates, not about the glyph, so all characters
        // of a line turn together. A positive angle turns clockwise: at a quarter turn (1, 0)
        // becomes (0, -1).
        point_list->add((float)(turned ? x * c + y * s : x));
        point_list->add((float)(turned ? -x * s + y * c : y));
    }
    *pen_x += (code == ' ' ? 1.0 : stroke_glyph_extent(glyph)) + 0.2;
    return 1;
}
