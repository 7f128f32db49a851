// Services of the JT export driver on the whole block.
#include "jtout/structure/export_services.h"

#include "gcofile/gco_file.h"
#include "jtout/structure/invalid_solids.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/sub_process.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

// Gathers the work the JT export does on a whole block: group printing, merging of open solids by
// name, unique he_ids, layer creation and the STEP BOM run. The parts share largest_he_id_counter,
// which hands out fresh he_ids, and solid_table, which make_he_ids_unique fills and the lookups
// below read. The counter must be at least as high as the block's largest he_id before
// make_he_ids_unique runs, or a fresh number could repeat one in use. Once the table stands,
// solid_table_make_unique draws further numbers from the same counter.
int largest_he_id_counter = 0;
// The start value equals what create_block_layers sets for a block without layers.
int highest_layer = 9;

// One row per B-rep solid, closed by a row whose ids are -1. The rows hold raw arrays that
// free_solid_table releases, so clearing the vector directly would leak them.
static std::vector<solid_record> solid_table;

// The pointer goes straight into the vector, so it is valid only until the table is rebuilt or
// freed. No length comes with it; a reader must stop at the closing row.
const solid_record* get_solid_table()
{
    return solid_table.empty() ? nullptr : solid_table.data();
}

// The lists of further he_ids hang off the face and edge elements, so they have to go before the
// arrays that hold them.
void free_solid_table()
{
    for (solid_record& record : solid_table) {
        for (int k = 0; record.faces && k < record.face_count; ++k) std::free(record.faces[k].further_he_ids);
        for (int k = 0; record.edges && k < record.edge_count; ++k) std::free(record.edges[k].further_he_ids);
        std::free(record.faces);
        std::free(record.edges);
    }
    solid_table.clear();
}

// The body builder's view of the table: the row of a solid, and one he_id per use of a face or
// edge (the first use keeps the entry's own, every later one gets the next counter value, kept
// in the entry's list of further he_ids, which grows by 10 at a time).
int solid_table_find_row(int solid_he_id)
{
    // The scan ends at the first row whose he_id is not above 0, which the closing row with -1
    // satisfies. The result is an index into solid_table, not a gco id.
    for (size_t i = 0; i < solid_table.size() && solid_table[i].he_id > 0; ++i)
        if (solid_table[i].he_id == solid_he_id) return static_cast<int>(i);
    return -1;
}

// Faces come before edges, and an element's own he_id before the further ones in the order they
// were given out. The closing row has no arrays, so it yields no visit.
void solid_table_visit_row(int row, void (*visit)(int he_id, void* data), void* data)
{
    if (row < 0 || row >= static_cast<int>(solid_table.size())) return;
    const solid_record& record = solid_table[static_cast<size_t>(row)];
    for (int pass = 0; pass < 2; ++pass) {
        const solid_element* elements = pass == 0 ? record.faces : record.edges;
        int n = pass == 0 ? record.face_count : record.edge_count;
        for (int k = 0; elements && k < n; ++k) {
            visit(elements[k].he_id, data);
            for (int j = 0; j < elements[k].count; ++j) visit(elements[k].further_he_ids[j], data);
        }
    }
}

// Say a face has he_id 40 and the counter stands at 100. The first call sets the flag and returns
// 40, the second returns 101, the third 102. An unknown row or he_id comes back unchanged, and a
// type other than GCO_FACE is looked up among the edges.
int solid_table_make_unique(int type, int row, int he_id)
{
    if (row < 0 || row >= static_cast<int>(solid_table.size())) return he_id;
    solid_record& record = solid_table[static_cast<size_t>(row)];
    solid_element* elements = type == GCO_FACE ? record.faces : record.edges;
    int n = type == GCO_FACE ? record.face_count : record.edge_count;
    for (int k = 0; elements && k < n; ++k) {
        solid_element& e = elements[k];
        if (e.he_id != he_id) continue;
        if (!e.flag) {
            e.flag = 1;
            return he_id;
        }
        // Capacity and count both start at 0, so the second use of an element makes the first
        // allocation of 10; the list grows again to 20 when an eleventh number is needed.
        if (e.count == e.value) {
            int* grown = static_cast<int*>(std::realloc(e.further_he_ids, sizeof(int) * static_cast<size_t>(e.value + 10)));
            // A failed realloc leaves the old list allocated and still owned by the element, so
            // the pointer is replaced only after this test.
            if (!grown) return he_id;
            e.further_he_ids = grown;
            e.value += 10;
        }
        int fresh = ++largest_he_id_counter;
        e.further_he_ids[e.count++] = fresh;
        return fresh;
    }
    return he_id;
}

