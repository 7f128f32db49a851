// Assembly structure: the occurrence walk over the server's tree, the relative transforms,
// the three passes that make details and dittos, collect sub-assembly members and fill part
// details by nested reads, and the MTIME attribute.
//
// Occurrences are matched by identity (their index in the walk), and details by the full
// path of their document, so that equal display names in different branches, and equal file
// names in different folders, stay apart.
#include "reader/assembly_structure.h"

#include "blockops/block_copy.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/file_utils.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/apprentice_members.h"
#include "platform/apprentice/apprentice_server.h"
#include "reader/document_properties.h"
#include "reader/read_sequence.h"
#include "reader/reader_state.h"
#include "reader/server_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

// Key under which set_mtime_attribute both looks for an existing time and stores a new one.
static const int KEY_MTIME = 20010904;
static const int KEY_REFASSYNAME = 21002;
// Entries requested whenever the block is full.
static const int STRUCTURE_ENTRY_REQUEST = 200;
// A 3x3 block whose determinant is below this fraction of the product of its row lengths is
// singular: its inverse would turn placements into inf or NaN.
static const double SINGULAR_DETERMINANT_RATIO = 1e-12;
// Stands as the parent name of top-level occurrences. It must not be empty, because the walk
// rejects an empty parent name.
static const char* const TOP_PARENT_NAME = "MASTER";

// The list owns the property lists of its records. They must last through the detail and ditto
// pass, which reads them for both kinds of entity.
occurrence_list::~occurrence_list() {
    for (occurrence_record& record : records)
        if (record.properties) free_attributes(&record.properties);
}

// Keeps a time that is already there: -2 tells the caller that the entity had one, -1 that adding
// failed.
int set_mtime_attribute(gco_data* items, int gco_id, const char* time_text) {
    int position;
    if (find_attribute(items, gco_id, KEY_MTIME, &position) == 0) return -2;
    return add_text_attribute(items, gco_id, KEY_MTIME, "MTIME", time_text) == 0 ? 0 : -1;
}

// The tag that later tells parts from assemblies: "bolt.ipt" gives "bolt", while "frame.iam" keeps
// its ending, which fill_part_details tests for. A name without a dot stays whole.
std::string component_detail_name(const std::string& file) {
    const char* name_part = get_file_name_part(file.c_str());
    std::string name = name_part ? name_part : file;
    size_t dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    if (dot != std::string::npos) name.resize(dot);
    if (extension == ".iam") name += ".iam";
    // Catches a second part ending that was hidden behind the removed one: "bolt.ipt.ipt" has
    // become "bolt.ipt" here and ends as "bolt".
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".ipt") == 0) name.resize(name.size() - 4);
    return name;
}

// Solves parent * out = occurrence, with both matrices row by row in the same outer frame and the
// translation in the fourth column. out holds the columns of the 3x3 result one after another,
// then the translation. A parent moved to x = 10 and an occurrence at x = 15, both unrotated, give
// the identity and (5, 0, 0). out is untouched when -1 is returned.
int relative_occurrence_transform(const double parent[16], const double occurrence[16], double out[12]) {
    double p[3][3], o[3][3], dt[3];
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            p[r][c] = parent[4 * r + c];
            o[r][c] = occurrence[4 * r + c];
        }
        dt[r] = occurrence[4 * r + 3] - parent[4 * r + 3];
    }
    // Inverse through the adjugate, refused for a (numerically) singular block.
    double adj[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            // The cyclic indices bring the cofactor's sign with them, and taking rows from c and
            // columns from r transposes at once. For r = 0, c = 1 this gives p21 * p02 - p22 *
            // p01, the negated minor.
            int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            adj[r][c] = p[r1][c1] * p[r2][c2] - p[r1][c2] * p[r2][c1];
        }
    // Expansion along the first row, using the first column of the adjugate just computed.
    double det = p[0][0] * adj[0][0] + p[0][1] * adj[1][0] + p[0][2] * adj[2][0];
    // The determinant cannot exceed the product of the row lengths, so their ratio measures how
    // flat the block is, independent of scale: shrinking the parent by 1000 divides both by 1e9
    // and leaves the verdict the same.
    double row_product = 1.0;
    for (int r = 0; r < 3; r++) row_product *= std::sqrt(p[r][0] * p[r][0] + p[r][1] * p[r][1] + p[r][2] * p[r][2]);
    // A zero row is caught by the product and inf or NaN by isfinite, so the division below has a
    // usable divisor.
    if (!std::isfinite(det) || row_product == 0.0 || std::fabs(det) <= SINGULAR_DETERMINANT_RATIO * row_product)
        return -1;
    double inv[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) inv[r][c] = adj[r][c] / det;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            // R[j][i] = sum_k inv[j][k] o[k][i]; the output row i holds column i of R.
            double sum = 0.0;
            for (int k = 0; k < 3; k++) sum += inv[j][k] * o[k][i];
            out[3 * i + j] = sum;
        }
        // The offset between the origins is in outer axes and has to be turned into the parent's.
        // For a parent rotated 90 degrees about z, an offset of (0, 5, 0) becomes (5, 0, 0).
        double t = 0.0;
        for (int k = 0; k < 3; k++) t += inv[i][k] * dt[k];
        out[9 + i] = t;
    }
    return 0;
}

