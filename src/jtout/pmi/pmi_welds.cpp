/*
 * Turns a weld annotation into a JT spot or line weld with its frame, directions, process text,
 * properties and drawn shape. The record's point, normal and approach are read and completed with
 * defaults first, because the frame, the properties and the drawing are derived from them. Drawing
 * gathers two kinds of data: 3-D segments for reference lines, arrowheads, rings and weld path,
 * and 2-D glyph points for the symbol and the text. Both share one list of cumulative end counts,
 * so the segments must be entered before the glyphs, and the points are joined in that same order
 * at the end. The symbol outlines come from a string table parsed at first use.
 */
#include "jtout/pmi/pmi_welds.h"

#include "jtout/pmi/pmi_ids.h"
#include "jtout/pmi/pmi_stroke_font.h"
#include "jtout/pmi/pmi_text.h"
#include "model/dimension2_records.h"
#include "model/generic_containers.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/vector_helpers.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The weld symbols as polylines of x, y points ("x,y" separated by blanks, polylines by "/"),
// in the order of their glyph indexes.
const char* const k_weld_rows[] = {
    "-0.3535,0.3535 0.3535,-0.3535/-0.3535,-0.3535 0.3535,0.3535",
    "",
    "-0.5,0 0.5,0",
    "0,-0.5 0,0.5",
    "-0.35,0 0.35,0/0,-0.35 0,0.35",
    "-0.35,-0.25 0,0.35 0.35,-0.25 -0.35,-0.25",
    "-0.3,-0.3 0.3,-0.3 0.3,0.3 -0.3,0.3 -0.3,-0.3",
    "-0.3,0.3 0,-0.3 0.3,0.3",
    "-0.3,-0.3 0,0.3 0.3,-0.3",
    "-0.3,0.3 0.3,-0.3",
    "0.3,0.3 -0.3,0 0.3,-0.3",
    "-0.3,0.3 0.3,0 -0.3,-0.3",
    "-0.4,0.2 0.4,0.2",
    "-0.4,-0.2 0.4,-0.2",
    "-0.2,-0.4 -0.2,0.4",
    "0.2,-0.4 0.2,0.4",
    "-0.4,0.15 0.4,0.15/-0.4,-0.15 0.4,-0.15",
    "0,0.4 0.4,0 0,-0.4 -0.4,0 0,0.4",
    "-0.15,-0.15 0.15,-0.15 0.15,0.15 -0.15,0.15 -0.15,-0.15",
    "-0.35,0.25 0,-0.35 0.35,0.25 -0.35,0.25",
    "-0.4,0 -0.2,0.2 0,0 0.2,0.2 0.4,0",
    "",
    "",
    "-0.2,0.2 0.2,-0.2/-0.2,-0.2 0.2,0.2",
    "-0.4,-0.3 -0.4,0.3/0.4,-0.3 0.4,0.3",
    "-0.4,0 0.4,0/0,0 0,0.4",
    "-0.4,0 0.4,0/0,0 0,-0.4",
    "-0.3,0.3 0.3,0.3 0.3,-0.3",
    "-0.3,-0.3 -0.3,0.3 0.3,0.3",
    "-0.25,0 0.25,0",
    "0,-0.25 0,0.25",
    "-0.4,-0.4 0.4,0.4",
    "-0.4,0.4 0.4,-0.4",
    "-0.4,-0.4 0.4,0.4/-0.4,0.4 0.4,-0.4/-0.4,0 0.4,0",
    "-0.5,-0.5 0.5,-0.5 0.5,0.5 -0.5,0.5 -0.5,-0.5",
    "-0.5,0 0.5,0/0,0 0,0.5",
    "-0.5,-0.25 0.5,-0.25 0,0.5 -0.5,-0.25",
    "-0.5,0.25 0.5,0.25 0,-0.5 -0.5,0.25",
    "-0.5,0 0,0.5 0.5,0 0,-0.5 -0.5,0",
    "-0.5,0 0.5,0/-0.25,0 -0.25,0.4/0.25,0 0.25,0.4",
    "-0.5,0 0.5,0/0,0 0,0.5/-0.25,0.25 0.25,0.25",
    "-0.5,0 0.5,0/0,-0.5 0,0.5/-0.25,0.25 0.25,0.25",
    "-0.3,0.3 0.3,0.3/0,0.3 0,-0.3",
    "-0.3,-0.3 -0.3,0.3 0.3,-0.3 0.3,0.3",
    "-0.3,0.3 -0.3,-0.3 0.3,-0.3",
    "-0.3,-0.3 -0.1,0.3 0.1,-0.3 0.3,0.3",
    "-0.3,0 0.3,0/-0.3,0.2 0.3,0.2/-0.3,-0.2 0.3,-0.2",
};

