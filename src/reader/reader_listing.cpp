// The entity listing of the reader. Each live entry is counted in one row by its type (and
// for conics, strings and dimension2 entities by its form, shape or sub-type); the header
// state 'g' counts it as subordinate. Each row goes to the LIST printer and then to the
// screen printer in one of three forms: no subordinate entity, all subordinate, mixed.
#include "reader/reader_listing.h"

#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/dimension2_records.h"
#include "model/drawing_records.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "reader/reader_state.h"

#include <cstdio>
#include <cstring>
#include <string>

// Attribute key that keeps a facetted solid out of the count.
static const int FSOL_UNCOUNTED_KEY = 40003;

enum Row_Split { SPLIT_BOTH, SPLIT_NONE, SPLIT_TOTAL_ONLY };

struct Listing_Row_Text {
    const char* name;
    Row_Split split;
};

static const Listing_Row_Text row_texts[LIST_ROW_COUNT] = {
    {"Points", SPLIT_BOTH},      {"Arcs", SPLIT_BOTH},         {"Conics", SPLIT_BOTH},
    {"Lines", SPLIT_BOTH},       {"Strings", SPLIT_BOTH},      {"Curves", SPLIT_BOTH},
    {"Surfaces", SPLIT_BOTH},    {"Cones", SPLIT_BOTH},        {"Cylinders", SPLIT_BOTH},
    {"Spheres", SPLIT_BOTH},     {"Torus", SPLIT_BOTH},        {"Srevs", SPLIT_BOTH},
    {"Tcyls", SPLIT_BOTH},       {"Rsurfs", SPLIT_BOTH},       {"Planes", SPLIT_BOTH},
    {"CST", SPLIT_NONE},         {"Faces", SPLIT_BOTH},        {"Edges", SPLIT_BOTH},
    {"Vertices", SPLIT_BOTH},    {"Bsolids", SPLIT_BOTH},      {"Fsolids", SPLIT_BOTH},
    {"Fsolids2", SPLIT_BOTH},    {"Primitives", SPLIT_BOTH},   {"CSG Solids", SPLIT_BOTH},
    {"Open solids", SPLIT_BOTH}, {"Axis systems", SPLIT_BOTH}, {"Details", SPLIT_TOTAL_ONLY},
    {"Dittos", SPLIT_BOTH},      {"Drawings", SPLIT_NONE},     {"Views", SPLIT_NONE},
    {"Dimensions", SPLIT_BOTH},  {"Texts", SPLIT_BOTH},        {"Symbols", SPLIT_BOTH},
    {"GDT", SPLIT_BOTH},         {"Roughness", SPLIT_BOTH},    {"Datum", SPLIT_BOTH},
    {"Cross Hatch", SPLIT_NONE}, {"Analyses", SPLIT_NONE},     {"Sketches", SPLIT_BOTH},
    {"Constraints", SPLIT_BOTH}, {"Expressions", SPLIT_BOTH},  {"Comp_crvs", SPLIT_BOTH},
    {"Groups", SPLIT_BOTH},      {"3D Views", SPLIT_BOTH},     {"Materials", SPLIT_BOTH},
};

