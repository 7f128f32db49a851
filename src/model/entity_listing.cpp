// The entity listing's table and its breakdowns. Each live entry is counted in one row by its
// type (and for conics, strings and dimension2 entities by its form, shape or sub-type); the
// header state 'g' counts it as subordinate. Rows and breakdown lines go to the LIST and
// screen printers; the breakdowns are printed under their rows when LIST_ENTITIES asks.
#include "model/entity_listing.h"

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/dimension2_records.h"
#include "model/fsol_records.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/psol_records.h"
#include "model/topology_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Attribute key that keeps a facetted solid out of the count.
static const int FSOL_UNCOUNTED_KEY = 40003;

// How a row uses its subordinate count. SPLIT_BOTH divides the total into standalone and
// subordinate, SPLIT_NONE ignores the count and repeats the total as standalone, and
// SPLIT_TOTAL_ONLY fills the total column alone.
enum Row_Split { SPLIT_BOTH, SPLIT_NONE, SPLIT_TOTAL_ONLY };

struct Listing_Row_Text {
    const char* name;
    Row_Split split;
};

// Indexed directly by the LIST_ row number, so the order here must follow that enumeration. A row
// added there needs its text at the same position, or the names after it shift.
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
    // Whatever the tests below don't name falls through to Symbols, including the -1 that
    // listing_row_of passes for an entity without a record.
    if ((sub_type >= 0 && sub_type <= 8) || sub_type == 16 || sub_type == 24) return LIST_DIMENSIONS;
    if (sub_type == 9 || sub_type == 23) return LIST_TEXTS;
    if (sub_type == 10) return LIST_GDT;
    if (sub_type == 14) return LIST_ROUGHNESS;
    if (sub_type == 11 || sub_type == 12) return LIST_DATUM;
    return LIST_SYMBOLS;
}

// A live entry has a non-negative he_id and a header. The index itself is not tested, so the
// caller must have checked it.
static int is_live(const gco_data* items, int gco_id)
{
    return items[gco_id].he_id >= 0 && items[gco_id].header;
}

// Both the key and an integer value type are needed; the same key with another type of value
// leaves the solid in the count. The value itself is not looked at.
static int fsol_is_uncounted(const gco_data* items, int gco_id)
{
    const attributes* list = items[gco_id].attributes;
    if (!list) return 0;
    for (int k = 0; k < list->count; k++)
        if (list->items[k].key == FSOL_UNCOUNTED_KEY && list->items[k].value_type == 'i') return 1;
    return 0;
}

