/*
 * Turns 3D views into JT model views in two phases. put_view_3d_model_view stores the camera,
 * target and clip plane of one view as a capture in the shared list g_captures.
 * put_captures_as_model_views later writes the whole list to a part or assembly node: view sets,
 * model views, design groups, PMI members and sections. The list is then marked done but stays
 * readable until the next stored view replaces it. New ids come from pmi_id_counter, and the mark
 * of a block entry leads from the entry to the JT entity made for it.
 */
#include "jtout/pmi/pmi_model_views.h"

#include "geom/eval/ranges/entity_extents.h"
#include "jtout/pmi/pmi_associations.h"
#include "jtout/pmi/pmi_captures.h"
#include "jtout/pmi/pmi_ids.h"
#include "jtout/pmi/pmi_model_view_geometry.h"
#include "jtout/pmi/pmi_stroked.h"
#include "model/dimension2_records.h"
#include "model/drawing_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Created when the first view is stored and owned here. A list marked done is kept for
// get_pmi_capture_list until another view is stored or release_pmi_capture_list frees it.
capture_list* g_captures = nullptr;

const double k_view_pi = 3.14159265358979323846;

double view_dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The result is built in a local array first, so `out` may be the same array as `a` or `b`.
void view_cross(const double* a, const double* b, double* out)
{
    const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, r, sizeof r);
}

// A zero vector stays zero instead of becoming NaN. The sign test of the roll angle relies on this
// when its cross product vanishes.
void view_normalise(double* v)
{
    const double l = std::sqrt(view_dot(v, v));
    if (l > 0)
        for (int i = 0; i < 3; ++i) v[i] /= l;
}

// The first attribute that matches key and type and has at least one value, so callers may read
// values[0] without another test.
const attribute* find_view_attribute(const attributes* list, int key, char type)
{
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& a = list->items[i];
        if (a.key == key && a.value_type == type && a.nvalues > 0 && a.values) return &a;
    }
    return nullptr;
}

// Null for a missing attribute as well as for a null text, so callers test the result before
// comparing it.
const char* view_text_attribute(const attributes* list, int key)
{
    const attribute* a = find_view_attribute(list, key, 't');
    return a ? a->values[0].t : nullptr;
}

// Only the lower bound is tested here; the id must lie within the block.
const attributes* attributes_of(gco_data* entries, int gco_id)
{
    return entries && gco_id >= 0 ? entries[gco_id].attributes : nullptr;
}

// An entry the recorded entity count covers (every id when the count is not known).
bool view_entry_in_block(int gco_id)
{
    const pmi_structure_services& s = pmi_structure();
    if (gco_id < 0) return false;
    return !s.recorded_entity_count || gco_id < s.recorded_entity_count();
}

// The bytes are read as unsigned: with a signed char, those above 127 would be negative and pass
// the test.
bool is_text_ascii(const char* text)
{
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p)
        if (*p > 127) return false;
    return true;
}

// Adds the PMI entity `pmi_id` of the node that holds it (he_id of the gco entry) to the view.
void add_view_member(JtkHierarchy* node, JtkPMIModelView* view, int gco_id, int pmi_id, int holder_id)
{
    const pmi_structure_services& s = pmi_structure();
    // The entity is looked up in the node that holds it: the one find_node gives for holder_id,
    // otherwise `node` itself. The path is filled only when the holder is another node, so members
    // from the view's own node get an empty path.
    JtkHierarchy* holder = node;
    std::string path;
    if (holder_id > 0 && s.find_node) {
        if (JtkHierarchy* part = s.find_node(holder_id)) {
            holder = part;
            if (holder_id != node->getId() && s.get_part_path_string) {
                char* text = nullptr;
                if (s.get_part_path_string(node->getId(), holder_id, &text) == 1 && text) path = text;
                std::free(text);
            }
        }
    }
    const int index = find_pmi_entity_index(holder, pmi_id);
    auto* part = dynamic_cast<JtkUnitHierarchy*>(holder);
    JtkPMIEntity* entity = index >= 0 && part ? part->getPMI(index, JtkPMI_GENERIC) : nullptr;
    // The member needs the CAD type of the entity, so one that cannot be found is reported and
    // left out of the view.
    if (!entity) {
        print_error_msg("Unable to locate PMI entity created from gco id %d entity id = %d\n", gco_id, pmi_id);
        return;
    }
    view->addMember(pmi_id, entity->getCadType(), JtkString(path), -1);
}

} // namespace

