// The document server's GUIDs, the member table (id and name of every member the reader
// calls) and the process-wide fault table.
#include "platform/apprentice/apprentice_members.h"

#include "platform/apprentice/apprentice_document.h"

#include <cstring>
#include <map>

// Defines the identifiers by which COM objects are created and queried, translates numeric
// geometry codes into such identifiers, and holds two lookups keyed by member id. The first is a
// constant table that maps ids to names and back. The second is a mutable map of faults shared by
// the whole process. The two meet only in the id: a caller can turn a name into an id with the
// table, then use that id to set or read a fault. The fault functions don't consult the table, so
// they also accept ids that have no row.
const CLSID CLSID_ApprenticeServer = {0xC343ED84, 0xA129, 0x11D3, {0xB7, 0x99, 0x00, 0x60, 0xB0, 0xF1, 0x59, 0xEF}};
// In C++ a const at namespace scope has internal linkage unless an earlier declaration says
// extern. The declarations in the included header are what let other files link to these
// definitions, so a new id needs one there too.
const IID IID_ApprenticeServer = {0x95105315, 0x340B, 0x4406, {0xAA, 0xB1, 0x20, 0x39, 0xEA, 0xA2, 0x3E, 0x7D}};
const IID IID_IRxApprenticeServerDocument = {0xC343ED83, 0xA129, 0x11D3,
                                             {0xB7, 0x99, 0x00, 0x60, 0xB0, 0xF1, 0x59, 0xEF}};
const IID IID_ComponentOccurrenceDispatch = {0x5DF86020, 0x6B16, 0x11D3,
                                             {0xB7, 0x94, 0x00, 0x60, 0xB0, 0xF1, 0x59, 0xEF}};