// Gives -1 for an id out of range, an entry without a header and a dead entry, that is one with a
// negative he_id. Solids that merge_open_solids_by_name has merged away therefore drop out of the
// later passes that ask here.
static int type_of(gco_data* entries, int count, int id)
{
    if (id < 0 || id >= count || !entries[id].header || entries[id].he_id < 0) return -1;
    return entries[id].header->type;
}

// ---- group print -------------------------------------------------------------------------

static void print_group_level(gco_data* entries, int group_id, int depth, std::set<int>& path)
{
    // The indentation grows with the depth; a group already on the path is not entered again.
    std::string prefix((size_t)(depth + 1) * 4, ' ');
    // A group without a record or without an item list is printed as having 0 entities.
    const detail* record = static_cast<const detail*>(entries[group_id].data);
    int n = record && record->items ? record->num_ents : 0;
    print_info_msg("%sStart  GROUP : %d containing %d entities\n", prefix.c_str(), group_id, n);
    const attributes* list = entries[group_id].attributes;
    for (int k = 0; list && k < list->count; ++k) print_attributes(&list->items[k], prefix.c_str());
    // The set holds just the groups between the starting group and this one. A group that contains
    // itself, directly or further down, is listed as a member but not entered again, which ends
    // the recursion.
    path.insert(group_id);
    for (int m = 0; m < n; ++m) {
        int member = record->items[m];
        int type = member >= 0 && entries[member].header ? entries[member].header->type : -1;
        print_info_msg("%s    Entity %d GCO ID %d Type %d\n", prefix.c_str(), m, member, type);
        if (type == GCO_GROUP && !path.count(member)) print_group_level(entries, member, depth + 1, path);
    }
    // Leaving the group takes it off the path, so a group that belongs to two different parents is
    // printed in full under both.
    path.erase(group_id);
    print_info_msg("%sEnd   GROUP : %d \n", prefix.c_str(), group_id);
}

// An id that is not a group prints nothing. Depth 0 indents by 4 blanks, depth 1 by 8.
void print_group_tree(gco_data* entries, int group_id, int depth)
{
    if (!entries || group_id < 0 || !entries[group_id].header || entries[group_id].header->type != GCO_GROUP) return;
    std::set<int> path;
    print_group_level(entries, group_id, depth, path);
}

int has_duplicate_group_names(gco_block* block)
{
    // The set keeps its own copy of a name, so the string from dup_tag_attribute can be freed
    // before the result is acted on. Groups without a name are passed over and never count as
    // alike.
    std::set<std::string> names;
    for (int k = 0; block && k < block->count; ++k) {
        if (!block->items[k].header || block->items[k].header->type != GCO_GROUP) continue;
        char* name = dup_tag_attribute(block->items, k);
        if (!name) continue;
        bool repeated = !names.insert(name).second;
        std::free(name);
        if (repeated) return 1;
    }
    return 0;
}

// ---- open solids named alike -------------------------------------------------------------

