/*
 * Turns one dimension2 record into JT PMI entities: put_stroked_pmi checks the record, derives a
 * data frame from its first text block and a visual frame from an optional attribute, then creates
 * entities in a loop. For each entity it writes properties, frame, strokes and colours, and
 * put_stroked_pmi_graphics collects lines, arcs, curves and facetted solids in local buffers that
 * are handed to the entity at the end. The loop is driven by the first_graphic index: a non-zero
 * value coming back means the size limit was reached and another entity must start there.
 * pmi_id_counter supplies the ids across calls, and two file-level lists remember the earlier
 * entities of each split until free_split_pmi_list is called.
 */
#include "jtout/pmi/pmi_stroked.h"

#include "jtout/pmi/pmi_associations.h"

#include "jtout/pmi/pmi_ids.h"
#include "jtout/pmi/pmi_text.h"
#include "jtout/pmi/pmi_text_strokes.h"
#include "model/curve_records.h"
#include "model/dimension2_records.h"
#include "model/fsol_records.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The initial 0 is below 19, so the smaller size limits of put_stroked_pmi_graphics apply until a
// version is set.
int pmi_jt_file_version = 0;

namespace {

const double k_two_pi = 2.0 * M_PI;
// The order in which graphic types are written: one sweep over the record's graphics is made per
// entry, so output is grouped by type and not by record index. A type that is not listed here is
// not written.
const int k_passes[] = {2, 1, 0, 10, 9, 11, 13, -1, 3, 12, 7, 8, 6, 5, 4};

// Parallel lists: entry k of both describes the same entity, so they must be extended and cleared
// together.
std::vector<int> g_split_gco_ids;
std::vector<int> g_split_pmi_ids;

// The first string stands for the whole block where colour and text height are needed; null tells
// the callers that there is none.
const dimension2_stxt* first_stxt(const Gco_char_block2* block)
{
    if (!block || block->nstxt < 1 || !block->stxt) return nullptr;
    return block->stxt[0];
}

void normalise(double* v)
{
    // A zero-length vector is left as it is, which avoids dividing by zero.
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

void put_colour_property(const Gco_char_block2* block, JtkPMIEntity* entity, const char* key, const char* label)
{
    // The colour comes from the first string alone, and without one no property is written. The
    // label is used as a print format and must hold exactly one %s.
    const dimension2_stxt* stxt = first_stxt(block);
    if (!stxt || !entity) return;
    const std::string text = format_pmi_colour(stxt->params.colour);
    print_debug_msg(label, text.c_str());
    entity->addAttrProperty(JtkString(key), JtkString(text), 0);
}

// Whether the entity carries the integer attribute 30314 with a non-zero first value.
bool has_flat_to_screen(const attributes* list)
{
    if (!list) return false;
    for (int i = 0; i < list->count; ++i) {
        const attribute& a = list->items[i];
        // The first usable integer attribute decides, even when its value is 0; one with this key
        // but another value type or no values is passed over and the search goes on.
        if (a.key == 30314 && a.value_type == 'i' && a.nvalues > 0 && a.values) return a.values[0].i != 0;
    }
    return false;
}

// Polyline buffers of one entity.
// Polygon data of facetted-solid graphics: coordinates, facet offsets and vertex indices.
struct polygon_buffers {
    // Three floats per vertex, so the vertex count is size / 3.
    std::vector<float> coords;
    // Positions in the index list at which the facets begin. They advance by 3 per facet, so they
    // match the indices only when each facet contributes three vertices.
    std::vector<int> offsets;
    std::vector<int> indices;
};

// The outer loop of a facet: its vertex indices.
std::vector<int> facet_outer_loop(const fsol* solid, int f)
{
    std::vector<int> loop;
    const fsol_facet& facet = solid->facets[f];
    // loops[0] is the vertex count of the first loop and the indices follow it: {3, 5, 6, 7} gives
    // 5, 6, 7. Later loops are ignored, and a facet without a usable first loop gives an empty
    // result.
    if (facet.nloops < 1 || !facet.loops || facet.loops[0] < 1) return loop;
    for (int k = 1; k <= facet.loops[0]; ++k)
        if (facet.loops[k] >= 0 && facet.loops[k] < solid->nverts) loop.push_back(facet.loops[k]);
    return loop;
}

void add_fsol_polygons(const fsol* solid, const double* origin, const double* x, const double* y, const double* z,
                       polygon_buffers* out)
{
    // Several solids share one buffer, so vertex indices are shifted by the vertices already
    // there: with 12 floats stored the base is 4, and the solid's index 2 becomes 6.
    const int base = (int)out->coords.size() / 3;
    // Continues the offsets after those of earlier solids, counting the extra facet each of them
    // added.
    const int first_offset = 3 * (int)out->offsets.size();
    for (int v = 0; v < solid->nverts && solid->verts; ++v) {
        double p[3];
        frame_point(solid->verts[v][0], solid->verts[v][1], solid->verts[v][2], origin, x, y, z, p);
        for (double c : p) out->coords.push_back((float)c);
    }
    std::vector<int> last;
    for (int f = 0; f < solid->nfacets && solid->facets; ++f) {
        last = facet_outer_loop(solid, f);
        for (int index : last) out->indices.push_back(index + base);
        out->offsets.push_back(first_offset + 3 * f);
    }
    // The last facet of each solid is written twice. A solid of two triangles thus gives offsets
    // 0, 3, 6 and nine indices; a second solid would then start at offset 9.
    if (solid->nfacets > 0) {
        for (int index : last) out->indices.push_back(index + base);
        out->offsets.push_back(first_offset + 3 * solid->nfacets);
    }
}

// One polygon glyph of the solid: a primitive per facet, in 3-D through the frame, or in 2-D
// as the raw x and y less the frame attribute's first point.
JtkPMIPolygonGlyph* make_fsol_glyph(const fsol* solid, int dimension, const double* origin, const double* frame_2d,
                                    const double* x, const double* y, const double* z)
{
    JtkPMIPolygonGlyph* glyph = JtkEntityFactory::createGlyph(JtkPMI_GLYPH, dimension);
    if (!glyph) return nullptr;
    // This hold keeps the glyph alive while the caller collects it; put_pmi_glyph_sets gives it
    // back, so each glyph returned here must reach that function.
    glyph->ref();
    for (int f = 0; f < solid->nfacets && solid->facets; ++f) {
        std::vector<float> vertices;
        const std::vector<int> loop = facet_outer_loop(solid, f);
        for (int v : loop) {
            if (dimension == 3) {
                double p[3];
                frame_point(solid->verts[v][0], solid->verts[v][1], solid->verts[v][2], origin, x, y, z, p);
                for (double c : p) vertices.push_back((float)c);
            } else {
                // The 2-D form drops z and skips the data frame. Since the solid's vertices are in
                // model units, frame_2d must be too; put_stroked_pmi divides the attribute values
                // by units_factor beforehand.
                vertices.push_back((float)(solid->verts[v][0] - (frame_2d ? frame_2d[0] : 0)));
                vertices.push_back((float)(solid->verts[v][1] - (frame_2d ? frame_2d[1] : 0)));
            }
        }
        // A facet whose outer loop came out empty adds no primitive.
        if (!loop.empty()) glyph->addPrimitive(1, (int)loop.size(), vertices.data());
    }
    if (debug_on) {
        int primitives = 0, vertices = 0;
        glyph->getInternals(primitives, vertices);
        print_debug_msg("Polygon Data : polyDim=%d, primIndexLength=%d, primTypesLength=%d, iNumVertices=%d\n",
                        dimension, primitives + 1, primitives, vertices);
    }
    return glyph;
}

// The glyphs in sets of 26 (codes "a" to "z"), each placed as a one-letter text; the writer's
// hold on every glyph is released afterwards.
void put_pmi_glyph_sets(JtkPMIVisualEntity* entity, std::vector<JtkPMIPolygonGlyph*>& glyphs)
{
    // Static, so the set identifiers keep counting up over all entities and do not repeat within a
    // run.
    static int set_serial = 0;
    static const char* const codes[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                          "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    JtkPMIGlyphSetTable* table = JtkEntityFactory::getGlyphSetTable();
    // The codes run from "a" to "z", so a set holds at most 26 glyphs: 60 glyphs become sets of
    // 26, 26 and 8.
    for (size_t start = 0; start < glyphs.size(); start += 26) {
        const int size = (int)std::min<size_t>(26, glyphs.size() - start);
        const std::string identifier = "PMIGlyphSet-" + std::to_string(++set_serial);
        int set_index = -1;
        // Only a result of 1 counts as success; the glyphs of a set that could not be added are
        // not placed.
        if (table && table->addGlyphSet(JtkString(identifier), size, codes, glyphs.data() + start, &set_index, 0) == 1) {
            // All glyphs share this placement, so their positions relative to each other come from
            // their vertices alone.
            const double placement[6] = {0, 0, 0, 0, 0, 1};
            for (int k = 0; k < size; ++k) entity->addVisualTextData(JtkString(codes[k]), placement, set_index, 0.0, 0);
        }
    }
    // The holds are released whether or not the sets were added, and the list is emptied so that
    // no released pointer stays in it.
    for (JtkPMIPolygonGlyph* g : glyphs) g->unref();
    glyphs.clear();
}

struct polyline_buffers {
    std::vector<float> coords;   // three per point
    std::vector<int> starts;     // vertex index at which each polyline begins
    // Holds a vertex index, not a polyline number, and stays -1 until pass 12 begins a polyline;
    // put_stroked_pmi_graphics looks the value up in starts to find the polyline.
    int render_start = -1;       // first polyline of the rendered-text pass
    void start(int pass)
    {
        // Must run before the polyline's first point is added, because the current vertex count is
        // recorded as its beginning.
        const int vertex = (int)(coords.size() / 3);
        starts.push_back(vertex);
        if (pass == 12 && render_start < 0) render_start = vertex;
    }
    void add(const double* p)
    {
        coords.push_back((float)p[0]);
        coords.push_back((float)p[1]);
        coords.push_back((float)p[2]);
    }
};

} // namespace

int get_stroked_pmi_type(int dim_type)
{
    switch (dim_type) {
    case 0: case 1: case 2: case 24: return JtkPMI_DIMENSION;
    case 8: return JtkPMI_ORDINATE;
    case 9: case 23: case 27: return JtkPMI_NOTE;
    case 10: return JtkPMI_FEATURE_CONTROL_FRAME;
    case 11: return JtkPMI_DATUM_FEATURE_SYMBOL;
    case 12: return JtkPMI_DATUM_TARGET;
    case 14: return JtkPMI_SURFACE_FINISH;
    case 15: return JtkPMI_SPOT_WELD;
    case 25: case 26: return JtkPMI_LINE_WELD;
    case 31: return JtkPMI_RESTRICTED_AREA;
    default:
        // Types 9, 23 and 27 give the same result without the warning.
        print_warn_msg("Unexpected DIM2 type %d - treated as NOTE\n", dim_type);
        return JtkPMI_NOTE;
    }
}

bool get_stroked_frame_points(const attributes* list, double* values)
{
    if (!list) return false;
    for (int i = 0; i < list->count; ++i) {
        const attribute& a = list->items[i];
        // The search passes over attributes with this key but another value type, while the first
        // one of type 'd' settles the result.
        if (a.key != 444445 || a.value_type != 'd') continue;
        // A wrong value count ends the search. On every false return the output array is
        // untouched, so the zeros set by put_stroked_pmi remain in force.
        if (a.nvalues != 8 || !a.values) return false;
        for (int k = 0; k < 8; ++k) values[k] = a.values[k].d;
        return true;
    }
    return false;
}

const char* make_pmi_name(gco_data* entries, int gco_id, const char* default_text)
{
    // The returned pointer refers to this shared string and its text changes with the next call,
    // so a caller that needs the name longer must copy it, as put_stroked_pmi does.
    static std::string name;
    const attributes* list = entries[gco_id].attributes;
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& a = list->items[i];
        if (a.key == 1001 && a.value_type == 't' && a.nvalues > 0 && a.values && a.values[0].t && a.values[0].t[0]) {
            name = a.values[0].t;
            return name.c_str();
        }
    }
    char buffer[64];
    // Uses the counter as it stands at the call. put_stroked_pmi asks for the name before raising
    // the counter, so with the counter at 7 the name is "Note_7" and the first entity gets id 8.
    std::snprintf(buffer, sizeof buffer, "_%d", pmi_id_counter);
    name = std::string(default_text ? default_text : "") + buffer;
    return name.c_str();
}

void frame_vector(double a, double b, double c, const double* x, const double* y, const double* z, double* out)
{
    // The result is written component by component while the axes are still being read, so out
    // must not be one of the axis arrays.
    for (int k = 0; k < 3; ++k) out[k] = a * x[k] + b * y[k] + c * z[k];
}

void frame_point(double a, double b, double c, const double* origin, const double* x, const double* y,
                 const double* z, double* out)
{
    // The origin is added after out has been filled, so out must not be the origin array either.
    frame_vector(a, b, c, x, y, z, out);
    for (int k = 0; k < 3; ++k) out[k] += origin[k];
}

bool same_point_1e4(const double* a, const double* b)
{
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(a[k] - b[k]) < 1e-4)) return false;
    return true;
}

