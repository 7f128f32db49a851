/*
 * Turns the text of a note into polylines of the built-in stroke font and appends them to two
 * lists, cumulative end counts and x, y points. createPolylines derives the layout from the note
 * and the FRAME_* attributes, then walks the text byte by byte with a pen measured in character
 * cells. Plain characters go to _getPolylineForSymbol2 and markup shapes to add_shape; both scale
 * to note units only when they write a point. Both continue from the last end count in the list,
 * so the lists must grow together. Points are reserved before they are drawn, because an end count
 * has only 16 bits.
 */
#include "jtout/pmi/pmi_tess_frames.h"

#include "jtout/pmi/pmi_stroke_font.h"
#include "model/generic_containers.h"
#include "model/message_printers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The largest cumulative end count the 16-bit end list can hold.
const int k_tess_max_points = 32767;

// The encircling 12-gon and the statistical-tolerance frame, in character cells.
const double k_circle_shape[13][2] = {
    {0.568182, 0.977273},  {0.295454, 0.977273},  {0.022727, 0.840909}, {-0.113636, 0.568182}, {-0.113636, 0.295454},
    {0.022727, 0.022727},  {0.295454, -0.113636}, {0.568182, -0.113636}, {0.840909, 0.022727}, {0.977273, 0.295454},
    {0.977273, 0.568182},  {0.840909, 0.840909},  {0.568182, 0.977273}};
const double k_statistical_shape[7][2] = {{0, 0.4}, {0.5, -0.2}, {1.8, -0.2}, {2.3, 0.4}, {1.8, 1.0}, {0.5, 1.0}, {0, 0.4}};

// The count at which the next polyline starts. An empty list gives 0, so the first shape starts at
// point 0.
int last_end(Generic_Short_Buffer& ends)
{
    const int n = ends.getCount();
    return n > 0 ? ends.get(n - 1) : 0;
}

// The built-in glyph of a character: font 9 for font number 9, font 1 for every other.
bool builtin_glyph(int code, int font, stroke_glyph* glyph, int* index)
{
    *index = stroke_glyph_index(font == 9 ? 9 : 1, code);
    // The index goes back to the caller as well, because glyph 0 gets its own pen advance when it
    // has no strokes.
    return get_stroke_glyph(*index, glyph);
}

// The last cumulative end is the glyph's total number of points. A character without a glyph
// counts 0, so it reserves no room and is reported later, when it is drawn.
int glyph_point_count(int code, int font)
{
    stroke_glyph glyph{};
    int index = -1;
    if (!builtin_glyph(code, font, &glyph, &index)) return 0;
    return glyph.n_ends > 0 ? glyph.ends[glyph.n_ends - 1] : 0;
}

// One closed shape as one polyline: points ((x + px) sx, (y + py) h).
void add_shape(const double (*shape)[2], int n, double x, double y, double sx, double h, Generic_Short_Buffer& ends,
               Generic_Float_Buffer& points)
{
    for (int i = 0; i < n; ++i) {
        points.add((float)((x + shape[i][0]) * sx));
        points.add((float)((y + shape[i][1]) * h));
    }
    // The end is cumulative: after a last end of 20, a shape of 13 points adds 33.
    ends.add((int16_t)(last_end(ends) + n));
}

} // namespace

int map_gco_char_to_unicode(int code)
{
    // Codes read through a signed char arrive negative: -126 becomes 130 and gives 176.
    if (code < 0) code += 256;
    if (code >= 33 && code <= 126) return code;
    switch (code) {
    case 130: return 176;   case 131: return 8960;  case 132: return 177;   case 133: return 61634;
    case 135: return 61601; case 136: return 61621; case 137: return 61633; case 139: return 61605;
    case 140: return 61602; case 142: return 126;   case 143: return 61636; case 144: return 61635;
    case 145: return 61526; case 147: return 40;    case 148: return 41;    case 150: return 61655;
    case 151: return 9188;  case 152: return 9189;  case 153: return 9675;  case 154: return 9005;
    case 155: return 8978;  case 156: return 8979;  case 157: return 8736;  case 158: return 9162;
    case 159: return 11005; case 160: return 8982;  case 161: return 9678;  case 162: return 9007;
    case 163: return 8599;  case 164: return 9008;  case 166: return 88;    case 167: return 9410;
    case 168: return 9416;  case 169: return 9409;  case 170: return 9413;  case 171: return 8853;
    case 172: return 8854;  case 173: return 61525; case 174: return 9417;  case 175: return 9403;
    case 176: return 9402;  case 188: return 9418;  case 189: return 63401; case 191: return 9400;
    case 192: return 9404;  case 193: return 9411;  case 194: return 9421;  case 195: return 9398;
    case 196: return 916;
    default: return 9633;
    }
}

