// Writing the PLM XML structure file through the PLM XML document objects.
#include "jtout/structure/plmxml_writer.h"

#include "jtout/structure/node_structure.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/file_utils.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/run_results.h"
#include "model/settings.h"
#include "platform/plmxml/plmxml.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <vector>

using namespace plmxml60;

// Turns a gco block into a PLM XML document and saves it. write_plmxml_file creates the document,
// its root view and the instance graph, then write_plmxml_instances descends from the top-level
// entries through the dittos of each sub-assembly. Dittos of one detail share a view through
// view_cache, so a detail's content is written at its first use and later uses just refer to it.
// Attributes become user data, renamed or dropped by the optional mapping file, whose rows stay in
// property_map between documents. current_document and view_cache are shared file state for one
// running write, so two writes must not overlap.
enum { KEY_MPARTNAME = 21001, KEY_REFASSYNAME = 21002 };

namespace {

// One row of the mapping file, its six comma-separated fields in file order. The row "A,B,1,x,y,z"
// gives name "A", title "B", flag 1 and texts "x", "y", "z".
struct mapping_record {
    std::string name, title;
    int flag;
    std::string texts[3];
};
// Filled by the first lookup and kept in file order, so of two rows with the same name the earlier
// one wins.
std::vector<mapping_record> property_map;

// View cache of one file: the first view written for each detail.
std::map<int, ProductRevisionView*> view_cache;

// The answer -1 covers a null block, an index out of range and an entry without a header, so
// callers can compare the result with a GCO_ constant without checks of their own.
int entry_type(gco_block* block, int entry)
{
    if (!block || entry < 0 || entry >= block->count || !block->items[entry].header) return -1;
    return block->items[entry].header->type;
}

}  // namespace

// An empty table is what makes the next lookup read the mapping file again.
void reset_plmxml_property_map()
{
    property_map.clear();
}

// The result is settled at the first byte of 0x80 or more, but the walk goes on to the end because
// it also logs each sequence. Null counts as plain text and gives 0.
int needs_utf8_string(const char* text)
{
    if (!text) return 0;
    int result = 0;
    // Plain char may be signed; bytes from 0x80 up would then be negative and pass the ASCII test
    // below.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t n = std::strlen(text);
    for (size_t k = 0; k < n;) {
        unsigned char lead = bytes[k];
        if (lead < 0x80) {
            print_debug_msg("INFO : First byte = %d %c - normal ascii char ?\n", lead, lead);
            ++k;
            continue;
        }
        // Any byte beyond ASCII makes the text UTF-8 for the document.
        result = 1;
        // The lead byte decides how far to step: 0xC3 starts 2 bytes, 0xE2 starts 3, 0xF0 starts
        // 4. A lone byte in 0x80 to 0xBF is stepped over singly, and 0xF8 or above is logged as an
        // error and taken as 3.
        int length;
        if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else {
            print_debug_msg("INFO : First byte = %d %d (Outside 3-byte range)\n", lead, lead);
            if (lead >= 0xC0 && lead <= 0xDF) length = 2;
            else if (lead >= 0xF0 && lead <= 0xF7) length = 4;
            else if (lead < 0xC0) {
                length = 1;
                print_debug_msg("INFO : assuming ascii (1-byte) special char\n");
            } else {
                length = 3;
                print_error_msg("Error - Invalid 1st byte in UTF8 sequence\n");
            }
        }
        // A sequence cut off by the end of the text is shortened to what is left, so neither the
        // copy nor the lookup reads past it. With n = 5, k = 4 and length 3, the length becomes 1.
        if (k + (size_t)length > n) length = (int)(n - k);
        std::string sequence(text + k, (size_t)length);
        if (length > 1) {
            // Debug output is switched off around the table lookup and must be restored before the
            // messages below, which depend on it.
            int saved = debug_on;
            debug_on = 0;
            uint16_t code = 0;
            int failed = utf8_to_unicode(bytes + k, length, &code);
            debug_on = saved;
            if (failed) print_info_msg("INFO : No unicode value for utf8 %d-char (%s) in lookup table\n", length,
                                       sequence.c_str());
            else print_debug_msg("INFO : unicode value for utf8 %d-char (%s) is %d (%x)\n", length, sequence.c_str(),
                                 code, code);
        }
        k += (size_t)length;
    }
    return result;
}