const capture_list* get_pmi_capture_list() { return g_captures; }

// Clearing the pointer lets the next stored view start a new list. A pointer obtained earlier from
// get_pmi_capture_list must not be used after this call.
void release_pmi_capture_list()
{
    free_capture_list(g_captures);
    g_captures = nullptr;
}

// Replaces a unit vector that is nearly parallel to a coordinate axis by that axis, keeping its
// direction. One component must exceed 1 minus the tolerance and the other two must stay below the
// tolerance: with 0.01, (0.002, -0.999, 0.001) becomes (0, -1, 0). A tolerance of zero or less
// turns the step off.
void snap_axis_to_coordinate_axis(double* v)
{
    const double t = view_axis_tol;
    if (!(t > 0)) return;
    const double a[3] = {std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])};
    double snapped[3] = {v[0], v[1], v[2]};
    if (a[0] < t && a[1] < t && a[2] > 1 - t) {
        snapped[0] = 0; snapped[1] = 0; snapped[2] = v[2] > 0 ? 1 : -1;
    } else if (a[0] < t && a[1] > 1 - t && a[2] < t) {
        snapped[0] = 0; snapped[1] = v[1] > 0 ? 1 : -1; snapped[2] = 0;
    } else if (a[0] > 1 - t && a[1] < t && a[2] < t) {
        snapped[0] = v[0] > 0 ? 1 : -1; snapped[1] = 0; snapped[2] = 0;
    } else {
        return;
    }
    print_debug_msg("Vector %f %f %f ", v[0], v[1], v[2]);
    print_debug_msg("snapped to %f %f %f \n", snapped[0], snapped[1], snapped[2]);
    std::memcpy(v, snapped, sizeof snapped);
}

// Returns how many attributes 444445 with three doubles carry the name. If several match, the last
// one wins; with a result of 0 `out` is untouched, so callers test the result first. The
// comparison ends at the size of the name field, so a name that fills it without a terminator is
// not read past its end.
int get_named_double_attribute(const attributes* list, const char* name, double* out)
{
    int matches = 0;
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& a = list->items[i];
        if (a.key != 444445 || a.value_type != 'd' || a.nvalues != 3 || !a.values) continue;
        if (std::strncmp(a.name, name, sizeof a.name) != 0) continue;
        for (int k = 0; k < 3; ++k) out[k] = a.values[k].d;
        ++matches;
    }
    return matches;
}

// Takes the first value of each matching attribute, in list order and with duplicates kept.
std::vector<int> get_view_visible_pmi(gco_data* entries, int gco_id)
{
    std::vector<int> ids;
    const attributes* list = attributes_of(entries, gco_id);
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& a = list->items[i];
        if (a.key == 30301 && a.value_type == 'i' && a.nvalues > 0 && a.values) ids.push_back(a.values[0].i);
    }
    return ids;
}

// Starts from an inverted box, low 100000 and high -100000, which the dimensions then widen. When
// none of them adds anything, low stays above high and -1 is returned; the box must not be used as
// extents then. Live entries of other types are passed over without a message.
int get_pmi_box(gco_data* entries, const std::vector<int>& ids, double* box)
{
    for (int k = 0; k < 3; ++k) {
        box[k] = 100000;
        box[k + 3] = -100000;
    }
    for (int id : ids) {
        const bool live = view_entry_in_block(id) && entries[id].header && entries[id].he_id >= 0;
        if (!live) {
            print_info_msg("Associated PMI %d is invalid\n", id);
            continue;
        }
        if (entries[id].header->type == GCO_DIMENSION2 && entries[id].data)
            add_dimension2_extent(static_cast<const dimension2*>(entries[id].data), box);
    }
    return box[0] <= box[3] ? 0 : -1;
}

