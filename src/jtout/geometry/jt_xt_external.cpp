// Free surfaces, primitive solids and external part files as kernel bodies of JT parts.
#include "jtout/geometry/jt_xt_external.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "jtout/geometry/jt_xt_bodies.h"
#include "jtout/geometry/solid_results.h"
#include "model/attributes.h"
#include "model/file_path_split.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "psbody/ps_primitive_body.h"
#include "psbody/ps_sheet_body.h"
#include "psbody/ps_transmit.h"

namespace {

// The two classes that import_parasolid_part_bodies can turn into bodies. A tag of another class
// attaches nothing and the import answers -1.
const int KERNEL_CLASS_BODY = 5006;
const int KERNEL_CLASS_ASSEMBLY = 5008;

// Only asks whether stat reaches the path, so a file that exists but cannot be read as a part is
// noticed later, in the reader.
bool external_file_exists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

// Attaches the body of one instance of an assembly, placed by the instance's transform. 0 when
// attached, -1 when the instance holds no body or its placement fails (reported).
int attach_instance_body(int instance, JtkPart* part)
{
    PK_INSTANCE_sf_t description{};
    int cls = 0;
    if (PK_INSTANCE_ask(instance, &description) != 0 || PK_ENTITY_ask_class(description.part, &cls) != 0) {
        print_error_msg("Error - unrecognised data in instance\n");
        // -2 is kept apart from -1 because the caller acts on it: -2 ends the walk over the
        // assembly and makes the import answer -1, while -1 only skips this instance.
        return -2;
    }
    if (cls != KERNEL_CLASS_BODY) {
        print_error_msg("Error - instance is not a body \n");
        return -1;
    }
    // A transform tag of 0 means the instance has no transform, and its body is attached where it
    // stands.
    if (description.transform > 0) {
        int ifail = 0;
        // The placement is applied to the body itself and has to come before the attach, so that a
        // body whose placement failed never reaches the part.
        APPTRA(&description.part, &description.transform, &ifail);
        if (ifail != 0) {
            print_error_msg("Error %d placing the body of instance %d\n", ifail, instance);
            return -1;
        }
    }
    attach_xt_body(part, description.part);
    return 0;
}

}  // namespace

// A free surface is counted like an open solid with a single face: each call raises the processed
// counter once, then exactly one of the written and failed counters.
void WR_Surface_to_XT(gco_data* entries, int surface_id, int* status, JtkPart* part)
{
    print_info_msg("Processing Surface %d\n", surface_id);
    ++open_solids_processed;
    int body = 0;
    create_sheet_body_from_surface(entries, surface_id, &body);
    if (body > 0) {
        ++open_solid_faces_written;
        attach_xt_body(part, body);
        *status = 0;
    } else {
        // No body: the surface is not written, and the caller must not count it as written.
        ++open_solid_faces_failed;
        *status = 1;
    }
}

void WR_Primsol_to_XT(gco_data* entries, int solid_id, int* status, JtkPart* part)
{
    char kind[32] = "";
    int body = 0;
    *status = create_primitive_body_ps(entries, solid_id, &body, kind);
    // On failure the builder's own code stays in *status for the caller, and body is not looked
    // at.
    if (*status != 0) {
        print_error_msg("ERROR: Failed to create primitive solid %d type %s\n", solid_id, kind);
        return;
    }
    print_info_msg("INFO : Primitive solid %d type %s created PS tag %d\n", solid_id, kind, body);
    if (body > 0) {
        attach_xt_body(part, body);
    } else {
        // Nothing made although the builder answered success: not counted as written.
        *status = 1;
    }
}

// The result is either the caller's own pointer or a strdup copy, so a caller must compare the two
// pointers before freeing. For example, /old/wheel.x_t that no longer exists, with an input file
// in /jobs, is tried as /jobs/wheel.x_t.
char* resolve_external_file_path(char* path)
{
    if (!path) {
        print_error_msg("ERROR: Referenced external file is NULL\n");
        return nullptr;
    }
    if (external_file_exists(path)) return path;
    // The split needs a writable buffer, and path must stay whole for the message at the end, so a
    // copy is split.
    std::string own(path);
    char* directory = nullptr;
    char* base = nullptr;
    char* extension = nullptr;
    split_file_path(&own[0], &directory, &base, &extension);
    if (!extension || !base) return nullptr;
    std::string input(input_file_name ? input_file_name : "");
    char* input_directory = nullptr;
    if (!input.empty()) split_file_path(&input[0], &input_directory, nullptr, nullptr);
    // Without an input folder the candidate is the bare file name, which stat takes relative to
    // the working directory.
    std::string candidate = input_directory ? std::string(input_directory) + "/" : std::string();
    candidate += std::string(base) + "." + extension;
    if (external_file_exists(candidate.c_str())) return strdup(candidate.c_str());
    print_error_msg("Unable to locate referenced external file %s\n", path);
    return nullptr;
}

// Runs from the attribute text through the resolved path to a kernel tag, whose class decides
// between one attach and one per instance. The text belongs to this function and is freed on every
// way out once it has been asked for.
int import_parasolid_part_bodies(gco_block* block, int detail_id, JtkPart* part)
{
    if (!block || detail_id < 0 || detail_id >= block->count) return -1;
    gco_data* items = block->items;
    const gco_data& e = items[detail_id];
    if (!e.header || e.header->type != GCO_DETAIL || e.he_id < 0) return -1;
    int position = -1;
    if (find_attribute(items, detail_id, ATTR_KEY_REFASSYNAME, &position) != 0) return -1;
    int n = 1;
    char* text = nullptr;
    if (get_text_attribute_values(items, detail_id, position, &n, &text) != 0 || !text) {
        std::free(text);
        return -1;
    }
    char* resolved = resolve_external_file_path(text);
    if (!resolved) {
        std::free(text);
        return -1;
    }
    // The reader cuts the extension off in place: it gets its own copy.
    std::string file(resolved);
    // resolved may be text itself, which is still printed below and freed at the end; freeing it
    // here as well would be a double free.
    if (resolved != text) std::free(resolved);
    int tag = 0;
    int cls = 0;
    int result = -1;
    if (read_parasolid_transmit_file(&file[0], &tag) != 0) {
        result = -1;
    } else if (PK_ENTITY_ask_class(tag, &cls) != 0) {
        print_error_msg("Error - unrecognised data in part for read\n");
    } else if (cls == KERNEL_CLASS_BODY) {
        attach_xt_body(part, tag);
        print_info_msg("Imported BODY from Parasolid File %s.x_t\n", text);
        result = tag;
    } else if (cls == KERNEL_CLASS_ASSEMBLY) {
        int count = 0;
        int* instances = nullptr;
        result = tag;
        if (PK_ASSEMBLY_ask_instances(tag, &count, &instances) == 0) {
            // Bodies attached before a -2 stay on the part even though the import then answers -1.
            for (int i = 0; i < count; ++i)
                if (attach_instance_body(instances[i], part) == -2) {
                    result = -1;
                    break;
                }
            // The kernel allocated the array, so its own routine must release it. The break above
            // leaves only the loop, so this also runs after a failure.
            PK_MEMORY_free(instances);
        }
        if (result >= 0) print_info_msg("Imported %d BODIES from Parasolid File %s.x_t\n", count, text);
    }
    std::free(text);
    return result;
}