// Null becomes an empty text. Strings for the document are built here so that the choice between
// the two forms of Set is made in one place, from the bytes of the text.
plmxml_api::String make_plmxml_string(const char* text)
{
    plmxml_api::String result;
    const char* value = text ? text : "";
    if (needs_utf8_string(value)) result.Set(value, std::strlen(value), 2);
    else result.Set(value, std::strlen(value));
    return result;
}

// Works on the text after the last dot and is case sensitive: "a.jt" gives "JT" and "a.X_T" gives
// "XT", while "a.JT" comes back as "JT" just because unknown extensions are returned unchanged.
std::string representation_format_of(const char* path)
{
    if (!path) return "unknown";
    const char* dot = std::strrchr(path, '.');
    if (!dot) return "unknown";
    std::string extension = dot + 1;
    if (extension == "xmt_txt" || extension == "X_T") return "XT";
    if (extension == "jt") return "JT";
    return extension;
}

// A result of -1 means the entry is no ditto or has no data; callers pass it on as a detail index,
// which the range checks of the other getters reject.
int get_ditto_detail(gco_block* block, int entry)
{
    if (entry_type(block, entry) != GCO_DITTO || !block->items[entry].data) return -1;
    return static_cast<const ditto*>(block->items[entry].data)->detail_id;
}

// Fills 16 values row by row, with the translation in the fourth column. On -1 the matrix is left
// untouched, so a caller's preset identity survives.
int get_ditto_matrix4x4(gco_block* block, int ditto_id, double* matrix)
{
    if (entry_type(block, ditto_id) != GCO_DITTO || !block->items[ditto_id].data || !matrix) return -1;
    const ditto* record = static_cast<const ditto*>(block->items[ditto_id].data);
    const double* r = record->transform;
    for (int row = 0; row < 3; ++row) {
        // The record stores the rotation column by column, so the indices are swapped here: r[1],
        // row 1 of column 0, lands in matrix[4].
        for (int column = 0; column < 3; ++column) matrix[row * 4 + column] = r[column * 3 + row];
        // The translation follows the nine rotation values. A stored 2500 with a units_factor of 1
        // becomes 2.5.
        matrix[row * 4 + 3] = r[9 + row] * units_factor / 1000.0;
    }
    matrix[12] = matrix[13] = matrix[14] = 0;
    matrix[15] = 1;
    double s = record->scale;
    // Deviations up to .001 are treated as no scale and leave 1 in the last element. A scale of
    // 1.0005 is dropped this way, while 2 is reported and written to matrix[15].
    if (std::fabs(s - 1) > .001) {
        print_info_msg("Scale Value invalid for Harwick Software : Ditto %d : Scale  %16g\n", ditto_id, s);
        matrix[15] = s;
    }
    for (int row = 0; row < 3; ++row)
        print_debug_msg("DITTO : %d - Transform Rotation Row %d : %16g %16g %16g \n", ditto_id, row + 1,
                        matrix[row * 4], matrix[row * 4 + 1], matrix[row * 4 + 2]);
    print_debug_msg("DITTO : %d - Transform Translation    : %16g %16g %16g \n", ditto_id, matrix[3], matrix[7],
                    matrix[11]);
    print_debug_msg("DITTO : %d - Transform Perspective    : %16g %16g %16g \n", ditto_id, matrix[12], matrix[13],
                    matrix[14]);
    print_debug_msg("DITTO : %d - Transform Scale          : %16g \n", ditto_id, matrix[15]);
    return 0;
}

// The text is a copy that the caller releases with free; null means there is no name to use.
char* get_entry_name(gco_block* block, int entry)
{
    if (!block || entry < 0 || entry >= block->count) return nullptr;
    char* name = dup_tag_attribute(block->items, entry);
    if (name) print_info_msg("DETAIL : Name %s \n", name);
    return name;
}

