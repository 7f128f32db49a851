// Mirrored and scaled detail copies and their resolution over the block.
#include "blockops/mirrored_details.h"

#include "blockops/block_copy.h"
#include "blockops/detail_explosion.h"
#include "blockops/transform_matrix.h"

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/relations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// A factor this close to 1 needs no copy; one this close to 0 is left alone like 1.
static const double unit_factor_tolerance = 1e-5;
static const double zero_factor_tolerance = 1e-6;
// Scale texts are written for factors further than this from 1.
static const double scale_text_tolerance = 1e-6;
// A DETAIL_SCALE within this of the copy's factor names the same scale.
static const double detail_scale_tolerance = 1e-4;
static const int detail_scale_key = 445700;
// Being negative, this he_id puts a detail out of use, and its exact value lets the last pass tell
// such details from other unused entries.
static const int orphan_mark = -1010;
// The same key is read on views, where the value refers to a dimension, and on dimensions, where
// it refers back to a view.
static const int view_visible_pmi_key = 30301;
static const int table_growth = 20;
static const int detail_room = 200;

static int entry_type(const gco_data& e)
{
    return e.header ? static_cast<int>(e.header->type) : 0;
}

static ditto* ditto_record(gco_block* block, int id)
{
    if (id < 0 || id >= block->count || entry_type(block->items[id]) != GCO_DITTO) return nullptr;
    return static_cast<ditto*>(block->items[id].data);
}

// The matrix carries the mirror and the scale field the size: a matrix with determinant -1 and
// scale 2 gives the factor -2.
static double ditto_factor(const ditto* d)
{
    double det;
    calc_matrix3_determinant(d->transform, &det);
    return det * d->scale;
}

// Whether any ditto other than `except` names the detail.
static bool other_ditto_names(gco_block* block, int detail_id, int except)
{
    // The whole block is scanned, and dittos with a negative he_id count too, so a detail is given
    // up only when no other ditto record names it.
    for (int i = 0; i < block->count; ++i) {
        if (i == except) continue;
        const ditto* d = ditto_record(block, i);
        if (d && d->detail_id == detail_id) return true;
    }
    return false;
}

// ---- the copy for one instance ----

// The factor as a scale text: "%.6f", re-written from a nudged value when it ends in "999",
// trailing zeros removed but never the first two characters.
static std::string scale_text(double* e)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", *e);
    std::string t = buffer;
    // Rounding noise would give long names: 1.499999 is nudged to 1.5000001, printed as 1.500000
    // and trimmed to 1.5. The nudge also changes the caller's value, which is later compared and
    // stored.
    if (t.size() > 4 && t.compare(t.size() - 3, 3, "999") == 0) {
        *e += 1.1e-6;
        std::snprintf(buffer, sizeof buffer, "%.6f", *e);
        t = buffer;
    }
    while (t.size() > 2 && t.back() == '0') t.pop_back();
    // At least two characters stay, so 2.000000 ends as "2." with its point.
    return t;
}

// Key, name and value type must all match, and the first match wins. On -1 the value is not
// written, so callers must test the result before reading it.
static int find_detail_scale(gco_data* items, int detail_id, double* value)
{
    attributes* list = items[detail_id].attributes;
    for (int k = 0; list && list->items && k < list->count; ++k) {
        const attribute& a = list->items[k];
        if (a.key == detail_scale_key && !std::strcmp(a.name, "DETAIL_SCALE") && a.nvalues > 0 && a.values &&
            a.value_type == 'd') {
            *value = a.values[0].d;
            return 0;
        }
    }
    return -1;
}

// Appends a copy of the ditto at `source` (header, lists and record); false when the block
// cannot grow.
static bool duplicate_ditto(gco_block* block, int source, int* appended)
{
    *appended = 0;
    // The references below are taken after this growth, which can move the array.
    if (block->count >= block->capacity && increase_gco_block_size(block, 1) != 0) return false;
    int to = block->count;
    gco_data& src = block->items[source];
    gco_data& dst = block->items[to];
    dst.he_id = src.he_id < 0 ? 0 : src.he_id;
    dst.mark = src.mark;
    dst.header = copy_entity_header(&src.header);
    if (src.relations && check_gco_object(GCO_RELATIONS_CODE, &src.relations) == 0) dst.relations = copy_relations(&src.relations);
    if (src.attributes && check_gco_object(GCO_ATTRIBUTES_CODE, &src.attributes) == 0) dst.attributes = copy_attributes(&src.attributes);
    dst.data = copy_ditto(reinterpret_cast<ditto**>(&src.data));
    block->count++;
    if (dst.header && dst.data) {
        // State 'n' is what the caller looks for when it gathers the members of the new detail.
        dst.header->state = 'n';
        *appended = 1;
    } else {
        // An incomplete copy is deleted again and reported through appended staying 0, although
        // the function returns true. Callers have to test both.
        delete_entity(block->items, to);
    }
    return true;
}