// ---- occurrence walk -----------------------------------------------------------------------

static void console_unless_quiet(const char* format, const char* text) {
    if (!quiet) std::printf(format, text);
}

// Reads and reports the server's mass properties of an occurrence (for comparison only). The
// server works them out of the part's faces on the first request, which costs more than the
// rest of the part's reading: they are asked for only when the INFO lines will be written.
static void report_input_mass_properties(IDispatch* occurrence) {
    if (!info_msg_written()) return;
    com_holder<IDispatch> mass;
    if (FAILED(dispatch_get_object(occurrence, MEMBER_OCCURRENCE_MASS_PROPERTIES, mass.out())) || !mass.p) return;
    // The reads below are not checked: a value the server does not give is printed as 0.
    double volume = 0.0, area = 0.0, centre[3] = {0.0, 0.0, 0.0};
    get_double_member(mass.p, MEMBER_MASS_VOLUME, &volume);
    get_double_member(mass.p, MEMBER_MASS_AREA, &area);
    com_holder<IDispatch> point;
    if (SUCCEEDED(dispatch_get_object(mass.p, MEMBER_MASS_CENTER_OF_MASS, point.out())) && point.p) {
        const DISPID axes[3] = {MEMBER_POINT_X, MEMBER_POINT_Y, MEMBER_POINT_Z};
        for (int k = 0; k < 3; k++) get_double_member(point.p, axes[k], &centre[k]);
    }
    print_info_msg("INFO : Volume (input) : %-12.8g \n", volume);
    print_info_msg("INFO : Area   (input) : %-12.8g \n", area);
    print_info_msg("INFO : Centroid X   (input) : %-12.8f \n", centre[0]);
    print_info_msg("INFO : Centroid Y   (input) : %-12.8f \n", centre[1]);
    print_info_msg("INFO : Centroid Z   (input) : %-12.8f \n", centre[2]);
}

// The full file name of the occurrence's component document, and its automation interface
// (a new reference in *document). 0, or -1 after the message of the failed step.
static int component_document(IComponentOccurrence* occurrence, const std::string& name, std::string* file,
                              IDispatch** document) {
    com_holder<IComponentDefinition> definition;
    if (FAILED(occurrence->get_Definition(definition.out())) || !definition.p) {
        // Why the component's document could not be read, and where: a read error, not a
        // component left out on purpose (a suppressed one).
        const std::string reason = com_take_error_description();
        std::printf("  Failed to get the component definition for occurrence %s.\n", name.c_str());
        if (project_file) std::printf("  Inventor project file name was specified as %s\n", project_file);
        print_error_msg("Failed to get the component definition for occurrence %s.\n", name.c_str());
        if (project_file) print_info_msg("Inventor project file name was specified as %s\n", project_file);
        // The status is raised only when the server supplied a reason; without one the failure is
        // just reported and the occurrence left out.
        if (!reason.empty()) {
            std::printf("Error: %s\n", reason.c_str());
            print_error_msg("Error: %s\n", reason.c_str());
            reader_status++;
        }
        return -1;
    }
    com_holder<IUnknown> component;
    if (FAILED(definition->get_Document(component.out())) || !component.p) {
        print_error_msg("Failed to get the document from the component definition.\n");
        return -1;
    }
    com_holder<IDispatch> automation(query_interface<IDispatch>(component.p, IID_IRxApprenticeServerDocument));
    if (!automation.p) {
        print_error_msg("Failed to get the IRxApprenticeServerDocument interface.\n");
        return -1;
    }
    if (FAILED(get_text_member(automation.p, MEMBER_DOCUMENT_FULL_FILE_NAME, file))) {
        print_error_msg("Failed to get the full filename.\n");
        return -1;
    }
    *document = automation.p;
    // Clearing the holder passes its reference to the caller, who must release it. The earlier
    // returns leave *document untouched.
    automation.p = nullptr;
    return 0;
}

