// The read sequence: COM and server set-up, opening and classifying the document, its
// properties and DESIGN entity, then the drawing, assembly or part branch and, at top level,
// the mass-properties tail. The server is created once per process and kept; a top-level
// document's access record stays open until the next top-level read.
#include "reader/read_sequence.h"

#include "gcofile/gco_file.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/apprentice_members.h"
#include "platform/apprentice/apprentice_server.h"
#include "reader/assembly_structure.h"
#include "reader/body_reader.h"
#include "reader/document_properties.h"
#include "reader/drawing_sheets.h"
#include "reader/mass_properties.h"
#include "reader/reader_state.h"
#include "reader/server_values.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>

// Entries requested before each read, and the revision below which a document needs migrating.
static const int READ_ENTRY_REQUEST = 5000;
const int32_t MIGRATION_REVISION = 17;
// Release named in the migration message.
static const char* const MIGRATION_TARGET_RELEASE = "2025";
// The server's lengths are centimetres: millimetres per model unit.
static const double SERVER_UNITS_FACTOR = 10.0;
// One-character system code of the data ("w") in the 0-9, a-z numbering, and the design code.
static const int READ_LEG_CODE = 32;
static const int DESIGN_SYSTEM_CODE = 20;
static const int KEY_READ_LEG_CODE = 30313;

// The process's server (never released) and the open top-level document.
static IApprenticeServer* inventor_server = nullptr;
static inventor_access* top_level_access = nullptr;

int file_modification_time(const char* path, int* seconds) {
    struct stat status;
    *seconds = 0;
    if (!path || stat(path, &status) != 0) return -1;
    *seconds = static_cast<int>(status.st_mtime);
    return 0;
}

int RD_initilaise_INVENTOR() {
    if (FAILED(CoInitialize(nullptr))) {
        CoUninitialize();
        return -1;
    }
    return 0;
}

int RD_close_INVENTOR() {
    CoUninitialize();
    return 0;
}

int release_inventor_access(inventor_access* access) {
    if (!access) return 0;
    IUnknown** slots[] = {&access->loop, &access->edge, &access->face, &access->loop_enumerator,
                          &access->edge_use_enumerator, &access->edge_enumerator, &access->face_enumerator,
                          &access->shell, &access->shell_enumerator, &access->body, &access->body_enumerator,
                          &access->definition, &access->definitions, &access->document};
    for (IUnknown** slot : slots) com_release(slot);
    access->server = nullptr;
    delete access;
    return 0;
}

int create_top_design_entity(gco_data* items, const char* document_path) {
    int seconds = 0;
    file_modification_time(document_path, &seconds);
    entity_header* header = create_entity_header(HEADER_CREATE_FIELDS, GCO_DESIGN, 0, 'm', 'y', 'y', 'n');
    if (!header) return -1;
    design* record = create_design(DESIGN_FIELDS, document_path, DESIGN_SYSTEM_CODE, seconds, seconds, SERVER_UNITS_FACTOR);
    if (!record) {
        free_entity_header(&header);
        return -1;
    }
    items[0].header = header;
    items[0].data = record;
    return 0;
}

// ---- access step --------------------------------------------------------------------------