// Copies a detail with the factor x worked into its geometry and reduces the ditto's matrix to
// what is left. The contents go through a temporary block that is transformed and then appended;
// member dittos are duplicated separately, and a new detail lists the result. The ditto's
// detail_id is left to the caller, and new_detail_id is written only when the new detail stands.
int copy_detail_for_instance(gco_block* block, int detail_id, const char* tag_name, int ditto_id, double x,
                             double parent_factor, int* new_detail_id)
{
    if (!block || !block->items) return -1;
    ditto* dt = ditto_record(block, ditto_id);
    if (!dt) return -1;
    gco_block copy{nullptr, 0, 0, -1};
    if (copy_detail_block(block->items, detail_id, &copy) != 0) {
        print_error_msg("Error in processing copy of detail - gco id %d\n", detail_id);
        return -1;
    }
    // With type 0 the copied first entry no longer counts as a detail; the new detail is created
    // further down from the appended members.
    if (copy.items[0].header && copy.items[0].header->type == GCO_DETAIL) copy.items[0].header->type = 0;
    // The ditto's own matrix is kept until the copy stands, so that a failure leaves the
    // instance placing its detail exactly as before.
    const ditto saved = *dt;
    // This leaves the determinant of the ditto's own matrix. For x = -2, parent factor 1 and scale
    // 2, b is -1: a matrix diag(-1, 1, 1) becomes diag(1, -1, -1), a plain rotation. The geometry
    // scaled by -2 and then placed by it lands where scale 2 and the old matrix put it.
    double b = x / (parent_factor * dt->scale);
    for (int k = 0; k < 9; ++k) dt->transform[k] /= b;
    dt->scale = 1.0;
    const double m[12] = {x, 0, 0, 0, x, 0, 0, 0, x, 0, 0, 0};
    transform_gco_block(&copy, m);
    // Entries from here on belong to this copy; both the undo and the search for members rely on
    // that.
    int first = block->count;
    int appended = copy_gco_block(&copy, block);
    free_gco_block(&copy);
    // Whatever was appended is taken back, and the ditto restored, when the copy cannot be
    // completed: a partial copy would place an instance without its geometry.
    auto fail = [&]() {
        // The count is not lowered, so the emptied slots remain in the block.
        for (int i = first; i < block->count; ++i) delete_gco_entity(block->items, i);
        *ditto_record(block, ditto_id) = saved;
        return -1;
    };
    if (appended != 0) {
        print_error_msg("Error in return copy detail - gco id %d\n", detail_id);
        return fail();
    }

    // The copy needs dittos of its own, because they are resolved later under the copy's factor,
    // which rewrites their matrix and target. Sharing them would alter the source detail.
    int n_members = static_cast<const detail*>(block->items[detail_id].data)->num_ents;
    for (int k = 0; k < n_members; ++k) {
        // Read afresh each time: an append may move the entry array.
        int member = static_cast<const detail*>(block->items[detail_id].data)->items[k];
        if (member < 0 || member >= block->count || entry_type(block->items[member]) != GCO_DITTO) continue;
        int duplicated;
        if (!duplicate_ditto(block, member, &duplicated) || !duplicated) return fail();
    }
    std::vector<int32_t> members;
    // Members are recognised by state 'n' and a record; entries appended in another state are not
    // listed.
    for (int i = first; i < block->count; ++i) {
        gco_data& e = block->items[i];
        if (!e.header || e.header->state != 'n' || !e.data) continue;
        members.push_back(i);
    }
    if (block->count >= block->capacity && increase_gco_block_size(block, detail_room) != 0) return fail();
    int id = block->count;
    gco_data& source = block->items[detail_id];
    gco_data& e = block->items[id];
    e.data = create_detail(DETAIL_MEMBERS, static_cast<int>(members.size()), members.data());
    e.header = create_entity_header(HEADER_CREATE_FIELDS, GCO_DETAIL, source.header->layer, 'm', 'y', 'y', 'g');
    if (!e.data || !e.header) {
        // Freed by their own routines: without a header the entry's type is not known.
        free_detail(reinterpret_cast<detail**>(&e.data));
        if (e.header) free_entity_header(&e.header);
        return fail();
    }
    // The entries change state only once the detail that lists them exists.
    for (int member : members) block->items[member].header->state = 'g';
    e.he_id = source.he_id < 0 ? 0 : source.he_id;
    e.mark = -1;
    block->count++;
    *new_detail_id = id;

    double scale = std::fabs(x);
    std::string name = tag_name ? tag_name : "";
    // The product has the sign of x over the ditto's scale, so a mirrored ditto inside a mirrored
    // parent gets no suffix.
    if (b * parent_factor < 0) name += "-mirrored";
    std::string text;
    if (std::fabs(scale - 1.0) > scale_text_tolerance) text = scale_text(&scale);
    double previous;
    // The first copy records its factor on the source detail and gets no scale suffix. If that was
    // 2, a later copy at 2.5 gets "-scale2.5", while one within the tolerance of 2 keeps the plain
    // name. A factor of about 1 has an empty text and adds nothing.
    if (find_detail_scale(block->items, detail_id, &previous) == 0) {
        if (std::fabs(previous - scale) >= detail_scale_tolerance && !text.empty()) name += "-scale" + text;
    } else {
        add_double_attribute_k_u(block->items, detail_id, detail_scale_key, "DETAIL_SCALE", scale, ATTR_KNOWN);
    }
    add_tag_attribute(block->items, id, name.c_str());
    return 0;
}