// `glyph_ends` and `glyph_points` hold the start of each glyph in `ends` and `points`, plus one
// closing entry. `ends` counts points from 0 anew for each glyph, while `glyph_points` counts
// single doubles, two per point.
struct weld_symbol_table {
    std::vector<int> glyph_ends, glyph_points, ends;
    std::vector<double> points;
};

const weld_symbol_table& weld_table()
{
    // Built once, at the first request; later calls return the same table, so pointers into it
    // stay good.
    static const weld_symbol_table table = [] {
        weld_symbol_table t;
        for (const char* row : k_weld_rows) {
            t.glyph_ends.push_back((int)t.ends.size());
            t.glyph_points.push_back((int)t.points.size());
            // The first row, two crossing lines, yields ends 0, 2, 4 and eight doubles, so glyph 1
            // starts at end 3 and double 8. An empty row yields the lone 0: a glyph that exists
            // but draws nothing.
            t.ends.push_back(0);
            int count = 0;
            const char* p = row;
            while (*p) {
                char* end = nullptr;
                t.points.push_back(std::strtod(p, &end));
                // Steps over the comma at which strtod stopped; the second number stops at a
                // blank, a '/' or the end of the row.
                p = end + 1;
                t.points.push_back(std::strtod(p, &end));
                p = end;
                ++count;
                if (*p == '/' || *p == 0) t.ends.push_back(count);
                // Steps over the separator but not over the terminator, which has to end the loop.
                if (*p) ++p;
            }
        }
        // The closing entries let the size of the last glyph be taken as a difference like that of
        // the others.
        t.glyph_ends.push_back((int)t.ends.size());
        t.glyph_points.push_back((int)t.points.size());
        return t;
    }();
    return table;
}

const attribute* weld_attribute(const attributes* list, const char* name, char type)
{
    // The first match wins. The comparison is bounded by the name array, so a name that fills it
    // needs no terminator. A text value may still be null, which callers check.
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& a = list->items[i];
        if (a.value_type == type && a.nvalues > 0 && a.values && std::strncmp(a.name, name, sizeof a.name) == 0) return &a;
    }
    return nullptr;
}

std::string three_numbers(const double* v)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%f %f %f", v[0], v[1], v[2]);
    return buffer;
}

// a x + b y + c z.
void combine_three_vectors(double a, double b, double c, const double* x, const double* y, const double* z, double* out)
{
    for (int k = 0; k < 3; ++k) out[k] = a * x[k] + b * y[k] + c * z[k];
}