static bool ends_with(const char* text, const char* suffix) {
    size_t n = std::strlen(text), m = std::strlen(suffix);
    return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

// Applies the `project` file to the server (messages only; never stops the step).
static void apply_project_file(IApprenticeServer* server) {
    FILE* file = std::fopen(project_file, "r");
    if (!file) {
        std::printf("Error: Failed to open INVENTOR PROJECT FILE %s\n", project_file);
        return;
    }
    std::fclose(file);
    IDesignProjectManager* manager = nullptr;
    HRESULT hr = server->get_DesignProjectManager(&manager);
    if (FAILED(hr) || !manager) throw com_error(FAILED(hr) ? hr : E_POINTER);
    BSTR path = SysAllocString(project_file);
    hr = manager->SetActiveProject(path);
    SysFreeString(path);
    manager->Release();
    if (FAILED(hr)) std::printf("Warning: Failed to set project file to %s\n", project_file);
}

void print_migration_lines(int32_t revision) {
    const char* lines[4] = {"\n  The specified Rev %d document may need to be migrated to Inventor %s\n",
                            "  before translation can take place ...\n", "OR\n",
                            "  Select 'Ignore Migration' option to force attempted translation\n"};
    std::printf(lines[0], revision, MIGRATION_TARGET_RELEASE);
    for (int i = 1; i < 4; i++) std::printf("%s", lines[i]);
    print_info_msg(lines[0], revision, MIGRATION_TARGET_RELEASE);
    for (int i = 1; i < 4; i++) print_info_msg("%s", lines[i]);
}

int read_saved_revision(IDispatch* document, int32_t* revision) {
    IDispatch* version = nullptr;
    if (FAILED(dispatch_get_object(document, MEMBER_DOCUMENT_SOFTWARE_VERSION_SAVED, &version))) return -1;
    HRESULT hr = get_int_member(version, MEMBER_SOFTWARE_VERSION_MAJOR, revision);
    version->Release();
    return FAILED(hr) ? -1 : 0;
}

// The migration stop of the access step: -4 when the document must be migrated first.
static int check_migration(IDispatch* document) {
    bool needs_migration = get_bool_member_or_raise(document, MEMBER_DOCUMENT_NEEDS_MIGRATION);
    if (!needs_migration || ignore_migration) return 0;
    int32_t revision = 0;
    if (read_saved_revision(document, &revision) != 0) return 0;
    std::printf("\nINFO : This document was saved at Rev %d\n", revision);
    print_info_msg("\nINFO : This document was saved at Rev %d\n", revision);
    if (revision >= MIGRATION_REVISION) return 0;
    print_migration_lines(revision);
    return RD_NEEDS_MIGRATION;
}

// Classifies the document: 0 with *type set, or -3.
static int classify_document(IDispatch* document, int* type) {
    int32_t server_type = APPRENTICE_DOCUMENT_UNKNOWN;
    if (FAILED(get_int_member(document, MEMBER_DOCUMENT_TYPE, &server_type))) {
        std::printf("Error: get_DocumentType() failed\n");
        print_error_msg("Error: get_DocumentType() failed\n");
        server_type = APPRENTICE_DOCUMENT_UNKNOWN;
    }
    switch (server_type) {
    case APPRENTICE_DOCUMENT_ASSEMBLY:
        print_info_msg("\n  Document is an Assembly\n");
        *type = RD_DOCUMENT_ASSEMBLY;
        return 0;
    case APPRENTICE_DOCUMENT_DRAWING:
        print_info_msg("\n  Document is a Drawing (pre save = %d)\n", pre_save ? 1 : 0);
        *type = RD_DOCUMENT_DRAWING;
        return 0;
    case APPRENTICE_DOCUMENT_PART:
        *type = RD_DOCUMENT_PART;
        return 0;
    default:
        std::printf("\nError: Document type is not recognised\n");
        print_error_msg("\nError: Document type is not recognised\n");
        return RD_UNKNOWN_TYPE;
    }
}

// The access step's work on a new record; 0 or a failure result. The record is the caller's.
static int open_and_classify(const char* document_path, inventor_access* record, attributes** properties,
                             int* document_type, int create_server) {
    if (create_server == 1 || !inventor_server) {
        IApprenticeServer* created = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_ApprenticeServer, nullptr, CLSCTX_INPROC_SERVER, IID_ApprenticeServer,
                                      reinterpret_cast<void**>(&created));
        if (SUCCEEDED(hr) && created) {
            // Documents opened through the previous server hold no reference to it.
            com_release(&inventor_server);
            inventor_server = created;
        }
    }
    if (!inventor_server) {
        std::printf("Error: *** Failed to create apprentice server ***\n");
        return RD_FAILED;
    }
    record->server = inventor_server;

    if (project_file) apply_project_file(inventor_server);

    BSTR path = SysAllocString(document_path);
    IApprenticeDocument* document = nullptr;
    HRESULT hr = inventor_server->Open(path, &document);
    SysFreeString(path);
    if (FAILED(hr) || !document) {
        if (document) document->Release();
        if (ends_with(document_path, ".iam") || ends_with(document_path, ".ipt"))
            std::printf("Error: Failed to open Inventor file %s\n", document_path);
        else
            std::printf("Error: Failed to open Input file %s - Check File Type\n", document_path);
        // What the server found wrong, and where.
        const std::string reason = com_take_error_description();
        if (!reason.empty()) {
            std::printf("Error: %s\n", reason.c_str());
            print_error_msg("Error: %s\n", reason.c_str());
        }
        return RD_ABORTED;
    }
    record->document = document;
    print_info_msg("Reading INVENTOR file %s\n", document_path);
    if (!quiet) std::printf("  Reading INVENTOR file %s\n", document_path);

    com_holder<IDispatch> automation(query_interface<IDispatch>(document, IID_IRxApprenticeServerDocument));

    int result = check_migration(automation.p);
    if (result != 0) return result;
    result = classify_document(automation.p, document_type);
    if (result != 0) return result;
    if (!std::getenv("QN_NO_INV_PROPS") && read_properties) read_document_properties(automation.p, properties);
    return 0;
}