// ---- PMI references of a copy ----

struct dimension_row {
    int mark;
    std::vector<int> ids;
};

// Gathers the dimensions of a detail and of the details its dittos instance, each with its mark.
// The seen flags let a detail count once and end the recursion when details refer to each other in
// a circle.
static void collect_dimensions(gco_block* block, int detail_id, std::vector<dimension_row>* rows, std::vector<char>* seen)
{
    if (detail_id < 0 || detail_id >= block->count || (*seen)[detail_id]) return;
    (*seen)[detail_id] = 1;
    const detail* d = static_cast<const detail*>(block->items[detail_id].data);
    for (int k = 0; d && d->items && k < d->num_ents; ++k) {
        int id = d->items[k];
        if (id < 0 || id >= block->count) continue;
        gco_data& e = block->items[id];
        if (entry_type(e) == GCO_DIMENSION2 && e.mark >= 0) {
            rows->push_back({e.mark, {id}});
        } else if (entry_type(e) == GCO_DITTO && e.data) {
            int inner = static_cast<const ditto*>(e.data)->detail_id;
            if (inner >= 0 && inner < block->count && entry_type(block->items[inner]) == GCO_DETAIL)
                collect_dimensions(block, inner, rows, seen);
        }
    }
}

// Copied views and dimensions still refer to each other by old ids, and an entry's mark is what
// such an old id is matched with. Marks and present ids of the copy are gathered first; then each
// view's reference is replaced, and the chosen dimension's reference back to the view with it.
int adjust_copied_pmi_references(gco_block* block, int source_detail_id, int new_detail_id)
{
    if (!block || !block->items) return 0;
    const detail* source = static_cast<const detail*>(block->items[source_detail_id].data);
    const detail* copy = static_cast<const detail*>(block->items[new_detail_id].data);
    if (!source || !copy || source->num_ents <= 0 || copy->num_ents <= 0) return 0;
    std::vector<std::pair<int, int>> views;   // (mark, gco_id)
    for (int k = 0; copy->items && k < copy->num_ents; ++k) {
        int id = copy->items[k];
        if (id >= 0 && id < block->count && entry_type(block->items[id]) == GCO_VIEW_3D) views.push_back({block->items[id].mark, id});
    }
    std::vector<dimension_row> rows;
    // One flag per entry is enough, as nothing is appended to the block while this runs.
    std::vector<char> seen(block->count, 0);
    collect_dimensions(block, new_detail_id, &rows, &seen);
    if (views.empty() || rows.empty()) return 0;
    // Sorting brings equal marks together, so one pass can merge them into a row that holds all
    // ids for that mark.
    std::sort(rows.begin(), rows.end(), [](const dimension_row& a, const dimension_row& b) { return a.mark < b.mark; });
    std::vector<dimension_row> merged;
    for (const dimension_row& r : rows) {
        if (!merged.empty() && merged.back().mark == r.mark) merged.back().ids.push_back(r.ids[0]);
        else merged.push_back(r);
    }
    for (dimension_row& r : merged) std::sort(r.ids.begin(), r.ids.end());
    for (const auto& view : views) {
        int view_id = view.second;
        attributes* list = block->items[view_id].attributes;
        for (int k = 0; list && list->items && k < list->count; ++k) {
            attribute& a = list->items[k];
            if (a.key != view_visible_pmi_key) continue;
            if (a.value_type != 'i' || a.nvalues != 1 || !a.values) break;
            int r = a.values[0].i;
            auto row = std::find_if(merged.begin(), merged.end(), [r](const dimension_row& x) { return x.mark == r; });
            // A value that matches no mark is left as it is.
            if (row == merged.end()) continue;
            const std::vector<int>& ids = row->ids;
            int chosen = ids.back();
            if (ids.size() == 1) {
                chosen = ids[0];
            } else {
                bool stays = false;
                // Several copies can share a mark, and the view's own id decides between them.
                // With ids 40, 60, 90 a view 50 takes 40, the last one before the first greater
                // id. A view 30 keeps its value, and a view 70 passes the loop and takes the last,
                // 90.
                for (size_t j = 0; j + 1 < ids.size(); ++j) {
                    if (view_id < ids[j]) {
                        if (j == 0) stays = true;
                        else chosen = ids[j - 1];
                        break;
                    }
                }
                if (stays) continue;
            }
            a.values[0].i = chosen;
            attributes* back = block->items[chosen].attributes;
            for (int j = 0; back && back->items && j < back->count; ++j) {
                attribute& c = back->items[j];
                if (c.key != view_visible_pmi_key) continue;
                if (c.value_type != 'i' || c.nvalues != 1 || !c.values) break;
                // The way back is changed only where the dimension named the view by its old id.
                if (c.values[0].i == view.first) {
                    c.values[0].i = view_id;
                    break;
                }
            }
        }
    }
    return 0;
}

