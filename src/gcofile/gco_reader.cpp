// read_gco_file: the file header, then every entity frame in index order, each body read
// by the reader of its type; the design entity gets its CAD_SOURCE; the polygon facets of
// facetted solids are cut into triangles afterwards. A damaged file fails the read and
// leaves every entry not read dead (he_id -1).
#include "gcofile/gco_body_helpers.h"
#include "gcofile/gco_file.h"
#include "gcofile/gco_layout.h"

#include "model/attributes.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <cctype>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int GCO_SOURCE_SYSTEM = 10;     // code of data that came from a GCO file
const int GCO_BLOCK_ROOM_FACTOR = 5;  // entries allocated per entity of the file
// Least bytes of one entity frame (marker, ids, header, empty relations and attributes).
const int MIN_FRAME_TEXT_BYTES = 20;
const int MIN_FRAME_BINARY_BYTES = 41;
const int ATTR_KEY_CAD_SYSTEM = 30313;
const int ATTR_KEY_CAD_SOURCE = 30317;
const int CAD_LABEL_LEN = 64;

int system_code_of_letter(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 36;
    return -1;
}

char letter_of_system_code(int code)
{
    if (code < 0) return leg_letters[0];
    if (code <= 9) return static_cast<char>('0' + code);
    if (code <= 35) return static_cast<char>('a' + code - 10);
    return static_cast<char>('A' + code - 36);
}

void kill_entry(gco_data* entry)
{
    entry->he_id = GCO_DEAD_UNFILLED;
    if (entry->header) entry->header->type = 0;
}

// After a failed read: the entries of the file's count from `first` on were never begun
// and are marked dead.
void mark_unread_entries_dead(gco_block* block, int32_t first)
{
    for (int32_t i = first; block->items && i < block->count; ++i) {
        block->items[i].he_id = GCO_DEAD_UNFILLED;
        block->items[i].mark = -1;
    }
}

}  // namespace

