// Root JT file path and name sanitising setup, ditto node names, unique instance names and
// the output units of the JT export.
#include "jtout/structure/jt_node_naming.h"

#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/external_naming.h"
#include "jtout/structure/jt_exporter.h"
#include "jtout/structure/name_sanitize.h"
#include "jtout/structure/reuse_parts.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/file_path_split.h"
#include "model/gco_entries.h"
#include "model/generic_containers.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Source-system code of data read from Inventor by the program's own identity ("w").
static const int source_system_w = 119;
// Tolerance of the units table, in millimetres per unit.
static const double units_match_tol = 0.1;
// Room kept beyond a name for its sanitised form.
static const size_t sanitise_room = 10;

// Rows are tried from the top, and the caller allows 0.1 of difference. The closest two factors,
// 1.0 and 10.0, lie 9 apart, so at most one row can match a unit; a new row must keep more than
// 0.2 from its neighbours.
static const struct {
    double mm_per_unit;
    const char* name;
    int code;
} units_table[] = {
    {1.0, "MILLIMETERS", 2}, {25.4, "INCHES", 7}, {10.0, "CENTIMETERS", 3},
    {1000.0, "METERS", 5},   {304.8, "FEET", 8},  {914.4, "YARDS", 9},
};

// Type 't' is tested before the union member t is read, and a count below 1 or a null array gives
// null. Further values of the attribute are ignored. The pointer belongs to the attribute.
static const char* text_value(const attribute& attr)
{
    if (attr.value_type != 't' || attr.nvalues < 1 || !attr.values) return nullptr;
    return attr.values[0].t;
}

// An attribute with the right name but without a text value is passed over, and the search goes on
// to the next one. Names are compared with their case. The index is not checked here, so the
// caller must pass a valid entry.
const char* first_named_text_attribute(gco_data* items, int gco_id, const char* attribute_name)
{
    attributes* list = items[gco_id].attributes;
    if (!list || !list->items) return nullptr;
    for (int k = 0; k < list->count; ++k)
        if (std::strcmp(list->items[k].name, attribute_name) == 0 && text_value(list->items[k]))
            return text_value(list->items[k]);
    return nullptr;
}

// Walks the list backwards, so that the first hit is the last in list order. For MPARTNAME texts
// "a" and then "b" this gives "b", where first_named_text_attribute gives "a".
const char* last_named_text_attribute(gco_data* items, int gco_id, const char* attribute_name)
{
    attributes* list = items[gco_id].attributes;
    if (!list || !list->items) return nullptr;
    for (int k = list->count - 1; k >= 0; --k)
        if (std::strcmp(list->items[k].name, attribute_name) == 0 && text_value(list->items[k]))
            return text_value(list->items[k]);
    return nullptr;
}

// The last TAG (key 1001) text of the entry's own attributes, or null.
static const char* last_tag_text(gco_data* items, int gco_id)
{
    attributes* list = items[gco_id].attributes;
    if (!list || !list->items) return nullptr;
    // Matches on the numeric key, not on the attribute's name as the two searches above do.
    for (int k = list->count - 1; k >= 0; --k)
        if (list->items[k].key == ATTR_KEY_TAG && text_value(list->items[k])) return text_value(list->items[k]);
    return nullptr;
}

// `name` must have room for JT_NODE_NAME_SIZE characters. A longer text is cut to 1023 characters
// and the terminator; null gives an empty name.
static void copy_name(char* name, const char* text)
{
    std::snprintf(name, JT_NODE_NAME_SIZE, "%s", text ? text : "");
}

// The three texts are cleared first, so a null path or a failed split leaves them empty, and
// several callers test base.empty() instead of the result. `path` must not point into one of the
// three outputs, as it would be cleared before it is copied.
int split_path_parts(const char* path, std::string* directory, std::string* base, std::string* extension)
{
    directory->clear();
    base->clear();
    extension->clear();
    if (!path) return -1;
    // split_file_path gets a writable copy, so the caller's text stays as it is. The parts are
    // taken into strings before the copy is freed.
    char* copy = strdup(path);
    if (!copy) return -1;
    char *dir = nullptr, *name = nullptr, *ext = nullptr;
    int result = split_file_path(copy, &dir, &name, &ext);
    if (result == 0) {
        if (dir) *directory = dir;
        if (name) *base = name;
        if (ext) *extension = ext;
    }
    std::free(copy);
    return result;
}