PMITessFrame_GCO::PMITessFrame_GCO() : attributes_(nullptr), font_(1) {}
// The attributes are kept as a plain pointer and not copied, so they must outlive the frame and
// its copies.
PMITessFrame_GCO::PMITessFrame_GCO(const PMIAttrGeneric* attributes) : attributes_(attributes), font_(1) {}
PMITessFrame_GCO::PMITessFrame_GCO(const PMITessFrame_GCO& other) = default;
PMITessFrame_GCO& PMITessFrame_GCO::operator=(const PMITessFrame_GCO& other) = default;
PMITessFrame_GCO::~PMITessFrame_GCO() = default;

// The first entry with this name and a value wins. Entries with a null name or value are passed
// over, so a later entry of the same name can still answer. The result points into the attributes
// and is not a copy.
const char* PMITessFrame_GCO::attribute_value(const char* name) const
{
    if (!attributes_ || !attributes_->entries) return nullptr;
    for (int i = 0; i < attributes_->count; ++i) {
        const PMIAttrEntry& e = attributes_->entries[i];
        if (e.name && e.value && std::strcmp(e.name, name) == 0) return e.value;
    }
    return nullptr;
}

int PMITessFrame_GCO::_getPolylineForSymbol2(int code, int font, float& pen_x, float height, float width,
                                             Generic_Short_Buffer& ends, Generic_Float_Buffer& points, float pen_y,
                                             float scale)
{
    // Both refusals come before anything is appended or the pen moves, so after -1 the lists and
    // pen_x are as they were.
    stroke_glyph glyph{};
    int index = -1;
    if (code < STROKE_FONT_FIRST_CODE || !builtin_glyph(code, font, &glyph, &index)) {
        print_error_msg("Error - unable to find symbol '%d' in font file\n", code);
        return -1;
    }
    const int n = glyph.n_ends > 0 ? glyph.ends[glyph.n_ends - 1] : 0;
    const int base = last_end(ends);
    if (base + n > k_tess_max_points) {
        print_error_msg("Error - symbol '%d' needs more than %d polyline points - not drawn\n", code, k_tess_max_points);
        return -1;
    }
    // Starts at 1 because the glyph's first entry is its leading 0, which the list already has in
    // its own base. With base 13, glyph ends 0, 2, 5 add 15 and 18.
    for (int k = 1; k < glyph.n_ends; ++k) ends.add((int16_t)(glyph.ends[k] + base));

    const char* orientation = attribute_value("ORIENTATION");
    const char* reference = attribute_value("ORIENTATION_REF");
    const char* angle_text = attribute_value("TEXT_ANGLE");
    // The value goes straight into cos and sin, so TEXT_ANGLE is read in radians. Without it the
    // angle is 0 and turning changes nothing.
    const double a = angle_text ? std::atof(angle_text) : 0.0;
    // The text turns only for VERTICAL or ANGLE, and not when the reference is VIEW or SCREEN. A
    // missing reference still allows the turn.
    const bool turned = orientation && (std::strcmp(orientation, "VERTICAL") == 0 || std::strcmp(orientation, "ANGLE") == 0) &&
                        !(reference && (std::strcmp(reference, "VIEW") == 0 || std::strcmp(reference, "SCREEN") == 0));
    const double c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < n; ++i) {
        // The glyph is scaled in cell units and shifted by (1 - scale) / 2, then placed at the pen
        // and stretched to the cell size. With scale 0.7, glyph x 1 and pen 0.2 this is 0.7 - 0.15
        // + 0.2 = 0.75 cell widths. Scale 1 gives no shift.
        const double x = (scale * glyph.points[2 * i] - (1 - scale) / 2 + pen_x) * width;
        const double y = (scale * glyph.points[2 * i + 1] - (1 - scale) / 2 + pen_y) * height;
        // The turn is about the origin of the note's plane and not about the glyph, so all
        // characters keep their places relative to each other. A positive angle turns clockwise:
        // at a quarter turn (1, 0) goes to (0, -1).
        points.add((float)(turned ? x * c + y * s : x));
        points.add((float)(turned ? y * c - x * s : y));
    }
    double e = stroke_glyph_extent(glyph);
    // Glyph 0 without strokes has no extent to measure, so it advances by the cell's width to
    // height ratio: width 1 and height 2 move the pen 0.5 + 0.2 = 0.7.
    if (n == 0 && index == 0) e = width / height;
    pen_x = (float)(pen_x + e + 0.2);
    return 1;
}

