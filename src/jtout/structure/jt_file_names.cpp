// JT file names of part nodes.
#include "jtout/structure/jt_file_names.h"

#include "jtout/structure/external_naming.h"
#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/jt_node_naming.h"
#include "jtout/structure/name_sanitize.h"
#include "jtout/structure/part_script.h"
#include "jtout/structure/jt_exporter.h"
#include "model/message_printers.h"
#include "model/part_export.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_string.h"
#include "platform/jtk/jtk_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Decides which JT file a part or assembly node points to, and exports single nodes or sub-trees
// to files of their own. In a structure-only run the name comes from the put-part script when one
// is active, else from the detail's reference attributes, else from the node name. In a hybrid run
// it comes from the external naming table, with the referenced name as fallback. Names read from
// attributes for a path are first kept from climbing out of their folder. The outcome is mostly
// written straight onto the node, so a node must exist before it is named.
enum { LONGEST_ASSEMBLY_REFERENCE = 510 };

// The first text value of the attribute, or null.
static const char* first_text(const attribute& attr)
{
    // The value type is tested before the text member is read, since the values are stored by type
    // and only 't' marks text.
    if (attr.value_type != 't' || attr.nvalues < 1 || !attr.values) return nullptr;
    return attr.values[0].t;
}

static bool structure_only_run()
{
    PutPartScript* script = PutPartScript::instance(0);
    return assembly_only || create_part_lib || (script && script->isInitialised());
}

// Replaces each path component that is exactly ".." by "_", with either slash as separator.
// "../../a" becomes "_/_/a", while "a..b" stays as it is.
std::string jt_name_kept_below(const std::string& name)
{
    std::string kept = name;
    for (size_t start = 0;;) {
        size_t end = kept.find_first_of("/\\", start);
        const size_t length = (end == std::string::npos ? kept.size() : end) - start;
        if (length == 2 && kept.compare(start, 2, "..") == 0) {
            kept.replace(start, 2, "_");
            // The replacement is one character shorter, so the separator has moved left by one.
            // Without this step the scan of "../../a" would resume inside the second ".." and miss
            // it.
            if (end != std::string::npos) end -= 1;
        }
        if (end == std::string::npos) return kept;
        start = end + 1;
    }
}

std::string part_node_file_stem(const char* node_name)
{
    // As the exporter names a node without a name.
    JtkString stem(node_name && *node_name ? node_name : "unnamed");
    // The string is sanitised in place, so the stem returned is the changed text.
    JtkSanitizeString::GetSanitizedFileName(stem);
    return stem.str();
}

// File name of the detail's reference attributes, the last match winning; `with_tag` adds
// the TAG attribute. Empty when none matched.
static std::string referenced_file_name(gco_data* entries, int detail_id, bool with_tag)
{
    const attributes* list = entries[detail_id].attributes;
    if (!list) return std::string();
    const char* env = std::getenv("ZIR_TESS_PATH");
    std::string folder = env ? env : ".";
    std::string result;
    bool refassy_met = false;
    for (int k = 0; k < list->count; ++k) {
        const attribute& attr = list->items[k];
        const char* text = first_text(attr);
        if (!text) continue;
        // The document's name, kept below the folder it is put in.
        const std::string kept = jt_name_kept_below(text);
        // Points into the string made for this attribute and is valid only until the end of this
        // loop pass; the result is therefore built as a copy.
        const char* value = kept.c_str();
        // The referenced file's own extension is replaced: with the folder "." the value
        // "sub/p1.prt" gives "./sub/p1.jt".
        if (std::strcmp(attr.name, "EXT_REF_PART") == 0) {
            std::string dir, base, ext;
            split_path_parts((folder + "/" + value).c_str(), &dir, &base, &ext);
            result = (dir.empty() ? base : dir + "/" + base) + ".jt";
        } else if (std::strcmp(attr.name, "REFASSYNAME") == 0) {
            // Only the base name is used, without directory or folder. The flag makes this name
            // outrank MPARTNAME in either order: an earlier one is overwritten here and a later
            // one is ignored. A later EXT_REF_PART or TAG still replaces it.
            std::string dir, base, ext;
            split_path_parts(value, &dir, &base, &ext);
            result = base + ".jt";
            refassy_met = true;
        } else if (std::strcmp(attr.name, "MPARTNAME") == 0 && !refassy_met) {
            // The value is not split here, so an extension in it stays: "p1.prt" ends up as
            // "p1.prt.jt".
            result = folder + "/" + value + ".jt";
        } else if (with_tag && std::strcmp(attr.name, "TAG") == 0) {
            result = folder + "/" + value + ".jt";
        }
    }
    return result;
}