void weld_cross(const double* a, const double* b, double* out)
{
    // `out` is written while `a` and `b` are still being read, so it must not be one of them.
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The first axis made unit, the second the cross product of the first and the third.
void make_weld_arrow_axes(double axes[3][3])
{
    // The third axis is used as passed; the second comes out as a unit vector when the third is
    // one and is perpendicular to the first.
    normalise_vector(axes[0]);
    weld_cross(axes[0], axes[2], axes[1]);
}

// Component k of a value array that holds `n` values (0 when it has fewer or none).
double weld_value(const double* values, int n, int k)
{
    return values && k < n ? values[k] : 0.0;
}

const char* shape_name(int value)
{
    switch (value) {
    case 0: return "Point3D";
    case 1: return "Hemisphere inwards material";
    case 2: return "Hemisphere outwards material";
    case 3: return "Shank";
    case 4: return "Shank with Head";
    case 5: return "Shank with Head & Foot";
    case 50: return "CurvePath";
    case 60: return "Cylinder";
    case 61: return "Hemi-cylinder inwards material";
    case 62: return "Hemi-cylinder outwards material";
    case 70: return "Diamond";
    case 71: return "Hemi-diamond inwards material";
    case 72: return "Hemi-diamond outwards material";
    case 80: return "Rectangle";
    case 81: return "Hemi-rectangle inwards material";
    case 82: return "Hemi-rectangle outwards material";
    default: return nullptr;
    }
}

// The weld geometry (3-D points, one segment each two) and the glyphs (2-D points in the weld
// plane), with their cumulative end counts.
struct weld_polylines {
    // Six doubles per segment. These points come before the glyph points in the final list.
    std::vector<double> segments;   // x, y, z
    // Cumulative point counts, led by a 0, that run through the segments and on through the
    // glyphs.
    Generic_Int_List index;
    Generic_Float_Buffer glyphs;    // u, v
};

void add_segment(weld_polylines* w, const double* a, const double* b)
{
    // The end counts are not touched here; they are entered for all segments together once the
    // geometry is complete.
    w->segments.insert(w->segments.end(), a, a + 3);
    w->segments.insert(w->segments.end(), b, b + 3);
}

void add_weld_symbol_circle(weld_polylines* w, double diameter)
{
    // The angle step shrinks as the circle grows, with 46 sides as the least. Diameter 20 gives
    // atan(0.1) = 0.0997 and 63 sides; diameter 7 would give 22 and is raised to 46.
    const double step = std::atan(2 / diameter);
    int n = diameter > 0 ? (int)(2 * M_PI / step) : 46;
    if (n < 46) n = 46;
    const int last = w->index.getCount() > 0 ? w->index.getItem(w->index.getCount() - 1) : 0;
    // Runs to n inclusive, so the last point repeats the first and closes the circle. Diameter 0
    // gives 47 points at the centre, a dot.
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * i / n;
        w->glyphs.add((float)(diameter / 2 * std::cos(a)));
        w->glyphs.add((float)(diameter / 2 * std::sin(a)));
    }
    w->index.add(last + n + 1);
}

void stroke_weld_glyph(weld_polylines* w, int glyph, double pen_x, double pen_y, double size)
{
    int n_ends = 0;
    const int* ends = nullptr;
    const double* points = nullptr;
    if (!get_weld_glyph(glyph, &n_ends, &ends, &points)) return;
    const int last = w->index.getCount() > 0 ? w->index.getItem(w->index.getCount() - 1) : 0;
    // The glyph's own leading 0 is skipped, because the last end already in the list marks that
    // place.
    for (int k = 1; k < n_ends; ++k) w->index.add(ends[k] + last);
    for (int i = 0; i < ends[n_ends - 1]; ++i) {
        // The pen is in units of `size`, so the shift is made before the scaling.
        w->glyphs.add((float)((points[2 * i] + pen_x) * size));
        w->glyphs.add((float)((points[2 * i + 1] + pen_y) * size));
    }
}

// The symbol at the pen origin and the process text after it; the end count at which the
// text starts.
int stroke_weld_symbol_and_text(JtkPMIWeld* weld, int code, weld_polylines* w)
{
    // Without a process text, or with an empty one, the symbol is not drawn either and -1 is
    // returned.
    JtkPMIText* text = weld->getProcessText(0);
    if (!text) return -1;
    const double h = text->getTextHeight();
    const std::string item = text->getItemString(0).str();
    if (!text->getItemString(0).isUTF8Encoded()) print_info_msg("acProcessText value is NOT UTF8 encoded \n");
    if (item.empty()) return -1;
    if (w->index.getCount() == 0) w->index.add(0);
    // These codes are ringed by a circle one text height across; the codes listed below it also
    // get a dot in the middle.
    if (code >= 100 && code <= 173) {
        add_weld_symbol_circle(w, h);
        if (code == 112 || code == 135 || code == 140 || code == 141 || code == 142 || code == 153 || code == 154 ||
            code == 161)
            add_weld_symbol_circle(w, 0);
    }
    // A code without a glyph gives index -1 and draws nothing. Outlines are made for a size of 1:
    // the corners of glyph 0 at 0.3535 lie 0.5 from the centre, on the ring.
    stroke_weld_glyph(w, get_weld_glyph_index(code), 0, 0, h);
    const int text_start = w->index.getItem(w->index.getCount() - 1);
    // Pen positions are in text heights. With height 2 the text starts at (2.4, 1), and the next
    // line at (0.4, -2).
    double pen_x = 1.2, pen_y = 0.5;
    // Read as unsigned so that bytes above 127 do not turn negative; they fall outside the range
    // below and are skipped without moving the pen, as are control characters other than the line
    // break.
    for (unsigned char c : item) {
        if (c == '\n') {
            pen_x = 0.2;
            pen_y -= 1.5;
        } else if (c >= 32 && c <= 127) {
            stroke_pmi_glyph(weld, c, 1, &pen_x, h, &w->index, &w->glyphs, pen_y, 1);
        }
    }
    return text_start;
}

} // namespace