int TD_access_database_INVENTOR(const char* document_path, inventor_access** access, attributes** properties,
                                int* document_type, int create_server) {
    *document_type = RD_DOCUMENT_PART;
    inventor_access* record = new (std::nothrow) inventor_access();
    if (!record) return RD_FAILED;
    attributes* list = nullptr;
    int result;
    try {
        result = open_and_classify(document_path, record, &list, document_type, create_server);
    } catch (...) {
        release_inventor_access(record);
        if (list) free_attributes(&list);
        throw;
    }
    if (result != 0) {
        release_inventor_access(record);
        if (list) free_attributes(&list);
        return result;
    }
    *access = record;
    *properties = list;
    return 0;
}

int RD_first_component_INVENTOR(inventor_access* access) {
    IApprenticeDocument* document = static_cast<IApprenticeDocument*>(access->document);
    IEnumUnknown* definitions = nullptr;
    if (!document || FAILED(document->get_ComponentDefinitions(&definitions)) || !definitions) return -1;
    access->definitions = definitions;
    IUnknown* first = nullptr;
    uint32_t fetched = 0;
    HRESULT hr = definitions->Next(1, &first, &fetched);
    if (FAILED(hr) || fetched != 1 || !first) {
        com_release(&first);
        return -1;
    }
    // The slot holds the definition's own interface.
    access->definition = query_interface<IComponentDefinition>(first, IID_ComponentDefinition);
    first->Release();
    return access->definition ? 0 : -1;
}

// ---- sequence -------------------------------------------------------------------------------

// The DESIGN entity of the document at the block's count, with the property list (taken over)
// and the MPARTNAME, MTIME and read-leg attributes.
static void add_design_entity(gco_block* block, const char* document_path, attributes* properties) {
    int id = block->count;
    if (create_top_design_entity(block->items + id, document_path) != 0) {
        if (properties) free_attributes(&properties);
        return;
    }
    gco_data* entry = &block->items[id];
    entry->he_id = id;
    entry->attributes = properties;
    add_mpartname_attribute(block->items, id, document_path);
    int seconds = 0;
    file_modification_time(document_path, &seconds);
    char time_text[16];
    std::snprintf(time_text, sizeof time_text, "%d", seconds);
    set_mtime_attribute(block->items, id, time_text);
    if (add_int_attribute(block->items, id, KEY_READ_LEG_CODE, "QN_ATTR_READ_LEG_CODE", READ_LEG_CODE) != 0)
        print_error_msg("Error in QN_ATTR_READ_LEG_CODE creation for DESIGN component gco id %d\n", id);
    block->count++;
}

// 1 when the block holds a live face from entry `first` on.
static int has_face_from(const gco_block* block, int first) {
    for (int id = first; id < block->count; id++) {
        const gco_data& entry = block->items[id];
        if (entry.he_id >= 0 && entry.header && entry.header->type == GCO_FACE) return 1;
    }
    return 0;
}