const IID IID_DrawingDocument = {0x4F589652, 0x207C, 0x11D4, {0xB7, 0xA5, 0x00, 0x60, 0xB0, 0xF1, 0x59, 0xEF}};
const IID IID_FaceDispatch = {0x5DF8608B, 0x6B16, 0x11D3, {0xB7, 0x94, 0x00, 0x60, 0xB0, 0xF1, 0x59, 0xEF}};
const IID IID_PropertySets = {0x73F35CCB, 0xED6E, 0x11D2, {0xB7, 0x85, 0x00, 0x60, 0xB0, 0xF1, 0x59, 0xEF}};
const IID IID_PropertySet = {0x73F35CCD, 0xED6E, 0x11D2, {0xB7, 0x85, 0x00, 0x60, 0xB0, 0xF1, 0x59, 0xEF}};
const IID IID_Property = {0x73F35CCF, 0xED6E, 0x11D2, {0xB7, 0x85, 0x00, 0x60, 0xB0, 0xF1, 0x59, 0xEF}};
// Ids of the stand-in's own early-bound interfaces: one tail, numbered first words.
const IID IID_ApprenticeDocument = {0x7E000001, 0x0000, 0x0000, {0x51, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_DesignProjectManager = {0x7E000002, 0x0000, 0x0000, {0x51, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_ComponentDefinition = {0x7E000003, 0x0000, 0x0000, {0x51, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_Matrix = {0x7E000004, 0x0000, 0x0000, {0x51, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_SurfaceBody = {0x7E000005, 0x0000, 0x0000, {0x51, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_Shell = {0x7E000006, 0x0000, 0x0000, {0x51, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_Face = {0x7E000007, 0x0000, 0x0000, {0x51, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_EdgeLoop = {0x7E000008, 0x0000, 0x0000, {0x51, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_EdgeUse = {0x7E000009, 0x0000, 0x0000, {0x51, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_Edge = {0x7E00000A, 0x0000, 0x0000, {0x51, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_Vertex = {0x7E00000B, 0x0000, 0x0000, {0x51, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_SurfaceEvaluator = {0x7E00000C, 0x0000, 0x0000, {0x51, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_RenderStyle = {0x7E00000D, 0x0000, 0x0000, {0x51, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
// Shares the tail of the ids above, so its first word alone keeps it distinct. New ids in that
// series must not reach or reuse 0x7E0000FF.
const GUID KIND_UNKNOWN_GEOMETRY = {0x7E0000FF, 0x0000, 0x0000, {0x51, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

// Each macro fixes everything after the first 32-bit word, which the caller passes whole; the
// digits in the macro's name are not pasted in. KIND_5DF8(0x5DF86098) thus gives
// {5DF86098-6B16-11D3-B794-0060B0F159EF}. The two tails differ in the second word and in one byte,
// B794 against B793, so they can't be swapped.
#define KIND_5DF8(first) {first, 0x6B16, 0x11D3, {0xB7, 0x94, 0x00, 0x60, 0xB0, 0xF1, 0x59, 0xEF}}
#define KIND_CB69(first) {first, 0x558E, 0x11D3, {0xB7, 0x93, 0x00, 0x60, 0xB0, 0xF1, 0x59, 0xEF}}
const GUID KIND_CYLINDER_SURFACE = KIND_5DF8(0x5DF86098);
const GUID KIND_PLANE_SURFACE = KIND_5DF8(0x5DF86097);
const GUID KIND_CONE_SURFACE = KIND_5DF8(0x5DF86099);
const GUID KIND_SPHERE_SURFACE = KIND_5DF8(0x5DF8609A);
const GUID KIND_TORUS_SURFACE = KIND_5DF8(0x5DF8609B);
const GUID KIND_BSPLINE_SURFACE = KIND_5DF8(0x5DF8609C);
// Written out in full because its second word and tail match neither macro.
const GUID KIND_ELLIPTIC_CYLINDER_SURFACE = {0xFA34A3FE, 0xF063, 0x11D3,
                                             {0xB7, 0xA2, 0x00, 0x60, 0xB0, 0xF1, 0x59, 0xEF}};
const GUID KIND_POINT_CURVE = KIND_CB69(0xCB69F15D);
const GUID KIND_LINE_CURVE = KIND_CB69(0xCB69F163);
const GUID KIND_CIRCLE_CURVE = KIND_5DF8(0x5DF8602E);
const GUID KIND_ELLIPSE_CURVE = KIND_5DF8(0x5DF86030);
const GUID KIND_BSPLINE_CURVE = KIND_5DF8(0x5DF86032);
#undef KIND_5DF8
#undef KIND_CB69

// Returns a reference to a constant with static storage, so the result stays valid and needs no
// release. The codes don't follow the order of the GUIDs (1 gives ...98, 2 gives ...97), hence a
// switch and not arithmetic. Codes in the gap between surfaces and curves, such as 8 or 99, fall
// to the default, and a caller detects that by comparing with KIND_UNKNOWN_GEOMETRY.
const GUID& apprentice_kind_identifier(int kind) {
    switch (kind) {
    case 1: return KIND_CYLINDER_SURFACE;
    case 2: return KIND_PLANE_SURFACE;
    case 3: return KIND_CONE_SURFACE;
    case 4: return KIND_SPHERE_SURFACE;
    case 5: return KIND_TORUS_SURFACE;
    case 6: return KIND_BSPLINE_SURFACE;
    case 7: return KIND_ELLIPTIC_CYLINDER_SURFACE;
    case 100: return KIND_POINT_CURVE;
    case 101: return KIND_LINE_CURVE;
    case 102: return KIND_CIRCLE_CURVE;
    case 103: return KIND_ELLIPSE_CURVE;
    case 104: return KIND_BSPLINE_CURVE;
    default: return KIND_UNKNOWN_GEOMETRY;
    }
}

struct member_row {
    DISPID id;
    const char* name;
};

// Names must stay unique, since the search by name stops at the first match. That is why some
// carry a prefix: "Count" is the general collection member, while "PropertySets.Count" and
// "PropertySet.Count" have ids of their own. Row order has no effect as long as ids and names are
// unique. A new enum member needs a row here before either lookup can find it.
static const member_row MEMBER_TABLE[] = {
    {MEMBER_COLLECTION_ITEM, "Item"},
    {MEMBER_EXPORT_SAVE_AS, "SaveAs"},
    {MEMBER_DOCUMENT_SOFTWARE_VERSION_SAVED, "SoftwareVersionSaved"},
    {MEMBER_DOCUMENT_UNITS_OF_MEASURE, "UnitsOfMeasure"},
    {MEMBER_DOCUMENT_TYPE, "DocumentType"},
    {MEMBER_DOCUMENT_FULL_FILE_NAME, "FullFileName"},
    {MEMBER_DOCUMENT_PROPERTY_SETS, "PropertySets"},
    {MEMBER_DOCUMENT_NEEDS_MIGRATION, "NeedsMigrating"},
    {MEMBER_SOFTWARE_VERSION_MAJOR, "Major"},
    {MEMBER_UNITS_LENGTH_UNITS, "LengthUnits"},
    {MEMBER_MASS_VOLUME, "Volume"},
    {MEMBER_MASS_AREA, "Area"},
    {MEMBER_OCCURRENCE_NAME, "Name"},
    {MEMBER_OCCURRENCE_MASS_PROPERTIES, "MassProperties"},
    {MEMBER_OCCURRENCE_EXCLUDED, "Excluded"},
    {MEMBER_DRAWING_SHEETS, "Sheets"},
    {MEMBER_SHEET_EXPORT_OBJECT, "ExportObject"},
    {MEMBER_SHEET_SIZE, "Size"},
    {MEMBER_SHEET_ORIENTATION, "Orientation"},
    {MEMBER_SHEET_WIDTH, "Width"},
    {MEMBER_SHEET_HEIGHT, "Height"},
    {MEMBER_OBJECT_TYPE, "Type"},
    {MEMBER_COLLECTION_COUNT, "Count"},
    {MEMBER_MASS_CENTER_OF_MASS, "CenterOfMass"},
    {MEMBER_POINT_X, "X"},
    {MEMBER_POINT_Y, "Y"},
    {MEMBER_POINT_Z, "Z"},
    {MEMBER_CO_INITIALIZE, "CoInitialize"},
    {MEMBER_CO_CREATE_INSTANCE, "CoCreateInstance"},
    {MEMBER_QUERY_INTERFACE, "QueryInterface"},
    {MEMBER_ENUM_NEXT, "Next"},
    {MEMBER_SERVER_DESIGN_PROJECT_MANAGER, "DesignProjectManager"},
    {MEMBER_PROJECT_SET_ACTIVE, "SetActiveProject"},
    {MEMBER_SERVER_OPEN, "Open"},
    {MEMBER_DOCUMENT_COMPONENT_DEFINITIONS, "ComponentDefinitions"},
    {MEMBER_PROPERTY_SETS_COUNT, "PropertySets.Count"},
    {MEMBER_PROPERTY_SETS_ITEM, "PropertySets.Item"},
    {MEMBER_PROPERTY_SET_DISPLAY_NAME, "PropertySet.DisplayName"},
    {MEMBER_PROPERTY_SET_COUNT, "PropertySet.Count"},
    {MEMBER_PROPERTY_SET_ITEM, "PropertySet.Item"},
    {MEMBER_PROPERTY_NAME, "Property.Name"},
    {MEMBER_PROPERTY_VALUE, "Property.Value"},
    {MEMBER_DEFINITION_OCCURRENCES, "Occurrences"},
    {MEMBER_DEFINITION_SURFACE_BODIES, "SurfaceBodies"},
    {MEMBER_DEFINITION_DOCUMENT, "Document"},
    {MEMBER_OCCURRENCE_DEFINITION, "Definition"},
    {MEMBER_OCCURRENCE_TRANSFORMATION, "Transformation"},
    {MEMBER_OCCURRENCE_SUB_OCCURRENCES, "SubOccurrences"},
    {MEMBER_MATRIX_DATA, "GetMatrixData"},
    {MEMBER_DOCUMENT_ACTIVE_RENDER_STYLE, "ActiveRenderStyle"},
    {MEMBER_BODY_SHELLS, "Shells"},
    {MEMBER_SHELL_IS_VOID, "IsVoid"},
    {MEMBER_SHELL_FACES, "Faces"},
    {MEMBER_FACE_SURFACE_TYPE, "SurfaceType"},
    {MEMBER_FACE_GEOMETRY, "Face.Geometry"},
    {MEMBER_FACE_EVALUATOR, "Evaluator"},
    {MEMBER_FACE_PARAM_REVERSED, "Face.IsParamReversed"},
    {MEMBER_FACE_EDGE_LOOPS, "EdgeLoops"},
    {MEMBER_FACE_RENDER_STYLE, "GetRenderStyle"},
    {MEMBER_FACE_STYLE_SOURCE, "StyleSource"},
    {MEMBER_LOOP_EDGES, "Edges"},
    {MEMBER_LOOP_EDGE_USES, "EdgeUses"},
    {MEMBER_EDGE_USE_EDGE, "EdgeUse.Edge"},
    {MEMBER_EDGE_USE_OPPOSED, "IsOpposedToEdge"},
    {MEMBER_EDGE_CURVE_TYPE, "CurveType"},
    {MEMBER_EDGE_GEOMETRY, "Edge.Geometry"},
    {MEMBER_EDGE_START_VERTEX, "StartVertex"},
    {MEMBER_EDGE_STOP_VERTEX, "StopVertex"},
    {MEMBER_EDGE_PARAM_REVERSED, "Edge.IsParamReversed"},
    {MEMBER_VERTEX_POINT, "Point"},
    {MEMBER_GEOMETRY_DATA, "GeometryData"},
    {MEMBER_EVALUATOR_POINT, "GetPointAtParam"},
    {MEMBER_EVALUATOR_NORMAL, "GetNormal"},
    {MEMBER_EVALUATOR_RANGE, "GetParamRangeRect"},
    {MEMBER_RENDER_STYLE_COLOUR, "RenderStyle.Color"},
    {MEMBER_RENDER_STYLE_SHININESS, "Shininess"},
    {MEMBER_RENDER_STYLE_OPACITY, "Opacity"},
};

// The returned text is a string literal owned by the table, so callers must not free it. Id 0 is a
// real member and yields "Item"; it can't serve as a "no member" value.
const char* apprentice_member_name(DISPID id) {
    for (const member_row& row : MEMBER_TABLE)
        if (row.id == id) return row.name;
    return nullptr;
}

// Compares the whole string with case: "Count" is found, "count" is not. On -1 the target of id is
// left untouched, so callers must test the result before using it.
int apprentice_member_id(const char* name, DISPID* id) {
    // strcmp has undefined behaviour on a null pointer, so a null name is reported as unknown
    // before the scan.
    if (!name) return -1;
    for (const member_row& row : MEMBER_TABLE)
        if (std::strcmp(row.name, name) == 0) {
            *id = row.id;
            return 0;
        }
    return -1;
}

// The map is built on the first call, so it is ready even if static initialisation in another file
// sets a fault. It returns a reference because the functions below must all change and read the
// same map.
static std::map<DISPID, int>& global_faults() {
    static std::map<DISPID, int> table;
    return table;
}

// No fault is stored as the absence of an entry, so APPRENTICE_FAULT_NONE erases instead of being
// written. Erasing a member that has no entry does nothing, and setting a second fault replaces
// the first.
void apprentice_set_fault(DISPID member, int fault) {
    if (fault == APPRENTICE_FAULT_NONE) global_faults().erase(member);
    else global_faults()[member] = fault;
}

// Affects the process-wide map alone; faults held in an object's or document's own table stay in
// force.
void apprentice_clear_faults() { global_faults().clear(); }

int apprentice_global_fault(DISPID member) {
    // Uses find because operator[] would insert a zero entry for each member merely asked about,
    // breaking the rule that only members with a fault are present.
    auto it = global_faults().find(member);
    return it == global_faults().end() ? APPRENTICE_FAULT_NONE : it->second;
}