static void check_part_name(JtkHierarchy* node)
{
    if (node && !node->getName().isUTF8Encoded()) print_info_msg("Name of part is NOT UTF8 encoded \n");
}

std::string leaf_part_jt_file_name(gco_data* entries, int detail_id)
{
    if (!entries || detail_id < 0 || !entries[detail_id].attributes) return std::string();
    PutPartScript* script = PutPartScript::instance(0);
    // With an active script the result is empty, because set_assembly_node_reference_name then
    // does the naming.
    if (script && script->isInitialised()) return std::string();
    std::string name;
    if (structure_only_run()) name = referenced_file_name(entries, detail_id, true);
    if (assembly_only) {
        // The second lookup leaves TAG out. A name from the other attributes thus beats a TAG that
        // came later in the list, and the TAG name remains only when nothing else matched.
        std::string referenced = referenced_file_name(entries, detail_id, false);
        if (!referenced.empty()) name = referenced;
    }
    return name;
}

void set_referenced_part_file_name(gco_data* entries, int detail_id, JtkHierarchy* node)
{
    if (!entries || !node || detail_id < 0) return;
    check_part_name(node);
    std::string name = referenced_file_name(entries, detail_id, false);
    // Without a matching attribute the node keeps the file name it has.
    if (!name.empty()) node->setJtFileName(JtkString(name));
}

const char* lookup_external_detail_name(const char* base_name, const char* extension)
{
    ExternalDetailNaming* table = ExternalDetailNaming::instance(nullptr);
    if (!table || !base_name) return nullptr;
    // The extension picks the lookup: null searches by base name alone.
    return extension ? find_detail_name_with_extension(table, base_name, extension)
                     : find_detail_name(table, base_name);
}

const char* make_external_jt_file_name(const char* name)
{
    ExternalDetailNaming* table = ExternalDetailNaming::instance(nullptr);
    if (!table || !name) return nullptr;
    return makeFileName(table, name, 0);
}

// Returns 1 once the script has taken charge of the name, even when the node is null or refuses
// it, and 0 when there is no active script or the name is unusable. On 0 setJtFilename goes on to
// the attributes.
int set_assembly_node_reference_name(const char* node_name, JtkHierarchy* node)
{
    PutPartScript* script = PutPartScript::instance(0);
    if (!script || !script->isInitialised()) return 0;
    if (!node_name) {
        print_error_msg("Assembly nodes JT part reference name unknown !\n");
        ++error_count;
        return 0;
    }
    // A name of exactly 510 characters still passes.
    if (std::strlen(node_name) > LONGEST_ASSEMBLY_REFERENCE) {
        print_error_msg("Assembly nodes JT part name too long ! [%s]\n", node_name);
        ++error_count;
        return 0;
    }
    // The sanitiser edits its argument, so it gets a writable copy that includes the terminating
    // zero.
    std::vector<char> name(node_name, node_name + std::strlen(node_name) + 1);
    sanitize_node_name(name.data());
    std::string reference;
    // For a node "door" and the output path "/out/car.jt" a per-part script gives "./car/door.jt";
    // otherwise the reference is "./door.jt". The output name is only needed for the per-part
    // folder.
    if (plmxml_only || write_stepbom || !script->isPerPart()) {
        reference = std::string("./") + name.data() + ".jt";
    } else {
        std::string dir, base, ext;
        split_path_parts(output_jt_path ? output_jt_path : "", &dir, &base, &ext);
        reference = "./" + base + "/" + name.data() + ".jt";
    }
    if (node && node->setJtFileName(JtkString(reference)))
        print_info_msg("Assembly nodes JT part reference name [%s]\n", reference.c_str());
    else
        print_warn_msg("Assembly nodes JT part reference name [%s] NOT SET \n", reference.c_str());
    return 1;
}