int merge_open_solids_by_name(gco_block* block)
{
    // Maps a name to the gco id of the first live open solid that carries it. The entry is not
    // changed afterwards, so a third solid of the same name also joins the first one.
    std::map<std::string, int> kept;
    int merged = 0;
    for (int k = 0; block && k < block->count; ++k) {
        if (type_of(block->items, block->count, k) != GCO_BREP_OPEN || !block->items[k].data) continue;
        char* name = dup_tag_attribute(block->items, k);
        if (!name) continue;
        auto found = kept.find(name);
        if (found == kept.end()) {
            kept[name] = k;
            std::free(name);
            continue;
        }
        std::free(name);
        brep* target = static_cast<brep*>(block->items[found->second].data);
        brep* source = static_cast<brep*>(block->items[k].data);
        // faceid lists the faces of all shells one after another, and nfaces gives the length of
        // each shell's stretch, so the sums are the full list lengths.
        int source_total = 0, target_total = 0;
        for (int s = 0; s < source->nshells; ++s) source_total += source->nfaces[s];
        for (int s = 0; s < target->nshells; ++s) target_total += target->nfaces[s];
        if (target->nshells < 1 || source_total == 0) {
            block->items[k].he_id = -1;
            merged = 1;
            continue;
        }
        // Every face of every shell of the merged solid joins the kept solid's first shell,
        // so that no face is left behind with a dead solid.
        int32_t* faces = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (size_t)(target_total + source_total)));
        // Nothing has been changed yet at this point, so without memory both solids simply stay
        // separate.
        if (!faces) continue;
        // The new faces go in between the first shell and the rest. With target shells of 3 and 2
        // faces and a source of 4, the list becomes 3 old, 4 new, 2 old, and nfaces goes from 3, 2
        // to 7, 2. Appending at the end instead would put the new faces into the last shell's
        // stretch.
        int first = target->nfaces[0];
        std::memcpy(faces, target->faceid, sizeof(int32_t) * (size_t)first);
        std::memcpy(faces + first, source->faceid, sizeof(int32_t) * (size_t)source_total);
        std::memcpy(faces + first + source_total, target->faceid + first,
                    sizeof(int32_t) * (size_t)(target_total - first));
        // The old list is released with free and replaced by a malloc block, so faceid has to be
        // heap memory the brep owns.
        std::free(target->faceid);
        target->faceid = faces;
        target->nfaces[0] += source_total;
        // The moved faces still name the merged solid as their owner; they are pointed at the kept
        // one. Ids that do not lead to a face record are left alone.
        for (int f = 0; f < source_total; ++f) {
            int face_id = source->faceid[f];
            if (face_id > 0 && face_id < block->count && block->items[face_id].header &&
                block->items[face_id].header->type == GCO_FACE && block->items[face_id].data)
                static_cast<face*>(block->items[face_id].data)->solid = found->second;
        }
        // The solid is only marked dead. Its entry keeps its slot, so the gco ids of the entries
        // after it stay valid.
        block->items[k].he_id = -1;
        merged = 1;
    }
    return merged;
}

// Dead entries have negative he_ids and cannot raise the result above -1.
int largest_he_id(gco_block* block)
{
    int largest = -1;
    for (int k = 0; block && k < block->count; ++k)
        if (block->items[k].he_id > largest) largest = block->items[k].he_id;
    return largest;
}

// ---- unique he_ids and the solid table ---------------------------------------------------

static solid_element element_of(int gco_id, int he_id)
{
    // Flag, capacity and count start at 0 with no list, the state solid_table_make_unique expects
    // of an element not yet used.
    return solid_element{gco_id, he_id, 0, 0, 0, nullptr};
}

// Compares with solids already in the table only; the faces and edges of the solid being gathered
// are still in local vectors.
static bool he_id_among(const std::vector<solid_record>& records, int he_id, bool faces)
{
    for (const solid_record& record : records) {
        const solid_element* elements = faces ? record.faces : record.edges;
        int n = faces ? record.face_count : record.edge_count;
        for (int k = 0; k < n; ++k)
            if (elements[k].he_id == he_id) return true;
    }
    return false;
}

