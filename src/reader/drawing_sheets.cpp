// Drawing sheets: the sheet walk with its DWF exports, the maps from the server's enumeration
// values to the DRG codes, the DRG attributes and the drawing entities of the sheets.
#include "reader/drawing_sheets.h"

#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/drawing_records.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "platform/apprentice/apprentice_members.h"
#include "reader/read_sequence.h"
#include "reader/server_values.h"

#include <cstdlib>
#include <string>

// Works in two stages joined by a drawing_sheet_list. RD_drawing_INVENTOR walks the server's sheet
// collection, exports the sheets it can get and lists them with codes from the map functions;
// add_drawing_sheet_entities then turns the list into drawing entities carrying these keys as
// attributes, without asking the server again. In the list a code of -1 stands for a value that
// could not be read, while an unknown server value gets the map's fallback code. The fallbacks for
// paper size, 12, and orientation, 2, lie above the limits of set_drawing_int_attribute and so
// give no attribute.
enum {
    DRG_PAPER_SIZE = 22000,
    DRG_PAPER_ORIENTATION = 22001,
    DRG_SHEET_NUMBER = 22003,
    DRG_LENGTH_UNITS = 22004,
    DRG_SHEET_COUNT = 22005,
    DRG_CUSTOM_HEIGHT = 22006,
    DRG_CUSTOM_WIDTH = 22007,
    DRG_ROOT_SHEET_GCOID = 22008
};
// DRG codes: the custom paper size, the largest accepted size and orientation, and the units
// code of a custom size (whatever the document's units).
static const int DRG_CUSTOM_PAPER_SIZE = 11;
static const int DRG_LARGEST_PAPER_SIZE = 11;
static const int DRG_LARGEST_ORIENTATION = 1;
// The same code that map_length_units gives for 11268.
static const int DRG_CUSTOM_SIZE_UNITS = 2;

// ---- sheet list ---------------------------------------------------------------------------

void drawing_sheet_list::add(const char* name, int orientation, int paper_size, int length_units, double height,
                             double width) {
    if (!name) return;
    // The sizes are narrowed to float: a height of 29.7 reads back as about 29.7000008.
    sheets.push_back({name, orientation, paper_size, length_units, static_cast<float>(height), static_cast<float>(width)});
}

// Guards the accessors below, so a negative index or one equal to count() does not reach the
// vector.
static bool in_range(const drawing_sheet_list& list, int i) { return i >= 0 && i < list.count(); }

// The pointer belongs to the list's own string, so it must not be kept beyond a change of the
// list; make_sheet_entity takes a copy.
const char* drawing_sheet_list::name(int i) const { return in_range(*this, i) ? sheets[i].name.c_str() : nullptr; }
int drawing_sheet_list::orientation(int i) const { return in_range(*this, i) ? sheets[i].orientation : -1; }
int drawing_sheet_list::paper_size(int i) const { return in_range(*this, i) ? sheets[i].paper_size : -1; }
int drawing_sheet_list::length_units(int i) const { return in_range(*this, i) ? sheets[i].length_units : -1; }
double drawing_sheet_list::height(int i) const { return in_range(*this, i) ? sheets[i].height : 0.0; }
double drawing_sheet_list::width(int i) const { return in_range(*this, i) ? sheets[i].width : 0.0; }

// ---- code maps ----------------------------------------------------------------------------

struct code_row {
    int server_value;
    int code;
};

// Linear search in which the first match wins. A value without a row gives `other`, which the
// three callers choose outside the codes of their tables.
static int map_code(const code_row* rows, size_t n, int server_value, int other) {
    for (size_t k = 0; k < n; k++)
        if (rows[k].server_value == server_value) return rows[k].code;
    return other;
}

// 11269 gives 1. A value without a row gives 9, and since set_drawing_int_attribute has no limit
// for units, that 9 is stored.
int map_length_units(int server_value) {
    static const code_row rows[] = {{11268, 2}, {11269, 1}, {11270, 3}, {11271, 0},
                                    {11272, 5}, {11273, 6}, {11274, 7}, {11275, 8}};
    return map_code(rows, sizeof rows / sizeof rows[0], server_value, 9);
}

// 10242 gives 1 and 10243 gives 0; another value gives 2, one above the largest orientation that
// is stored.
int map_paper_orientation(int server_value) {
    static const code_row rows[] = {{10242, 1}, {10243, 0}};
    return map_code(rows, sizeof rows / sizeof rows[0], server_value, 2);
}

// Code 11, from 9986, is the custom size that makes the sheet walk read height and width. A value
// without a row gives 12, one above the largest size that is stored.
int map_paper_size(int server_value) {
    static const code_row rows[] = {{9986, 11}, {9987, 5}, {9988, 6}, {9989, 7}, {9990, 8}, {9991, 9},
                                    {9992, 10}, {9993, 0}, {9994, 1}, {9995, 2}, {9996, 3}, {9997, 4}};
    return map_code(rows, sizeof rows / sizeof rows[0], server_value, 12);
}

// ---- DRG attributes -----------------------------------------------------------------------