void arc_to_polyline_points(std::vector<double>* xs, std::vector<double>* ys, const dimension2* record, int index)
{
    xs->clear();
    ys->clear();
    const dimension2_arc_geometry& arc = record->graphics[index]->dim_graphics.dim_arc;
    const double r = arc.radius, cx = arc.origin[0], cy = arc.origin[1];
    double a0 = arc.start_angle, a1 = arc.end_angle;
    // Values that are not finite leave both lists empty, which callers see as an arc without
    // points.
    if (!std::isfinite(r) || !std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(cx) || !std::isfinite(cy))
        return;
    // Moves a negative start up by one turn and takes the end along if it would fall behind. From
    // -pi/2 to pi/2 becomes 3pi/2 to 5pi/2, still a span of pi.
    if (a0 < 0) {
        a0 += k_two_pi;
        if (a1 < a0) a1 += k_two_pi;
    }
    // An end at or below zero is raised by a turn: pi/2 to -pi/2 becomes pi/2 to 3pi/2, and 0 to 0
    // becomes a full circle.
    if (a1 <= 0) {
        a1 += k_two_pi;
        if (a1 > a0 + k_two_pi) a0 += k_two_pi;
    }
    // The angle whose tangent is one unit over the scaled radius, so larger arcs get finer angular
    // steps. For units_factor * r = 10 it is atan(0.1), about 0.0997 rad.
    const double step = std::atan(1.0 / (units_factor * r));
    // Arcs run towards increasing angles, so an end still below the start is reached by passing
    // through a full turn: 3pi/2 to pi/2 becomes 3pi/2 to 5pi/2.
    if (a0 > a1) a1 += k_two_pi;
    // A negative step, as from a negative radius, would never approach the end angle, and a NaN
    // fails this test as well.
    if (!(step > 0)) return;
    const double span = std::fabs(a1 - a0) / step;
    if (span > 1e7) return;   // a degenerate radius would give no usable polyline
    // Whole steps only; the remainder is handled after the loop. An arc shorter than one step
    // leaves the lists empty.
    const int n = (int)span;
    if (n <= 0) return;
    for (int k = 0; k < n; ++k) {
        const double a = a0 + k * step;
        if (a > a1) {
            print_warn_msg(" arc offset angle [%d] > end angle - truncate\n", (int)a);
            return;
        }
        xs->push_back(cx + r * std::cos(a));
        ys->push_back(cy + r * std::sin(a));
    }
    // Adds the last whole step and then the exact end angle. A quarter circle with a step of
    // 0.0997 spans 15.76 steps: 15 points from the loop, one at 1.495 rad and one at pi/2, 17 in
    // all.
    const double last = a0 + n * step;
    if (last < a1) {
        xs->push_back(cx + r * std::cos(last));
        ys->push_back(cy + r * std::sin(last));
        xs->push_back(cx + r * std::cos(a1));
        ys->push_back(cy + r * std::sin(a1));
    }
}