// Walks the solids in block order and gives a new number to whichever comes later in a clash. If
// two solids both have he_id 7 and the counter stands at 50, the first keeps 7 and the second
// becomes 51. Faces are compared with faces and edges with edges, so a face and an edge may share
// a number.
void make_he_ids_unique(gco_data* entries, int count)
{
    bool has_solid = false, has_dimension = false;
    for (int k = 0; k < count; ++k) {
        int type = type_of(entries, count, k);
        if (type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN) has_solid = true;
        if (type == GCO_DIMENSION2) has_dimension = true;
    }
    if (!has_solid || !has_dimension) return;
    free_solid_table();
    bool renumbered = false;
    for (int k = 0; k < count; ++k) {
        int type = type_of(entries, count, k);
        if ((type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) || !entries[k].data) continue;
        const brep* record = static_cast<const brep*>(entries[k].data);
        for (const solid_record& earlier : solid_table) {
            if (earlier.he_id != entries[k].he_id) continue;
            int fresh = ++largest_he_id_counter;
            print_debug_msg("Changing he_id %d of Solid %d to %d for uniqueness\n", entries[k].he_id, k, fresh);
            entries[k].he_id = fresh;
            renumbered = true;
        }
        std::vector<solid_element> faces, edges;
        int total = 0;
        for (int s = 0; s < record->nshells; ++s) total += record->nfaces[s];
        // Neighbouring faces of a solid share edges. The set lets an edge be checked and recorded
        // only the first time it is met in this solid.
        std::set<int> edges_met;
        for (int f = 0; f < total; ++f) {
            int face_id = record->faceid[f];
            if (face_id < 0 || face_id >= count || !entries[face_id].header) continue;
            if (he_id_among(solid_table, entries[face_id].he_id, true)) {
                int fresh = ++largest_he_id_counter;
                print_debug_msg("Changing he_id %d of Face %d to %d for uniqueness\n", entries[face_id].he_id, face_id,
                                fresh);
                entries[face_id].he_id = fresh;
                renumbered = true;
            }
            // The element is added after any renumbering, so the table holds the final he_id. A
            // face entry without loop data still gets its element and merely adds no edges.
            faces.push_back(element_of(face_id, entries[face_id].he_id));
            const face* loops = static_cast<const face*>(entries[face_id].data);
            if (!loops || entries[face_id].header->type != GCO_FACE) continue;
            // edgeptr runs through the edges of all loops in one list, so the nedges values are
            // summed to get its length.
            int uses = 0;
            for (int d = 0; d < loops->ndom; ++d) uses += loops->nedges[d];
            for (int u = 0; u < uses; ++u) {
                int edge_id = loops->edgeptr[u];
                if (edge_id <= 0 || edge_id >= count || !edges_met.insert(edge_id).second) continue;
                if (he_id_among(solid_table, entries[edge_id].he_id, false)) {
                    int fresh = ++largest_he_id_counter;
                    print_debug_msg("Changing he_id %d of edge %d to %d for uniqueness\n", entries[edge_id].he_id,
                                    edge_id, fresh);
                    entries[edge_id].he_id = fresh;
                    renumbered = true;
                }
                edges.push_back(element_of(edge_id, entries[edge_id].he_id));
            }
        }
        print_debug_msg("Found %d faces and %d edges\n", (int)faces.size(), (int)edges.size());
        solid_record made{k, entries[k].he_id, (int)faces.size(), (int)edges.size(), nullptr, nullptr};
        // The extra element keeps the size above zero. malloc(0) may return null, which the test
        // below would take for a lack of memory when a solid has no faces or edges.
        made.faces = static_cast<solid_element*>(std::malloc(sizeof(solid_element) * (faces.size() + 1)));
        made.edges = static_cast<solid_element*>(std::malloc(sizeof(solid_element) * (edges.size() + 1)));
        if (!made.faces || !made.edges) {
            std::free(made.faces);
            std::free(made.edges);
            continue;
        }
        if (!faces.empty()) std::memcpy(made.faces, faces.data(), sizeof(solid_element) * faces.size());
        if (!edges.empty()) std::memcpy(made.edges, edges.data(), sizeof(solid_element) * edges.size());
        // The row is copied with its pointers, so from here the table owns both arrays.
        solid_table.push_back(made);
    }
    // The closing row tells readers of the bare pointer where to stop, and makes the table
    // non-empty even when no solid got a row.
    solid_table.push_back(solid_record{-1, -1, 0, 0, nullptr, nullptr});
    if (!renumbered) print_debug_msg("Solid definitions have unique identifiers\n");
    else print_debug_msg("Solid definitions contain non-unique identifiers - this may cause problems with PMI association\n");
}

// Only an element's own he_id is compared, not the further ones given out later. The first solid
// with a match wins; within that solid the last matching face does. When no face matches, solid_id
// is left as it was.
int find_face_in_solid_table(gco_block*, int he_id, int* face_id, int* solid_id)
{
    if (solid_table.empty()) return 0;
    if (face_id) *face_id = -1;
    for (const solid_record& record : solid_table) {
        if (record.gco_id == -1 && record.he_id == -1) break;
        bool found = false;
        for (int f = 0; f < record.face_count; ++f) {
            if (record.faces[f].he_id != he_id) continue;
            if (face_id) *face_id = record.faces[f].gco_id;
            if (solid_id) *solid_id = record.gco_id;
            found = true;
        }
        if (found) return 1;
    }
    return 0;
}

// ---- layers ------------------------------------------------------------------------------

