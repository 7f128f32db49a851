// Free curves as JT wires or line strip sets with their line styles, points as point sets, and
// the parts the structure writer has made for a model's wireframe and points.
#include "jtout/geometry/jt_wireframe.h"

#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/curve_length.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/nurbs/base/curve_measures.h"
#include "jtout/geometry/jt_brep_writer.h"
#include "jtout/geometry/structure_services.h"
#include "model/assembly_records.h"
#include "model/colours.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/settings.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_shape.h"
#include "platform/jtk/jtk_string.h"

#include <cmath>
#include <cstring>
#include <vector>

// Chord tolerance of wireframe polylines (model units), and facet_tol when unset.
static const double WIRE_CHORD_TOL = .001;
// Conics this short (millimetres) or shorter are not written.
static const double MIN_CONIC_LENGTH_MM = .001;
// An arc within this (radians) of a full turn is a full turn.
static const double FULL_TURN_TOL = 1e-4;
// An arc span further than this (radians) from a full turn is taken as a full turn.
static const double WILD_SPAN = 1000;

// An attribute counts only when its key, its name and an integer value all agree, so another
// attribute that reuses one of these keys is passed over.
static const int LINE_TYPE_KEY = 11111;
static const int LINE_WIDTH_KEY = 11112;

// JT form codes of XYZ curves.
enum { FORM_GENERIC = 0, FORM_LINE = 1, FORM_ARC = 2, FORM_ELLIPSE = 3, FORM_PARABOLA = 4, FORM_HYPERBOLA = 5 };

// An entry without a header reads as GCO_NONE, so callers can compare types without testing the
// header first.
static int entity_type(const gco_data* entries, int id)
{
    return entries[id].header ? entries[id].header->type : (int)GCO_NONE;
}

// These are the curve types that create_curve_wire can turn into an exact curve. It is also passed
// as the type filter to selected_entities, so a type added here needs a conversion there too.
static bool is_curve(int type)
{
    return type == GCO_CONIC || type == GCO_STRING || type == GCO_PCURVE;
}

// Line pattern of a LINE_TYPE value.
static int line_pattern(int line_type)
{
    // Values 7 and 8 share pattern 3. A value not listed, 1 included, gives pattern 0, the same as
    // having no LINE_TYPE at all. For example, LINE_TYPE 3 gives pattern 4.
    switch (line_type) {
    case 2: return 1;
    case 3: return 4;
    case 4: return 6;
    case 5: return 2;
    case 6: return 5;
    case 7:
    case 8: return 3;
    default: return 0;
    }
}

// Width class of a LINE_WIDTH value.
static int line_width_class(int line_width)
{
    // The classes do not rise with the width: 0 and 1 give class 2, 2 gives class 0, 3 gives class
    // 1, and anything else, negative values included, gives class 4.
    switch (line_width) {
    case 0:
    case 1: return 2;
    case 2: return 0;
    case 3: return 1;
    default: return 4;
    }
}

void get_line_style_attributes(gco_data* entries, int gco_id, int* pattern, int* width_class, float* width)
{
    *pattern = 0;
    *width_class = 0;
    *width = 2.0f;
    // The list may be null for an entity without attributes; the loop condition tests it, and the
    // defaults set above then stand.
    const attributes* list = entries[gco_id].attributes;
    for (int a = 0; list && a < list->count; ++a) {
        const attribute& attr = list->items[a];
        // Values are read through the integer member, so an attribute of another type or with no
        // values must be skipped before values[0] is touched.
        if (attr.value_type != 'i' || attr.nvalues < 1) continue;
        if (attr.key == LINE_TYPE_KEY && std::strcmp(attr.name, "LINE_TYPE") == 0) {
            *pattern = line_pattern(attr.values[0].i);
        } else if (attr.key == LINE_WIDTH_KEY && std::strcmp(attr.name, "LINE_WIDTH") == 0) {
            *width_class = line_width_class(attr.values[0].i);
            *width = (float)attr.values[0].i;
        }
    }
}