// Reads the part's bodies, number 1, 2, ... until the first that does not exist. A body none of
// whose faces could be read (a cube of edge 0 has faces without edges) is lost: said so, naming
// it, and counted as a read error.
static int read_part_bodies(inventor_access* access, gco_block* block, const char* document_path) {
    for (int index = 1; RD_component_body_INV(access, index) == 1; index++) {
        const int first = block->count;
        const int result = RD_brep_INVENTOR(access, block);
        if (result != 0) {
            print_error_msg("System error - RD_brep_INVENTOR\n");
            return result == RD_ABORTED ? RD_ABORTED : RD_FAILED;
        }
        if (!has_face_from(block, first)) {
            std::printf("Error: Body %d of %s: none of its faces could be read - body omitted\n", index, document_path);
            print_error_msg("Error: Body %d of %s: none of its faces could be read - body omitted\n", index, document_path);
            reader_status++;
        }
    }
    return 0;
}

// Keeps the writer's units code truthful: the data are in centimetres and nothing scales
// them, so a forced unit would only relabel them.
static void keep_units_truthful() {
    static const char* const unit_words[] = {"", "mm", "inch", "m"};
    if (gco_units_code < 1 || gco_units_code > 3) return;
    std::printf("Warning: force_units_%s ignored - the model data are in centimetres and are not scaled\n",
                unit_words[gco_units_code]);
    print_warn_msg("Warning: force_units_%s ignored - the model data are in centimetres and are not scaled\n",
                   unit_words[gco_units_code]);
    gco_units_code = 0;
}

// The branches after the access step; the access record is released by the caller.
static int read_document_content(inventor_access* access, int document_type, gco_block* block,
                                 const char* base_name, const char* document_path) {
    if (document_type == RD_DOCUMENT_DRAWING) {
        drawing_sheet_list sheets;
        RD_drawing_INVENTOR(access, base_name, &sheets);
        add_drawing_sheet_entities(block, &sheets);
        return 0;
    }
    if (RD_first_component_INVENTOR(access) != 0) {
        print_error_msg("System error - RD_first_component_INVENTOR\n");
        return RD_FAILED;
    }
    if (document_type == RD_DOCUMENT_ASSEMBLY) {
        if (RD_assy_structure_INVENTOR(access, base_name, block) == RD_ABORTED) {
            print_error_msg("System error - RD_assy_structure_INVENTOR\n");
            return RD_ABORTED;
        }
        return 0;
    }
    return read_part_bodies(access, block, document_path);
}

int RD_read_INVENTOR(const char* document_path, gco_block* block, const char* base_name, int top_level) {
    units_factor = SERVER_UNITS_FACTOR;
    // Whatever the read's result, the block the driver may write holds centimetres.
    if (top_level) keep_units_truthful();
    if (increase_gco_block_size(block, READ_ENTRY_REQUEST) != 0) {
        print_error_msg("System error - increase_gco_block_size\n");
        return RD_FAILED;
    }
    if (top_level && RD_initilaise_INVENTOR() != 0) {
        print_error_msg("System error - RD_initilaise_INVENTOR\n");
        return RD_FAILED;
    }

    inventor_access* access = nullptr;
    attributes* properties = nullptr;
    int document_type = RD_DOCUMENT_PART;
    int result = TD_access_database_INVENTOR(document_path, &access, &properties, &document_type, top_level);
    if (result != 0) {
        print_error_msg("System error - TD_access_database_INVENTOR\n");
        return result == RD_UNKNOWN_TYPE || result == RD_NEEDS_MIGRATION ? result : RD_FAILED;
    }

    // The record is released on every way out, a raised failure included, except that of a
    // top-level document, which stays open until the next top-level read.
    struct access_guard {
        inventor_access* record;
        ~access_guard() { release_inventor_access(record); }
    } guard{access};

    add_design_entity(block, document_path, properties);

    result = read_document_content(access, document_type, block, base_name, document_path);
    if (result != 0) return result;

    if (!top_level) return 0;

    release_inventor_access(top_level_access);
    top_level_access = access;
    guard.record = nullptr;
    RD_close_INVENTOR();
    if (mprops == MPROPS_ON) {
        set_all_mprops(block);
        set_detail_mprops(block);
    }
    return 0;
}