// ---- resolution over the block ----

static bool grow_table(detail_copy_table* table)
{
    int capacity = table->capacity + table_growth;
    auto* pairs = static_cast<int32_t(*)[2]>(gco_realloc(table->pairs, capacity * sizeof(int32_t[2])));
    if (!pairs) return false;
    // The new pointer is stored at once, because the old block is gone even if the second array
    // cannot grow. The capacity is raised only when both arrays have room.
    table->pairs = pairs;
    auto* factors = static_cast<double*>(gco_realloc(table->factors, capacity * sizeof(double)));
    if (!factors) return false;
    table->factors = factors;
    table->capacity = capacity;
    return true;
}

// Resolves every member ditto of a detail under the parent factor.
static int resolve_member_dittos(gco_block* block, int detail_id, double parent_factor, detail_copy_table* table)
{
    int n = static_cast<const detail*>(block->items[detail_id].data)->num_ents;
    for (int k = 0; k < n; ++k) {
        // The record is fetched on each pass because resolving a ditto can append entries and move
        // the array.
        int member = static_cast<const detail*>(block->items[detail_id].data)->items[k];
        if (member < 0 || member >= block->count || entry_type(block->items[member]) != GCO_DITTO) continue;
        if (!block->items[member].data) continue;
        if (resolve_ditto_scale_mirror(block, parent_factor, member, table) != 0) return -1;
    }
    return 0;
}

static bool is_detail(gco_block* block, int id)
{
    return id >= 0 && id < block->count && entry_type(block->items[id]) == GCO_DETAIL && block->items[id].data;
}