// The first use of a name keeps it; repeats get a number from one counter shared by all names, so
// A, B, A, B becomes A, B, A_1, B_2. The order is kept, so index i still belongs to capture i.
std::vector<std::string> make_unique_view_names(const std::vector<std::string>& names)
{
    std::vector<std::string> out = names;
    int suffix = 1;
    for (size_t i = 1; i < out.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (out[i] == out[j]) out[i] += "_" + std::to_string(suffix++);
    for (const std::string& name : out) print_info_msg("View Name Unique [%s]\n", name.c_str());
    return out;
}

// Stores one view as a capture and returns its index, or -1 when the entry is not a usable 3D view
// or the list cannot take it. Nothing is written to JT yet. The eye position and target set first
// are provisional, since the recompute step further down may replace both.
int put_view_3d_model_view(JtkHierarchy* node, gco_data* entries, int gco_id)
{
    (void)node;
    if (!entries || gco_id < 0) return -1;
    gco_data& entry = entries[gco_id];
    if (!entry.header || entry.header->type != GCO_VIEW_3D || entry.he_id < 0 || !entry.data) return -1;
    const view_3d* view = static_cast<const view_3d*>(entry.data);
    const char* name = view->name ? view->name : "";
    // A list that was already written is dropped first, so its captures do not come out a second
    // time with the new ones.
    if (g_captures && g_captures->done) release_pmi_capture_list();
    if (!g_captures) g_captures = create_capture_list();
    if (!g_captures) {
        print_error_msg("Capture %s not recorded - out of memory\n", name);
        return -1;
    }
    const int c = add_capture(g_captures, name);
    if (c < 0) return -1;
    set_capture_view_gco_id(g_captures, c, gco_id);
    set_capture_eye_position(g_captures, c, view->origin);

    double x[3] = {view->xvec[0], view->xvec[1], view->xvec[2]};
    double y[3] = {view->yvec[0], view->yvec[1], view->yvec[2]};
    view_normalise(x);
    view_normalise(y);
    snap_axis_to_coordinate_axis(x);
    snap_axis_to_coordinate_axis(y);
    // y cross x points away from the viewer: x = (1,0,0) and y = (0,1,0) give (0,0,-1). The eye is
    // therefore found later by going back from the centre along d.
    double d[3];
    view_cross(y, x, d);
    set_capture_view_direction(g_captures, c, d);

    // The roll angle is measured against a reference up vector, normally +Y. When d is almost
    // parallel to Y, the cross product is shorter than 1e-5 and Z takes over: looking along +Y
    // gives (0,0,-1), along -Y (0,0,1).
    double r[3] = {0, 1, 0}, dr[3];
    view_cross(d, r, dr);
    if (std::sqrt(view_dot(dr, dr)) < 1e-5) {
        const double dot = view_dot(d, r);
        r[0] = 0;
        r[1] = 0;
        r[2] = dot > 0 ? -1 : 1;
    } else {
        print_info_msg("View issues %d\n", gco_id);
    }
    // Taking away the part of r along d leaves the reference in the view plane, where y lies too,
    // so the angle between the two is a pure roll about d.
    const double dd = view_dot(d, r);
    for (int k = 0; k < 3; ++k) r[k] -= dd * d[k];
    view_normalise(r);
    double w[3];
    view_cross(y, r, w);
    // s is the sine and k the cosine of the angle between y and r. Both are clamped, because
    // rounding slightly past 1 would make asin or acos return NaN.
    const double s = std::fmin(std::sqrt(view_dot(w, w)), 1.0);
    const double k = std::fmax(-1.0, std::fmin(1.0, view_dot(y, r)));
    // The arcsine serves angles up to 90 degrees and the arccosine those from there to 180, since
    // the sine alone cannot tell 60 from 120.
    double angle = k >= 0 ? std::asin(s) : std::acos(k);
    angle *= 180.0 / k_view_pi;
    double wn[3] = {w[0], w[1], w[2]};
    view_normalise(wn);
    // The sign tells which way the view is rolled about d. With xvec (0,-1,0) and yvec (1,0,0), d
    // is (0,0,-1) and w is (0,0,1), so 90 becomes -90. When y is opposite to r, w is zero and the
    // angle stays 180.
    if (view_dot(d, wn) < 0) angle = -angle;
    const double eye_direction[4] = {d[0], d[1], d[2], angle};
    set_capture_eye_direction(g_captures, c, eye_direction);
    print_debug_msg("VIEW : %s\n", name);
    print_debug_msg("XVEC : %f %f %f\n", x[0], x[1], x[2]);
    print_debug_msg("YVEC : %f %f %f\n", y[0], y[1], y[2]);
    print_debug_msg("QUAT : %f %f %f %f\n", d[0], d[1], d[2], angle);

    const attributes* list = entry.attributes;
    double target[3];
    if (get_named_double_attribute(list, "CAMERA_TARGET", target) > 0)
        set_capture_target(g_captures, c, target);
    else
        print_warn_msg("Warning! No Camera Target found for Model View %s\n", name);

    const char* view_type = view_text_attribute(list, 30312);
    const char* camera = view_text_attribute(list, 30305);
    // The stored camera is replaced for views without a type text, for three named types, for an
    // unknown camera and whenever view_calcs is 2. Other views keep the view origin as eye and
    // CAMERA_TARGET as target.
    const bool recompute = !view_type || std::strcmp(view_type, "View") == 0 ||
                           std::strcmp(view_type, "Capture Without Camera") == 0 ||
                           std::strcmp(view_type, "Offset Section View") == 0 ||
                           (camera && std::strcmp(camera, "3DUnknownCamera") == 0) || view_calcs == 2;
    if (recompute) {
        print_info_msg("Recomputing eye_origin and camera target for Model View %s\n", name);
        // In degrees, 15 unless attribute 30307 gives another value. It acts as half the opening
        // angle, because half the diagonal is divided by its tangent.
        double a = 15;
        if (const attribute* angle_attr = find_view_attribute(list, 30307, 'd')) a = angle_attr->values[0].d;
        double box[6];
        if (get_pmi_box(entries, get_view_visible_pmi(entries, gco_id), box) == 0) {
            print_info_msg("PMI x,y,z extents in absolute coords %f %f %f\n", box[3] - box[0], box[4] - box[1],
                           box[5] - box[2]);
        } else {
            // Reached when no dimension of the view gives a box. The view box from the callback is
            // used and the model box is only printed; without the callback the box is all zeros,
            // and eye and target both fall on the origin.
            double model_box[6] = {0, 0, 0, 0, 0, 0};
            double view_box[6] = {0, 0, 0, 0, 0, 0};
            if (pmi_structure().get_extents) pmi_structure().get_extents(model_box, view_box);
            print_info_msg("Model x,y,z extents in absolute coords %f %f %f\n", model_box[3] - model_box[0],
                           model_box[4] - model_box[1], model_box[5] - model_box[2]);
            std::memcpy(box, view_box, sizeof box);
        }
        double low[3], high[3];
        // Projects the two opposite corners onto the view axes. The differences may be negative,
        // which the squares below cancel; with perpendicular x and y the diagonal is as long as
        // that of the box itself.
        for (int i = 0; i < 3; ++i) {
            const double* frame = i == 0 ? x : i == 1 ? y : d;
            low[i] = view_dot(box, frame);
            high[i] = view_dot(box + 3, frame);
        }
        print_info_msg("x,y,z extents in view coords %f %f %f\n", high[0] - low[0], high[1] - low[1], high[2] - low[2]);
        print_info_msg("View vector %f %f %f\n", d[0], d[1], d[2]);
        double centre[3];
        for (int i = 0; i < 3; ++i) centre[i] = (box[i] + box[i + 3]) / 2;
        const double diagonal = std::sqrt((high[0] - low[0]) * (high[0] - low[0]) + (high[1] - low[1]) * (high[1] - low[1]) +
                                          (high[2] - low[2]) * (high[2] - low[2]));
        // The distance at which half the diagonal fills the angle: a diagonal of 100 and 15
        // degrees give 50 / 0.268, about 186.6.
        const double e = (diagonal / 2) / std::tan(a * k_view_pi / 180.0);
        print_info_msg("Model diagonal %f eye_distance %f\n", diagonal, e);
        double eye[3];
        // A box from (0,0,0) to (60,80,0) seen along (0,0,-1) has its centre at (30,40,0), and the
        // eye lands at about (30,40,186.6).
        for (int i = 0; i < 3; ++i) eye[i] = centre[i] - e * d[i];
        set_capture_eye_position(g_captures, c, eye);
        set_capture_target(g_captures, c, centre);
    }
    double origin[3], normal[3];
    // Origin and normal count only as a pair; when one is missing, neither is stored.
    if (get_named_double_attribute(list, "CLIP_PLANE_ORG", origin) > 0 &&
        get_named_double_attribute(list, "CLIP_PLANE_NORM", normal) > 0) {
        set_capture_section_origin(g_captures, c, origin);
        set_capture_section_normal(g_captures, c, normal);
    }
    return c;
}

// Moves the eye along its line to the target. Both points are read back from the view, so they
// must have been set before this call. Of several attributes 30306 the last one counts.
void apply_capture_zoom(JtkPMIModelView* view, const attributes* list)
{
    if (!capture_zoom || !view) return;
    double z = 1;
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& a = list->items[i];
        if (a.key == 30306 && a.value_type == 'd' && a.nvalues > 0 && a.values) z = a.values[0].d;
        // A conic camera cancels the zoom wherever it stands in the list: z goes back to 1 and the
        // search ends.
        if (a.key == 30305 && a.value_type == 't' && a.nvalues > 0 && a.values && a.values[0].t &&
            std::strcmp(a.values[0].t, "3DConicCamera") == 0) {
            z = 1;
            break;
        }
    }
    if (z == 1) return;
    print_info_msg("capture : camera zoom [%g]\n", z);
    double target[3] = {0, 0, 0}, eye[3] = {0, 0, 0};
    view->getTargetPoint(target);
    view->getEyePosition(eye);
    // Written as a negated comparison so that zero, negative values and NaN are refused as well,
    // before z is used as a divisor. The view keeps its eye position then.
    if (!(z > 1e-6)) {
        print_error_msg("capture zoom factor too small - near infinity !\n");
        return;
    }
    double zoomed[3];
    // With the target at 0 and the eye at 100, a zoom of 2 puts the eye at 50 and a zoom of 0.5
    // puts it at 200.
    for (int k = 0; k < 3; ++k) zoomed[k] = target[k] + (eye[k] - target[k]) / z;
    print_debug_msg("Capture target point [%g %g %g]\n", target[0], target[1], target[2]);
    print_debug_msg("Capture orig eye pnt [%g %g %g]\n", eye[0], eye[1], eye[2]);
    view->setEyePosition(zoomed);
    print_debug_msg("Capture zoom eye pnt [%g %g %g]\n", zoomed[0], zoomed[1], zoomed[2]);
}