// The entity's COLOUR as RGB floats; black without one (or when it is not accepted).
static void curve_colour_rgb(gco_data* entries, int gco_id, float* rgb)
{
    // Black is set first because both calls below can refuse: get_colour_attribute when there is
    // no colour, colour_to_rgb with a negative result. The RGB is replaced only when both succeed.
    rgb[0] = rgb[1] = rgb[2] = 0.0f;
    int system = 0, value = 0;
    double r = 0, g = 0, b = 0;
    if (get_colour_attribute(entries, gco_id, &system, &value) == 0 && colour_to_rgb(system, value, &r, &g, &b) >= 0) {
        rgb[0] = (float)r;
        rgb[1] = (float)g;
        rgb[2] = (float)b;
    }
}

void create_curve_line_strip_set(gco_data* entries, int curve_id, JtkLineStripSet** out)
{
    *out = nullptr;
    // facet_tol is shared by the run and -1 marks it as unset. The value put here stays in force
    // after this curve, so later code that reads facet_tol sees .001 instead of -1.
    if (facet_tol == -1) facet_tol = WIRE_CHORD_TOL;
    void* record = entries[curve_id].data;
    const int type = entity_type(entries, curve_id);
    // The segment count comes from the fixed wire tolerance, not from facet_tol, so a coarser or
    // finer facet setting is not passed on here.
    const int n = calc_curve_nsegs(record, type, WIRE_CHORD_TOL);
    if (n <= 0) {
        print_error_msg("in determining segments for Wireframe GCO Id %d\n", curve_id);
        return;
    }
    // n segments need n + 1 points of three coordinates each: with n = 4 there are 5 points, so 15
    // doubles and 5 parameters. The parameters are required by the evaluator but not used
    // afterwards.
    std::vector<double> points(3 * (size_t)(n + 1)), params((size_t)(n + 1));
    if (eval_curve_nseg_points(record, type, n, points.data(), params.data()) != 0) return;
    // Evaluation is done in double precision and narrowed to float only here, since the strip set
    // takes float vertices.
    std::vector<float> vertices(points.begin(), points.end());
    float colour[3];
    curve_colour_rgb(entries, curve_id, colour);
    JtkLineStripSet* set = JtkEntityFactory::createLineStripSet(0, 3, 0);
    if (!set) return;
    // The whole curve becomes one strip of n + 1 vertices with a single colour, so nothing varies
    // along it.
    set->addPrimitive(vertices.data(), n + 1, nullptr, 0, colour, 1);
    int pattern = 0, width_class = 0;
    float width = 2.0f;
    get_line_style_attributes(entries, curve_id, &pattern, &width_class, &width);
    // The strip set takes the raw LINE_WIDTH value and no width class, whereas create_curve_wire
    // passes both to its wire.
    set->setLineStyle(pattern, width);
    *out = set;
}

// Arc angles of the block's conic brought to one turn at most, running forwards.
static void normalise_arc_angles(conic* c)
{
    // A span close enough to a full turn is made exactly 0 to TWO_PI. The original start angle is
    // dropped: an arc from 1 to 1 + TWO_PI starts at 0 afterwards.
    if (std::fabs(c->end_angle - c->start_angle - TWO_PI) < FULL_TURN_TOL) {
        c->start_angle = 0;
        c->end_angle = TWO_PI;
    }
    // This must come before the loop below, which adds one turn per pass: a span of -5000 would
    // need about 796 passes. Such angles are taken as meaningless and replaced by a full turn.
    if (std::fabs(c->end_angle - c->start_angle - TWO_PI) > WILD_SPAN) {
        c->start_angle = 0;
        c->end_angle = TWO_PI;
        return;
    }
    while (c->end_angle - c->start_angle < 0) c->end_angle += TWO_PI;
    // The loop has made the span non-negative by now, so only its excess is cut: start 6.0 and end
    // 0.5 became 6.0 to about 6.78 and pass unchanged, while 0 to 10 is shortened to 0 to TWO_PI.
    if (c->end_angle - c->start_angle > TWO_PI) c->end_angle = c->start_angle + TWO_PI;
}