// Resolves one ditto under the factor of its parent, in one of three ways. A total factor near 1
// or 0 keeps the detail, a copy already made with the same factor is used again, and otherwise a
// new copy is made and entered in the table. In the first and last case the dittos inside the
// detail are resolved as well.
int resolve_ditto_scale_mirror(gco_block* block, double parent_factor, int ditto_id, detail_copy_table* table)
{
    ditto* dt = ditto_record(block, ditto_id);
    if (!dt) return -1;
    int d_id = dt->detail_id;
    if (!is_detail(block, d_id)) return 0;
    double s = dt->scale;
    double df = ditto_factor(dt);
    double pf = parent_factor;
    // The parent's geometry was scaled by pf, so the offset of the instance has to follow: 10 in a
    // parent scaled by 2 becomes 20.
    for (int k = 9; k < 12; ++k) dt->transform[k] *= pf;
    print_debug_msg("Parent ditto %d detail %d parent det %f ditto det %f\n", ditto_id, d_id, pf, df);
    double f = pf * df;
    // Two mirrors cancel: parent -1 and ditto -1 give 1, so the original detail serves unchanged.
    if (std::fabs(f - 1.0) <= unit_factor_tolerance || std::fabs(f) <= zero_factor_tolerance) {
        if (std::fabs(df - 1.0) > unit_factor_tolerance && std::fabs(df) > zero_factor_tolerance) {
            print_info_msg("Multi use => det %f pdet %f\n", df, pf);
            // The ditto's own factor is taken out of its matrix, since the parent's factor already
            // cancels it. Dividing by df / s removes the determinant, and the scale becomes 1.
            for (int k = 0; k < 9; ++k) dt->transform[k] /= df / s;
            dt->scale = 1.0;
        }
        // The detail keeps its size, so its members start from 1, but a ditto further down may
        // still be mirrored or scaled.
        return resolve_member_dittos(block, d_id, 1.0, table);
    }
    // Pairs hold the copy first and its source second. If the ditto names a copy, this goes back
    // to the source and joins the factors: a copy made at 2 and used at -1 becomes the source at
    // -2. Both f and pf are multiplied, so their quotient stays the ditto's own factor.
    for (int k = 0; k < table->count; ++k) {
        if (table->pairs[k][0] != d_id) continue;
        d_id = table->pairs[k][1];
        f *= table->factors[k];
        pf *= table->factors[k];
    }
    for (int k = 0; k < table->count; ++k) {
        if (table->pairs[k][1] != d_id || std::fabs(table->factors[k] - f) >= unit_factor_tolerance) continue;
        dt->detail_id = table->pairs[k][0];
        // Here f / pf / s is again the determinant of the ditto's matrix, so the placement matches
        // what a fresh copy would have received.
        for (int j = 0; j < 9; ++j) dt->transform[j] /= f / pf / s;
        dt->scale = 1.0;
        print_info_msg("Match previous new detail %d old detail %d and scale %f\n", table->pairs[k][0], d_id,
                       table->factors[k]);
        // The source is only marked here, because later dittos may still need it to make copies
        // with other factors.
        if (!other_ditto_names(block, d_id, ditto_id)) block->items[d_id].he_id = orphan_mark;
        return 0;
    }
    // Room in the table first: once the copy stands the ditto must be able to use it.
    if (table->count == table->capacity && !grow_table(table)) return -1;
    // Names are read whole, whatever their length.
    char* tag = dup_tag_attribute(block->items, d_id);
    int x_id = -1;
    int copied = copy_detail_for_instance(block, d_id, tag ? tag : "", ditto_id, f, pf, &x_id);
    std::free(tag);
    if (copied != 0 || x_id < 0) {
        // The ditto keeps its own matrix; inside a mirrored or scaled parent copy it still
        // has to carry the parent's factor to place its detail where it was.
        dt = ditto_record(block, ditto_id);
        for (int k = 0; k < 9; ++k) dt->transform[k] *= parent_factor;
        return -1;
    }
    dt = ditto_record(block, ditto_id);
    char* new_tag = dup_tag_attribute(block->items, x_id);
    bool named = new_tag != nullptr;
    if (!named) print_error_msg("Error - getting tag_name of new mirror/scale detail\n");
    if (block->items[d_id].attributes) {
        attributes* carried = copy_attributes(&block->items[d_id].attributes);
        if (carried) {
            // The source's attributes replace those of the copy, including its new tag. That is
            // why the tag was read before this and is written back below.
            if (block->items[x_id].attributes) free_attributes(&block->items[x_id].attributes);
            block->items[x_id].attributes = carried;
            for (int k = 0; named && carried->items && k < carried->count; ++k) {
                attribute& a = carried->items[k];
                if (a.key != ATTR_KEY_TAG || a.value_type != 't' || a.nvalues < 1 || !a.values) continue;
                if (!a.values[0].t || std::strcmp(a.values[0].t, new_tag) != 0) {
                    // The new text is made first, so that a failed allocation leaves the old
                    // string in place.
                    char* text = gco_strdup(new_tag);
                    if (text) {
                        std::free(a.values[0].t);
                        a.values[0].t = text;
                    }
                }
                break;
            }
        }
    }
    table->pairs[table->count][0] = x_id;
    table->pairs[table->count][1] = d_id;
    table->factors[table->count] = f;
    // The copy is entered before its members are resolved, so the recursion can already find it.
    table->count++;
    dt->detail_id = x_id;
    if (named) print_info_msg("New detail id %d (old %d) created with name %s\n", x_id, d_id, new_tag);
    std::free(new_tag);
    if (!other_ditto_names(block, d_id, ditto_id)) block->items[d_id].he_id = orphan_mark;
    // The duplicated dittos still hold the source's offsets and targets; resolving them under f
    // brings them in line with the scaled geometry.
    if (resolve_member_dittos(block, x_id, f, table) != 0) return -1;
    // This runs after the members, so the search for dimensions follows dittos that already name
    // their final details. Setting the environment variable to anything skips it.
    if (!std::getenv("QN_NO_ADJUST_PMI_ATTRS")) adjust_copied_pmi_references(block, d_id, x_id);
    return 0;
}