// Rows of the entity types counted by type alone (-1: not counted, or decided by the record).
static int row_of_type(int type)
{
    switch (type) {
    case GCO_POINT: return LIST_POINTS;
    case GCO_PCURVE: return LIST_CURVES;
    case GCO_PSURFACE: return LIST_SURFACES;
    case GCO_CONE: return LIST_CONES;
    case GCO_CYLINDER: return LIST_CYLINDERS;
    case GCO_SPHERE: return LIST_SPHERES;
    case GCO_TORUS: return LIST_TORUS;
    case GCO_SREVOLUTION: return LIST_SREVS;
    case GCO_TCYLINDER: return LIST_TCYLS;
    case GCO_RSURFACE: return LIST_RSURFS;
    case GCO_PLANE: return LIST_PLANES;
    case GCO_CST: return LIST_CST;
    case GCO_FACE: return LIST_FACES;
    case GCO_EDGE: return LIST_EDGES;
    case GCO_VERTEX: return LIST_VERTICES;
    case GCO_BREP_CLOSED: return LIST_BSOLIDS;
    case GCO_FSOL2: return LIST_FSOLIDS2;
    case GCO_PSOL: return LIST_PRIMITIVES;
    case GCO_CSOL: return LIST_CSG_SOLIDS;
    case GCO_BREP_OPEN: return LIST_OPEN_SOLIDS;
    case GCO_ESPACE: return LIST_AXIS_SYSTEMS;
    case GCO_DETAIL: return LIST_DETAILS;
    case GCO_DITTO: return LIST_DITTOS;
    case GCO_DRAWING: return LIST_DRAWINGS;
    case GCO_VIEW: return LIST_VIEWS;
    case GCO_DIMENSION: return LIST_DIMENSIONS;
    case GCO_TEXT: return LIST_TEXTS;
    case GCO_XHATCH: return LIST_CROSS_HATCH;
    case 43: return LIST_ANALYSES;
    case GCO_SKETCH: return LIST_SKETCHES;
    case GCO_CONSTRAINT: return LIST_CONSTRAINTS;
    case GCO_EXPRESSION: return LIST_EXPRESSIONS;
    case GCO_COMP_CRV: return LIST_COMP_CRVS;
    case GCO_GROUP: return LIST_GROUPS;
    case GCO_VIEW_3D: return LIST_3D_VIEWS;
    case GCO_MATERIAL: return LIST_MATERIALS;
    default: return -1;
    }
}

// Rows of the dimension2 sub-types.
static int row_of_dimension2(int sub_type)
{
    if ((sub_type >= 0 && sub_type <= 8) || sub_type == 16 || sub_type == 24) return LIST_DIMENSIONS;
    if (sub_type == 9 || sub_type == 23) return LIST_TEXTS;
    if (sub_type == 10) return LIST_GDT;
    if (sub_type == 14) return LIST_ROUGHNESS;
    if (sub_type == 11 || sub_type == 12) return LIST_DATUM;
    return LIST_SYMBOLS;
}

static int is_live(const gco_data* items, int gco_id)
{
    return items[gco_id].he_id >= 0 && items[gco_id].header;
}

static int fsol_is_uncounted(const gco_data* items, int gco_id)
{
    const attributes* list = items[gco_id].attributes;
    if (!list) return 0;
    for (int k = 0; k < list->count; k++)
        if (list->items[k].key == FSOL_UNCOUNTED_KEY && list->items[k].value_type == 'i') return 1;
    return 0;
}

int listing_row_of(const gco_data* items, int gco_id, int* may_be_subordinate)
{
    if (may_be_subordinate) *may_be_subordinate = 1;
    if (!items || gco_id < 0 || !is_live(items, gco_id)) return -1;
    const gco_data& entry = items[gco_id];
    int type = entry.header->type;
    if (type == GCO_DIMENSION || type == GCO_TEXT) {
        if (may_be_subordinate) *may_be_subordinate = 0;
        return row_of_type(type);
    }
    if (type == GCO_CONIC) {
        const conic* record = static_cast<const conic*>(entry.data);
        return record && record->form == 'a' ? LIST_ARCS : LIST_CONICS;
    }
    if (type == GCO_STRING) {
        const string* record = static_cast<const string*>(entry.data);
        int is_line = record && record->nsections == 1 && record->sections && record->sections[0].npoints == 2;
        return is_line ? LIST_LINES : LIST_STRINGS;
    }
    if (type == GCO_FSOL) return fsol_is_uncounted(items, gco_id) ? -1 : LIST_FSOLIDS;
    if (type == GCO_DIMENSION2) {
        const dimension2* record = static_cast<const dimension2*>(entry.data);
        return row_of_dimension2(record ? record->dim_type : -1);
    }
    return row_of_type(type);
}

// ---- printing ----------------------------------------------------------------------------

static const char* const TABLE_RULE = "  -----------  -------  ----------  -----------\n";