// Whether the component file is the top document's or an ancestor occurrence's: reading it
// would descend without end. Prints the two lines for each test that holds.
static bool references_own_document(const occurrence_list* list, int parent_index, const std::string& top_file,
                                    const std::string& file, const std::string& name) {
    // The top document has no record in the list, so the climb through the ancestors cannot find
    // it and it is compared separately.
    bool by_top = file == top_file;
    bool by_ancestor = false;
    // Climbs by record index rather than by name, since display names can repeat. An A that
    // contains B that contains A again stops at the second A, found two steps up.
    for (int i = parent_index; i >= 0 && !by_ancestor; i = list->records[static_cast<size_t>(i)].parent_index)
        by_ancestor = list->records[static_cast<size_t>(i)].file == file;
    int tests_held = (by_top ? 1 : 0) + (by_ancestor ? 1 : 0);
    for (int k = 0; k < tests_held; k++) {
        print_info_msg("INFO: Component references it's parent Document File - %s\n", name.c_str());
        print_info_msg("INFO: Skipping Recursive Assembly\n");
        console_unless_quiet("INFO: Component references it's parent Document File - %s\n", name.c_str());
        if (!quiet) std::printf("INFO: Skipping Recursive Assembly\n");
    }
    return tests_held > 0;
}

// Goes depth first and adds each occurrence before its children, so a parent always has a lower
// index than its descendants; the later passes rely on that. Problems with one occurrence mostly
// skip it together with its branch, while a missing interface, matrix or child list ends this
// level with a failure code. At the normal end the enumerator's own non-negative code is returned.
int walk_occurrences_inventor(IEnumUnknown* occurrences, const char* top_file, const char* parent_name,
                              const double parent_matrix[16], occurrence_list* list) {
    // Must be read before the loop adds anything: on entry the last record is the parent just
    // added, and an empty list gives -1 for the top level. A with children B and C, followed by D,
    // gives the parent indices -1, 0, 0, -1.
    const int parent_index = static_cast<int>(list->records.size()) - 1;
    for (;;) {
        com_holder<IUnknown> item;
        uint32_t fetched = 0;
        HRESULT hr = occurrences->Next(1, item.out(), &fetched);
        // The enumerator reports its end with S_FALSE, which is not negative, so callers can tell
        // the end from a failure by the sign.
        if (hr != S_OK) return hr;
        if (fetched != 1 || !item.p) return S_FALSE;

        com_holder<IComponentOccurrence> occurrence(
            query_interface<IComponentOccurrence>(item.p, IID_ComponentOccurrenceDispatch));
        if (!occurrence.p) {
            print_error_msg("Failed to get the dispatch component occurrence object.\n");
            return E_NOINTERFACE;
        }
        std::string name;
        if (FAILED(get_text_member(occurrence.p, MEMBER_OCCURRENCE_NAME, &name))) {
            print_error_msg("Failed to get the display name.\n");
            continue;
        }
        // An equal name alone does not prove recursion. The occurrence is skipped here only when
        // its object type differs as well; recursion through files is tested further down.
        if (name == parent_name) {
            int32_t object_type = 0;
            get_int_member(occurrence.p, MEMBER_OBJECT_TYPE, &object_type);
            if (object_type != APPRENTICE_OCCURRENCE_OBJECT) {
                print_error_msg("Skipping Recursive Assembly - %s\n", name.c_str());
                console_unless_quiet("Skipping Recursive Assembly - %s\n", name.c_str());
                reader_status++;
                continue;
            }
        }
        print_info_msg("  Loading Assembly occurrence : = %s\n", name.c_str());
        console_unless_quiet("  Loading Assembly occurrence : %s\n", name.c_str());

        // Stays false when the member cannot be read, so such an occurrence is kept. An excluded
        // one is left before the descent, so its children go with it.
        bool excluded = false;
        get_bool_member(occurrence.p, MEMBER_OCCURRENCE_EXCLUDED, &excluded);
        if (excluded && !read_excluded) {
            print_info_msg("\tExcluded node [%s] - omitted\n", name.c_str());
            continue;
        }
        report_input_mass_properties(occurrence.p);

        std::string file;
        com_holder<IDispatch> document;
        // document.p is written only on success and is then released by its holder. On failure the
        // occurrence and its branch are left out, and the walk goes on with the next sibling.
        if (component_document(occurrence.p, name, &file, &document.p) != 0) continue;
        print_info_msg("          File      : %s\n", file.c_str());
        console_unless_quiet("          File      : %s\n", file.c_str());

        // Has to come before the record is added and its children are walked, because the descent
        // would otherwise meet the same file again at every level.
        if (references_own_document(list, parent_index, top_file, file, name)) {
            std::printf(std::getenv("QN_RECURSIVE_CLEANUP") ? "QN_RECURSIVE_CLEANUP - enabled\n"
                                                            : "QN_RECURSIVE_CLEANUP - disabled\n");
            continue;
        }

        attributes* properties = nullptr;
        // Properties are optional: a failed read is reported and the occurrence is recorded
        // without them.
        if (!std::getenv("QN_NO_INV_PROPS") && read_properties &&
            read_document_properties(document.p, &properties) != 0) {
            properties = nullptr;
            print_error_msg("Failed to read document properties\n");
            if (!quiet) std::printf("Failed to read document properties\n");
        }
        // Frees the properties on the returns between here and the push into the list, when no
        // record owns them yet.
        struct list_guard {
            attributes* list;
            ~list_guard() {
                if (list) free_attributes(&list);
            }
        } properties_guard{properties};

        com_holder<IMatrix> matrix;
        hr = occurrence->get_Transformation(matrix.out());
        if (FAILED(hr) || !matrix.p) {
            print_error_msg("Failed to get the transformation matrix\n");
            return FAILED(hr) ? hr : E_POINTER;
        }
        occurrence_record record;
        hr = matrix->GetMatrixData(record.matrix);
        if (FAILED(hr)) {
            print_error_msg("Failed to get the transformation data\n");
            return hr;
        }
        if (std::getenv("QNC_DEBUG")) {
            print_info_msg("Transformation matrix:\n");
            for (int r = 0; r < 4; r++)
                print_info_msg("%f %f %f %f\n", record.matrix[4 * r], record.matrix[4 * r + 1],
                               record.matrix[4 * r + 2], record.matrix[4 * r + 3]);
        }
        // The walk needs all three names, as details are keyed by file and children are compared
        // with their parent's name. An empty one ends this level with -1.
        if (name.empty() || file.empty() || !*parent_name) {
            print_error_msg("Error allocating memory for assembly structure");
            return -1;
        }
        record.name = name;
        record.file = file;
        record.parent_name = parent_name;
        record.parent_index = parent_index;
        for (int k = 0; k < 16; k++) record.parent_matrix[k] = parent_matrix[k];
        record.properties = properties;
        // From here the list's destructor frees the properties; leaving the guard armed would free
        // them twice.
        properties_guard.list = nullptr;
        list->records.push_back(record);

        com_holder<IEnumUnknown> children;
        hr = occurrence->get_SubOccurrences(children.out());
        // The record is already in the list at this point, so the occurrence itself is kept even
        // when its children cannot be listed.
        if (FAILED(hr) || !children.p) {
            print_error_msg("Failed to get the sub occurrences.\n");
            return FAILED(hr) ? hr : E_POINTER;
        }
        // Name and matrix come from the local record and not from the list, because the recursion
        // adds to the vector and may move its elements. The result is not used: a branch that
        // breaks off keeps the records it gathered, and the siblings still follow.
        walk_occurrences_inventor(children.p, top_file, record.name.c_str(), record.matrix, list);
    }
}