void create_block_layers(gco_block* block)
{
    std::vector<int> layers;
    for (int k = 0; block && k < block->count; ++k) {
        // Entries are taken by header alone, so a layer used only by a dead entry is created too.
        const entity_header* header = block->items[k].header;
        if (!header) continue;
        bool known = false;
        for (int layer : layers) known = known || layer == header->layer;
        if (!known) layers.push_back(header->layer);
    }
    print_info_msg("There are %d different layers \n", (int)layers.size());
    JtkLayerManager* manager = JtkEntityFactory::getLayerManager();
    int largest = -1;
    for (int layer : layers) {
        if (manager) manager->createLayer(layer);
        print_info_msg("Created Layer %d \n", layer);
        if (layer > largest) largest = layer;
    }
    // Layers 0, 3 and 12 give 22, which leaves a gap above the layers in use. With no layer of 0
    // or above the value is 9. It is set even when there is no layer manager.
    highest_layer = largest >= 0 ? largest + 10 : 9;
}

// ---- STEP BOM ----------------------------------------------------------------------------

int write_step_bom(gco_block* block, const char* stepbom_file)
{
    if (!block || !stepbom_file) return -1;
    char temp[1024];
    get_temp_dir(temp, sizeof temp);
    // The temporary file takes the bare name of the output: "/out/car.stp" gives "car", then
    // "car.gco" directly after the temp directory text, with no separator added.
    std::string base = stepbom_file;
    size_t cut = base.find_last_of("/\\");
    if (cut != std::string::npos) base = base.substr(cut + 1);
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base.resize(dot);
    std::string gco_path = std::string(temp) + base + ".gco";
    put_gco_file(gco_path.c_str(), 0, block->items, block->count);

    const char* inst = std::getenv("QN_INST");
    std::string bin = inst ? std::string(inst) + "/bin" : std::string("/opt/corvane/bin");
    if (inst) {
        print_info_msg("INFO : Setting rzf_stepbom location to : %s (from QN_INST) \n", bin.c_str());
    } else {
        print_warn_msg("WARNING : QN_INST is NOT set \n");
        print_warn_msg("WARNING : Setting rzf_stepbom location to : %s \n", bin.c_str());
    }
    std::string converter = bin + "/rzf_stepbom";
    // Tested before the child is started, so a missing converter gets its own message rather than
    // the system error reported further down.
    if (!file_exists(converter.c_str())) {
        std::printf("ERROR : rzf_stepbom executable (%s) not found \n", converter.c_str());
        print_error_msg("ERROR : rzf_stepbom executable (%s) not found \n", converter.c_str());
        print_error_msg("ERROR : The environment variable QN_INST needs setting to the location \n");
        print_error_msg("ERROR : of the Corvane Installation \n");
        return -1;
    }
    std::string mapping = std::string(inst ? inst : "") + "data/step/stepbom_property_mapping.txt";
    // Each word is one argument of the child: no shell, no quoting.
    std::vector<std::string> words = {converter, gco_path, stepbom_file, "default_header", "overwrite", "ap", "242",
                                      "ext_ref", "process_uda", "cad_prop_map_file", mapping, "val", "assy_val_props",
                                      "mprops", "presentation", "none", "quiet"};
    if (write_stepbom == 2) words.push_back("write_bom_ed2");
    words.push_back("append_progress_file");
    words.push_back(progress_file_path);
    print_info_msg("INFO : Invoking rzf_stepbom converter with the command :");
    for (const std::string& word : words) print_continue_msg(" %s", word.c_str());
    print_continue_msg("\n");
    // The pointers lead into the strings of words, so words must not be changed or destroyed until
    // the child has ended. The closing null marks the end of the arguments.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    // The child is given the same progress file to append to, so this process closes its stream
    // first and opens it again after the child has ended, with append mode set beforehand.
    if (progress_stream) {
        std::fclose(progress_stream);
        progress_stream = nullptr;
    }
    int code = run_sub_process(argv.data());
    if (!progress_stream) {
        progress_append_mode = 1;
        open_progress_file();
    }
    if (code == -1) {
        error_count = 1;
        print_error_msg("ERROR : rzf_stepbom converter cannot be invoked - system error\n");
        print_error_msg("ERROR : This is usually caused by lack of processes ");
        print_error_msg("ERROR : - try closing some processes and resubmit job.\n");
        return -1;
    }
    // Any value of QN_KEEP_STEP_FILES, even an empty one, keeps the GCO file. Otherwise it is
    // removed whatever exit code the converter gave.
    if (!std::getenv("QN_KEEP_STEP_FILES")) std::remove(gco_path.c_str());
    return code == 0 ? 1 : -1;
}