int get_weld_glyph_index(int code)
{
    // Each result is a row of the symbol table, so the rows must keep their order. Within a range
    // the offset is fixed: 110 to 114 give 2 to 6, and 131 to 142 give 12 to 23. Codes 101, 140
    // and 141 lead to empty rows, which leaves the circle, and for the last two the dot, as their
    // symbol.
    if (code == 100) return 0;
    if (code == 101) return 1;
    if (code >= 110 && code <= 114) return code - 108;
    if (code >= 121 && code <= 125) return code - 114;
    if (code >= 131 && code <= 142) return code - 119;
    if (code >= 151 && code <= 155) return code - 127;
    if (code == 161) return 29;
    if (code == 162) return 30;
    if (code >= 171 && code <= 173) return code - 140;
    switch (code) {
    case 200: return 34;
    case 201: return 35;
    case 211: return 36;
    case 221: return 37;
    case 231: return 38;
    case 241: return 39;
    case 251: return 40;
    case 252: return 41;
    case 301: return 42;
    case 311: return 43;
    case 321: return 44;
    case 331: return 45;
    case 341: return 46;
    default: return -1;
    }
}

bool get_weld_glyph(int index, int* n_ends, const int** ends, const double** points)
{
    const weld_symbol_table& t = weld_table();
    // The closing entry is not a glyph, hence the test on index + 1. On false the outputs are left
    // unset.
    if (index < 0 || index + 1 >= (int)t.glyph_ends.size()) return false;
    *ends = t.ends.data() + t.glyph_ends[index];
    *n_ends = t.glyph_ends[index + 1] - t.glyph_ends[index];
    *points = t.points.data() + t.glyph_points[index];
    return true;
}

bool is_side_selected_weld_symbol(int code)
{
    // For these codes KFLAG picks the side of the normal that is drawn, and a positive diameter
    // adds rings.
    return code == 132 || code == 133 || code == 140 || code == 201 || code == 241 || code == 251;
}

std::string make_weld_name(const attributes* list)
{
    std::string name, process;
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& a = list->items[i];
        // The test for an empty name makes the first usable attribute win.
        if (a.key == 1001 && a.value_type == 't' && a.nvalues > 0 && a.values && a.values[0].t && name.empty())
            name = a.values[0].t;
    }
    if (const attribute* p = weld_attribute(list, "PROCESS_TYPE", 't'))
        if (p->values[0].t) process = p->values[0].t;
    // Each part needs at least two characters. "W12" with process "RSW" gives "W12-RSW"; a
    // one-letter name gives an empty result even when there is a process.
    if (name.size() > 1 && process.size() > 1) return name + "-" + process;
    if (name.size() > 1) return name;
    return std::string();
}

double get_weld_diameter(const attributes* list)
{
    const attribute* a = weld_attribute(list, "DIAMETER", 't');
    // -1 stands for a missing attribute. Text without a number gives 0, which is still set on a
    // spot weld but draws no rings.
    return a && a->values[0].t ? std::atof(a->values[0].t) : -1;
}

int get_weld_kflag(const attributes* list)
{
    const attribute* a = weld_attribute(list, "KFLAG", 'i');
    return a ? a->values[0].i : -1;
}