void pcurve_to_polyline_points(std::vector<double>* xs, std::vector<double>* ys, std::vector<double>* zs,
                               const pcurve* curve)
{
    xs->clear();
    ys->clear();
    zs->clear();
    // The lists are cleared first, so a missing curve yields empty lists and not the points of the
    // previous one.
    if (!curve || !curve->points) return;
    for (int i = 0; i < curve->npoints; ++i) {
        xs->push_back(curve->points[i][0] + curve->origin[0]);
        ys->push_back(curve->points[i][1] + curve->origin[1]);
        zs->push_back(curve->points[i][2] + curve->origin[2]);
    }
}

void put_stroked_pmi_graphics(gco_data* entries, int gco_id, JtkPMIVisualEntity* entity, const double* data_origin,
                              const double* frame_origin_2d, const double* x_axis, const double* y_axis,
                              const double* z_axis, int* first_graphic)
{
    const dimension2* record = static_cast<const dimension2*>(entries[gco_id].data);
    // The start index is saved before the parameter is reset to 0. The reset comes ahead of the
    // early return below, so that a record without graphics also ends the caller's loop.
    const int s = *first_graphic;
    *first_graphic = 0;
    // Counted in stored floats, three per point, and not in points: 98301 floats are 32767 points.
    const long limit = pmi_jt_file_version >= 19 ? 2100000000L : (pmi_polygons ? 21000L : 98301L);
    if (record->ngraphics < 1 || !record->graphics) {
        print_error_msg("DIMENSION2 - zero graphic entity found\n");
        return;
    }
    polyline_buffers lines;
    polygon_buffers polygons;
    // The glyphs in this list carry a hold that put_pmi_glyph_sets releases, so no path may leave
    // the function between the first push and that call.
    std::vector<JtkPMIPolygonGlyph*> glyphs;
    bool after_line = false;   // the graphic written last was a line
    // The end of the last line written, in 3-D after the frame was applied; meaningful only while
    // after_line is true.
    double last_end[3] = {0, 0, 0};
    bool stop = false;
    int split_at = 0;
    std::vector<double> xs, ys, zs;

    for (int pass : k_passes) {
        if (stop) break;
        for (int i = s; i < record->ngraphics && !stop; ++i) {
            const dimension2_graphic* g = record->graphics[i];
            if (!g || g->type != pass) continue;
            bool too_big = false;
            switch (g->sub_type) {
            case DIM2_GRAPHIC_LINE: {
                const dimension2_line_geometry& line = g->dim_graphics.dim_line;
                if (!std::isfinite(line.start[0]) || !std::isfinite(line.start[1]) || !std::isfinite(line.end[0]) ||
                    !std::isfinite(line.end[1])) {
                    print_error_msg("DIMENSION2 - graphics[%d] dim line start/end points (infinite values)\n", i);
                    // The line is dropped, and the next one begins its own polyline and does not
                    // join across the gap.
                    after_line = false;
                    break;
                }
                // The check comes before anything is stored, so a graphic that does not fit leaves
                // the buffers unchanged. The margin of 30 is more than the six floats a line can
                // add.
                if ((long)lines.coords.size() + 30 >= limit) {
                    too_big = true;
                    break;
                }
                double start[3], end[3];
                frame_point(line.start[0], line.start[1], 0, data_origin, x_axis, y_axis, z_axis, start);
                frame_point(line.end[0], line.end[1], 0, data_origin, x_axis, y_axis, z_axis, end);
                // A line that begins where the previous one ended extends that polyline:
                // (0,0)-(1,0) followed by (1,0)-(1,1) gives one polyline of three points. Graphic
                // 0 begins a new one in any case.
                if (!(after_line && i != 0 && same_point_1e4(last_end, start))) {
                    lines.start(pass);
                    lines.add(start);
                }
                lines.add(end);
                std::memcpy(last_end, end, sizeof end);
                after_line = true;
                break;
            }
            case DIM2_GRAPHIC_ARC: {
                arc_to_polyline_points(&xs, &ys, record, i);
                // Ten floats are reckoned per point although three are stored, which splits early:
                // with 18000 floats held and a limit of 21000, an arc of 300 points already goes
                // to the next entity.
                if (10L * (long)xs.size() + (long)lines.coords.size() >= limit) {
                    too_big = true;
                    break;
                }
                lines.start(pass);
                for (size_t k = 0; k < xs.size(); ++k) {
                    double p[3];
                    frame_point(xs[k], ys[k], 0, data_origin, x_axis, y_axis, z_axis, p);
                    lines.add(p);
                }
                after_line = false;
                break;
            }
            case DIM2_GRAPHIC_CONIC:
                print_error_msg("DIMENSION2 - graphic sub type - CONIC not supported\n");
                break;
            case DIM2_GRAPHIC_PCURVE: {
                const int id = g->dim_graphics.gco_id;
                const pcurve* curve = nullptr;
                // The graphic refers to its curve by entry index; an entry of another type is
                // skipped without a message.
                if (id >= 0 && entries[id].header && entries[id].header->type == GCO_PCURVE)
                    curve = static_cast<const pcurve*>(entries[id].data);
                if (!curve) break;
                // Only for degree 1 do the control points joined by straight lines form the curve
                // itself, so higher degrees are reported and left out.
                if (curve->degree >= 2) {
                    print_error_msg("Error - Graphics pcurve deg > 1 not supported, dimension %d\n", gco_id);
                    error_count = 1;
                    break;
                }
                pcurve_to_polyline_points(&xs, &ys, &zs, curve);
                if (10L * (long)xs.size() + (long)lines.coords.size() >= limit) {
                    too_big = true;
                    break;
                }
                lines.start(pass);
                for (size_t k = 0; k < xs.size(); ++k) {
                    // Unlike line and arc points, these are already three-dimensional and are
                    // stored without applying the data frame.
                    const double p[3] = {xs[k], ys[k], zs[k]};
                    lines.add(p);
                }
                after_line = false;
                break;
            }
            case DIM2_GRAPHIC_FSOL: {
                const int id = g->dim_graphics.gco_id;
                const fsol* solid = nullptr;
                if (id >= 0 && entries[id].header && entries[id].header->type == GCO_FSOL)
                    solid = static_cast<const fsol*>(entries[id].data);
                if (!solid) break;
                print_debug_msg("Fsol Graphics : GCO id %d : Number of Points %d : Number of facets %d\n", id,
                                solid->nverts, solid->nfacets);
                print_debug_msg("Processing Type 1 Fsol GCO Id %d as Triangles\n", id);
                if ((long)solid->nverts + (long)polygons.coords.size() >= limit) {
                    too_big = true;
                    break;
                }
                // pmi_polygons sends every solid to the polygon buffers, and with pmi_glyphs set
                // those of graphic type 3 go there too. Otherwise a pmi_glyphs of 2 or 3 makes a
                // glyph of that dimension, and other values write nothing.
                if (pmi_polygons || (pmi_glyphs && g->type == 3)) {
                    add_fsol_polygons(solid, data_origin, x_axis, y_axis, z_axis, &polygons);
                } else if (pmi_glyphs == 3 || pmi_glyphs == 2) {
                    JtkPMIPolygonGlyph* glyph = make_fsol_glyph(solid, pmi_glyphs, data_origin, frame_origin_2d,
                                                               x_axis, y_axis, z_axis);
                    if (glyph) glyphs.push_back(glyph);
                }
                after_line = false;
                break;
            }
            default:
                print_error_msg("DIMENSION2 - graphic sub type - unexpected type %d\n", g->sub_type);
                break;
            }
            if (too_big) {
                print_warn_msg("WARN: Stroked PMI was split into > 1 object ... JTOpen limitation\n\n");
                // A split must move forward: returning s again would make the caller repeat the
                // same start for ever. A graphic at s that does not fit is therefore passed over.
                // A split index is above s and so never 0, the value that means finished.
                if (i > s) {
                    split_at = i;
                    stop = true;
                }
            }
        }
    }
    *first_graphic = split_at;

    if (!lines.coords.empty()) {
        // A closing entry with the total vertex count lets the end of the last polyline be read
        // like the others: polylines of 3 and 2 points give 0, 3, 5. The count passed on includes
        // this entry.
        lines.starts.push_back((int)(lines.coords.size() / 3));
        const int count = (int)lines.starts.size();
        std::vector<int> groups;
        int position = -1;
        // Turns the vertex index kept in render_start into a position in starts, which the groups
        // need. Without text groups, or when pass 12 began no polyline, position stays -1.
        if (pmi_text_groups && lines.render_start >= 0)
            for (int k = 0; k < count; ++k)
                if (lines.starts[k] == lines.render_start) {
                    position = k;
                    break;
                }
        // Pairs of a running count of start entries and a group number. With position 4 and count
        // 10 the groups are 5, 0, 10, 8; without a text part they are 10, 0.
        if (position >= 0) groups = {position + 1, 0, count, 8};
        else groups = {count, 0};
        // The toolkit call takes doubles, but the values have already been rounded to float in the
        // buffer.
        std::vector<double> points(lines.coords.begin(), lines.coords.end());
        entity->setVisualPolylines(3, count, (int)groups.size(), lines.starts.data(), groups.data(), points.data(),
                                   nullptr, nullptr, 3, nullptr, nullptr);
    }
    put_pmi_glyph_sets(entity, glyphs);
    if (!polygons.coords.empty()) {
        // The closing offset is worked out from the number of facets written, repeated ones
        // included: offsets 0, 3, 6 are followed by 9.
        polygons.offsets.push_back(3 * (int)polygons.offsets.size());
        const int n_offsets = (int)polygons.offsets.size();
        const int n_vertices = (int)polygons.coords.size() / 3;
        const int counts[2] = {n_offsets, 0};
        std::vector<double> coords(polygons.coords.begin(), polygons.coords.end());
        entity->setVisualPolygonData(3, n_offsets, 2, n_vertices, counts, polygons.offsets.data(),
                                     polygons.indices.data(), false, false, false, coords.data(), nullptr, nullptr,
                                     nullptr, nullptr);
    }
}