// Returns the id of the new group, or -1 when the factory makes none; the counter is raised only
// after success. `group` may be null, and it receives a null pointer on failure.
int create_design_group(JtkHierarchy* node, const char* name, JtkPMIEntity** group)
{
    JtkPMIEntity* g = JtkEntityFactory::createPMI(JtkPMI_DESIGN_GROUP, dynamic_cast<JtkUnitHierarchy*>(node));
    if (group) *group = g;
    const char* text = name && name[0] ? name : "NO_NAME";
    if (!g) return -1;
    g->setName(JtkString(text));
    print_info_msg("create design group [%s]\n", text);
    g->setId(++pmi_id_counter);
    return pmi_id_counter;
}

// Returns -1 when the view lists no PMI and 0 otherwise, even if each listed entry was skipped.
// The PMI entries must have been written before, because their marks supply the ids of the JT
// entities; a negative mark means there is none to add.
int put_view_pmi_members(JtkHierarchy* node, JtkPMIModelView* view, gco_data* entries, const attributes* list)
{
    std::vector<int> ids;
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& a = list->items[i];
        if (a.key == 30301 && a.value_type == 'i' && a.nvalues > 0 && a.values) ids.push_back(a.values[0].i);
    }
    if (ids.empty()) return -1;
    print_info_msg("Found %d associated pmi for view\n", (int)ids.size());
    for (int id : ids) {
        if (!view_entry_in_block(id) || !entries[id].header || entries[id].mark < 0) continue;
        add_view_member(node, view, id, entries[id].mark, entries[id].he_id);
        // One entry can stand for several JT entities. The split list supplies the further ids,
        // and each one recorded for this entry joins the view too.
        for (int k = 0; k < get_split_pmi_count(); ++k) {
            int split_gco = -1, split_pmi = -1;
            get_split_pmi(k, &split_gco, &split_pmi);
            if (split_gco == id) add_view_member(node, view, id, split_pmi, entries[id].he_id);
        }
    }
    return 0;
}