void put_weld_attribute_properties(const attributes* list, JtkPMIEntity* entity)
{
    static const char* const same_name[] = {"ROBUSTNESS", "REGULATION", "FINISH", "DIAMETER", "HEIGHT", "MATERIAL"};
    for (int i = 0; list && entity && i < list->count; ++i) {
        const attribute& a = list->items[i];
        if (a.nvalues < 1 || !a.values) continue;
        // The length is bounded by the array, since the name may fill it without a terminator.
        const std::string name(a.name, strnlen(a.name, sizeof a.name));
        std::string key, value;
        if (a.value_type == 't') {
            if (name == "TAG") key = "WELD REFERENCE";
            for (const char* n : same_name)
                if (name == n) key = name;
            if (name == "MANUFACTURING_CODE") key = "MANUFACTURING CODE";
            if (name == "PROCESS_TYPE") key = "PROCESS TYPE";
            if (name == "FASTENER_TYPE") key = "FASTENER TYPE";
            // Other text attributes pass under their own name when it contains PATH; the rest are
            // dropped.
            if (key.empty() && name.find("PATH") != std::string::npos) key = name;
            if (key.empty()) continue;
            // A null or empty text is written as one blank.
            value = a.values[0].t && a.values[0].t[0] ? a.values[0].t : " ";
        } else if (a.value_type == 'i') {
            char buffer[32];
            const int v = a.values[0].i;
            if (name == "COLOUR") {
                // The colour is the second value of the attribute, so one with a single value is
                // skipped.
                if (a.nvalues < 2) continue;
                key = "PMIGeometryColor";
                value = format_pmi_colour(a.values[1].i);
            } else if (name == "SHAPE_DEFINITION") {
                key = "SHAPE DEFINITION";
                std::snprintf(buffer, sizeof buffer, "%d", v);
                // A value without a shape name is written as its number.
                value = shape_name(v) ? shape_name(v) : buffer;
            } else if (name == "KFLAG") {
                key = "KFLAG";
                std::snprintf(buffer, sizeof buffer, "%d", v);
                value = buffer;
            } else if (name == "THICKNESS_COUNT") {
                key = "THICKNESS COUNT";
                std::snprintf(buffer, sizeof buffer, "T%d", v);
                value = buffer;
            } else if (name == "THICKNESS_SYMBOL") {
                key = "THICKNESS SYMBOL";
                std::snprintf(buffer, sizeof buffer, "%d", v);
                value = buffer;
            } else {
                continue;
            }
        } else {
            continue;
        }
        entity->addAttrProperty(JtkString(key), JtkString(value), 0);
    }
}

int make_weld_ring_segments(double radius, const double* centre, std::vector<double>* x, std::vector<double>* y)
{
    x->clear();
    y->clear();
    // Written as a negation so that a radius that is not a number is refused along with zero and
    // negative ones.
    if (!(radius > 0)) return 0;
    // The step is the angle whose tangent is one over the scaled radius, so larger rings get more
    // sides. With `units_factor` 1 and radius 3 it is 0.3217, which gives 19 segments and 38
    // points.
    const double theta = std::atan(1 / (units_factor * radius));
    const int n = (int)(2 * M_PI / theta);
    if (n <= 0) return 0;
    const double step = 2 * M_PI / n;
    for (int i = 0; i < n; ++i) {
        // The last segment ends at the full turn itself and not at a rounded multiple of the step,
        // so the ring closes.
        const double a0 = i * step, a1 = i + 1 == n ? 2 * M_PI : (i + 1) * step;
        x->push_back(centre[0] + radius * std::cos(a0));
        y->push_back(centre[1] + radius * std::sin(a0));
        x->push_back(centre[0] + radius * std::cos(a1));
        y->push_back(centre[1] + radius * std::sin(a1));
    }
    // Counts points, two per segment; inner corners appear twice, as the end of one segment and
    // the start of the next.
    return 2 * n;
}