void set_pmi_visual_frame(gco_data* entries, int gco_id, JtkPMIVisualEntity* entity, const char* name,
                          const double* origin, const double* frame_x, const double* frame_y,
                          const Gco_char_block2* block)
{
    entity->setName(JtkString(name ? name : ""));
    entity->setVisualValidity(1);
    // The toolkit takes the frame as three points, not as directions, so each axis is added to the
    // origin: origin (10,0,0) with x axis (1,0,0) gives the point (11,0,0).
    double x_point[3], y_point[3];
    for (int k = 0; k < 3; ++k) {
        x_point[k] = origin[k] + frame_x[k];
        y_point[k] = origin[k] + frame_y[k];
    }
    entity->setVisualFrame(origin, x_point, y_point);
    const dimension2_stxt* stxt = first_stxt(block);
    // A height of zero or less counts as not given and is replaced by the default.
    const double height = stxt && stxt->params.height > 0 ? stxt->params.height : k_pmi_default_text_height;
    entity->setVisualTextHeight((float)height);
    // Both conditions are needed: the environment variable must exist, whatever its value, and the
    // entry must carry the attribute.
    if (std::getenv("QN_JT_FLATTOSCREEN") && has_flat_to_screen(entries[gco_id].attributes))
        entity->setShowFlatToScreenOnly(1);
}

