// Stroked annotation texts: the strings of each text block laid out line by line in the block's
// plane and drawn glyph by glyph with the built-in stroke font, handed to the PMI entity in model
// space so that the file carries the characters as polylines beside the string.
#include "jtout/pmi/pmi_text_strokes.h"

#include "jtout/pmi/pmi_stroke_font.h"
#include "jtout/pmi/pmi_stroked.h"
#include "jtout/pmi/pmi_tess_frames.h"
#include "jtout/pmi/pmi_text.h"
#include "model/dimension2_records.h"
#include "model/generic_containers.h"
#include "platform/jtk/jtk_pmi_classes.h"
#include "platform/jtk/jtk_string.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Graphics of this pass are the annotation's text as the source system rendered it.
const int k_rendered_text_pass = 12;
// Advance of a character without a glyph, in text heights (that of a blank).
const double k_blank_advance = 1.2;

bool all_finite(const double* v, int n)
{
    for (int k = 0; k < n; ++k)
        if (!std::isfinite(v[k])) return false;
    return true;
}

bool has_rendered_text(const dimension2* record)
{
    for (int i = 0; i < record->ngraphics && record->graphics; ++i)
        if (record->graphics[i] && record->graphics[i]->type == k_rendered_text_pass) return true;
    return false;
}

// The stroke-font code a gco character is drawn with: printable ASCII as it is, a symbol through
// its unicode point when that is printable ASCII, else 0 (no glyph).
int glyph_code_of(int gco_code)
{
    if (gco_code >= STROKE_FONT_FIRST_CODE && gco_code < 127) return gco_code;
    const int code = map_gco_char_to_unicode(gco_code);
    return code >= STROKE_FONT_FIRST_CODE && code < 127 ? code : 0;
}

// One text block as it is stroked: end counts (first 0) and plane points (x, y) relative to
// the block origin.
struct block_strokes {
    std::vector<int> ends{0};
    std::vector<double> plane;
};

// Strokes one string at (x, y) of the block plane with height h; returns the x after it.
double stroke_string(const JtkPMIVisualEntity* entity, const std::vector<int>& codes, int font, double x, double y,
                     double h, block_strokes* out)
{
    double pen_x = x / h;
    for (int gco_code : codes) {
        const int code = glyph_code_of(gco_code);
        Generic_Int_List ends;
        Generic_Float_Buffer points;
        ends.add(0);
        if (code == 0 || !stroke_pmi_glyph(entity, code, font, &pen_x, h, &ends, &points, y / h, 1)) {
            pen_x += k_blank_advance;
            continue;
        }
        const int base = out->ends.back();
        for (int k = 1; k < ends.getCount(); ++k) out->ends.push_back(base + ends.getItem(k));
        for (int k = 0; k < points.getCount(); ++k) out->plane.push_back(points.get(k));
    }
    return pen_x * h;
}

} // namespace

int put_pmi_text_strokes(JtkPMIVisualEntity* entity, const dimension2* record)
{
    if (!entity || !record || !record->text || has_rendered_text(record)) return 0;
    int added = 0;
    for (int b = 0; b < record->ntext; ++b) {
        const Gco_char_block2* block = record->text[b];
        if (!block || !block->stxt) continue;
        double x_axis[3], y_axis[3], z_axis[3], origin[3];
        for (int r = 0; r < 3; ++r) {
            x_axis[r] = block->orient[r][0];
            y_axis[r] = block->orient[r][1];
            z_axis[r] = block->orient[r][2];
        }
        frame_vector(block->origin[0], block->origin[1], block->origin[2], x_axis, y_axis, z_axis, origin);
        // A block placed by non-finite numbers has no place to draw at.
        if (!all_finite(origin, 3) || !all_finite(x_axis, 3) || !all_finite(y_axis, 3)) continue;
        block_strokes strokes;
        std::string text;
        int font = 0, line = -1;
        double pen_x = 0, line_y = 0;
        for (int s = 0; s < block->nstxt; ++s) {
            const dimension2_stxt* stxt = block->stxt[s];
            if (!stxt) continue;
            const dimension2_stxt_params& p = stxt->params;
            const double h = p.height > 0 && std::isfinite(p.height) ? p.height : k_pmi_default_text_height;
            const int string_font = p.font_id >= 1 && p.font_id <= STROKE_FONT_COUNT ? p.font_id : 1;
            if (font == 0) font = string_font;
            if (stxt->nline != line) {
                if (line >= 0) text += "/n";
                const double spacing = p.line_spacing > 0 && std::isfinite(p.line_spacing) ? p.line_spacing
                                                                                          : k_pmi_default_line_spacing;
                line_y = -(stxt->nline > 1 ? stxt->nline - 1 : 0) * (1 + spacing) * h;
                pen_x = 0;
                line = stxt->nline;
            }
            const std::vector<int> codes = get_stxt_gco_codes(record, b, s);
            text += gco_chars_to_pmi_text(codes.data(), (int)codes.size());
            const bool own_origin = stxt->origin_in_use && all_finite(stxt->origin, 2);
            const double x = own_origin ? stxt->origin[0] : pen_x;
            const double y = own_origin ? stxt->origin[1] : line_y;
            pen_x = stroke_string(entity, codes, string_font, x, y, h, &strokes);
        }
        if (text.empty() && strokes.plane.empty()) continue;
        std::vector<double> points;
        points.reserve(strokes.plane.size() / 2 * 3);
        for (size_t i = 0; i + 1 < strokes.plane.size(); i += 2) {
            double p[3];
            frame_point(strokes.plane[i], strokes.plane[i + 1], 0, origin, x_axis, y_axis, z_axis, p);
            points.insert(points.end(), p, p + 3);
        }
        added += entity->addVisualTextStrokes(JtkString(text), font, origin, (int)strokes.ends.size(),
                                              strokes.ends.data(), points.data());
    }
    return added;
}