int set_drawing_int_attribute(gco_data* items, int gco_id, int key, int value) {
    const char* name = nullptr;
    // The key decides the attribute's name. The two limits test the upper end alone, so the caller
    // has to keep the -1 of an unread value away, as add_drawing_sheet_entities does.
    switch (key) {
    case DRG_PAPER_SIZE:
        if (value > DRG_LARGEST_PAPER_SIZE) return -1;
        name = "DRG_PAPER_SIZE";
        break;
    case DRG_PAPER_ORIENTATION:
        if (value > DRG_LARGEST_ORIENTATION) return -1;
        name = "DRG_PAPER_ORIENTATION";
        break;
    case DRG_SHEET_NUMBER: name = "DRG_SHEET_NUMBER"; break;
    case DRG_LENGTH_UNITS: name = "DRG_LENGTH_UNITS"; break;
    case DRG_SHEET_COUNT: name = "DRG_SHEET_COUNT"; break;
    case DRG_ROOT_SHEET_GCOID: name = "DRG_ROOT_SHEET_GCOID"; break;
    default: return -1;
    }
    return add_int_attribute(items, gco_id, key, name, value) == 0 ? 0 : -1;
}

int set_drawing_real_attribute(gco_data* items, int gco_id, int key, double value) {
    // A key other than the two custom size keys leaves the name null and is refused before
    // anything is added.
    const char* name = key == DRG_CUSTOM_HEIGHT ? "DRG_CUSTOM_HEIGHT" : key == DRG_CUSTOM_WIDTH ? "DRG_CUSTOM_WIDTH" : nullptr;
    if (!name) return -1;
    return add_double_attribute(items, gco_id, key, name, value) == 0 ? 0 : -1;
}

// ---- sheet walk ---------------------------------------------------------------------------

// Exports one sheet to `file_name` ("DWF"); the result is not used.
static void export_sheet(IDispatch* export_object, const std::string& file_name) {
    VARIANT args[2];
    // Arguments in reverse order: the file name, then the format.
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_BSTR;
    args[0].bstrVal = SysAllocString(file_name.c_str());
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocString("DWF");
    DISPPARAMS params = {args, 2};
    VARIANT result;
    VariantInit(&result);
    // A sheet whose export failed is still listed by the caller under this file name.
    export_object->Invoke(MEMBER_EXPORT_SAVE_AS, DISPATCH_METHOD, &params, &result);
    VariantClear(&result);
    // Frees the file name allocated above, since a VT_BSTR variant owns its string; the next call
    // does the same for the format.
    VariantClear(&args[0]);
    VariantClear(&args[1]);
}

// Sheet `index` (1-based) of the collection, or null.
static IDispatch* sheet_at(IDispatch* collection, int index) {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    arg.lVal = index;
    DISPPARAMS params = {&arg, 1};
    VARIANT result;
    VariantInit(&result);
    if (FAILED(collection->Invoke(MEMBER_COLLECTION_ITEM, DISPATCH_PROPERTYGET, &params, &result))) return nullptr;
    IDispatch* sheet = nullptr;
    // Moves the object out of the variant. Once emptied, the variant leaves VariantClear nothing
    // to release, and the reference passes to the caller.
    if (result.vt == VT_DISPATCH && result.pdispVal) {
        sheet = result.pdispVal;
        result.pdispVal = nullptr;
        result.vt = VT_EMPTY;
    }
    VariantClear(&result);
    return sheet;
}

int RD_drawing_INVENTOR(inventor_access* access, const char* base_name, drawing_sheet_list* sheets) {
    IUnknown* document = access ? access->document : nullptr;
    com_holder<IDispatch> automation(query_interface<IDispatch>(document, IID_IRxApprenticeServerDocument));
    com_holder<IDispatch> drawing(query_interface<IDispatch>(document, IID_DrawingDocument));
    // The document interface supplies the units and the drawing interface the sheets; without both
    // the list stays as it was.
    if (!automation.p || !drawing.p) return 0;

    // One units code serves the whole list; it stays -1 when the server cannot give the units.
    int units_code = -1;
    com_holder<IDispatch> units;
    int32_t server_units = 0;
    if (SUCCEEDED(dispatch_get_object(automation.p, MEMBER_DOCUMENT_UNITS_OF_MEASURE, units.out())) &&
        SUCCEEDED(get_int_member(units.p, MEMBER_UNITS_LENGTH_UNITS, &server_units))) {
        print_debug_msg("Read Drawing 'Units Of Measure' : %d\n", server_units);
        units_code = map_length_units(server_units);
    } else {
        print_debug_msg("Read Drawing 'Units Of Measure' : not available\n");
    }

    com_holder<IDispatch> collection;
    if (FAILED(dispatch_get_object(drawing.p, MEMBER_DRAWING_SHEETS, collection.out())) || !collection.p) {
        print_debug_msg("Read Drawing 'Sheets' : not available\n");
        return 0;
    }
    int32_t n_sheets = 0;
    if (FAILED(get_int_member(collection.p, MEMBER_COLLECTION_COUNT, &n_sheets))) n_sheets = 0;

    for (int i = 1; i <= n_sheets; i++) {
        com_holder<IDispatch> sheet(sheet_at(collection.p, i));
        // A skipped sheet keeps its number: with the base name plan and sheet 2 missing, the files
        // are plan_1.dwf and plan_3.dwf.
        if (!sheet.p) continue;
        com_holder<IDispatch> exporter;
        if (FAILED(dispatch_get_object(sheet.p, MEMBER_SHEET_EXPORT_OBJECT, exporter.out())) || !exporter.p) continue;
        std::string file_name = std::string(base_name ? base_name : "") + "_" + std::to_string(i) + ".dwf";
        export_sheet(exporter.p, file_name);

        int32_t server_size = 0, server_orientation = 0;
        int paper_size = -1, orientation = -1;
        double height = 0.0, width = 0.0;
        if (SUCCEEDED(get_int_member(sheet.p, MEMBER_SHEET_SIZE, &server_size))) paper_size = map_paper_size(server_size);
        // For a standard size height and width stay 0.0, which tells add_drawing_sheet_entities
        // that there is no custom size to store.
        if (paper_size == DRG_CUSTOM_PAPER_SIZE) {
            get_double_member(sheet.p, MEMBER_SHEET_HEIGHT, &height);
            get_double_member(sheet.p, MEMBER_SHEET_WIDTH, &width);
        }
        if (SUCCEEDED(get_int_member(sheet.p, MEMBER_SHEET_ORIENTATION, &server_orientation)))
            orientation = map_paper_orientation(server_orientation);
        sheets->add(file_name.c_str(), orientation, paper_size, units_code, height, width);
    }
    return 0;
}