std::string sanitised_node_name(const std::string& name, int* changed)
{
    // sanitize_node_name works in place, and its result may be longer than the name. A 5-character
    // name gets 5 + 1 + 10 = 16 bytes.
    std::vector<char> buffer(name.size() + 1 + sanitise_room);
    std::memcpy(buffer.data(), name.c_str(), name.size() + 1);
    int was_changed = sanitize_node_name(buffer.data());
    if (changed) *changed = was_changed;
    return std::string(buffer.data());
}

// Sanitises a name in place (1 when it changed).
static int sanitise_text(std::string* text)
{
    int changed = 0;
    *text = sanitised_node_name(*text, &changed);
    return changed;
}

void setup_name_sanitising(JtkConfig* config, JtkCADExporter* exporter, const char* output_path)
{
    NameSanitizeManager* manager = NameSanitizeManager::instance(1);
    // Without the manager, the configuration or the exporter, name_sanitising keeps the value it
    // had, and the path below is built by that value.
    if (manager && config && exporter) {
        int update_changed = exporter->isOptionSet(JT_OPTION_UPDATE_CHANGED);
        name_sanitising = exporter->isOptionSet(JT_OPTION_NAME_SANITIZE) ? 1 : 0;
        if (verbose) {
            print_debug_msg("Name Sanitize       : %s\n", name_sanitising ? "ON" : "OFF");
            print_debug_msg("Update Change Parts : %s\n", update_changed ? "ON" : "OFF");
        }
        manager->setup(name_sanitising);
        if (update_changed) exporter->setOption(JT_OPTION_UPDATE_CHANGED_SET);
        else manager->disable_update_check();
    }

    // The old path goes before the split, so that an output path without a base name leaves null
    // and not the path of an earlier call. `output_path` must therefore not be output_jt_path
    // itself.
    std::free(output_jt_path);
    output_jt_path = nullptr;
    std::string directory, base, extension;
    split_path_parts(output_path, &directory, &base, &extension);
    if (base.empty()) return;
    std::string root_file = base;
    // "out/a.JT" gives the root file "a", but "out/a.step" gives "a.step" and so the path
    // "out/a.step.jt": a foreign extension stays part of the name.
    if (!extension.empty() && compare_names_nocase(extension.c_str(), "jt") != 0) root_file += "." + extension;
    // Sanitised before the directory is put in front, so the folder part of the path is left as
    // given. root_name_sanitised is written only when sanitising is on.
    if (name_sanitising) root_name_sanitised = sanitise_text(&root_file);
    if (directory.empty()) {
        directory = ".";
        if (output_directory && *output_directory) {
            print_info_msg("Using CommonDir path [%s]\n", output_directory);
            directory = output_directory;
        }
    }
    std::string path = directory + "/" + root_file + ".jt";
    output_jt_path = strdup(path.c_str());
}

int check_external_detail_naming(JtkConfig* config, JtkCADExporter* exporter, const char* /*output_path*/)
{
    // Without a naming file there is nothing to check, which counts as success.
    if (!ext_detail_naming) return 1;
    // The naming file is handed to instance here, while the renaming routines below pass null and
    // report a missing or empty table as an error.
    ExternalDetailNaming* table = ExternalDetailNaming::instance(ext_detail_naming);
    if (table && get_list_count(table) == 0) {
        ++error_count;
        print_screen_msg("Error : External Detail Naming file is not valid\n");
        print_error_msg("Error : External Detail Naming file is not valid\n");
        return 0;
    }
    // The steps below matter only to hybrid JT; in other runs a filled table is enough.
    if (!hybrid_jt || !table || !config || !exporter) return 1;
    int structure = 0;
    exporter->getOption(JT_QUERY_STRUCTURE, structure);
    // For these two structures the exporter is switched to the custom option and the table gets
    // the matching layout. With another structure both are left as they are.
    if (structure == JT_STRUCTURE_PER_PART) {
        exporter->setOption(JT_OPTION_CUSTOM);
        table->use_per_part_layout();
    } else if (structure == JT_STRUCTURE_FULL_SHATTER) {
        exporter->setOption(JT_OPTION_CUSTOM);
        table->use_flat_layout();
    }
    return 1;
}

// A continuation line written whatever the printer called before it did.
static void print_forced_continuation(const char* format, const char* text)
{
    // The flag is put back afterwards, so that later continuation lines again follow the printer
    // call they belong to.
    int saved = last_print_enabled;
    last_print_enabled = 1;
    print_continue_msg(format, text);
    last_print_enabled = saved;
}