// Returns the last path component as a copy for the caller to free, or null if the entry is no
// design or has no name.
char* get_design_name(gco_block* block, int entry)
{
    if (entry_type(block, entry) != GCO_DESIGN || !block->items[entry].data) return nullptr;
    const design* record = static_cast<const design*>(block->items[entry].data);
    if (!record->name) return nullptr;
    print_info_msg("DESIGN : NAME %s \n", record->name);
    std::string name = record->name;
    size_t cut = name.find_last_of('\\');
    // Forward slashes count only when there is no backslash at all: "C:\a\b" gives "b", and "x/y"
    // gives "y".
    if (cut == std::string::npos) cut = name.find_last_of('/');
    return gco_strdup((cut == std::string::npos ? name : name.substr(cut + 1)).c_str());
}

// Looks up the text attribute stored under KEY_MPARTNAME. The caller frees the result; null makes
// write_plmxml_instances try the other path attribute.
char* get_mpartname_path(gco_block* block, int detail_id)
{
    if (!block || detail_id < 0 || detail_id >= block->count) return nullptr;
    char* path = get_text_attribute_copy(block->items, detail_id, KEY_MPARTNAME);
    if (path) print_info_msg("DETAIL : MPARTNAME %s \n", path);
    return path;
}

// Counterpart of get_mpartname_path for KEY_REFASSYNAME, with the same ownership and the same null
// result.
char* get_refassyname_path(gco_block* block, int detail_id)
{
    if (!block || detail_id < 0 || detail_id >= block->count) return nullptr;
    char* path = get_text_attribute_copy(block->items, detail_id, KEY_REFASSYNAME);
    if (path) print_info_msg("DETAIL : REFASSYNAME %s \n", path);
    return path;
}

// Returning -1 past the last position is what ends the loop in make_plmxml_user_data. Neither
// output is changed in that case.
int get_attribute_text(gco_block* block, int entry, int position, std::string* name, std::string* value)
{
    if (!block || entry < 0 || entry >= block->count) return -1;
    const attributes* list = block->items[entry].attributes;
    if (!list || position < 0 || position >= list->count) return -1;
    const attribute& attr = list->items[position];
    *name = attr.name;
    value->clear();
    // A text attribute yields its first value alone, without a trailing blank. A missing text
    // still returns 0, with an empty value.
    if (attr.value_type == 't') {
        if (attr.nvalues > 0 && attr.values && attr.values[0].t) *value = attr.values[0].t;
        return 0;
    }
    char text[64];
    // Each number is followed by a blank, the last one too: the integers 1, 2, 3 give "1 2 3 ". A
    // value type not listed adds nothing, so the result is empty but still counts as success.
    for (int k = 0; k < attr.nvalues && attr.values; ++k) {
        switch (attr.value_type) {
        case 'c': std::snprintf(text, sizeof text, "%c ", attr.values[k].c); break;
        case 'd': std::snprintf(text, sizeof text, "%.16g ", attr.values[k].d); break;
        case 'f': std::snprintf(text, sizeof text, "%.6g ", (double)attr.values[k].f); break;
        case 's': std::snprintf(text, sizeof text, "%d ", attr.values[k].s); break;
        case 'i': std::snprintf(text, sizeof text, "%d ", attr.values[k].i); break;
        default: text[0] = '\0'; break;
        }
        *value += text;
    }
    return 0;
}

static void load_property_map()
{
    // Without the option or the file, the table simply stays empty and attributes keep their own
    // names.
    if (!plmxml_prop_map_file || !file_exists(plmxml_prop_map_file)) return;
    std::ifstream in(plmxml_prop_map_file);
    if (!in) {
        print_error_msg("Unable to open CAD Property Mapping file %s", plmxml_prop_map_file);
        return;
    }
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        size_t commas = 0;
        // The comparison adds 1 for each comma. Requiring exactly five guarantees the six fields
        // that are indexed below.
        for (char c : line) commas += c == ',';
        if (line.empty() || line[0] == '#' || commas != 5) {
            print_debug_msg("Ignoring line in property mapping table :- \"%s\"\n", line.c_str());
            continue;
        }
        std::vector<std::string> fields;
        size_t start = 0;
        // Splits at each comma and keeps empty fields, so positions do not shift: "A,,1,,," gives
        // "A", "", "1", "", "", "". The last field runs to the end of the line and ends the loop.
        for (size_t at = line.find(','); ; at = line.find(',', start)) {
            fields.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos) break;
            start = at + 1;
        }
        // atoi gives 0 for text that is no number, and a flag of 0 makes make_plmxml_user_data
        // leave the attribute out.
        mapping_record record{fields[0], fields[1], std::atoi(fields[2].c_str()), {fields[3], fields[4], fields[5]}};
        property_map.push_back(record);
    }
}