static int conic_form_code(char form)
{
    // Form letters outside these four fall back to the generic code, so the curve is still
    // written, just without a specific conic form.
    switch (form) {
    case 'a': return FORM_ARC;
    case 'e': return FORM_ELLIPSE;
    case 'p': return FORM_PARABOLA;
    case 'h': return FORM_HYPERBOLA;
    default: return FORM_GENERIC;
    }
}

// The XYZ curve of a conic or string through a temporary pcurve, with its form code.
static JtkXYZCurve* converted_curve_jt(gco_data* entries, int curve_id, int type, int* form)
{
    // The conversions allocate this curve, and it is freed below once the JT curve is made.
    // Working on a temporary keeps the string or conic record from being replaced by a pcurve.
    pcurve* c = nullptr;
    if (type == GCO_CONIC) {
        conic* k = (conic*)entries[curve_id].data;
        // Angles are brought in order before the length is measured and the curve converted, as
        // both work on the same record. Only form 'a' is treated; the angles of other conics go on
        // as they stand.
        if (k->form == 'a') normalise_arc_angles(k);
        double length = 0;
        const double unit = units_factor > 0 ? units_factor : 1.0;
        // The limit is in millimetres and the length in model units, hence the division: with
        // units_factor 25.4 the limit is about .0000394. A conic whose length cannot be computed
        // is not skipped but goes on to the conversion.
        if (calc_conic_length(k, &length) == 0 && length <= MIN_CONIC_LENGTH_MM / unit) {
            print_info_msg("Ignoring GCO_ID %d : Arc length %f\n", curve_id, length);
            return nullptr;
        }
        if (convert_conic_to_pcurve(k, &c) != 0) return nullptr;
        *form = conic_form_code(k->form);
    } else {
        const string* s = (const string*)entries[curve_id].data;
        // Only a string of one section with exactly two points is marked as a line below. More
        // points give the generic form even when they lie on one straight line.
        if (convert_string_to_pcurve(s, &c) != 0) return nullptr;
        *form = s->nsections == 1 && s->sections[0].npoints == 2 ? FORM_LINE : FORM_GENERIC;
    }
    // The writer takes the address of the pointer because it may trim and reduce the curve in
    // place, which is harmless for this temporary.
    JtkXYZCurve* jt = WR_Curve_to_JT(&c);
    free_pcurve(&c);
    return jt;
}

void create_curve_wire(gco_data* entries, int curve_id, JtkWire** out)
{
    *out = nullptr;
    const int type = entity_type(entries, curve_id);
    if (!is_curve(type) || !entries[curve_id].data) return;
    int form = FORM_GENERIC;
    // A pcurve entity hands over the block's own pointer, so the trimming reaches the record
    // itself. Its form stays FORM_GENERIC, since only converted curves set another one.
    JtkXYZCurve* curve = type == GCO_PCURVE ? WR_Curve_to_JT((pcurve**)&entries[curve_id].data)
                                            : converted_curve_jt(entries, curve_id, type, &form);
    if (!curve) return;
    curve->setForm(form);
    JtkWire* wire = JtkEntityFactory::createWire(curve_id);
    if (!wire) {
        // Ownership passes to the wire with addCurve. Without a wire nothing would own the curve,
        // so it has to be given up here.
        abandon_jt_entity(curve);
        return;
    }
    wire->addCurve(curve);
    // The material hook is optional; without it, or when it returns null, the wire is left with no
    // material.
    if (jt_structure().entity_material) {
        JtkMaterial* material = jt_structure().entity_material(entries, curve_id, nullptr);
        if (material) wire->setMaterial(material);
    }
    int pattern = 0, width_class = 0;
    float width = 2.0f;
    get_line_style_attributes(entries, curve_id, &pattern, &width_class, &width);
    wire->setLineStyle(pattern, width_class, width);
    *out = wire;
}