// Gives the table row of an entry, or -1 when it is dead or not counted. Most types map straight
// to a row through row_of_type; conics, strings, facetted solids and dimension2 entities need a
// look at their record or attributes first.
int listing_row_of(const gco_data* items, int gco_id, int* may_be_subordinate)
{
    // Written before the first return, so the caller has a defined value even when the result is
    // -1.
    if (may_be_subordinate) *may_be_subordinate = 1;
    if (!items || gco_id < 0 || !is_live(items, gco_id)) return -1;
    const gco_data& entry = items[gco_id];
    int type = entry.header->type;
    // Entities of these two types are the ones that clear the flag. A dimension2 entity can land
    // in the same Dimensions or Texts row and keeps it at 1.
    if (type == GCO_DIMENSION || type == GCO_TEXT) {
        if (may_be_subordinate) *may_be_subordinate = 0;
        return row_of_type(type);
    }
    if (type == GCO_CONIC) {
        const conic* record = static_cast<const conic*>(entry.data);
        // A conic without a record can't be recognised as an arc and is counted with the conics.
        return record && record->form == 'a' ? LIST_ARCS : LIST_CONICS;
    }
    if (type == GCO_STRING) {
        const string* record = static_cast<const string*>(entry.data);
        // One section of two points is a line. One section of three points, or two sections of two
        // points each, stays a string, as does an entity whose record or sections are absent.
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

// Reads the level from the environment: unset gives 0, set but empty gives 2, and a plain number
// gives its value. One character that is not a digit makes the whole value 0, so "-1" and "2x"
// both switch the breakdowns off.
int get_listing_level()
{
    const char* value = std::getenv("LIST_ENTITIES");
    if (!value) return 0;
    if (!*value) return 2;
    for (const char* c = value; *c; c++)
        if (*c < '0' || *c > '9') return 0;
    return std::atoi(value);
}

// ---- the table -----------------------------------------------------------------------------

static const char* const TABLE_RULE = "  -----------  -------  ----------  -----------\n";

// The shared signature lets print_row lay out a row once for the LIST printer and once for the
// screen printer.
typedef int (*Row_Printer)(const char* format, ...);

// Builds the format from the padded name and one of several number layouts, then hands it to the
// given printer. list_form turns on the two details that differ on the LIST printer: the other
// Roughness spelling and the blank ending a Dittos line.
static void print_row(Row_Printer printer, int list_form, int misspelt_roughness, int row, int total,
                      int subordinate)
{
    const Listing_Row_Text& text = row_texts[row];
    const char* name = text.name;
    // This spelling needs the caller's request and a row without standalone members, which
    // includes a row where both counts are 0.
    if (list_form && misspelt_roughness && row == LIST_ROUGHNESS && subordinate == total) name = "Rougnness";
    char label[32];
    std::snprintf(label, sizeof label, "  %-14s", name);
    // The name becomes part of the format string, so a text in row_texts must not contain a
    // percent sign.
    std::string format = label;
    if (text.split == SPLIT_TOTAL_ONLY) {
        printer((format + "%-8d\n").c_str(), total);
    } else if (text.split == SPLIT_NONE) {
        printer((format + "%-8d %-8d\n").c_str(), total, total);
    } else if (subordinate == 0) {
        // This layout is tested before the equal case, so a row of 0 and 0 is printed as total and
        // standalone, with no subordinate figure.
        const char* end = list_form && row == LIST_DITTOS ? " \n" : "\n";
        printer((format + "%-8d %-8d" + end).c_str(), total, total);
    } else if (subordinate == total) {
        // With no standalone members that column stays blank, and the padding keeps the
        // subordinate figure under its heading.
        printer((format + "%-8d             %-8d\n").c_str(), total, subordinate);
    } else {
        // A total of 10 with 3 subordinate prints 10, 7 and 3.
        printer((format + "%-8d %-8d    %-8d\n").c_str(), total, total - subordinate, subordinate);
    }
}

void print_listing_row(int row, int total, int subordinate, int misspelt_roughness)
{
    // The row indexes row_texts, so a value out of range, such as the -1 of listing_row_of, must
    // stop here.
    if (row < 0 || row >= LIST_ROW_COUNT) return;
    print_row(print_list_msg, 1, misspelt_roughness, row, total, subordinate);
    print_row(print_screen_msg, 0, misspelt_roughness, row, total, subordinate);
}

// The XML element needs XML mode, the entity list option and an open progress stream. Head and
// tail both ask this function, which keeps the opening and closing tags paired as long as these
// settings don't change in between.
static int xml_list_element()
{
    return progress_xml_mode && listents_on && progress_stream;
}

// Writes to progress_stream without testing it, so callers go through xml_list_element first. The
// flush hands each line over at once instead of leaving it in the stream's buffer.
static void write_progress_line(const char* text)
{
    std::fputs(text, progress_stream);
    std::fflush(progress_stream);
}

// The screen gets the heading in both modes. In XML mode the opening element takes the place of
// the LIST heading, and print_listing_tail must follow to close it. When there are both errors and
// warnings, only the errors are mentioned.
void print_listing_head(int read_errors, int read_warnings)
{
    print_screen_msg(" \n");
    if (read_errors) print_screen_msg("  Read errors found - see progress file\n \n");
    else if (read_warnings) print_screen_msg("  Read Warnings found - see progress file\n \n");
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

// Counterpart of print_listing_head, with the same choice between the LIST printer and the XML
// element.
void print_listing_tail()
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

// ---- breakdowns -------------------------------------------------------------------------------

static const char* const BREAKDOWN_RULE = "      +----------------------------------+\n";

// A breakdown line on the screen and then on the LIST printer.
static void print_both(const char* text)
{
    // The text is passed as an argument and not as the format, so a percent sign in a detail name
    // is printed as it stands.
    print_screen_msg("%s", text);
    print_list_msg("%s", text);
}

static void print_sub_row(const char* name, int value)
{
    char line[96];
    std::snprintf(line, sizeof line, "                       %-14s%-8d\n", name, value);
    print_both(line);
}

// The format must hold exactly one integer conversion, and the finished heading must fit in 64
// bytes; a longer one would be cut.
static void print_numbered_heading(const char* format, int number)
{
    char line[64];
    std::snprintf(line, sizeof line, format, number);
    print_both(line);
}

// Adds one edge use to the counts of a solid. The result is 1 when the edge was met before and 0
// in all other cases, rejected ids included. Both seen arrays must have block_count elements and
// be kept from one call to the next, since they are what makes a shared edge or vertex count once.
int count_edge_for_entity_list(const gco_data* items, int edge_id, brep_listing_counts* counts, char* seen_edges,
                               char* seen_vertices, int block_count)
{
    if (!items || !counts || edge_id < 0 || edge_id >= block_count) return 0;
    if (seen_edges[edge_id]) return 1;
    // The edge is marked and counted by its id before its record is looked at, so one without a
    // usable record raises the edge count but adds no curve and no vertices.
    seen_edges[edge_id] = 1;
    counts->edges++;
    const gco_data& entry = items[edge_id];
    if (!entry.header || entry.header->type != GCO_EDGE || !entry.data) return 0;
    const edge* record = static_cast<const edge*>(entry.data);
    int curve_id = record->curvid;
    const gco_data* curve = curve_id >= 0 && curve_id < block_count ? &items[curve_id] : nullptr;
    // Type 0 stands for an absent curve or header; it matches neither test below, so such an edge
    // is counted under curves.
    int curve_type = curve && curve->header ? curve->header->type : 0;
    if (curve_type == GCO_CONIC && curve->data) {
        if (static_cast<const conic*>(curve->data)->form == 'a') counts->arcs++;
        else counts->conics++;
    } else if (curve_type == GCO_STRING && curve->data) {
        // A string counts once per section, so a string of three sections adds 3 lines for a
        // single edge.
        counts->lines += static_cast<const string*>(curve->data)->nsections;
    } else {
        counts->curves++;
    }
    // Neighbouring edges share their end points. In a cube, 12 edges give 24 visits here, of which
    // 8 find a new vertex.
    for (int end = 0; end < 2; end++) {
        int vertex_id = record->vertid[end];
        if (vertex_id < 0 || vertex_id >= block_count || seen_vertices[vertex_id]) continue;
        seen_vertices[vertex_id] = 1;
        counts->vertices++;
    }
    return 0;
}

// Walks shells, faces and edge uses of one solid. The seen marks are created anew for each solid,
// so an edge used by two solids counts in both.
static void count_brep(const gco_data* items, int block_count, int solid_id, brep_listing_counts* counts)
{
    const brep* solid = static_cast<const brep*>(items[solid_id].data);
    if (!solid) return;
    std::vector<char> seen_edges(block_count, 0), seen_vertices(block_count, 0);
    // The faces of all shells lie in one flat list, so the position runs on from shell to shell:
    // with 6 and 4 faces the second shell starts at position 6. It advances in the loop header, so
    // a skipped face still uses up its place.
    int position = 0;
    for (int shell = 0; shell < solid->nshells; shell++) {
        for (int k = 0; solid->nfaces && k < solid->nfaces[shell]; k++, position++) {
            int face_id = solid->faceid ? solid->faceid[position] : -1;
            if (face_id < 0 || face_id >= block_count || !items[face_id].data || !items[face_id].header ||
                items[face_id].header->type != GCO_FACE)
                continue;
            const face* f = static_cast<const face*>(items[face_id].data);
            // Faces have no seen marks, unlike edges and vertices: a face id found twice in the
            // list counts twice.
            counts->faces++;
            int surface_id = f->surfid;
            int surface_type = surface_id >= 0 && surface_id < block_count && items[surface_id].header
                                   ? items[surface_id].header->type : 0;
            if (surface_type == GCO_PLANE) counts->planes++;
            else if (surface_type == GCO_PSURFACE) counts->surfaces++;
            else counts->other_surfaces++;
            // The edge ids of all domains also lie in one flat list, so its length is the sum over
            // the domains: 4 edges and 1 edge give 5 uses.
            int uses = 0;
            for (int d = 0; f->nedges && d < f->ndom; d++) uses += f->nedges[d];
            for (int u = 0; f->edgeptr && u < uses; u++)
                if (f->edgeptr[u] > 0)
                    count_edge_for_entity_list(items, f->edgeptr[u], counts, seen_edges.data(), seen_vertices.data(),
                                               block_count);
        }
    }
}

// Faces and Edges are printed even when 0; the other lines appear only for a positive count.
static void print_brep_counts(const brep_listing_counts& c)
{
    print_sub_row("Faces", c.faces);
    if (c.planes > 0) print_sub_row("Planes", c.planes);
    if (c.surfaces > 0) print_sub_row("Surfaces", c.surfaces);
    if (c.other_surfaces > 0) print_sub_row("Other Surfs", c.other_surfaces);
    print_sub_row("Edges", c.edges);
    if (c.curves > 0) print_sub_row("Curves", c.curves);
    if (c.lines > 0) print_sub_row("Lines", c.lines);
    if (c.arcs > 0) print_sub_row("Arcs", c.arcs);
    if (c.conics > 0) print_sub_row("Conics", c.conics);
    if (c.vertices > 0) print_sub_row("Vertices", c.vertices);
}

// The list may mix solids of several types, and only those of the wanted type are used and
// numbered. From level 2 on each solid gets its own block; level 1 prints one block of sums.
void list_brep_entities(const gco_data* items, int block_count, const listed_entity* list, int n, int type, int level)
{
    if (!items || block_count <= 0) return;
    const int open = type == GCO_BREP_OPEN;
    print_both(BREAKDOWN_RULE);
    brep_listing_counts sums = {};
    int listed = 0;
    for (int k = 0; k < n; k++) {
        if (list[k].type != type) continue;
        listed++;
        brep_listing_counts counts = {};
        count_brep(items, block_count, list[k].gco_id, &counts);
        if (level >= 2) {
            print_numbered_heading(open ? "    Open solid (%d)   \n" : "        Bsolid (%d)   \n", listed);
            print_brep_counts(counts);
        }
        // The sums add up per-solid counts, so an edge or vertex shared by two solids is in them
        // twice.
        sums.faces += counts.faces;
        sums.planes += counts.planes;
        sums.surfaces += counts.surfaces;
        sums.other_surfaces += counts.other_surfaces;
        sums.edges += counts.edges;
        sums.curves += counts.curves;
        sums.lines += counts.lines;
        sums.arcs += counts.arcs;
        sums.conics += counts.conics;
        sums.vertices += counts.vertices;
    }
    if (level == 1) {
        if (open) print_both(listed > 1 ? "    Open solids  \n" : "    Open solid   \n");
        else print_both(listed > 1 ? "        Bsolids  \n" : "        Bsolid   \n");
        print_brep_counts(sums);
    }
    print_both(BREAKDOWN_RULE);
    print_both("\n");
}

// The vertex and facet counts of an fsol or fsol2 entry.
static void facet_counts(const gco_data* items, int gco_id, int type, int* vertices, int* facets)
{
    *vertices = *facets = 0;
    // Both results are 0 by now, so a solid without a record still gets its number in the listing
    // but adds nothing to the sums.
    const void* data = items[gco_id].data;
    if (!data) return;
    if (type == GCO_FSOL) {
        *vertices = static_cast<const fsol*>(data)->nverts;
        *facets = static_cast<const fsol*>(data)->nfacets;
    } else {
        *vertices = static_cast<const fsol2*>(data)->nverts;
        *facets = static_cast<const fsol2*>(data)->nfacets;
    }
}

// Shared by both facetted-solid types, whose records are read through different structures in
// facet_counts. From level 2 on each solid is printed by itself, and every lower level prints the
// sums alone.
static void list_facets(const gco_data* items, const listed_entity* list, int n, int type, int level)
{
    if (!items) return;
    const int second = type == GCO_FSOL2;
    print_both(BREAKDOWN_RULE);
    int vertex_sum = 0, facet_sum = 0, listed = 0;
    for (int k = 0; k < n; k++) {
        if (list[k].type != type) continue;
        listed++;
        int vertices, facets;
        facet_counts(items, list[k].gco_id, type, &vertices, &facets);
        vertex_sum += vertices;
        facet_sum += facets;
        if (level >= 2) {
            print_numbered_heading(second ? "        Fsolid2 (%d)   \n" : "        Fsolid (%d)   \n", listed);
            print_sub_row("Vertices", vertices);
            print_sub_row("Facets", facets);
        }
    }
    if (level < 2) {
        print_both(second ? "        Fsolids2  \n" : "        Fsolids  \n");
        print_sub_row("Vertices", vertex_sum);
        print_sub_row("Facets", facet_sum);
    }
    print_both(BREAKDOWN_RULE);
    print_both("\n");
}

void list_fsol_facets(const gco_data* items, const listed_entity* list, int n, int type, int level, int counted)
{
    (void)counted;   // the list holds exactly the counted solids
    list_facets(items, list, n, type, level);
}

void list_fsol2_facets(const gco_data* items, const listed_entity* list, int n, int type, int level, int counted)
{
    (void)counted;
    list_facets(items, list, n, type, level);
}

// The position in this array is the primitive type less 1, so the order must not change.
static const char* const primitive_names[] = {"Sphere", "Ppiped", "Cylinder", "Cone", "Torus",
                                              "Vase", "Pipe", "Prism", "Pyramid", "Plane",
                                              "Close", "Offset", "Project", "Volume", "Isol"};
// The sixteenth slot, index 15, has no name in the array and collects the unknown types.
enum { NAMED_PRIMITIVES = 15, PRIMITIVE_SLOTS = 16 };

void list_primitive_solids(const gco_data* items, const listed_entity* list, int n, int type, int level)
{
    if (!items || level < 1) return;
    int slots[PRIMITIVE_SLOTS] = {0};
    for (int k = 0; k < n; k++) {
        if (list[k].type != type) continue;
        const psol* record = static_cast<const psol*>(items[list[k].gco_id].data);
        // A solid without a record takes type 0 and so ends in the slot of unknown types. Type 3
        // goes to slot 2, "Cylinder".
        int prim_type = record ? record->prim_type : 0;
        // Named kinds 1 to 15 take slots 0 to 14; every other kind shares the last slot.
        slots[prim_type >= 1 && prim_type <= NAMED_PRIMITIVES ? prim_type - 1 : NAMED_PRIMITIVES]++;
    }
    print_both(BREAKDOWN_RULE);
    for (int s = 0; s < PRIMITIVE_SLOTS; s++) {
        if (slots[s] <= 0) continue;
        char line[128];
        std::snprintf(line, sizeof line, "        %-7d Primitives  -  Type '%s'\n", slots[s],
                      s < NAMED_PRIMITIVES ? primitive_names[s] : "<unknown primitive type>");
        print_both(line);
    }
    print_both(BREAKDOWN_RULE);
    print_both("\n");
}

// A group of the CSG or ditto breakdown: its key, members, subordinate members and the block
// position of its last member, which orders the groups.
struct listing_group {
    int key;
    int count;
    int subordinate;
    // Starts at -1, so the first member's position replaces it.
    int last_position;
};

// Returns the group with this key, adding an empty one at the end if there is none. The pointer
// leads into the vector and may dangle after the next call that adds a group, so callers finish
// with it before calling again.
static listing_group* find_group(std::vector<listing_group>& groups, int key)
{
    for (listing_group& g : groups)
        if (g.key == key) return &g;
    groups.push_back(listing_group{key, 0, 0, -1});
    return &groups.back();
}

// Insertion sort into rising order of last position: groups ending at 40, 12 and 25 come out as
// 12, 25, 40.
static void sort_by_last_position(std::vector<listing_group>& groups)
{
    for (size_t i = 1; i < groups.size(); i++)
        for (size_t j = i; j > 0 && groups[j - 1].last_position > groups[j].last_position; j--)
            std::swap(groups[j - 1], groups[j]);
}

// Groups the solids by their number of operations. For solids with 2, 2 and 5 operations, levels
// below 2 print one line with 3 solids and 9 operations, while higher levels print 2 solids of 2
// each and 1 solid of 5 each.
void list_csg_solids(const gco_data* items, const listed_entity* list, int n, int type, int level)
{
    if (!items) return;
    std::vector<listing_group> groups;
    int solids = 0, operations = 0;
    for (int k = 0; k < n; k++) {
        if (list[k].type != type) continue;
        const csol* record = static_cast<const csol*>(items[list[k].gco_id].data);
        // A solid without a record joins the group of 0 operations, so the group counts still add
        // up to the number of solids.
        int ops = record ? record->noperations : 0;
        solids++;
        operations += ops;
        listing_group* g = find_group(groups, ops);
        g->count++;
        // Taking the highest position makes the order of the groups independent of the order of
        // the list.
        if (list[k].gco_id > g->last_position) g->last_position = list[k].gco_id;
    }
    char line[128];
    if (level < 2) {
        std::snprintf(line, sizeof line, "        %-7d CSGsols  -  %-3d operations in total\n", solids, operations);
        print_both(line);
    } else {
        print_both(BREAKDOWN_RULE);
        sort_by_last_position(groups);
        for (const listing_group& g : groups) {
            std::snprintf(line, sizeof line, "        %-7d CSGsols  -  %-3d operations each\n", g.count, g.key);
            print_both(line);
        }
    }
    print_both(BREAKDOWN_RULE);
    print_both("\n");
}

// Prints through the information printer, not through the LIST and screen pair. A null record
// leaves just the title line, and a record without an item array prints its count but no ids.
void print_gco_detail_object(const detail* record)
{
    print_info_msg("----------- GCO DETAIL OBJECT STRUCTURE -----------\n");
    if (!record) return;
    print_info_msg("Info: num_ents %d\n", record->num_ents);
    for (int k = 0; record->items && k < record->num_ents; k++) {
        print_info_msg("\nInfo: ");
        print_info_msg("%d ", record->items[k]);
    }
    print_info_msg("\n");
}

// Groups the dittos by the detail they refer to and prints a line for each group. There is no type
// test here, unlike in the solid breakdowns, so the list must hold ditto entries only: their data
// is cast without a check.
void list_dittos_by_detail(gco_data* items, const listed_entity* list, int n, int level)
{
    if (!items) return;
    std::vector<listing_group> groups;
    int any_subordinate = 0;
    for (int k = 0; k < n; k++) {
        const ditto* record = static_cast<const ditto*>(items[list[k].gco_id].data);
        // A ditto without a record names no detail and is left out, so the groups can add up to
        // less than the table row.
        if (!record) continue;
        listing_group* g = find_group(groups, record->detail_id);
        g->count++;
        if (items[list[k].gco_id].header && items[list[k].gco_id].header->state == 'g') {
            g->subordinate++;
            any_subordinate = 1;
        }
        if (list[k].gco_id > g->last_position) g->last_position = list[k].gco_id;
    }
    sort_by_last_position(groups);
    print_both(BREAKDOWN_RULE);
    for (const listing_group& g : groups) {
        // The name is a heap copy that this loop owns and frees at the end of each pass. A
        // negative detail id is never used as an index; it goes straight to the "BLANK" text.
        char* name = g.key >= 0 ? dup_tag_attribute(items, g.key) : nullptr;
        if (!name) print_screen_msg("Error getting gco detail name for gco id %d\n", g.key);
        const char* shown = name ? name : "BLANK";
        // The 64 bytes cover the fixed text, both numbers and the end mark, so a detail name of
        // any length is printed whole.
        std::string line(64 + std::strlen(shown), '\0');
        // Once one group has subordinate members, the groups without any are padded by the same 11
        // characters as " (3   sub) ", which keeps the word Dittos aligned.
        if (any_subordinate && g.subordinate > 0)
            std::snprintf(&line[0], line.size(), "        %-7d (%-3d sub) Dittos  -  Detail '%s'\n", g.count,
                          g.subordinate, shown);
        else if (any_subordinate)
            std::snprintf(&line[0], line.size(), "        %-7d           Dittos  -  Detail '%s'\n", g.count, shown);
        else
            std::snprintf(&line[0], line.size(), "        %-7d Dittos  -  Detail '%s'\n", g.count, shown);
        // The string is longer than the text written into it; passing the C string ends the output
        // at the first zero byte.
        print_both(line.c_str());
        if (level > 1) {
            std::string heading(32 + std::strlen(shown), '\0');
            std::snprintf(&heading[0], heading.size(), "\n          Detail '%s' -\n", shown);
            print_both(heading.c_str());
            // Details and groups are both read through the detail structure; for an entry of
            // another type the heading stands without a dump.
            if (g.key >= 0 && items[g.key].header &&
                (items[g.key].header->type == GCO_DETAIL || items[g.key].header->type == GCO_GROUP))
                print_gco_detail_object(static_cast<const detail*>(items[g.key].data));
        }
        std::free(name);
    }
    print_both(BREAKDOWN_RULE);
}

// Chooses the breakdown that belongs to a table row; a row without one prints nothing. The same
// solids list goes to each solid routine, which picks out its own type, while the dittos come in a
// separate list. The ids in both lists index the block's entries directly, so they must be valid
// positions in it.
void print_listing_breakdown(gco_block* block, int row, const listed_entity* solids, int n_solids,
                             const listed_entity* dittos, int n_dittos, int level, int total)
{
    if (!block) return;
    switch (row) {
    case LIST_BSOLIDS: list_brep_entities(block->items, block->count, solids, n_solids, GCO_BREP_CLOSED, level); break;
    case LIST_OPEN_SOLIDS: list_brep_entities(block->items, block->count, solids, n_solids, GCO_BREP_OPEN, level); break;
    case LIST_FSOLIDS: list_fsol_facets(block->items, solids, n_solids, GCO_FSOL, level, total); break;
    case LIST_FSOLIDS2: list_fsol2_facets(block->items, solids, n_solids, GCO_FSOL2, level, total); break;
    case LIST_PRIMITIVES: list_primitive_solids(block->items, solids, n_solids, GCO_PSOL, level); break;
    case LIST_CSG_SOLIDS: list_csg_solids(block->items, solids, n_solids, GCO_CSOL, level); break;
    case LIST_DITTOS: list_dittos_by_detail(block->items, dittos, n_dittos, level); break;
    default: break;
    }
}