void put_pmi_text_colour(const Gco_char_block2* block, JtkPMIEntity* entity)
{
    put_colour_property(block, entity, "PMITextForegroundColor", "Text colour = %s\n");
}

void put_pmi_geometry_colour(const Gco_char_block2* block, JtkPMIEntity* entity)
{
    // Reads the same first-string colour as the text property, so both properties carry the same
    // value.
    put_colour_property(block, entity, "PMIGeometryColor", "Geometry colour = %s\n");
}

int put_stroked_pmi(JtkPart* part, gco_block* block, int gco_id)
{
    // Each rejected input returns the counter unchanged, so a caller can tell from the result that
    // no id was used.
    if (!block || gco_id < 0 || gco_id >= block->count) return pmi_id_counter;
    gco_data* entries = block->items;
    gco_data& entry = entries[gco_id];
    if (!entry.header || entry.header->type != GCO_DIMENSION2 || !entry.data) return pmi_id_counter;
    const dimension2* record = static_cast<const dimension2*>(entry.data);
    print_debug_msg("Dimension %d Type %d Ngraphics %d \n", gco_id, record->dim_type, record->ngraphics);
    // Used for debug output only. Row 14 and column 5 collect the values outside the known ranges,
    // so type -1 is counted in row 14.
    int census[15][6] = {};
    for (int i = 0; i < record->ngraphics && record->graphics; ++i) {
        const dimension2_graphic* g = record->graphics[i];
        if (!g) continue;
        const int t = g->type >= 0 && g->type <= 13 ? g->type : 14;
        const int st = g->sub_type >= 0 && g->sub_type <= 4 ? g->sub_type : 5;
        ++census[t][st];
    }
    for (int t = 0; t < 15; ++t)
        for (int st = 0; st < 6; ++st)
            if (census[t][st]) print_debug_msg("Type %d Sub-type %d - %d occurrences \n", t, st, census[t][st]);
    // The frame, height and colour all come from the first text block, so a record without one
    // produces no entity even if it has graphics.
    if (record->ntext <= 0 || !record->text || !record->text[0]) return pmi_id_counter;

    const Gco_char_block2* text = record->text[0];
    double o[3] = {text->origin[0], text->origin[1], text->origin[2]};
    // For these two source systems only the z part of the text origin is kept, so the data origin
    // moves along the z axis alone.
    if (block->source_system == 22 || block->source_system == 5) o[0] = o[1] = 0;
    double x[3], y[3], z[3];
    for (int r = 0; r < 3; ++r) {
        // The axes are the columns of the orientation matrix, not its rows.
        x[r] = text->orient[r][0];
        y[r] = text->orient[r][1];
        z[r] = text->orient[r][2];
    }
    // Without a frame attribute the visual frame sits at the model origin and takes the axes of
    // the data.
    double frame_origin[3] = {0, 0, 0}, frame_x[3] = {x[0], x[1], x[2]}, frame_y[3] = {y[0], y[1], y[2]};
    double frame_values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (get_stroked_frame_points(entry.attributes, frame_values)) {
        // Scaled in place because the same array is later passed to put_stroked_pmi_graphics,
        // which subtracts its first point from 2-D glyph vertices.
        for (double& v : frame_values) v /= units_factor;
        double p2[3], p3[3];
        // The first six values are three plane points: origin, a point along x and one along y.
        // All three get the same depth o[2], which cancels in the differences: (10,20), (15,20),
        // (10,25) give 5x and 5y, and normalising leaves x and y.
        frame_vector(frame_values[0], frame_values[1], o[2], x, y, z, frame_origin);
        frame_vector(frame_values[2], frame_values[3], o[2], x, y, z, p2);
        frame_vector(frame_values[4], frame_values[5], o[2], x, y, z, p3);
        for (int k = 0; k < 3; ++k) {
            frame_x[k] = p2[k] - frame_origin[k];
            frame_y[k] = p3[k] - frame_origin[k];
        }
        normalise(frame_x);
        normalise(frame_y);
    }
    double data_origin[3];
    // The text origin is given along the annotation's own axes, so it is turned into model space
    // here before it serves as an origin.
    frame_vector(o[0], o[1], o[2], x, y, z, data_origin);
    const std::string name = make_pmi_name(entries, gco_id, "Note");
    print_debug_msg("DIM2 - stroked data name [%s]\n", name.c_str());
    print_debug_msg("DIM2 - stroked data orig [%g %g %g]\n", data_origin[0], data_origin[1], data_origin[2]);
    print_debug_msg("DIM2 - stroked frame orig [%g %g %g]\n", frame_origin[0], frame_origin[1], frame_origin[2]);
    print_debug_msg("DIM2 - stroked data xvec [%g %g %g]\n", x[0], x[1], x[2]);
    print_debug_msg("DIM2 - stroked data yvec [%g %g %g]\n", y[0], y[1], y[2]);
    print_debug_msg("DIM2 - stroked data zvec [%g %g %g]\n", z[0], z[1], z[2]);
    print_debug_msg("DIM2 - frame data xvec [%g %g %g]\n", frame_x[0], frame_x[1], frame_x[2]);
    print_debug_msg("DIM2 - frame data yvec [%g %g %g]\n", frame_y[0], frame_y[1], frame_y[2]);

    const int type = get_stroked_pmi_type(record->dim_type);
    // Raised before the entity is created, so the number is used up even if the creation below
    // fails.
    ++pmi_id_counter;
    int first_graphic = 0;
    // One round per entity. All parts of a split share the name and frame but get their own id.
    for (;;) {
        auto* entity = dynamic_cast<JtkPMIVisualEntity*>(JtkEntityFactory::createPMI(type, part));
        if (!entity) break;
        put_pmi_attribute_properties(entity, block, gco_id);
        set_pmi_visual_frame(entries, gco_id, entity, name.c_str(), frame_origin, frame_x, frame_y, text);
        // The texts go with the first entity of a split, as they do when nothing is split.
        if (first_graphic == 0) put_pmi_text_strokes(entity, record);
        put_stroked_pmi_graphics(entries, gco_id, entity, data_origin, frame_values, x, y, z, &first_graphic);
        put_pmi_text_colour(text, entity);
        put_pmi_geometry_colour(text, entity);
        entity->setId(pmi_id_counter);
        print_debug_msg("Added stroked PMI id %d\n", pmi_id_counter);
        if (first_graphic == 0) break;
        // Reached only when more graphics remain, so the last entity is not listed. With the
        // counter at 5 and a split into three, the ids are 6, 7 and 8, the list gains 6 and 7, and
        // the function returns 8.
        g_split_gco_ids.push_back(gco_id);
        g_split_pmi_ids.push_back(pmi_id_counter);
        ++pmi_id_counter;
    }
    return pmi_id_counter;
}