// Fills the list from the open document. Returns 0, or a negative value when the document needs
// migration or the top level of the walk fails.
int dr_component_occurrences_inventor(inventor_access* access, occurrence_list* list) {
    com_holder<IDispatch> document(query_interface<IDispatch>(access->document, IID_IRxApprenticeServerDocument));
    if (!document.p) {
        print_error_msg("Failed to get the dispatch document object.\n");
        return -1;
    }
    bool needs_migration = false;
    // The revision is looked at only when the server asks for migration and ignore_migration is
    // off. If the flag or the revision cannot be read, reading goes on; only a revision below
    // MIGRATION_REVISION stops it.
    if (SUCCEEDED(get_bool_member(document.p, MEMBER_DOCUMENT_NEEDS_MIGRATION, &needs_migration)) &&
        needs_migration && !ignore_migration) {
        int32_t revision = 0;
        if (read_saved_revision(document.p, &revision) == 0) {
            std::printf("\nINFO : This component document was saved at Rev %d\n", revision);
            print_info_msg("\nINFO : This component document was saved at Rev %d\n", revision);
            if (revision < MIGRATION_REVISION) {
                print_migration_lines(revision);
                return E_FAIL;
            }
        }
    }
    std::string top_file;
    if (FAILED(get_text_member(document.p, MEMBER_DOCUMENT_FULL_FILE_NAME, &top_file))) return -1;
    IComponentDefinition* definition = static_cast<IComponentDefinition*>(access->definition);
    com_holder<IEnumUnknown> occurrences;
    if (!definition || FAILED(definition->get_Occurrences(occurrences.out())) || !occurrences.p) return -1;
    // With the identity as parent, the relative transform of a top-level occurrence is its own
    // matrix.
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int result = walk_occurrences_inventor(occurrences.p, top_file.c_str(), TOP_PARENT_NAME, identity, list);
    return result >= 0 ? 0 : -1;
}