// The view must already be in the node under view_id, because it is found through its index there.
// If it is not, the section is still made but joins no view. The result is 0 in either case.
int put_model_view_section(JtkHierarchy* node, int view_id, const char* name, const double* origin,
                           const double* normal)
{
    auto* part = dynamic_cast<JtkUnitHierarchy*>(node);
    // The id is taken before the section is made, so a failed creation leaves a gap in the
    // numbering.
    const int id = ++pmi_id_counter;
    auto* section = dynamic_cast<JtkPMISection*>(JtkEntityFactory::createPMI(JtkPMI_SECTION, part));
    if (!section) return 0;
    section->setId(id);
    section->setName(JtkString(std::string(name ? name : "") + "-Section"));
    section->setPosition(origin, 1);
    section->setNormal(normal, 1);
    const int view_index = find_pmi_entity_index(node, view_id);
    const int section_index = find_pmi_entity_index(node, id);
    auto* view = view_index >= 0 ? dynamic_cast<JtkPMIModelView*>(part->getPMI(view_index, JtkPMI_GENERIC)) : nullptr;
    if (view && section_index >= 0) {
        print_info_msg("Adding SECTION id %d index %d to View id %d index %d\n", id, section_index, view_id, view_index);
        view->addMember(id, section->getCadType(), JtkString(""), 10);
    }
    return 0;
}