// The ids of the live entities a writer takes: the standalone ones of the whole block
// (group_id -1, the first `count` entries), or the members of a group or detail, those of
// state "g" only when `subordinate_only`.
static std::vector<int> selected_entities(gco_data* entries, int group_id, int count, bool subordinate_only,
                                          bool (*wanted)(int type))
{
    std::vector<int> ids;
    // Shared filter of both selections: entries that are not live or lack a header or data are
    // dropped, so the writers may read the record of any id returned. State 0 means that any state
    // will do.
    auto take = [&](int id, char state) {
        if (id < 0 || entries[id].he_id <= 0 || !entries[id].header || !entries[id].data) return;
        if (!wanted(entries[id].header->type)) return;
        if (state && entries[id].header->state != state) return;
        ids.push_back(id);
    };
    if (group_id < 0) {
        for (int id = 0; id < count; ++id) take(id, 'n');
        return ids;
    }
    // For a group or detail `count` is not used; the length comes from the record. Another entity
    // type, or a record without items, gives an empty list and not an error. Members keep their
    // stored order, and one listed twice is taken twice.
    const int type = entity_type(entries, group_id);
    const detail* d = (const detail*)entries[group_id].data;
    if ((type != GCO_DETAIL && type != GCO_GROUP) || !d || !d->items) return ids;
    for (int i = 0; i < d->num_ents; ++i) take(d->items[i], subordinate_only ? 'g' : 0);
    return ids;
}

static bool is_point(int type)
{
    return type == GCO_POINT;
}

void add_curves_as_wires(gco_data* entries, int group_id, int count, int* status, JtkBrep* brep)
{
    // The status does not tell whether anything was added: it stays 0 with a null brep, an empty
    // selection or curves that give no wire.
    if (status) *status = 0;
    if (!brep) return;
    // Passing true limits group members to state "g". For the whole block the flag has no effect,
    // as that branch asks for state "n" itself.
    for (int id : selected_entities(entries, group_id, count, true, is_curve)) {
        JtkWire* wire = nullptr;
        create_curve_wire(entries, id, &wire);
        if (wire) brep->addWire(wire);
    }
}

void add_curves_as_line_strips(gco_data* entries, int group_id, int count, int* status, JtkPart* part)
{
    if (status) *status = 0;
    if (!part) return;
    for (int id : selected_entities(entries, group_id, count, true, is_curve)) {
        JtkLineStripSet* set = nullptr;
        create_curve_line_strip_set(entries, id, &set);
        if (set) part->addPolyShape(set, 0);
    }
}

// A new part with the run's units.
static JtkPart* new_part(const char* name)
{
    // A null name becomes an empty one, since the string is built from the pointer directly.
    JtkPart* part = JtkEntityFactory::createPart(JtkString(name ? name : ""), 0);
    if (part) part->setUnits(jt_units_code);
    return part;
}

// The part holding the selected curves, as wires or as line strip sets.
static JtkPart* part_of_curves(const std::vector<int>& ids, gco_data* entries, const char* name)
{
    JtkPart* part = new_part(name);
    if (!part) return nullptr;
    // brep_wire picks one representation for the whole part: exact wires gathered in a single
    // brep, or one sampled strip set per curve. A curve that gives neither is left out without
    // failing the part.
    if (brep_wire) {
        JtkBrep* brep = JtkEntityFactory::createBrep(-1);
        for (int id : ids) {
            JtkWire* wire = nullptr;
            create_curve_wire(entries, id, &wire);
            if (wire && brep) brep->addWire(wire);
            else abandon_jt_entity(wire);
        }
        if (brep) part->setBrep(brep);
    } else {
        for (int id : ids) {
            JtkLineStripSet* set = nullptr;
            create_curve_line_strip_set(entries, id, &set);
            if (set) part->addPolyShape(set, 0);
        }
    }
    if (jt_structure().standard_part_properties) jt_structure().standard_part_properties(part);
    return part;
}