void cad_system_label(char code, int underscore, char* text)
{
    char name[CAD_LABEL_LEN - 1] = {};   // room for the "_" and the terminator in `text`
    cad_system_name(code, name);
    const char* replaced = name;
    if (std::strcmp(name, "DirectModel") == 0) replaced = "jt";
    else if (std::strcmp(name, "Parasolid") == 0) replaced = "ps";
    else if (std::strcmp(name, "ProductView") == 0) replaced = "pview";
    // The label is cut to fit; the names in the system table are far shorter.
    size_t at = 0;
    if (underscore) text[at++] = '_';
    for (const char* c = replaced; *c && at + 1 < static_cast<size_t>(CAD_LABEL_LEN); ++c) text[at++] = *c;
    text[at] = '\0';
    for (char* c = text; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
}

int get_design_system_code(gco_data* items, int count, int* code)
{
    for (int i = 0; i < count; ++i) {
        prefetch_gco_entry(items, count, i);
        if (!items[i].header || items[i].header->type != GCO_DESIGN) continue;
        attributes* list = items[i].attributes;
        if (!list || !list->items) return -1;
        for (int a = list->count - 1; a >= 0; --a) {
            const attribute& attr = list->items[a];
            if (attr.key == ATTR_KEY_CAD_SYSTEM && attr.value_type == 'i' && attr.nvalues > 0 && attr.values) {
                *code = attr.values[0].i;
                return 0;
            }
        }
        return -1;
    }
    return -1;
}

int set_design_cad_source(gco_data* design, int32_t* source_system)
{
    if (*source_system == GCO_SOURCE_SYSTEM) *source_system = system_code_of_letter(leg_letters[0]);
    attributes* list = design->attributes;
    if (!list) return 0;
    bool has_source_text = false;
    for (int a = 0; a < list->count && list->items; ++a) {
        const attribute& attr = list->items[a];
        if (attr.key == ATTR_KEY_CAD_SYSTEM && attr.value_type == 'i' && attr.nvalues > 0 && attr.values)
            *source_system = attr.values[0].i;
        if (attr.key == ATTR_KEY_CAD_SOURCE && attr.value_type == 't') has_source_text = true;
    }
    if (has_source_text) return 0;
    char label[CAD_LABEL_LEN];
    cad_system_label(letter_of_system_code(*source_system), 0, label);
    const char* text = label;
    if (std::strcmp(label, "ug") == 0) text = "NX";
    else if (std::strcmp(label, "catia6") == 0) text = "3D Experience";
    else if (std::strcmp(label, "proe") == 0) text = "Creo";
    attributes* source = create_attributes(ATTR_CREATE_VARARGS, 1, ATTR_KEY_CAD_SOURCE, ATTR_KNOWN, "CAD_SOURCE",
                                           't', 1, text);
    if (!source) return -1;
    modify_attributes(&design->attributes, 'c', &source);
    free_attributes(&source);
    return 0;
}

// What read_gco_entities made of the file.
enum Gco_Read_Outcome {
    GCO_READ_COMPLETE,      // every entity read
    GCO_READ_DAMAGED_FRAME, // an entity frame or body was damaged: the entries before it are read
    GCO_READ_FAILED,        // the file's own layout (counts, units, frame markers) failed
};

// What the read gathered on its way, for the passes over the block after it.
struct Gco_Read_Walk {
    int32_t next = 0;              // the first entry not begun (each begun entry starts dead)
    int32_t first_design = -1;     // the first design entity read, -1 when none
    std::vector<int8_t> types;     // each entry's type once read whole, 0 for the others
    std::vector<gco_reference> references;   // the reference fields of the records read
};

// Reads the header and the entity frames of the open `stream` of file `path` into `block`,
// reporting the first failure where it happens, with the file and the entity named. The stream
// stays open; the block belongs to the caller whatever the outcome; `walk` tells how far the
// read came and what it met.
static Gco_Read_Outcome read_gco_entities(gco_file_stream* stream, const char* path, gco_block* block,
                                          Gco_Read_Walk* walk)
{
    int32_t* next = &walk->next;
    *next = 0;
    int32_t version = 0, count = 0;
    if (get_gco_int(stream, &version) != 0) {
        print_error_msg("Error in reading gco file version - gco file %s\n", path);
        return GCO_READ_FAILED;
    }
    if (get_gco_int(stream, &count) != 0) {
        print_error_msg("Error in reading gco file entity count - gco file %s\n", path);
        return GCO_READ_FAILED;
    }
    // The count sizes an allocation: it must be one the rest of the file can hold.
    int64_t capacity = static_cast<int64_t>(count) * GCO_BLOCK_ROOM_FACTOR;
    if (count < 0 || capacity > INT32_MAX ||
        !gco_count_fits(stream, count, MIN_FRAME_TEXT_BYTES, MIN_FRAME_BINARY_BYTES)) {
        print_error_msg("Error - invalid gco file entity count %d - gco file %s\n", count, path);
        return GCO_READ_FAILED;
    }
    gco_data* items = nullptr;
    if (capacity > 0) {
        // Every entry starts zeroed (he_id 0, mark 0, no header or records): the spare room
        // is fresh zeroed memory that no page of is touched until an entry is added there.
        // Entries of the file not read by the end are marked dead then.
        items = static_cast<gco_data*>(gco_calloc(static_cast<size_t>(capacity), sizeof(gco_data)));
        if (!items) {
            print_error_msg("Error - cannot allocate %d gco entries - gco file %s\n", count, path);
            return GCO_READ_FAILED;
        }
    }
    block->items = items;
    block->count = count;
    block->capacity = static_cast<int32_t>(capacity);
    walk->types.assign(static_cast<size_t>(count), 0);
    double units = 0.0;
    if (get_gco_double(stream, &units) != 0) {
        print_error_msg("Error in reading gco file units value - gco file %s\n", path);
        return GCO_READ_FAILED;
    }
    // Every length of the model is scaled by the units: only a finite positive factor is one.
    if (!std::isfinite(units) || units <= 0.0) {
        print_error_msg("Error - invalid gco file units value %g - gco file %s\n", units, path);
        return GCO_READ_FAILED;
    }
    units_factor = units;

    bool design_seen = false;
    for (int32_t i = 0; i < count; ++i) {
        gco_data* entry = &items[i];
        entry->he_id = GCO_DEAD_UNFILLED;
        entry->mark = -1;
        *next = i + 1;
        int32_t index = -1;
        if (get_gco_marker(stream, &index) != 0) {
            print_error_msg("Error in reading gco file entity %d header - gco file %s\n", i, path);
            return GCO_READ_FAILED;
        }
        if (index != i) {
            print_error_msg("Error in synchronization of gco file entity %d header %d - gco file %s\n", i, index, path);
            return GCO_READ_FAILED;
        }
        if (get_gco_slot_ids(stream, entry) != 0 || get_gco_header_block(stream, entry) != 0 ||
            get_gco_relations_block(stream, entry) != 0 || get_gco_attributes_block(stream, entry) != 0) {
            print_error_msg("Error in reading gco file entity %d header - gco file %s\n", i, path);
            kill_entry(entry);
            return GCO_READ_DAMAGED_FRAME;
        }
        const int type = entry->header->type;
        int failed = 0;
        if (type != 0) {
            gco_body_reader reader = find_gco_body_reader(type);
            if (!reader) {
                print_error_msg("Error - unrecognised entity type %d - gco file %s, gco id %d\n", type, path, i);
                failed = 1;
            } else {
                set_body_read_place(path, i);
                failed = reader(stream, &entry->data);
                set_body_read_place(nullptr, -1);
            }
        }
        if (failed) {
            print_error_msg("Error for gco id %d - %s entity - gco file %s\n", i, gco_entity_type_name(type, entry->he_id),
                            path);
            kill_entry(entry);
            return GCO_READ_DAMAGED_FRAME;
        }
        after_gco_body_read(items, i);
        walk->types[i] = entry->header->type;
        gather_gco_entry_references(items, i, walk->types[i], &walk->references);
        if (type == GCO_DESIGN && !design_seen) {
            design_seen = true;
            walk->first_design = i;
            set_design_cad_source(entry, &block->source_system);
        }
        print_read_msg("gco id %d - %s entity read\n", i, gco_entity_type_name(type, entry->he_id));
    }
    return GCO_READ_COMPLETE;
}

int read_gco_file(const char* path, gco_block* block)
{
    block->source_system = GCO_SOURCE_SYSTEM;
    gco_file_stream stream;
    if (open_gco_file_read(path, &stream) != 0) {
        print_error_msg("Error in opening gco file %s\n", path ? path : "");
        return -1;
    }
    Gco_Read_Walk walk;
    Gco_Read_Outcome outcome = read_gco_entities(&stream, path, block, &walk);
    close_gco_file_read(&stream);
    if (outcome != GCO_READ_COMPLETE) mark_unread_entries_dead(block, walk.next);
    // Entities read up to a damaged frame are whole: their polygons are cut as after a
    // complete read. A failed layout leaves the entries as they were read.
    if (outcome != GCO_READ_FAILED)
        convert_read_fsol_polygons(block->items, block->count, walk.first_design, walk.types.data());
    if (outcome != GCO_READ_COMPLETE) return -1;
    // Every walk of the block trusts its references: a block whose ids are unsound is not
    // handed on as read, though its entries stay.
    if (check_gathered_gco_references(block->items, block->count, walk.types.data(), walk.references) != 0) {
        print_error_msg("Error - gco file %s holds invalid entity references\n", path);
        return -1;
    }
    return block->count;
}