// ---- passes over the occurrence list ------------------------------------------------------

// Makes room for one more entry. 0, or -1 after the allocation message.
static int reserve_entry(gco_block* block) {
    if (block->count < block->capacity) return 0;
    // Growing may move the entry array, so a pointer into block->items taken before this call must
    // be read again.
    if (increase_gco_block_size(block, STRUCTURE_ENTRY_REQUEST) == 0) return 0;
    print_error_msg("Error in allocation of gco_block data\n");
    reader_status = 1;
    return -1;
}

// Takes the entry at the block's count for an entity of `type` and `state` with its record
// (taken over): header, ids and record set, count + 1. Its id, or -1 after the allocation
// message, with the record freed and the entry left empty.
static int append_structure_entry(gco_block* block, int type, char state, int record_index, void* record) {
    entity_header* header = nullptr;
    // A record that could not be created arrives as null and takes the same failure path. Room is
    // made before the header exists, so a failed growth leaves no header to free.
    if (record && reserve_entry(block) == 0)
        header = create_entity_header(HEADER_CREATE_FIELDS, type, 0, 'm', 'y', 'y', state);
    if (!header) {
        if (type == GCO_DETAIL) {
            detail* unused = static_cast<detail*>(record);
            if (unused) free_detail(&unused);
        } else {
            ditto* unused = static_cast<ditto*>(record);
            if (unused) free_ditto(&unused);
        }
        print_error_msg("Error in allocation of gco_block data\n");
        reader_status = 1;
        return -1;
    }
    int id = block->count;
    gco_data* entry = &block->items[id];
    entry->header = header;
    entry->data = record;
    // he_id carries the index of the occurrence record. collect_sub_assembly_members uses it to
    // get from an entity back to its record and that record's parent.
    entry->he_id = record_index;
    entry->mark = -1;
    block->count++;
    return id;
}