JtkPart* create_part_for_wireframe(gco_data* entries, int count, const char* name, int* status)
{
    if (status) *status = 0;
    return part_of_curves(selected_entities(entries, -1, count, false, is_curve), entries, name);
}

JtkPart* create_part_for_curve(gco_data* entries, int group_id, const char* name, int* status)
{
    if (status) *status = 0;
    // The false here lets members of any state through, unlike the writers that add to an existing
    // part. The count of 0 matters only for a negative group_id, which then selects nothing.
    return part_of_curves(selected_entities(entries, group_id, 0, false, is_curve), entries, name);
}

void add_point_to_point_set(gco_data* entries, int point_id, JtkPointSet* set)
{
    const point* p = (const point*)entries[point_id].data;
    if (!p || !set) return;
    float xyz[3] = {(float)p->x, (float)p->y, (float)p->z};
    // The id replaces all three coordinates, so point 57 is written at (57, 57, 57) and its real
    // position is lost from this set.
    if (create_point_as_ref_point) xyz[0] = xyz[1] = xyz[2] = (float)point_id;
    // Colour is passed only to a set created with a colour binding, so whoever creates the set has
    // already settled this for every point in it.
    if (set->hasColourBinding()) {
        float colour[3];
        curve_colour_rgb(entries, point_id, colour);
        set->addPrimitive(xyz, 1, nullptr, 0, colour, 1);
    } else {
        set->addPrimitive(xyz, 1);
    }
}

// The point set of the selected points; `trace` prints each point first.
static JtkPointSet* point_set_of(gco_data* entries, const std::vector<int>& ids, bool trace)
{
    // The binding is fixed when the set is created, so the ids are scanned beforehand. One
    // coloured point is enough: with one red point among ten, the set is coloured and the other
    // nine are written black.
    bool coloured = false;
    for (int id : ids) {
        int system = 0, value = 0;
        if (get_colour_attribute(entries, id, &system, &value) == 0) {
            coloured = true;
            break;
        }
    }
    JtkPointSet* set = JtkEntityFactory::createPointSet(0, coloured ? 1 : 0);
    if (!set) return nullptr;
    for (int id : ids) {
        if (trace) {
            const point* p = (const point*)entries[id].data;
            print_debug_msg("Point %d : %f : %f : %f\n", id, p->x, p->y, p->z);
        }
        add_point_to_point_set(entries, id, set);
    }
    // An empty selection still returns a set, one without primitives; null means only that the set
    // could not be created.
    return set;
}

JtkPointSet* create_point_set_of_block(gco_data* entries, int count, int* status)
{
    if (status) *status = 0;
    return point_set_of(entries, selected_entities(entries, -1, count, false, is_point), false);
}

JtkPointSet* create_point_set_of_entity(gco_data* entries, int group_id)
{
    // This is the one caller that turns on the trace, so each member point is printed as it is
    // added.
    return point_set_of(entries, selected_entities(entries, group_id, 0, false, is_point), true);
}

JtkPart* create_part_for_points(gco_data* entries, int group_id, const char* name, int* status)
{
    if (status) *status = 0;
    JtkPart* part = new_part(name);
    if (!part) return nullptr;
    JtkPointSet* set = point_set_of(entries, selected_entities(entries, group_id, 0, false, is_point), false);
    // A missing point set does not fail the part, which is still returned with its units and
    // properties.
    if (set) part->addPolyShape(set, 0);
    if (jt_structure().standard_part_properties) jt_structure().standard_part_properties(part);
    return part;
}