// One row on one printer: `list_form` picks the LIST texts where they differ from the
// screen's (the Dittos trailing blank, the Roughness spelling).
typedef int (*Row_Printer)(const char* format, ...);

static void print_row(Row_Printer printer, int list_form, int row, int total, int subordinate)
{
    const Listing_Row_Text& text = row_texts[row];
    const char* name = text.name;
    if (list_form && row == LIST_ROUGHNESS && subordinate == total) name = "Rougnness";
    char label[32];
    std::snprintf(label, sizeof label, "  %-14s", name);
    std::string format = label;
    if (text.split == SPLIT_TOTAL_ONLY) {
        printer((format + "%-8d\n").c_str(), total);
    } else if (text.split == SPLIT_NONE) {
        printer((format + "%-8d %-8d\n").c_str(), total, total);
    } else if (subordinate == 0) {
        const char* end = list_form && row == LIST_DITTOS ? " \n" : "\n";
        printer((format + "%-8d %-8d" + end).c_str(), total, total);
    } else if (subordinate == total) {
        printer((format + "%-8d             %-8d\n").c_str(), total, subordinate);
    } else {
        printer((format + "%-8d %-8d    %-8d\n").c_str(), total, total - subordinate, subordinate);
    }
}

static int xml_list_element()
{
    return progress_xml_mode && listents_on && progress_stream;
}

static void write_progress_line(const char* text)
{
    std::fputs(text, progress_stream);
    std::fflush(progress_stream);
}

static void print_table_head()
{
    print_screen_msg(" \n");
    if (reader_status >= 1) print_screen_msg("  Read errors found - see progress file\n \n");
    else if (read_warning_count > 0) print_screen_msg("  Read Warnings found - see progress file\n \n");
    static const char* const head[] = {
        "  List of gco entities :-\n",
        "  -----------------------\n",
        "  Type         Total    Standalone  Subordinate\n",
        TABLE_RULE,
    };
    for (const char* line : head) print_screen_msg("%s", line);
    if (progress_xml_mode) {
        if (xml_list_element()) write_progress_line("<qn_entities Description=\"List of gco entities\">\n");
        return;
    }
    print_list_msg(" \n");
    for (const char* line : head) print_list_msg("%s", line);
}

static void print_table_tail()
{
    print_screen_msg("%s", TABLE_RULE);
    print_screen_msg("  \n");
    if (progress_xml_mode) {
        if (xml_list_element()) write_progress_line("</qn_entities>\n");
    } else {
        print_list_msg("%s", TABLE_RULE);
        print_list_msg("  \n");
    }
    std::fflush(stdout);
}

int list_reader_entities(gco_block* block)
{
    if (!block) return 0;
    add_capture_view_entry(block);

    int totals[LIST_ROW_COUNT] = {0};
    int subordinates[LIST_ROW_COUNT] = {0};
    int live_entries = 0;
    for (int id = 0; block->items && id < block->count; id++) {
        if (!is_live(block->items, id)) continue;
        live_entries++;
        int may_be_subordinate = 1;
        int row = listing_row_of(block->items, id, &may_be_subordinate);
        if (row < 0) continue;
        totals[row]++;
        if (may_be_subordinate && block->items[id].header->state == 'g') subordinates[row]++;
    }

    print_table_head();
    int sum = 0;
    for (int row = 0; row < LIST_ROW_COUNT; row++) {
        if (totals[row] <= 0) continue;
        sum += totals[row];
        print_row(print_list_msg, 1, row, totals[row], subordinates[row]);
        print_row(print_screen_msg, 0, row, totals[row], subordinates[row]);
    }
    int count = block->count;
    if (count < 0) {
        print_list_msg("  Error in reading model\n");
        print_screen_msg("  Error in reading model\n");
        count = 0;
    } else if (sum == 0) {
        print_list_msg("No entities found\n");
        print_screen_msg("  No entities found\n");
        if (live_entries == 0) count = 0;
    }
    print_table_tail();
    return count;
}