int PMITessFrame_GCO::_getPolylineForGcoChar(int, int font, float&, float, float, Generic_Short_Buffer&,
                                             Generic_Float_Buffer&, float, float)
{
    print_error_msg("ERROR: Font id %d not found in stroking data files\n", font);
    return -1;
}

int PMITessFrame_GCO::_getPolylineForUTF8(char*, int font, float&, float, float, Generic_Short_Buffer&,
                                          Generic_Float_Buffer&, float, float)
{
    print_error_msg("ERROR: Font id %d not found in stroking data files\n", font);
    return -1;
}

// Only the address of the note is kept, so the note must live as long as the frame and its copies.
PMITessNoteFrame_GCO::PMITessNoteFrame_GCO(const PMIAttrNote& note) : PMITessFrame_GCO(), note_(&note) {}
PMITessNoteFrame_GCO::PMITessNoteFrame_GCO(const PMIAttrNote& note, const PMIAttrGeneric* attributes)
    : PMITessFrame_GCO(attributes), note_(&note)
{
}
PMITessNoteFrame_GCO::PMITessNoteFrame_GCO(const PMITessNoteFrame_GCO& other) = default;
PMITessNoteFrame_GCO& PMITessNoteFrame_GCO::operator=(const PMITessNoteFrame_GCO& other) = default;
PMITessNoteFrame_GCO::~PMITessNoteFrame_GCO() = default;