// The first row whose name matches exactly, including case, fills the outputs. Each output may be
// null, but a non-null texts must point to three strings. They stay unchanged when 0 is returned.
int map_plmxml_property(const char* name, std::string* title, int* flag, std::string* texts)
{
    if (!plmxml_prop_map_file || !name) return 0;
    // A table that is still empty after loading, for instance from a file with comments alone, is
    // read again at each lookup.
    if (property_map.empty()) load_property_map();
    for (const mapping_record& record : property_map) {
        if (record.name != name) continue;
        print_info_msg("PLMXML Property %s found in PLMXML Property Mapping file %s\n", name, plmxml_prop_map_file);
        if (title) *title = record.title;
        if (flag) *flag = record.flag;
        for (int k = 0; texts && k < 3; ++k) texts[k] = record.texts[k];
        return 1;
    }
    print_info_msg("No mapping found for PLMXML Property %s in PLMXML Property Mapping file %s\n", name,
                   plmxml_prop_map_file);
    return 0;
}

static void add_user_value(Document* document, UserData* data, const std::string& title, const std::string& value)
{
    UserValue* user_value = document->Create<UserValue>();
    user_value->SetTitle(make_plmxml_string(title.c_str()));
    user_value->SetValue(make_plmxml_string(value.c_str()));
    data->AddUserValue(user_value);
}

// Points to the local document of write_plmxml_file while that function runs and is null
// otherwise. write_plmxml_instances uses it untested, so it must be called from within such a run.
static Document* current_document = nullptr;

// Walks the attribute positions from 0 until get_attribute_text fails. An entry without attributes
// yields an empty UserData rather than null; null means no document is being written.
UserData* make_plmxml_user_data(gco_block* block, int entry, ProductRevisionView*)
{
    if (!current_document) return nullptr;
    UserData* data = current_document->Create<UserData>();
    std::string name, value;
    for (int k = 0; get_attribute_text(block, entry, k, &name, &value) == 0; ++k) {
        std::string title = name;
        int flag = 0;
        std::string mapped_title, texts[3];
        if (map_plmxml_property(name.c_str(), &mapped_title, &flag, texts)) {
            // A mapped attribute is kept only with flag 1, under its new title. An attribute
            // without a mapping row passes through with its own name.
            if (flag != 1) continue;
            title = mapped_title;
        }
        print_debug_msg("DESIGN/DETAIL : Attribute Name : %s Attribute Value : %s\n", title.c_str(), value.c_str());
        if (value.find('\n') == std::string::npos) {
            add_user_value(current_document, data, title, value);
            continue;
        }
        // One value per line, each with its line break; text after the last break is a line
        // of its own, so that nothing of the value is lost.
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t at = value.find('\n'); at != std::string::npos; at = value.find('\n', start)) {
            lines.push_back(value.substr(start, at + 1 - start));
            start = at + 1;
        }
        // "a\nb" gives the lines "a\n" and "b", while "a\n" gives just one line, since nothing
        // follows its break.
        if (start < value.size()) lines.push_back(value.substr(start));
        size_t n = lines.size();
        // The digits depend on the number of lines, so all suffixes of one attribute have equal
        // width and sort in line order: 99 lines run from "_01" to "_99", 100 lines from "_0001"
        // to "_0100".
        int width = n < 100 ? 2 : n < 10000 ? 4 : n < 1000000 ? 6 : 8;
        for (size_t l = 0; l < n; ++l) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "_%.*d", width, (int)(l + 1));
            add_user_value(current_document, data, title + suffix, lines[l]);
        }
    }
    return data;
}