int get_split_pmi_count() { return (int)g_split_gco_ids.size(); }

void get_split_pmi(int index, int* gco_id, int* pmi_id)
{
    // An index out of range leaves both outputs as the caller set them.
    if (index < 0 || index >= (int)g_split_gco_ids.size()) return;
    *gco_id = g_split_gco_ids[index];
    *pmi_id = g_split_pmi_ids[index];
}

void free_split_pmi_list()
{
    g_split_gco_ids.clear();
    g_split_pmi_ids.clear();
}

void put_pmi_attribute_properties(JtkPMIEntity* entity, gco_block* block, int gco_id)
{
    if (!entity || !block || gco_id < 0 || gco_id >= block->count) return;
    gco_data* entries = block->items;
    const attributes* list = entries[gco_id].attributes;
    // The services are optional function pointers, so each is tested before it is called.
    const pmi_structure_services& s = pmi_structure();
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& a = list->items[i];
        if (remove_qn_attrs && (a.unknown_flag == 'k' || a.unknown_flag == 'K')) continue;
        // The name is a fixed-size array that may be filled to its last character, so the length
        // is bounded and no terminator is relied on.
        const std::string name(a.name, strnlen(a.name, sizeof a.name));
        if (s.is_excluded_property && s.is_excluded_property(name.c_str())) {
            print_debug_msg("Filter Out Known PMI attr %s\n", name.c_str());
            continue;
        }
        if (!s.format_attribute_value) continue;
        // The formatter is given no buffer size, so the room must suffice beforehand: 32 bytes per
        // value plus 64, plus the length of a text value, or the service's own length plus 10 if
        // larger. Three numbers give 160 bytes.
        size_t size = 32 * (size_t)(a.nvalues > 0 ? a.nvalues : 0) + 64;
        if (a.value_type == 't' && a.nvalues > 0 && a.values && a.values[0].t) size += std::strlen(a.values[0].t);
        if (s.attribute_text_length) size = std::max(size, (size_t)s.attribute_text_length(entries, gco_id, i) + 10);
        // Zero-filled, so a formatter that writes nothing yields an empty value.
        std::vector<char> buffer(size, 0);
        s.format_attribute_value(entries, gco_id, i, buffer.data());
        const std::string value(buffer.data());
        // Without a property map file no attribute is written at all, not even under its own name.
        if (!cad_prop_map_file || !cad_prop_map_file[0] || !s.map_cad_property) continue;
        const char* mapped = nullptr;
        const char* fallback = nullptr;
        int mode = -1;
        if (!s.map_cad_property(name.c_str(), &mapped, &mode, &fallback, nullptr, nullptr)) {
            // A name unknown to the map is kept unchanged with its own value.
            entity->addAttrProperty(JtkString(name), JtkString(value), 0);
            print_debug_msg("Adding PMI (un mapped) attr key [%s] value [%s]\n", name.c_str(), value.c_str());
        } else if (mapped && (mode == 1 || mode == 6)) {
            entity->addAttrProperty(JtkString(mapped), JtkString(value), 0);
            print_debug_msg("Adding PMI (mapped) attr key [%s] value [%s]\n", mapped, value.c_str());
        } else if (mode == 0) {
            print_debug_msg("Filter Out PMI attr %s\n", name.c_str());
        } else if (mode == 3 && fallback && mapped) {
            // Mode 3 writes the map's default and ignores the attribute's value, whereas mode 4
            // below uses the default only when the value is empty.
            entity->addAttrProperty(JtkString(mapped), JtkString(fallback), 0);
            print_debug_msg("Adding PMI (mapped - default used) attr key [%s] value [%s]\n", mapped, fallback);
        } else if (mode == 4 && fallback && mapped) {
            if (!value.empty()) {
                entity->addAttrProperty(JtkString(mapped), JtkString(value), 0);
                print_debug_msg("Adding PMI (mapped - use value) attr key [%s] value [%s]\n", mapped, value.c_str());
            } else {
                entity->addAttrProperty(JtkString(mapped), JtkString(fallback), 0);
                print_debug_msg("Adding PMI (mapped - NULL value so use default) attr key [%s] value [%s]\n", mapped,
                                fallback);
            }
        } else {
            // Also taken when modes 1, 3, 4 or 6 come without the mapped name or default they
            // need; the attribute then keeps its own name and value.
            entity->addAttrProperty(JtkString(name), JtkString(value), 0);
            print_debug_msg("Adding PMI (mapping option %d not supported) attr key [%s] value [%s]\n", mode,
                            name.c_str(), value.c_str());
        }
    }
    // Associated entries are looked up among those of the exported block.
    if (pmi_if_level > 0 && s.put_pmi_associated_geometry)
        s.put_pmi_associated_geometry(entries, gco_id, entity, s.recorded_entity_count ? s.recorded_entity_count() : 0);
}