// Works depth first: a detail instanced by a member ditto is removed before that ditto, but only
// when no other ditto names it. The result is that of deleting the detail itself; results from
// nested removals are not passed on.
int remove_orphan_detail(gco_block* block, int detail_id)
{
    if (!is_detail(block, detail_id)) return -1;
    int n = static_cast<const detail*>(block->items[detail_id].data)->num_ents;
    for (int k = 0; k < n; ++k) {
        int member = static_cast<const detail*>(block->items[detail_id].data)->items[k];
        const ditto* dt = ditto_record(block, member);
        if (!dt) continue;
        int e_id = dt->detail_id;
        if (e_id != detail_id && is_detail(block, e_id) && !other_ditto_names(block, e_id, member))
            remove_orphan_detail(block, e_id);
        delete_entity(block->items, member);
        print_info_msg("Orphan detail ditto %d removed\n", member);
    }
    int result = delete_entity(block->items, detail_id);
    print_info_msg("Orphan detail %d removed\n", detail_id);
    return result;
}

// Counts the work first, then resolves the standalone dittos from factor 1 and lets the recursion
// reach the nested ones. Details left without an instance are removed at the end. A failure stops
// the loop but does not undo dittos already resolved.
int make_mirrored_scaled_details(gco_block* block)
{
    if (!block || !block->items) return -1;
    int scaled = 0, details = 0;
    for (int i = 0; i < block->count; ++i) {
        const gco_data& e = block->items[i];
        if (e.he_id < 0) continue;
        int type = entry_type(e);
        if (type == GCO_DITTO && e.data && std::fabs(ditto_factor(static_cast<const ditto*>(e.data)) - 1.0) > unit_factor_tolerance)
            ++scaled;
        if (type == GCO_DETAIL) ++details;
    }
    if (scaled == 0 || details == 0) return 0;
    detail_copy_table table{nullptr, nullptr, 0, 0};
    // This is a first estimate: 3 details and 4 scaled or mirrored dittos give room for 15 pairs.
    // The table grows later if nested copies need more.
    long capacity = static_cast<long>(details) * (scaled + 1);
    table.pairs = static_cast<int32_t(*)[2]>(gco_malloc(capacity * sizeof(int32_t[2])));
    table.factors = static_cast<double*>(gco_malloc(capacity * sizeof(double)));
    table.capacity = static_cast<int>(capacity);
    int result = 0;
    if (!table.pairs || !table.factors) {
        result = -1;
    } else {
        // The limit is fixed before the loop, because dittos appended on the way are resolved
        // through the details that list them.
        int first_count = block->count;
        for (int i = 0; i < first_count && result == 0; ++i) {
            const gco_data& e = block->items[i];
            if (entry_type(e) != GCO_DITTO || e.header->state != 'n' || e.he_id < 0 || !e.data) continue;
            if (resolve_ditto_scale_mirror(block, 1.0, i, &table) != 0) result = -1;
        }
        // Removal waits until all dittos are resolved, as a marked source may be copied again up
        // to then. After a failure the marked details stay in the block.
        for (int i = 0; i < block->count && result == 0; ++i)
            if (block->items[i].he_id == orphan_mark && is_detail(block, i)) remove_orphan_detail(block, i);
    }
    // Both paths end here, and freeing a null pointer does nothing, so a failed allocation needs
    // no separate exit.
    std::free(table.pairs);
    std::free(table.factors);
    return result;
}