// A new detail for record i at the block's count: its id, or -1.
static int create_component_detail(gco_block* block, const occurrence_record& record, int i,
                                   const std::string& detail_name) {
    // The detail starts without members; the second pass fills those of sub-assemblies and the
    // third those of parts.
    int id = append_structure_entry(block, GCO_DETAIL, 'g', i, create_detail(0));
    if (id < 0) return -1;
    // Read after the append, which may have moved the array.
    gco_data* items = block->items;
    if (add_tag_attribute(items, id, detail_name.c_str()) != 0) {
        print_error_msg("Error in detail tag name creation for component %s with gco id %d\n", record.name.c_str(), id);
        reader_status = 1;
        return -1;
    }
    print_info_msg("   detail %s created gco_id %d\n", detail_name.c_str(), id);
    int seconds = 0;
    // The time is optional: a file without a readable one gets no MTIME, and a failure to store it
    // is only reported. The tag and the two file attributes are required, and failing on them ends
    // the pass.
    if (file_modification_time(record.file.c_str(), &seconds) == 0) {
        char time_text[16];
        std::snprintf(time_text, sizeof time_text, "%d", seconds);
        if (set_mtime_attribute(items, id, time_text) != 0)
            print_error_msg("Error in detail MTIME creation for component %s with gco id %d\n", record.name.c_str(), id);
    }
    if (add_mpartname_attribute(items, id, record.file.c_str()) != 0) {
        print_error_msg("Error in creation of MPARTNAME attribute for detail %s\n", detail_name.c_str());
        reader_status = 1;
        return -1;
    }
    if (add_text_attribute(items, id, KEY_REFASSYNAME, "REFASSYNAME", record.file.c_str()) != 0) {
        print_error_msg("Error in creation of REFASSYNAME attribute for detail %s\n", detail_name.c_str());
        reader_status = 1;
        return -1;
    }
    if (record.properties) add_attributes_to_entity(items, id, record.properties);
    return id;
}

// The ditto of record i instancing `detail_id` with the relative transform. Its id, or -1.
static int create_occurrence_ditto(gco_block* block, const occurrence_record& record, int i, int detail_id,
                                   const double transform[12]) {
    // Top-level dittos get 'n'; those inside a sub-assembly get 'g', as they are reached through
    // its detail. fill_part_details makes the same change from 'n' to 'g' when it turns entities
    // into members.
    char state = record.parent_index < 0 ? 'n' : 'g';
    int id = append_structure_entry(block, GCO_DITTO, state, i,
                                    create_ditto(DITTO_TRANSFORM, detail_id, record.matrix[15], transform));
    if (id < 0) return -1;
    print_info_msg("   ditto %s gco_id %d created for detail %d\n", record.name.c_str(), id, detail_id);
    add_tag_attribute(block->items, id, record.name.c_str());
    if (record.properties) add_attributes_to_entity(block->items, id, record.properties);
    return id;
}