// Gives each detail a null entry in the cache, which write_plmxml_instances reads as "no view
// yet". Clearing first drops pointers from an earlier document.
static void list_details_for_views(gco_block* block)
{
    view_cache.clear();
    std::vector<int> details;
    for (int k = 0; k < block->count; ++k)
        if (entry_type(block, k) == GCO_DETAIL) details.push_back(k);
    print_info_msg("DETAIL : Total : %d\n", (int)details.size());
    for (int id : details) {
        print_info_msg("DETAIL : ID : %d\n", id);
        view_cache[id] = nullptr;
    }
}

// Creates one instance per entry under the parent and a view where the detail has none yet.
// Recursion happens only when a view is created, so a sub-assembly used by ten dittos is descended
// into once and referred to ten times.
void write_plmxml_instances(const char* file_name, gco_block* block, int parent_entry, ProductRevisionView* parent_view,
                            InstanceGraph* graph)
{
    int count = 0;
    int* list = nullptr;
    // A negative parent selects the top level; otherwise the parent is a ditto, and the children
    // are the dittos inside its detail.
    if (parent_entry < 0) get_top_level_entries(block, &count, &list);
    else get_child_dittos(block, get_ditto_detail(block, parent_entry), &count, &list);
    for (int k = 0; k < count; ++k) {
        int h = list[k];
        double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        int d = 0, c = DETAIL_LEAF;
        // A negative list entry has no ditto behind it. It keeps the identity matrix, detail 0 and
        // the leaf class set above, so it still gets an instance, a view and a representation.
        if (h >= 0) {
            d = get_ditto_detail(block, h);
            get_ditto_matrix4x4(block, h, matrix);
            c = classify_detail(block, d);
        }
        ProductInstance* instance = current_document->Create<ProductInstance>();
        graph->AddInstance(instance);
        parent_view->AddInstanceRef(instance);
        if (use_instance_names && h >= 0) {
            char* name = get_entry_name(block, h);
            if (name) instance->SetName(make_plmxml_string(name));
            std::free(name);
        }
        plmxml_api::Transf transform;
        transform.FromMatrix4x4(matrix);
        instance->AddTransform(transform);

        ProductRevisionView* view = nullptr;
        // Detail numbers below 1 bypass the cache, so each such instance gets a view of its own.
        if (d >= 1 && view_cache.count(d)) view = view_cache[d];
        if (!view) {
            view = current_document->Create<ProductRevisionView>();
            graph->AddStructureRevisionView(view);
            // With instance names on, the shared view takes the name of the ditto that used the
            // detail first; later dittos do not rename it.
            char* name = (use_instance_names && h >= 0) ? get_entry_name(block, h) : get_entry_name(block, d);
            if (name) view->SetName(make_plmxml_string(name));
            // A sub-assembly without geometry gets no representation, as there is no part file to
            // point at.
            if (c == DETAIL_LEAF || c == DETAIL_SUB_ASSEMBLY_WITH_GEOMETRY) {
                Representation* representation = current_document->Create<Representation>();
                if (name) representation->SetName(make_plmxml_string(name));
                view->AddRepresentation(representation);
                // use_ref_jt decides which of the two path attributes is preferred; the other one
                // is the fallback when the preferred one is absent.
                char* first = use_ref_jt ? get_refassyname_path(block, d) : get_mpartname_path(block, d);
                char* path = first ? first : (use_ref_jt ? get_mpartname_path(block, d) : get_refassyname_path(block, d));
                if (first && path != first) std::free(first);
                if (path) {
                    representation->SetExternalRefURI(make_plmxml_string(path));
                    representation->SetFormat(make_plmxml_string(representation_format_of(path).c_str()));
                } else {
                    representation->SetExternalRefURI(make_plmxml_string("No referenced part"));
                    representation->SetFormat(make_plmxml_string("unknown"));
                }
                std::free(path);
            }
            std::free(name);
            if (d >= 1) {
                UserData* data = make_plmxml_user_data(block, d, view);
                if (data) view->AddUserData(data);
                // The view must be cached before the recursion: a detail reached again from below
                // then finds it and is not entered a second time, which also ends the descent if a
                // detail contains itself.
                view_cache[d] = view;
                if (c == DETAIL_SUB_ASSEMBLY || c == DETAIL_SUB_ASSEMBLY_WITH_GEOMETRY)
                    write_plmxml_instances(file_name, block, h, view, graph);
            }
        }
        // Set for new and cached views alike; this reference ties the placement to the shared
        // content.
        instance->SetPartURI(Handle(view));
    }
    // The list comes from one of the two calls at the top and belongs to this call, so each
    // recursion level frees its own.
    std::free(list);
}