// ---- drawing entities ---------------------------------------------------------------------

// Fills the entry at `id` as the drawing entity of sheet i. 0, or -1 (entry left empty).
static int make_sheet_entity(gco_data* items, int id, const drawing_sheet_list* sheets, int i) {
    // The three parts are made before the entry is touched, so a failure can free whatever exists
    // and leave the entry as it was.
    drawing* record = create_drawing(-1);
    entity_header* header = create_entity_header(HEADER_CREATE_FIELDS, GCO_DRAWING, 0, 'm', 'n', 'y', 'n');
    char* name = gco_strdup(sheets->name(i));
    if (!record || !header || !name) {
        if (record) free_drawing(&record);
        if (header) free_entity_header(&header);
        std::free(name);
        return -1;
    }
    // The name that came with the new record is freed before the copy takes its place; from here
    // the record holds the copy.
    std::free(record->name);
    record->name = name;
    items[id].he_id = 0;
    items[id].mark = -1;
    items[id].header = header;
    items[id].data = record;
    return 0;
}

int add_drawing_sheet_entities(gco_block* block, const drawing_sheet_list* sheets) {
    int n = sheets->count();
    if (n == 0) return 0;
    // Room for the whole list is made up front, so items, taken after it, can be used through the
    // loop without being fetched again.
    if (block->capacity - block->count < n && increase_gco_block_size(block, n) != 0) return -1;
    gco_data* items = block->items;
    for (int i = 0; i < n; i++) {
        int id = block->count;
        // A failure here leaves the sheets already counted in the block; the current and later
        // ones are missing.
        if (make_sheet_entity(items, id, sheets, i) != 0) return -1;
        print_info_msg("inventor drawing [%s] sheet [%d]\n", sheets->name(i), i);
        int orientation = sheets->orientation(i);
        // The result of the setter is ignored: the fallback orientation 2 is refused, and the
        // entity just lacks the attribute.
        if (orientation != -1) {
            print_info_msg("inventor drawing orientation [%d]\n", orientation);
            set_drawing_int_attribute(items, id, DRG_PAPER_ORIENTATION, orientation);
        }
        bool custom_size = false;
        int paper_size = sheets->paper_size(i);
        if (paper_size != -1) {
            print_info_msg("inventor drawing paper size [%d]\n", paper_size);
            set_drawing_int_attribute(items, id, DRG_PAPER_SIZE, paper_size);
            // Both sizes must be positive. A custom sheet of 50 by 70 in a document with units
            // code 1 stores 50, 70 and units code 2; custom_size then keeps the document's 1 from
            // being added below.
            if (sheets->height(i) > 0.0 && sheets->width(i) > 0.0) {
                set_drawing_real_attribute(items, id, DRG_CUSTOM_HEIGHT, sheets->height(i));
                set_drawing_real_attribute(items, id, DRG_CUSTOM_WIDTH, sheets->width(i));
                set_drawing_int_attribute(items, id, DRG_LENGTH_UNITS, DRG_CUSTOM_SIZE_UNITS);
                custom_size = true;
            }
        }
        int units = sheets->length_units(i);
        if (!custom_size && units != -1) {
            print_info_msg("inventor drawing length units [%d]\n", units);
            set_drawing_int_attribute(items, id, DRG_LENGTH_UNITS, units);
        }
        // Counted last, when header, record and attributes are in place, so an entry that could
        // not be made stays outside the count.
        block->count++;
    }
    return 0;
}