// First pass: details and dittos. 0 or -1.
static int make_details_and_dittos(gco_block* block, const occurrence_list& list) {
    // Keyed by the full path, so that files of the same name in two folders get two details.
    std::map<std::string, int> detail_of_file;
    // Records that instance an existing detail: the children of such a record are the
    // children of that detail's first instance and are not instanced again.
    std::vector<char> reinstanced(list.records.size(), 0);
    // Parents come before their children in the list, so a parent's flag is settled when a child
    // asks for it. Take S twice at the top, each with a bolt: S and its bolt make two details and
    // two dittos, the second S adds a ditto to the existing detail, and the second bolt is
    // skipped. That leaves two details and three dittos.
    for (size_t n = 0; n < list.records.size(); n++) {
        const occurrence_record& record = list.records[n];
        int i = static_cast<int>(n);
        print_info_msg("  Checking Component for : = %s\n", record.name.c_str());
        print_info_msg("          File           : = %s\n", record.file.c_str());
        console_unless_quiet("  Checking Component for : = %s\n", record.name.c_str());
        console_unless_quiet("          File           : = %s\n", record.file.c_str());
        std::string detail_name = component_detail_name(record.file);

        auto found = detail_of_file.find(record.file);
        int detail_id = -1;
        if (found != detail_of_file.end()) {
            // Set even when the record is then skipped, so that the rule carries on down to its
            // own children.
            reinstanced[n] = 1;
            if (record.parent_index >= 0 && reinstanced[static_cast<size_t>(record.parent_index)]) {
                if (!quiet) {
                    print_info_msg("INFO : Do not RE-INSTANCE [%s]\n", record.name.c_str());
                    std::printf("INFO : Do not RE-INSTANCE [%s]\n", record.name.c_str());
                }
                continue;
            }
            detail_id = found->second;
            print_info_msg("  DETAIL exists , gco id %d\n", detail_id);
        }

        double transform[12];
        // Computed before the detail is made, so an omitted first occurrence leaves no detail
        // without a ditto, and a later occurrence of the same file can still create it.
        if (relative_occurrence_transform(record.parent_matrix, record.matrix, transform) != 0) {
            print_error_msg("Singular transformation of the parent of occurrence %s - occurrence omitted\n",
                            record.name.c_str());
            reader_status++;
            continue;
        }
        if (detail_id < 0) {
            detail_id = create_component_detail(block, record, i, detail_name);
            if (detail_id < 0) return -1;
            // Entered by the first occurrence that gets a detail. Its index is the detail's he_id,
            // which decides whose children become the members.
            detail_of_file[record.file] = detail_id;
        }
        if (create_occurrence_ditto(block, record, i, detail_id, transform) < 0) return -1;
    }
    return 0;
}

// Sets the members of a detail to `ids` (copied). 0, or -1 after the message.
static int set_detail_members(gco_data* entry, const std::vector<int32_t>& ids) {
    detail* record = static_cast<detail*>(entry->data);
    // An empty list still asks for one element, so a null result can only mean that the allocation
    // failed.
    int32_t* members = static_cast<int32_t*>(gco_malloc(sizeof(int32_t) * (ids.empty() ? 1 : ids.size())));
    if (!members) {
        print_error_msg("Error allocating memory for detail data\n");
        return -1;
    }
    for (size_t k = 0; k < ids.size(); k++) members[k] = ids[k];
    // The old members are released only once the new array exists, so a failure leaves the detail
    // as it was.
    std::free(record->items);
    record->items = members;
    record->num_ents = static_cast<int32_t>(ids.size());
    return 0;
}

static bool is_live_detail(const gco_data& entry) {
    return entry.he_id >= 0 && entry.header && entry.header->type == GCO_DETAIL && entry.data;
}

// Second pass: a sub-assembly detail holds the dittos of its first instance's children. 0 or -1.
static int collect_sub_assembly_members(gco_block* block, const occurrence_list& list) {
    // The dittos of each creating occurrence, in block order, gathered in one pass.
    std::unordered_map<int, std::vector<int32_t>> dittos_of_creator;
    // Reads he_id as a record index, which holds for entries made by the first pass. This pass
    // therefore runs before fill_part_details copies in entries with he_id values of their own.
    for (int m = 0; m < block->count; m++) {
        const gco_data& candidate = block->items[m];
        if (candidate.he_id < 0 || !candidate.header || candidate.header->type != GCO_DITTO) continue;
        if (static_cast<size_t>(candidate.he_id) >= list.records.size()) continue;
        // Top-level dittos gather under -1, which no live detail can ask for, as its he_id is not
        // negative. In the example with S and its bolt, the bolt's ditto is filed under record 0,
        // the first S, and so ends up in the detail of S.
        dittos_of_creator[list.records[static_cast<size_t>(candidate.he_id)].parent_index].push_back(m);
    }
    for (int id = 0; id < block->count; id++) {
        gco_data& entry = block->items[id];
        // A detail that already has members is not filled again.
        if (!is_live_detail(entry) || static_cast<detail*>(entry.data)->num_ents > 0) continue;
        int position;
        if (find_attribute(block->items, id, ATTR_KEY_TAG, &position) != 0) continue;
        auto found = dittos_of_creator.find(entry.he_id);
        // A part has no child occurrences, so its detail stays empty for the third pass.
        if (found == dittos_of_creator.end()) continue;
        for (int32_t m : found->second) print_info_msg("Adding DITTO gcoid %d to DETAIL gcoid %d\n", m, id);
        if (set_detail_members(&entry, found->second) != 0) return -1;
    }
    return 0;
}