// Looks through the design entries for the first MPARTNAME that the table maps, renames the root
// after it and stops. setup_name_sanitising has to run earlier: while output_jt_path is null, the
// node gets its new name but no path is changed.
void rename_root_by_external_naming(gco_block* block, JtkHierarchy* root)
{
    if (is_sub_part || !root) return;
    std::string root_name = root->getName().str();
    // This is only reported; the name is used further as it is.
    if (!root->getName().isUTF8Encoded()) print_info_msg("Name of node is NOT UTF8 encoded \n");
    if (!ext_detail_naming) return;
    ExternalDetailNaming* table = ExternalDetailNaming::instance(nullptr);
    if (!table || get_list_count(table) == 0) {
        print_forced_continuation("External Detail Naming : ERROR : Unable to rename Part Node [%s]\n",
                                  root_name.c_str());
        return;
    }
    for (int k = 0; k < block->count; ++k) {
        if (!block->items[k].header || block->items[k].header->type != GCO_DESIGN || !block->items[k].attributes)
            continue;
        attributes* list = block->items[k].attributes;
        // An MPARTNAME that the table does not know does not end the search: the next attribute,
        // and then the next design entry, is tried.
        for (int a = 0; a < list->count; ++a) {
            if (std::strcmp(list->items[a].name, "MPARTNAME") != 0 || !text_value(list->items[a])) continue;
            const char* mapped = lookup_detail_name(table, text_value(list->items[a]));
            if (!mapped) continue;
            std::string new_name = mapped;
            // The node takes the mapped name as it stands. Sanitising further down works on a copy
            // meant for the file path.
            root->setName(JtkString(new_name));
            std::string directory, base, extension;
            // The path is rebuilt only when the old one has a directory, a base and an extension.
            // With the mapped name "P1", "out/a.jt" becomes "out/P1.jt"; the folder and the
            // extension are kept.
            if (output_jt_path && split_path_parts(output_jt_path, &directory, &base, &extension) == 0 &&
                !directory.empty() && !base.empty() && !extension.empty()) {
                std::string file_name = new_name;
                if (name_sanitising) root_name_sanitised = sanitise_text(&file_name);
                std::string path = directory + "/" + file_name + "." + extension;
                // The new path is already built from copies, so the old text can go before the
                // pointer is replaced.
                std::free(output_jt_path);
                output_jt_path = strdup(path.c_str());
                print_debug_msg("External Detail Naming : Renamed Expected %s output root file [%s]\n",
                                root_name_sanitised ? "(sanitized)" : "", path.c_str());
                // With per-part output the folder for reused parts carries the root file's name,
                // so it has to follow the renaming: "out/P1" for the path "out/P1.jt".
                if (library_file && per_part_flag) {
                    std::string target = directory + "/" + file_name;
                    print_info_msg("Reuse Parts - reset target Dir [%s]\n", target.c_str());
                    ReusePartManager::instance()->set_target_dir(target.c_str());
                }
                if (hybrid_jt) {
                    ExternalDetailNaming::set_custom_output_root(table, directory.c_str(), new_name.c_str());
                    std::string root_file = new_name + "." + extension;
                    print_debug_msg("External Detail Naming : Root JT Node [%s]\n", root_file.c_str());
                    root->setJtFileName(JtkString(root_file));
                }
            }
            // The first mapped name settles the matter, even when the path could not be rebuilt;
            // later MPARTNAME texts are not looked at.
            return;
        }
    }
}

// `name` is written only together with the result 1, so on 0 the caller's buffer is unchanged and
// another source can fill it.
int external_assembly_node_name(gco_data* items, int detail_id, char* name)
{
    if (!ext_detail_naming) return 0;
    ExternalDetailNaming* table = ExternalDetailNaming::instance(nullptr);
    if (!table || get_list_count(table) == 0) {
        // Starts as an empty text, so that the message below has something to print when the
        // detail has no TAG.
        char tag[JT_NODE_NAME_SIZE] = "";
        get_tag_attribute(items, detail_id, tag, sizeof tag);
        print_forced_continuation("External Detail Naming : ERROR : Unable to rename assy node [%s]\n", tag);
        return 0;
    }
    if (!items[detail_id].header || items[detail_id].header->type != GCO_DETAIL || !items[detail_id].attributes)
        return 0;
    attributes* list = items[detail_id].attributes;
    // The whole list is searched for REFASSYNAME before the first MPARTNAME is tried, so a mapped
    // assembly name wins wherever it stands in the list.
    for (int a = 0; a < list->count; ++a) {
        if (std::strcmp(list->items[a].name, "REFASSYNAME") != 0 || !text_value(list->items[a])) continue;
        std::string directory, base, extension;
        // Only the file part counts: "d/sub.asm" is looked up as "sub" with the extension "asm",
        // and "d/sub" as "sub" alone. A text that cannot be split, or has no base name, is passed
        // over.
        if (split_path_parts(text_value(list->items[a]), &directory, &base, &extension) != 0 || base.empty()) continue;
        const char* mapped = extension.empty()
                                 ? lookup_detail_name(table, base.c_str())
                                 : lookup_detail_name_with_extension(table, base.c_str(), extension.c_str());
        if (mapped) {
            copy_name(name, mapped);
            return 1;
        }
    }
    // Unlike the assembly name, the MPARTNAME text is looked up whole, with any folder or
    // extension it holds.
    for (int a = 0; a < list->count; ++a) {
        if (std::strcmp(list->items[a].name, "MPARTNAME") != 0 || !text_value(list->items[a])) continue;
        const char* mapped = lookup_detail_name(table, text_value(list->items[a]));
        if (mapped) {
            copy_name(name, mapped);
            return 1;
        }
    }
    return 0;
}