// Writes the list once and returns the last id given out, or -1 when there is no list, it is
// already done or the node is no part or assembly. View sets come first because the views are
// entered in them, and sections last because they look up their views by id.
int put_captures_as_model_views(JtkHierarchy* node, gco_data* entries)
{
    if (!g_captures || g_captures->done) return -1;
    auto* part = dynamic_cast<JtkUnitHierarchy*>(node);
    // Model views live on a part or assembly node; the list waits for a call that hands one.
    if (!part) {
        print_info_msg("Model views need a part or assembly node - %d captures kept\n", g_captures->count);
        return -1;
    }
    const char* set_names[3] = {saved_views_name ? saved_views_name : "SavedViews",
                                annotation_planes_name ? annotation_planes_name : "AnnotationPlanes",
                                general_views_name ? general_views_name : "General"};
    JtkPMIViewSet* sets[3];
    for (int k = 0; k < 3; ++k) {
        sets[k] = dynamic_cast<JtkPMIViewSet*>(JtkEntityFactory::createPMI(JtkPMI_VIEW_SET, part));
        // Each set uses up one id, whether it could be made or not. Starting from a counter of 0,
        // the first model view gets id 4 and its design group 5.
        ++pmi_id_counter;
        if (sets[k]) sets[k]->setName(JtkString(set_names[k]));
    }
    const int count = get_capture_count(g_captures);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(get_capture_name(g_captures, i));
    // Repeated names are resolved for the whole list before the first view is named. The section
    // names further down are built from the original names.
    const std::vector<std::string> unique = make_unique_view_names(names);
    view_membership_context context;
    init_view_membership_context(&context, node);

    for (int i = 0; i < count; ++i) {
        print_debug_msg("Capture name [%s]\n", names[i].c_str());
        auto* view = dynamic_cast<JtkPMIModelView*>(JtkEntityFactory::createPMI(JtkPMI_MODEL_VIEW, part));
        if (!view) continue;
        double direction[4], eye[3], target[3];
        const double* stored = get_capture_vector(g_captures, i, CAPTURE_EYE_DIRECTION);
        // The cast rounds the stored doubles to single precision, so the view can differ from its
        // capture in the last digits.
        for (int k = 0; k < 4; ++k) direction[k] = (float)stored[k];
        stored = get_capture_vector(g_captures, i, CAPTURE_EYE_POSITION);
        for (int k = 0; k < 3; ++k) eye[k] = (float)stored[k];
        stored = get_capture_vector(g_captures, i, CAPTURE_TARGET);
        for (int k = 0; k < 3; ++k) target[k] = (float)stored[k];
        view->setEyeDirection(direction);
        view->setEyePosition(eye);
        view->setTargetPoint(target);
        view->setBClip(0);
        view->setClipThickness(0);
        view->setBActive(0);

        std::string name = unique[i];
        const int id = ++pmi_id_counter;
        // A node called "Bracket" and id 12 give the name "Bracket-12"; the id keeps the replaced
        // names of one node apart.
        if (view_name_fix && !is_text_ascii(name.c_str())) {
            const std::string node_name = node->getName().isEmpty() ? "dummy" : node->getName().str();
            const std::string fixed = node_name + "-" + std::to_string(id);
            print_info_msg("View name [%s] replaced By [%s]\n", name.c_str(), fixed.c_str());
            name = fixed;
        }
        view->setName(JtkString(name));
        view->setId(id);

        // A view outside the block the entries belong to is not read (nor marked).
        int v = get_capture_view_gco_id(g_captures, i);
        if (!view_entry_in_block(v)) v = -1;
        // From here on, v > 0 is the condition for touching the entry. Otherwise the list is null,
        // the attribute searches find nothing and the view goes to the general set.
        const attributes* list = v > 0 ? attributes_of(entries, v) : nullptr;
        if (v > 0) apply_capture_zoom(view, list);
        const char* view_type = view_text_attribute(list, 30312);
        // Index into sets: 0 for "Capture", 1 for "View" and "Offset Section View", 2 for any
        // other type or none.
        int set = 2;
        if (view_type && (std::strcmp(view_type, "View") == 0 || std::strcmp(view_type, "Offset Section View") == 0))
            set = 1;
        else if (view_type && std::strcmp(view_type, "Capture") == 0)
            set = 0;
        if (sets[set]) sets[set]->addModelView(id, 98, -1);

        const attribute* flag = find_view_attribute(list, 30308, 'i');
        // A value of 0 in attribute 30308 switches the geometry off for this view; without the
        // attribute the modelviews setting decides alone.
        if (modelviews && !(flag && flag->values[0].i == 0)) {
            JtkPMIEntity* group = nullptr;
            const int group_id = create_design_group(node, name.c_str(), &group);
            // Preset to 1 because put_model_view_geometry returns without touching it when v is
            // not positive; such a view is then associated with the whole part.
            int status = 1;
            put_model_view_geometry(&context, id, group_id, v, view, entries, &status);
            // A view that hides nothing shows the whole part.
            if (status == 1) {
                JtkPMIReference* source = JtkEntityFactory::createPMIReference();
                JtkPMIReference* target_ref = JtkEntityFactory::createPMIReference();
                source->ref();
                target_ref->ref();
                source->setEntityId(node->getId());
                source->setEntityType(55);
                target_ref->setEntityId(id);
                target_ref->setEntityType(98);
                if (node->addAssociation(100, source, target_ref) != 1)
                    print_error_msg("Error associating Part Instance to Model View\n");
                source->unref();
                target_ref->unref();
            }
        }
        print_info_msg("Added model view %s id %d pmi index %d\n", name.c_str(), id, find_pmi_entity_index(node, id));
        // Kept in the capture record because the section pass below needs it to find the view
        // again.
        set_capture_model_view_id(g_captures, i, id);
        if (v > 0) entries[v].mark = id;
        put_view_pmi_members(node, view, entries, list);
        if (pmi_if_level > 0 && v > 0 && pmi_structure().put_model_view_properties)
            pmi_structure().put_model_view_properties(entries, v, view);
    }
    for (JtkPMIViewSet* s : sets)
        if (s) s->numModelViews();
    // Sections are made in a pass of their own, so their ids follow those of all views and design
    // groups.
    for (int i = 0; i < count; ++i) {
        if (!capture_has_section(g_captures, i)) continue;
        const capture_record* c = g_captures->first;
        for (int k = 0; k < i; ++k) c = c->next;
        put_model_view_section(node, c->model_view_id, names[i].c_str(), c->section_origin, c->section_normal);
    }
    // A second call now returns -1, and the next stored view starts a new list.
    g_captures->done = 1;
    return pmi_id_counter;
}