static bool ends_in_iam(const char* name) {
    size_t n = std::strlen(name);
    return n >= 3 && str_equal_nocase(name + n - 3, "iam");
}

// Third pass: part details get their geometry from nested reads. 0, -1 or -2.
static int fill_part_details(gco_block* block, const char* base_name) {
    // Fixed before the loop, because the copies below append entries, possibly with details of
    // their own, which must not be read again as parts of this assembly.
    const int detail_limit = block->count;
    for (int id = 0; id < detail_limit; id++) {
        if (!is_live_detail(block->items[id])) continue;
        char* tag = dup_tag_attribute(block->items, id);
        bool is_part = tag && !ends_in_iam(tag);
        std::free(tag);
        if (!is_part) continue;
        char* file = get_external_reference_attr(block->items, id);
        if (!file) continue;
        // Frees the nested block and the file name on every way out of this round, including the
        // `continue` and `return` statements below.
        struct part_read {
            char* file;
            gco_block block;
            ~part_read() {
                free_gco_block(&block);
                std::free(file);
            }
        } part{file, {nullptr, 0, 0, 0}};

        // Everything from this index on comes from the part being copied: with 40 entries before
        // and 75 after, ids 40 to 74 are looked through.
        int remembered = block->count;
        int result = RD_read_INVENTOR(part.file, &part.block, base_name, 0);
        if (result != 0) {
            print_error_msg("Error loading Part Geomerty from %s\n", part.file);
            // An abort ends the whole pass. After other failures the detail stays without members
            // and the next part is tried.
            if (result == RD_ABORTED) return RD_ABORTED;
            continue;
        }
        if (copy_gco_block(&part.block, block) != 0) {
            print_error_msg("Error copying part geometry from %s\n", part.file);
            continue;
        }
        // The part's own design entry is retired, as the block belongs to the assembly: he_id -1
        // takes it out of the live entries. Its state has to become 'g' before the next loop,
        // which would otherwise take a design in state 'n' for a member.
        for (int k = remembered; k < block->count; k++) {
            gco_data& entry = block->items[k];
            if (entry.header && entry.header->type == GCO_DESIGN && entry.he_id >= 0) {
                entry.he_id = -1;
                entry.header->state = 'g';
                break;
            }
        }
        // Entries in state 'n' stand at the top of the part. They become the detail's members and
        // change to 'g', so they no longer count as top level in the assembly; entries already in
        // 'g' are left as they are.
        std::vector<int32_t> members;
        for (int k = remembered; k < block->count; k++) {
            gco_data& entry = block->items[k];
            if (entry.header && entry.header->state == 'n') {
                entry.header->state = 'g';
                members.push_back(k);
            }
        }
        // The entry is looked up again by id, since the copy may have moved the array.
        if (set_detail_members(&block->items[id], members) != 0) return -1;
    }
    return 0;
}

// Runs the walk and then the three passes in a fixed order: details and dittos first, then
// sub-assembly members, which need the record indices in he_id, and last the part geometry, which
// appends foreign entries. The list lives until this function returns, so its records stay valid
// for the passes that read them.
int RD_assy_structure_INVENTOR(inventor_access* access, const char* base_name, gco_block* block) {
    occurrence_list list;
    if (dr_component_occurrences_inventor(access, &list) != 0) {
        std::printf("Error: dr_component_occurrences_inventor() failed\n");
        reader_status = 1;
        return -1;
    }
    if (make_details_and_dittos(block, list) != 0) return -1;
    if (collect_sub_assembly_members(block, list) != 0) return -1;
    // With assembly_only the structure is complete here, and the part details stay empty.
    if (assembly_only) return 0;
    return fill_part_details(block, base_name);
}