// A null block returns before anything is created. The order matters: toolkit initialisation,
// document, root view, cache seeding, instances, and saving last.
int write_plmxml_file(gco_block* block, const char* file_name, const char* author)
{
    if (!block) return 0;
    plmxml_api::Initialize();
    Document document;
    current_document = &document;
    document.SetAuthor(make_plmxml_string(author ? author : "Corvane PLMXML V1.0.0"));
    // Date and time are local time, written as day/month/year and 24-hour clock. tm_mon counts
    // from 0 and tm_year from 1900, hence the two additions.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    document.SetDate(make_plmxml_string(text));
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    document.SetTime(make_plmxml_string(text));
    InstanceGraph* graph = document.AddProductDef()->AddInstanceGraph();

    ProductRevisionView* root = document.Create<ProductRevisionView>();
    std::string root_name;
    char* design_text = nullptr;
    // The root name comes from the design if the option is set, otherwise from the output file. A
    // null design name becomes an empty root name.
    if (design_name) {
        design_text = get_design_name(block, 0);
        print_info_msg("Root node using DESIGN NAME %s\n", design_text ? design_text : "");
        root_name = design_text ? design_text : "";
    } else if (file_name) {
        std::string name = file_name;
        size_t cut = name.find_last_of('\\');
        if (cut == std::string::npos) cut = name.find_last_of('/');
        // The file name is used only if a separator is followed by at least two characters.
        // "/out/top.plmxml" gives "top", while a bare "top.plmxml" has no separator and falls back
        // to the design name.
        if (cut != std::string::npos && name.size() - cut - 1 >= 2) {
            name = name.substr(cut + 1);
            size_t dot = name.find_last_of('.');
            if (dot != std::string::npos) name.resize(dot);
            root_name = name;
            print_info_msg("Root node using OUTPUT File NAME %s\n", root_name.c_str());
        } else {
            design_text = get_design_name(block, 0);
            root_name = design_text ? design_text : "";
        }
    } else {
        design_text = get_design_name(block, 0);
        root_name = design_text ? design_text : "";
        print_info_msg("Root node using DESIGN NAME %s (no file name)\n", root_name.c_str());
    }
    // Still null when the name came from the file, which free accepts.
    std::free(design_text);
    root->SetName(make_plmxml_string(root_name.c_str()));
    // Entry 0 is the one the design name is read from; its attributes go to the root view.
    UserData* root_data = make_plmxml_user_data(block, 0, root);
    if (root_data) root->AddUserData(root_data);
    graph->AddStructureRevisionView(root);
    graph->AddRootRef(root);

    // Has to run before the instances are written, because it empties the cache and would
    // otherwise discard their views.
    list_details_for_views(block);
    write_plmxml_instances(file_name, block, -1, root, graph);

    plmxml_api::Result result = document.Save(file_name, plmxml_api::Configuration());
    int code = FOOTER_CREATED;
    if (result.IsError()) {
        std::printf("%s\n", result.Message().c_str());
        code = FOOTER_WRITE_FAILED;
    }
    print_result_footer("PLMXML", "", file_name ? file_name : "", 1, code);
    // The document is local and the cached views were created by it, so both references are
    // dropped before it goes out of scope.
    current_document = nullptr;
    view_cache.clear();
    return 0;
}
