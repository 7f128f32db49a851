// The built-in stroke font of PMI text: 9 fonts of 96 glyphs (character codes 32 to 127),
// each glyph a few polylines of 2-D points in a unit character cell (about 0 to 1), and the
// stroking of one glyph into the polyline lists of a PMI entity.
#pragma once

class Generic_Float_Buffer;
class Generic_Int_List;
class JtkPMIEntity;

enum {
    STROKE_FONT_COUNT = 9,
    STROKE_FONT_GLYPHS = 96,          // codes 32 .. 127
    STROKE_FONT_FIRST_CODE = 32
};

// One glyph: `n_ends` cumulative polyline end counts starting with 0 (ends[k] points end
// polyline k), and ends[n_ends - 1] points of two doubles each.
struct stroke_glyph {
    int n_ends;
    const int* ends;
    const double* points;
};

// The glyph index of a code in a font: (font - 1) x 96 + code - 32; -1 for a font outside 1 .. 9
// or a code outside 32 .. 127.
int stroke_glyph_index(int font, int code);
// The glyph at that index; false outside the table.
bool get_stroke_glyph(int index, stroke_glyph* out);
// The largest x of the glyph's points (0 without points).
double stroke_glyph_extent(const stroke_glyph& glyph);

// Strokes one character of `font` at the pen into the lists: its polyline ends (each raised by
// the last end already in the index list, all but the leading 0) and its points scaled by
// `size` (and `scale` about the cell centre), turned by the entity's TEXT_ANGLE property when its
// ORIENTATION asks for it. The pen moves on by the glyph's width plus 0.2 (a space by 1.2).
// 1, or 0 for a code without a glyph (nothing drawn, the pen stays).
int stroke_pmi_glyph(const JtkPMIEntity* entity, int code, int font, double* pen_x, double size,
                     Generic_Int_List* index_list, Generic_Float_Buffer* point_list, double pen_y, double scale);