int PMITessNoteFrame_GCO::createPolylines(Generic_Short_Buffer& out_ends, Generic_Float_Buffer& out_points)
{
    if (!note_ || !note_->text) return 1;
    // Added before the checks on height and empty text, so a caller with an empty list gets the
    // leading 0 even when no text is drawn.
    if (out_ends.getCount() == 0) out_ends.add(0);
    const std::string text = note_->text;
    const double h = note_->height;
    // A note without a height has no cell to draw in (every coordinate would divide by 0).
    if (!(h > 0) || text.empty()) return 1;
    const double w = h * note_->width_factor;
    double L = note_->line_spacing > 0 ? note_->line_spacing : 0.5;
    const int J = note_->justification, K = note_->circular;

    // Without FRAME_* attributes the frame is one character cell, and the radius is the text
    // height.
    double R = h, H = h, W = w;
    if (const char* v = attribute_value("FRAME_RADIUS")) R = std::atof(v);
    if (const char* v = attribute_value("FRAME_HEIGHT")) H = std::atof(v);
    if (const char* v = attribute_value("FRAME_WIDTH")) W = std::atof(v);

    // n is the number of lines and m the byte length of the longest one: "AB\nCDE" gives n = 2 and
    // m = 3.
    int n = 1, m = 0, run = 0;
    for (char ch : text) {
        if (ch == '\n') {
            ++n;
            run = 0;
        } else if (++run > m) {
            m = run;
        }
    }
    double y0 = n > 1 ? H / h - 1 - L : 0, x0 = 0.2;
    // A negative justification makes the frame L h high, so y0 is -1 / L: with the default spacing
    // of 0.5 the line starts 2 cells below the origin.
    if (J < 0) {
        H = L * h;
        y0 = -(h / H);
    } else if (K) {
        x0 = -(m / 2);
    } else if (J == 1) {
        // Start positions are in cells, taking each character as one cell wide. With W = 10, h = 2
        // and m = 3, right justification starts at 10 / 2 - 3 = 2.
        x0 = W / h - m;
    } else if (J == 3) {
        x0 = 0.2;
    } else {
        x0 = 0.5 * W / h - (m / 2);
    }
    // Spreads several lines over the frame height. In a circle, D is the chord height left beside
    // the longest line: R = 5, h = 2, m = 3 gives 2 * sqrt(25 - 9) = 8. Margins of L h above and
    // below leave 6 for L = 0.5, so two lines get a gap of 6 - 4 = 2, which makes L = 1 and y0 =
    // 0.5. The next line then starts at -1.5, which centres the pair on 0.
    if (n > 1) {
        double D;
        if (K) D = m * h < 2 * R ? 2 * std::sqrt(R * R - (m * h / 2) * (m * h / 2)) : 2 * R;
        else D = H;
        D -= 2 * L * h;
        double g = (D - n * h) / (n - 1);
        // When the margins leave no gap, the lines are spread over the whole frame height H
        // instead.
        if (g <= 0) g = (H - n * h) / (n - 1);
        L = g / h;
        y0 = K ? D / (2 * h) - 1 : -(h / H);
    }

    // Drawn into lists of our own first: the caller's lists get the text only when all of it fits
    // in the 16-bit end counts.
    Generic_Short_Buffer ends;
    Generic_Float_Buffer points;
    const int base = last_end(out_ends);
    // The private list starts at the caller's last count, so its ends are already right for the
    // caller's list and need no shift when copied.
    ends.add((int16_t)base);
    float x = (float)x0, y = (float)y0, t = 0, s = 1;
    const float hf = (float)h, wf = (float)w;
    int f = font_;
    long total = base;
    // Keeps a running total and must be asked once per drawn item, before drawing it.
    auto room = [&](int more) {
        total += more;
        return total <= k_tess_max_points;
    };
    bool refused = false;
    const size_t size = text.size();
    for (size_t i = 0; i < size && !refused; ++i) {
        const unsigned char byte = (unsigned char)text[i];
        // A font tag holds for one step only: f falls back to font_ after the next character
        // unless that step is itself a font tag.
        int next_font = font_;
        if (f <= -2) {
            std::string copy = text;
            _getPolylineForUTF8(&copy[0], f, x, hf, wf, ends, points, y + t, s);
            break;
        }
        if (byte == '\n') {
            x = (float)x0;
            y = (float)(y - 1 - L);
        } else if (byte == '<' && i + 3 < size && text[i + 1] == 'F' && text[i + 2] >= 1 && text[i + 2] <= 9 &&
                   text[i + 3] == '>') {
            next_font = text[i + 2];
            i += 3;
        } else if (byte == '<' && i + 2 < size && text[i + 1] == 'c' && text[i + 2] == '>') {
            if (!(refused = !room(13))) add_shape(k_circle_shape, 13, x, y, w, h, ends, points);
            // The next character is drawn inside the circle at 0.7 size, raised by 0.25. Font tags
            // leave t and s alone, so in "<c><F" 9 ">M" the M is still the small one.
            x += 0.2f;
            t = 0.25f;
            s = 0.7f;
            i += 2;
        } else if (byte == '<' && f == 9 && i + 3 < size && text[i + 1] == 's' && text[i + 2] == '>' && text[i + 3] == 'S') {
            x += 0.5f;
            if (!(refused = !room(7 + glyph_point_count('S', 9) + glyph_point_count('T', 9)))) {
                add_shape(k_statistical_shape, 7, x, y, h, h, ends, points);
                x += 1.5f;
                _getPolylineForSymbol2('S', 9, x, hf, wf, ends, points, y + 0.25f, 0.7f);
                _getPolylineForSymbol2('T', 9, x, hf, wf, ends, points, y + 0.25f, 0.7f);
            }
            i += 3;
        } else {
            const int code = (signed char)byte;
            // The result is not looked at: a character without a glyph is reported, leaves the pen
            // where it is, and the text goes on.
            if (!(refused = !room(glyph_point_count(code, f)))) _getPolylineForSymbol2(code, f, x, hf, wf, ends, points, y + t, s);
            t = 0;
            s = 1;
        }
        f = next_font;
    }
    // The caller's lists hold nothing of the text here, apart from the leading 0 an empty end list
    // was given.
    if (refused) {
        print_error_msg("Error - note text needs more than %d polyline points - not stroked\n", k_tess_max_points);
        return -1;
    }
    // Skips entry 0, the base, which the caller's list already ends with.
    for (int k = 1; k < ends.getCount(); ++k) out_ends.add((int16_t)ends.get(k));
    for (int k = 0; k < points.getCount(); ++k) out_points.add(points.get(k));
    return 1;
}