int units_name_and_code(double mm_per_unit, const char** name)
{
    for (const auto& row : units_table) {
        if (std::fabs(mm_per_unit - row.mm_per_unit) <= units_match_tol) {
            if (name) *name = row.name;
            return row.code;
        }
    }
    if (name) *name = "UNKNOWN";
    return 0;
}

// Output units fixed when unset: inches for source-system code 119, else the model's units.
// Scaling a whole block into other units is not part of this build: output units that differ
// from the model's become the model's (a counted warning), so that the JT files never carry a
// unit that does not fit their data.
static void fix_output_units(gco_block* block)
{
    // A negative factor stands for "unset". Only the low byte of the source system is compared, so
    // 0x177 counts as 119 (0x77) too.
    if (output_units_factor < 0)
        output_units_factor = (block->source_system & 0xff) == source_system_w ? 25.4 : units_factor;
    // With a model in millimetres (1.0) and output in inches (25.4) the difference is 24.4, so the
    // output factor goes back to 1.0 with one warning. The warning is built first, while both
    // factors still differ.
    if (std::fabs(units_factor - output_units_factor) > units_match_tol) {
        const char *from_name = nullptr, *to_name = nullptr;
        units_name_and_code(units_factor, &from_name);
        units_name_and_code(output_units_factor, &to_name);
        print_warn_msg("WARN - Output data stays in %s : scaling to %s is not available\n", from_name, to_name);
        ++jt_warning_count;
        output_units_factor = units_factor;
    }
}

int compute_output_units_code(gco_block* block)
{
    // Comes before the lookup, so that the code describes the units the data is really written in.
    fix_output_units(block);
    output_units_code = units_name_and_code(output_units_factor, nullptr);
    return output_units_code;
}

int scale_output_units(gco_block* block)
{
    output_units_code = units_name_and_code(units_factor, nullptr);
    fix_output_units(block);
    // The test avoids a division by zero. scale_factor is divided again at every call, so a second
    // call for the same block would change it twice.
    if (units_factor != 0) scale_factor /= units_factor;
    return 0;
}