// The hybrid-assembly naming of a leaf part that references another file.
static void set_hybrid_file_name(gco_data* entries, int detail_id, JtkHierarchy* part, JtkPartTable* hybrid_table,
                                 const std::string& part_name)
{
    print_debug_msg("  Checking for Hybrid JT Files\n");
    const attributes* list = entries[detail_id].attributes;
    const char* refassy = nullptr;
    bool jt_reference = false;
    for (int k = 0; list && k < list->count; ++k) {
        const char* value = first_text(list->items[k]);
        if (!value) continue;
        if (std::strcmp(list->items[k].name, "REFASSYNAME") == 0) {
            refassy = value;
            print_debug_msg("    Found REFASSYNAME - %s\n", value);
        } else if (std::strcmp(list->items[k].name, "REFASSYTYPE") == 0) {
            if (std::strcmp(value, "jt") != 0) break;
            print_debug_msg("    Found REFASSYTYPE - JT\n");
            jt_reference = true;
        }
        // Both facts are known, so the rest of the list need not be read.
        if (refassy && jt_reference) break;
    }
    if (!refassy) {
        print_error_msg("Expected REFASSYNAME in GCO ID [%d]\n", detail_id);
        return;
    }
    std::string dir, base, ext;
    split_path_parts(refassy, &dir, &base, &ext);
    // An empty extension is passed as null to select the lookup by base name alone.
    const char* found = lookup_external_detail_name(base.c_str(), ext.empty() ? nullptr : ext.c_str());
    std::string mapped = found ? found : "";
    if (found) {
        print_debug_msg("    setName       - [%s]  %s (Renamed)\n", mapped.c_str(), jt_reference ? "JT Ref :" : "");
        // The node takes its mapped name before any sanitising; the sanitised form below goes into
        // the file name only.
        part->setName(JtkString(mapped));
    } else if (jt_reference) {
        part->setName(JtkString(base));
    }
    // The mapped name also names the file only for a reference that is not JT. For a JT reference
    // the node may be renamed, but its file is looked up under the original base name, as that
    // file already exists under it.
    bool named = false;
    if (found && !jt_reference) {
        if (name_sanitising) {
            int changed = 0;
            mapped = sanitised_node_name(mapped, &changed);
            if (changed) print_debug_msg("    setName       - [%s]  (Sanitized)\n", mapped.c_str());
        }
        const char* file_name = make_external_jt_file_name(mapped.c_str());
        if (file_name) {
            part->setJtFileName(JtkString(file_name));
            print_debug_msg("    setJtFilename - [%s]  (Renamed)\n", file_name);
            named = true;
        }
    }
    if (!named) {
        const char* file_name = make_external_jt_file_name(base.c_str());
        // When the table gives no file name, the reference is used exactly as the attribute holds
        // it, with directory and extension.
        std::string set = file_name ? file_name : refassy;
        part->setJtFileName(JtkString(set));
        print_debug_msg("    setJtFilename - [%s] (JT Node)\n", set.c_str());
    }
    if (jt_reference) {
        // The message shows the name the part had on entry, while the part enters the table with
        // the name set above.
        print_debug_msg("    Add to Hybrid Table - [%s]\n", part_name.c_str());
        if (hybrid_table) hybrid_table->addNode(part);
    }
}

void setJtFilename(gco_data* entries, int detail_id, const char* node_name, JtkHierarchy* part,
                   JtkPartTable* hybrid_table)
{
    if (!entries || !part || detail_id < 0) return;
    check_part_name(part);
    std::string part_name = part->getName().str();
    // Both ways through this branch return, so hybrid naming never applies to a structure-only
    // run.
    if (structure_only_run()) {
        if (set_assembly_node_reference_name(node_name, part) == 1) return;
        std::string name = referenced_file_name(entries, detail_id, true);
        if (name.empty()) {
            print_error_msg("default part name to [%s]\n", node_name ? node_name : "NULL");
            // The last resort is the bare node name, without a folder or ".jt" added here.
            if (node_name) part->setJtFileName(JtkString(node_name));
            return;
        }
        part->setJtFileName(JtkString(name));
        return;
    }
    if (hybrid_jt) set_hybrid_file_name(entries, detail_id, part, hybrid_table, part_name);
}