void make_weld_arrowhead(const double* base, const double axes[3][3], double sign, double length, double* out, int* count)
{
    // A length that is not positive falls back to 3.
    const double l = length > 0 ? length : 3;
    const double t = std::tan(6.366);
    // The tip lies at `base`; the two wings lie `l` along the first axis, on the side given by
    // `sign`, and about 0.083 `l` to either side along the second. Length 7 gives wings 0.58 off
    // the axis.
    const double q[3][2] = {{0, 0}, {sign * l, t * l}, {sign * l, -t * l}};
    double p[3][3];
    for (int i = 0; i < 3; ++i) {
        combine_three_vectors(q[i][0], q[i][1], 0, axes[0], axes[1], axes[2], p[i]);
        for (int k = 0; k < 3; ++k) p[i][k] += base[k];
    }
    // The three edges as point pairs, so `out` must hold 18 doubles.
    const int order[6] = {0, 1, 1, 2, 2, 0};
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k) out[3 * i + k] = p[order[i]][k];
    *count = 6;
}

int put_pmi_splice(JtkHierarchy* part, gco_data* entries, const dimension2* record, const attributes* list)
{
    (void)part;
    (void)entries;
    (void)record;
    (void)list;
    return pmi_id_counter;
}

int put_pmi_weld(JtkHierarchy* part, gco_data* entries, int gco_id)
{
    // On each early return the caller gets the current counter, which then belongs to an earlier
    // entity or to a weld that could not be created.
    if (!entries || gco_id < 0) return pmi_id_counter;
    const gco_data& entry = entries[gco_id];
    if (!entry.header || entry.header->type != GCO_DIMENSION2 || !entry.data) return pmi_id_counter;
    const dimension2* record = static_cast<const dimension2*>(entry.data);
    const attributes* list = entry.attributes;
    // Type 26 is a line weld; every other type is handled as a spot weld.
    const bool line = record->dim_type == 26;
    ++pmi_id_counter;
    auto* weld = dynamic_cast<JtkPMIWeld*>(
        JtkEntityFactory::createPMI(line ? JtkPMI_LINE_WELD : JtkPMI_SPOT_WELD, dynamic_cast<JtkPart*>(part)));
    if (!weld) return pmi_id_counter;
    weld->setId(pmi_id_counter);

    // Point, normal and approach: only the values the record holds are read.
    const int n = record->nvals;
    double P[3], N[3], A[3];
    for (int k = 0; k < 3; ++k) {
        P[k] = weld_value(record->value, n, k);
        N[k] = weld_value(record->lower_tol_value, n, k);
        A[k] = weld_value(record->upper_tol_value, n, k);
    }
    const double tol = 0.001 / units_factor;
    auto is_zero = [tol](const double* v) { return std::fabs(v[0]) < tol && std::fabs(v[1]) < tol && std::fabs(v[2]) < tol; };
    // The approach is settled before the normal, because the default normal depends on it. With
    // both zero the approach becomes x and the normal z, and the cross product below gives -y as
    // the clamping direction.
    if (is_zero(A)) {
        const bool n_is_x = std::fabs(1 - N[0]) < tol;
        A[0] = n_is_x ? 0 : 1;
        A[1] = n_is_x ? 1 : 0;
        A[2] = 0;
    }
    bool defaulted_normal = false;
    if (is_zero(N)) {
        const bool a_is_z = std::fabs(1 - A[2]) < tol;
        N[0] = 0;
        N[1] = a_is_z ? 1 : 0;
        N[2] = a_is_z ? 0 : 1;
        // A default normal goes into the frame and the properties, but no reference lines are
        // drawn along it.
        defaulted_normal = true;
    }
    double C[3];
    weld_cross(A, N, C);
    double PA[3], PC[3];
    for (int k = 0; k < 3; ++k) {
        PA[k] = P[k] + A[k];
        PC[k] = P[k] + C[k];
    }
    // The frame is given as three points, not as directions: the weld point and the points one
    // approach vector and one clamping vector away from it.
    weld->setVisualFrame(P, PA, PC);

    const std::string name = make_weld_name(list);
    if (!name.empty()) weld->setName(JtkString(name));
    std::string process;
    // Each byte of the name is taken as a gco code, so the item text carries the stroke-font
    // markup and can be longer than the name.
    for (unsigned char c : name) {
        char piece[16];
        if (gco_char_to_text(c, piece) == 0) process += piece;
    }
    JtkPMIText* text = weld->addProcessText();
    double h = record->value_factor > 0 ? 2 * record->value_factor : 3.5;
    if (text) {
        text->addItem(JtkString(process));
        text->setItemFormat(0, 6);
        text->setTextHeight(h, 1);
    }
    // The extents follow the converted text, 1.25 heights per byte: seven bytes at height 3.5 give
    // 30.625 by 4.375.
    const double placement[6] = {0, 0, 1.25 * h * (double)process.size(), 0, 0, 1.25 * h};
    weld->addVisualTextData(JtkString(""), placement, 1, 0.0, 0);

    const int kflag = get_weld_kflag(list);
    const double diameter = get_weld_diameter(list);
    if (!line) {
        // For spot welds, picture numbers 1 and 2 also set the type; with other numbers no type is
        // set.
        if (record->picture_number == 2) weld->setType(2, 0);
        else if (record->picture_number == 1) weld->setType(1, 0);
        weld->setAttachmentType(1, 1);
        weld->setPosition(P, 0);
        weld->setNormalDirection(N, 0);
        weld->setApproachDirection(A, 0);
        weld->setClampingDirection(C, 0);
        if (diameter != -1) weld->setDiameter(diameter, 0);
    } else {
        weld->setAttachmentType(1, 1);
    }
    // The strings hold the vectors after the defaults were filled in, with six decimals. Normal
    // and point are written under two names each.
    weld->addAttrProperty(JtkString("PMI_PROP_APPROACH_DIR"), JtkString(three_numbers(A)), 1);
    weld->addAttrProperty(JtkString("PMI_PROP_CLAMPING_DIR"), JtkString(three_numbers(C)), 1);
    weld->addAttrProperty(JtkString("PMI_PROP_NORMAL_DIR"), JtkString(three_numbers(N)), 1);
    weld->addAttrProperty(JtkString("PMI_PROP_ANCHOR_POINT"), JtkString(three_numbers(P)), 1);
    weld->addAttrProperty(JtkString("WELD NORMAL"), JtkString(three_numbers(N)), 0);
    weld->addAttrProperty(JtkString("WELD POINT"), JtkString(three_numbers(P)), 0);
    // Read back from the entity so that lines and arrowheads are sized by the same height as the
    // glyphs, which are stroked with the entity's value.
    if (text) h = text->getTextHeight();

    // Geometry segments.
    weld_polylines w;
    const int symbol = record->picture_number;
    const bool side = is_side_selected_weld_symbol(symbol);
    const int side_flag = kflag == -1 ? 1 : kflag;   // KFLAG 1 when the attribute is missing
    if (!defaulted_normal) {
        // Both reference lines first, then an arrowhead at the end of each line drawn.
        auto drawn = [&](int direction) { return !side || side_flag == (direction > 0 ? 1 : 0); };
        // Each reference line is four text heights long for a unit normal: 14 at height 3.5.
        auto line_end = [&](int direction, double* end) {
            for (int k = 0; k < 3; ++k) end[k] = P[k] + direction * 4 * h * N[k];
        };
        // A symbol without a side draws both directions. For one with a side, KFLAG 1 draws along
        // the normal, 0 against it, and another value draws neither.
        for (int direction = 1; direction >= -1; direction -= 2) {
            if (!drawn(direction)) continue;
            double end[3];
            line_end(direction, end);
            add_segment(&w, P, end);
        }
        for (int direction = 1; direction >= -1; direction -= 2) {
            if (!drawn(direction)) continue;
            double end[3];
            line_end(direction, end);
            double axes[3][3];
            for (int k = 0; k < 3; ++k) {
                // Both signs flip together, so the second axis, their cross product, points along
                // the clamping direction for either arrow, and both heads lie in the same plane.
                axes[0][k] = direction * N[k];
                axes[2][k] = -direction * A[k];
            }
            make_weld_arrow_axes(axes);
            double head[18];
            int count = 0;
            // The tip sits at the line's end, and sign -1 turns the wings back towards the weld
            // point.
            make_weld_arrowhead(end, axes, -1, h, head, &count);
            for (int s = 0; s < 3; ++s) add_segment(&w, head + 6 * s, head + 6 * s + 3);
        }
    }
    if (diameter > 0 && side) {
        const double sigma = side_flag == 1 ? 1 : -1;
        const double centre[2] = {0, 0};
        // Two stacks of five rings, the first to the chosen side and the second to the other. For
        // diameter 8 the radii are 6 and 4, and the offsets along the normal run from 0 to 1 in
        // steps of 0.25.
        for (int pass = 0; pass < 2; ++pass) {
            const double radius = (pass == 0 ? 0.75 : 0.5) * diameter;
            std::vector<double> xs, ys;
            const int count = make_weld_ring_segments(radius, centre, &xs, &ys);
            for (int i = 0; i < 5; ++i) {
                const double offset = (pass == 0 ? sigma : -sigma) * 0.25 * i;
                for (int p = 0; p + 1 < count; p += 2) {
                    double a[3], b[3];
                    // The ring is laid in the plane of approach and clamping direction, shifted
                    // along the normal and then moved to the weld point.
                    combine_three_vectors(xs[p], ys[p], offset, A, C, N, a);
                    combine_three_vectors(xs[p + 1], ys[p + 1], offset, A, C, N, b);
                    for (int k = 0; k < 3; ++k) {
                        a[k] += P[k];
                        b[k] += P[k];
                    }
                    add_segment(&w, a, b);
                }
            }
        }
    }
    if (line) {
        weld->addAttrProperty(JtkString("PMIGeometryWidth"), JtkString("2"), 1);
        // The values of a line weld are the points of its path, and each neighbouring pair makes a
        // segment: nine values give two. Fewer than six give none.
        for (int k = 0; record->value && 3 * k + 5 < n; ++k) add_segment(&w, record->value + 3 * k, record->value + 3 * k + 3);
    }
    const int segments = (int)w.segments.size() / 6;
    // The ends become 0, 2, 4 and so on. The 0 is entered even without segments, and the glyphs go
    // on from the last entry, so this has to precede the stroking.
    for (int s = 0; s <= segments; ++s) w.index.add(2 * s);
    put_weld_attribute_properties(list, weld);

    const int text_start = stroke_weld_symbol_and_text(weld, symbol, &w);

    // The polylines: the 3-D geometry, then the glyphs placed in the weld plane.
    const int n_index = w.index.getCount();
    const int n_glyph_points = w.glyphs.getCount() / 2;
    if (segments > 0 || n_glyph_points > 0) {
        // Segments first, then glyphs, in the order in which the end counts were entered.
        std::vector<double> points = w.segments;
        for (int i = 0; i < n_glyph_points; ++i) {
            const double u = w.glyphs.get(2 * i), v = w.glyphs.get(2 * i + 1);
            // The glyph's x runs along the approach and its y along the clamping direction, from
            // the weld point.
            for (int k = 0; k < 3; ++k) points.push_back(P[k] + u * A[k] + v * C[k]);
        }
        std::vector<int> index((size_t)n_index);
        int text_entry = -1;
        for (int i = 0; i < n_index; ++i) {
            index[i] = w.index.getItem(i);
            // Finds the entry where the text begins. With 8 segments the ends reach 16; symbol 111
            // at height 3.5 adds a 47-point circle (63) and a 2-point line (65), so the text
            // starts at entry 10. A start of -1 matches no entry.
            if (index[i] == text_start) text_entry = i;
        }
        // Pairs of a last entry and its style number: 4 up to the start of the text and 8 for the
        // rest. Without a text, both pairs reach the last entry with 8.
        const int styles[4] = {text_entry >= 0 ? text_entry : n_index - 1, text_entry >= 0 ? 4 : 8, n_index - 1, 8};
        weld->setVisualPolylines(3, n_index, 4, index.data(), styles, points.data(), nullptr, nullptr, 3, nullptr, nullptr);
    }
    return pmi_id_counter;
}