// The ditto's data must be present, as it is read without a test. `*status` is set only where
// MPARTNAME or REFASSYNAME is split, so the caller has to initialise it.
void jt_node_name(gco_data* items, int ditto_id, char* name, int source_system, int* status)
{
    const ditto* instance = static_cast<const ditto*>(items[ditto_id].data);
    int detail_id = instance->detail_id;
    // A name from the table is final: it gets neither an extension nor an expansion.
    if (external_assembly_node_name(items, detail_id, name)) return;

    if (use_instance_names) {
        char tag[JT_NODE_NAME_SIZE];
        // When the ditto's TAG cannot be read, `name` stays as the caller set it, and the detail's
        // names are not tried.
        if (get_tag_attribute(items, ditto_id, tag, sizeof tag) == 0) copy_name(name, tag);
        return;
    }
    // The switch is run-wide and is not taken back here, so it also holds for the dittos named
    // after this one.
    if ((source_system & 0xff) == source_system_w) cad_extension = 1;

    std::string directory, base, extension, node_name;
    if (cad_extension) {
        const char* part_file = first_named_text_attribute(items, detail_id, "MPARTNAME");
        if (part_file) {
            *status = split_path_parts(part_file, &directory, &base, &extension);
            // The folder is dropped and the extension kept: "d/part.prt" names the node
            // "part.prt".
            if (!base.empty()) node_name = extension.empty() ? base : base + "." + extension;
        }
        if (node_name.empty()) print_debug_msg("jt_node_name, failed to get MPARTNAME, will use TAG name\n");
    }
    if (node_name.empty()) {
        const char* reference = nullptr;
        // A hybrid reference counts only when some REFASSYTYPE of the detail is exactly "jt"; then
        // the last REFASSYNAME is used.
        if (hybrid_jt && items[detail_id].attributes) {
            bool jt_type = false;
            attributes* list = items[detail_id].attributes;
            for (int k = 0; k < list->count; ++k)
                if (std::strcmp(list->items[k].name, "REFASSYTYPE") == 0 && text_value(list->items[k]) &&
                    std::strcmp(text_value(list->items[k]), "jt") == 0)
                    jt_type = true;
            if (jt_type) reference = last_named_text_attribute(items, detail_id, "REFASSYNAME");
        }
        if (reference) {
            split_path_parts(reference, &directory, &base, &extension);
            if (!base.empty()) {
                // The extension is left out here: "x/gear.jt" names the node "gear".
                node_name = base;
                print_debug_msg("Hybrid JT node name [%s]\n", node_name.c_str());
            }
        }
        // Also reached when the reference had no base name, so the detail's TAG is the last resort
        // for both cases.
        if (node_name.empty()) {
            char tag[JT_NODE_NAME_SIZE];
            if (get_tag_attribute(items, detail_id, tag, sizeof tag) == 0) node_name = tag;
        }
    }

    if (expand_node_names) {
        std::string expansion;
        // The detail's own assembly file name comes first; the run-wide node_naming_name steps in
        // only when that gives no base name.
        const char* assembly_file = first_named_text_attribute(items, detail_id, "REFASSYNAME");
        if (assembly_file) {
            *status = split_path_parts(assembly_file, &directory, &base, &extension);
            expansion = base;
        }
        if (expansion.empty() && node_naming_name) {
            static std::string cached_expansion;
            // An empty cached text means that nothing usable has been found so far, so the split
            // is tried again at the next detail.
            if (cached_expansion.empty()) split_path_parts(node_naming_name, &directory, &cached_expansion, &extension);
            expansion = cached_expansion;
        }
        if (!expansion.empty()) {
            // The underscore is not counted: 300 + 209 = 509 characters pass and give a name of
            // 510, while 300 + 210 are refused. A refusal drops the expansion of this one name;
            // the option stays on for later ones.
            if ((int)(expansion.size() + node_name.size()) >= JT_EXPANDED_NAME_LIMIT) {
                print_warn_msg("disable ExpandNodeNames option name [%s_%s] is too long !\n", expansion.c_str(),
                               node_name.c_str());
                ++jt_warning_count;
            } else {
                node_name += "_" + expansion;
                print_info_msg("t 7 - DETAIL ID %s\n", node_name.c_str());
            }
        }
    }
    copy_name(name, node_name.c_str());
}

// Run-wide lists of the unique instance names and their use counts, at the same positions.
static Generic_Char_List* unique_names = nullptr;
static Generic_Int_List* unique_counts = nullptr;

void reset_jt_node_naming()
{
    // Deleting a null list does nothing, so a run without unique names can be reset too. The
    // pointers must go back to null, because unique_jt_node_name makes the lists only then.
    delete unique_names;
    delete unique_counts;
    unique_names = nullptr;
    unique_counts = nullptr;
}

void unique_jt_node_name(gco_data* items, int ditto_id, char* name, int* status)
{
    if (!items[ditto_id].attributes) return;
    const char* tag = last_tag_text(items, ditto_id);
    const char* part_name = last_named_text_attribute(items, ditto_id, "MPARTNAME");
    std::string source = tag ? tag : part_name ? part_name : "";
    if (!tag && !part_name) return;
    if (!unique_names) {
        unique_names = new Generic_Char_List();
        unique_counts = new Generic_Int_List();
    }
    *status = 1;
    // Looks up the source text, not the finished name, so that all uses of one TAG share a
    // counter.
    int position = unique_names->indexOf(source.c_str());
    if (position < 0) {
        unique_names->addTo(source.c_str());
        // The stored number is the suffix of the next use: "PIN" comes out as "PIN", then "PIN-1",
        // then "PIN-2". Both lists must grow together, since a position in one is used in the
        // other.
        unique_counts->add(1);
        copy_name(name, source.c_str());
        print_info_msg(tag ? "JT node name (unique) [%s] (TAG attr)\n" : "JT node name (unique) [%s] (MPART attr)\n",
                       name);
        return;
    }
    int count = unique_counts->getItem(position);
    std::snprintf(name, JT_NODE_NAME_SIZE, "%s-%d", source.c_str(), count);
    unique_counts->setItem(position, count + 1);
    print_info_msg(tag ? "JT node name (unique) [%s] TAG with appended UID\n"
                       : "JT node name (unique) [%s] MPART with appended UID\n",
                   name);
}