static std::string sanitised_when_asked(JtkCADExporter* exporter, const char* text)
{
    std::string copy = text ? text : "";
    if (exporter->isOptionSet(JT_OPTION_NAME_SANITIZE)) copy = sanitised_node_name(copy, nullptr);
    return copy;
}

// Returns 0 on every path, so the result does not tell whether a name was set. With the folder
// "car" and the name "door", a per-part structure gives "car/door.jt" and full shatter "door.jt";
// other structures leave the node alone.
int set_node_jt_file_name(JtkHierarchy* node, const char* folder, const char* name, void* export_data,
                          JtkCADExporter* exporter)
{
    if (!export_data || !exporter || !node) return 0;
    std::string folder_copy = sanitised_when_asked(exporter, folder), name_copy = sanitised_when_asked(exporter, name);
    if (exporter->isOptionSet(JT_OPTION_MONOLITHIC)) return 0;
    if (exporter->isOptionSet(JT_OPTION_PER_PART)) node->setJtFileName(JtkString(folder_copy + "/" + name_copy + ".jt"));
    else if (exporter->isOptionSet(JT_OPTION_FULL_SHATTER)) node->setJtFileName(JtkString(name_copy + ".jt"));
    return 0;
}

void export_jt_node(JtkCADExporter* exporter, JtkHierarchy* node, const char* name)
{
    // With export_parts the work goes to the ExportPart object, and neither the node nor
    // exportToJT is used. The sub folder is set or cleared each time because the object is shared
    // and would otherwise keep the choice of an earlier call.
    if (export_parts) {
        ExportPart* part = ExportPart::instance();
        if (exporter && exporter->isOptionSet(JT_OPTION_PER_PART)) part->setSubFolder();
        else part->clearSubFolder();
        part->setPaths(name);
        part->runTranslation();
    } else if (exporter && exporter->exportToJT(node) == 0) {
        ++error_count;
        std::printf("Error : JT Exporter failed\n");
        print_error_msg("JT Exporter failed\n");
    }
    std::fflush(stdout);
    if (progress_stream) std::fflush(progress_stream);
}

int export_sub_tree_as_jt(JtkHierarchy* node, const char* output_path, const char* name, void* export_data,
                          JtkCADExporter* exporter, const char* part_name)
{
    if (!export_data || !exporter) return 0;
    std::string name_copy = sanitised_when_asked(exporter, name);
    int structure = 0;
    exporter->getOption(JT_QUERY_STRUCTURE, structure);
    std::string path;
    // Full shatter, PLM XML and STEP BOM runs use the output path itself. For per part, "/out/car"
    // and "door" give "/out/car/door". Another structure leaves the path empty, and the call ends
    // before the exporter is changed.
    if (structure == JT_STRUCTURE_FULL_SHATTER || plmxml_only || write_stepbom) path = output_path ? output_path : "";
    else if (structure == JT_STRUCTURE_PER_PART) path = std::string(output_path ? output_path : "") + "/" + name_copy;
    if (path.empty()) return 0;
    print_debug_msg("JT Export Path [%s]\n", path.c_str());
    exporter->setOutputPath(JtkString(path));
    if (libra) exporter->setOption(JT_OPTION_LIBRA);
    int version = 0;
    exporter->getOption(JT_QUERY_VERSION, version);
    print_debug_msg("JT File Version [%d]\n", jt_file_version_code(version));
    // The sub-tree is written with the monolithic structure for this one call. The structure read
    // above is put back afterwards, its value serving as the option code, so that later exports
    // and the option tests in set_node_jt_file_name see the run's own setting.
    exporter->setOption(JT_OPTION_MONOLITHIC);
    export_jt_node(exporter, node, part_name);
    exporter->setOption(structure);
    return 0;
}
