// The document server's identifiers in one place: interface and class GUIDs, and the table of
// member ids. Late-bound members carry the platform's DISPIDs; early-bound members, and the
// late-bound ones whose id the platform does not publish, carry ids chosen here (the 0x7E00xxxx
// range), so that failure injection can name every member the reader calls. Each member has a
// name, used by the JSON "faults" objects and by apprentice_member_name.
#pragma once

#include "platform/apprentice/com_runtime.h"

// ---- class and interface ids -------------------------------------------------------------
extern const CLSID CLSID_ApprenticeServer;                 // {C343ED84-A129-11D3-B799-0060B0F159EF}
extern const IID IID_ApprenticeServer;                     // {95105315-340B-4406-AAB1-2039EAA23E7D}
extern const IID IID_IRxApprenticeServerDocument;          // {C343ED83-A129-11D3-B799-0060B0F159EF}
extern const IID IID_ComponentOccurrenceDispatch;          // {5DF86020-6B16-11D3-B794-0060B0F159EF}
extern const IID IID_DrawingDocument;                      // {4F589652-207C-11D4-B7A5-0060B0F159EF}
extern const IID IID_FaceDispatch;                         // {5DF8608B-6B16-11D3-B794-0060B0F159EF}
extern const IID IID_PropertySets;                         // {73F35CCB-ED6E-11D2-B785-0060B0F159EF}
extern const IID IID_PropertySet;                          // {73F35CCD-ED6E-11D2-B785-0060B0F159EF}
extern const IID IID_Property;                             // {73F35CCF-ED6E-11D2-B785-0060B0F159EF}
// Early-bound interfaces whose ids the stand-in chooses.
extern const IID IID_ApprenticeDocument;
extern const IID IID_DesignProjectManager;
extern const IID IID_ComponentDefinition;
extern const IID IID_Matrix;
extern const IID IID_SurfaceBody;
extern const IID IID_Shell;
extern const IID IID_Face;
extern const IID IID_EdgeLoop;
extern const IID IID_EdgeUse;
extern const IID IID_Edge;
extern const IID IID_Vertex;
extern const IID IID_SurfaceEvaluator;
extern const IID IID_RenderStyle;

// Surface and curve kind identifiers, also the ids of their data interfaces.
extern const GUID KIND_CYLINDER_SURFACE;          // {5DF86098-6B16-11D3-B794-0060B0F159EF}
extern const GUID KIND_PLANE_SURFACE;             // {5DF86097-6B16-11D3-B794-0060B0F159EF}
extern const GUID KIND_CONE_SURFACE;              // {5DF86099-6B16-11D3-B794-0060B0F159EF}
extern const GUID KIND_SPHERE_SURFACE;            // {5DF8609A-6B16-11D3-B794-0060B0F159EF}
extern const GUID KIND_TORUS_SURFACE;             // {5DF8609B-6B16-11D3-B794-0060B0F159EF}
extern const GUID KIND_BSPLINE_SURFACE;           // {5DF8609C-6B16-11D3-B794-0060B0F159EF}
extern const GUID KIND_ELLIPTIC_CYLINDER_SURFACE; // {FA34A3FE-F063-11D3-B7A2-0060B0F159EF}
extern const GUID KIND_POINT_CURVE;               // {CB69F15D-558E-11D3-B793-0060B0F159EF}
extern const GUID KIND_LINE_CURVE;                // {CB69F163-558E-11D3-B793-0060B0F159EF}
extern const GUID KIND_CIRCLE_CURVE;              // {5DF8602E-6B16-11D3-B794-0060B0F159EF}
extern const GUID KIND_ELLIPSE_CURVE;             // {5DF86030-6B16-11D3-B794-0060B0F159EF}
extern const GUID KIND_BSPLINE_CURVE;             // {5DF86032-6B16-11D3-B794-0060B0F159EF}
// Identifier reported for a geometry kind outside the tables (and for kind codes the
// description does not know).
extern const GUID KIND_UNKNOWN_GEOMETRY;

// The kind identifier of a description's surface code (1-7) or curve code (100-104); the unknown
// identifier for any other code.
const GUID& apprentice_kind_identifier(int kind);

// ---- member ids ----------------------------------------------------------------------------
enum apprentice_member : DISPID {
    // Late-bound, the platform's ids.
    MEMBER_COLLECTION_ITEM = 0,                    // default member: Item(1-based index)
    MEMBER_EXPORT_SAVE_AS = 6401,                  // 0x1901: export object (format, file name)
    MEMBER_DOCUMENT_SOFTWARE_VERSION_SAVED = 50340625,   // 0x03002311
    MEMBER_DOCUMENT_UNITS_OF_MEASURE = 50340627,   // 0x03002313
    MEMBER_DOCUMENT_TYPE = 50340737,               // 0x03002381
    MEMBER_DOCUMENT_FULL_FILE_NAME = 50340741,     // 0x03002385
    MEMBER_DOCUMENT_PROPERTY_SETS = 50340757,      // 0x03002395
    MEMBER_DOCUMENT_NEEDS_MIGRATION = 50341134,    // 0x0300250E
    MEMBER_SOFTWARE_VERSION_MAJOR = 50345729,      // 0x03003701
    MEMBER_UNITS_LENGTH_UNITS = 50346241,          // 0x03003901
    MEMBER_MASS_VOLUME = 50366209,                 // 0x03008701
    MEMBER_MASS_AREA = 50366210,                   // 0x03008702
    MEMBER_OCCURRENCE_NAME = 67113787,             // 0x0400133B
    MEMBER_OCCURRENCE_MASS_PROPERTIES = 67113797,  // 0x04001345
    MEMBER_OCCURRENCE_EXCLUDED = 67113843,         // 0x04001373
    MEMBER_DRAWING_SHEETS = 117441025,             // 0x07000201
    MEMBER_SHEET_EXPORT_OBJECT = 117441284,        // 0x07000304
    MEMBER_SHEET_SIZE = 117441285,                 // 0x07000305
    MEMBER_SHEET_ORIENTATION = 117441286,          // 0x07000306
    MEMBER_SHEET_WIDTH = 117441287,                // 0x07000307
    MEMBER_SHEET_HEIGHT = 117441288,               // 0x07000308
    MEMBER_OBJECT_TYPE = 2130706435,               // 0x7F000003
    MEMBER_COLLECTION_COUNT = 2130706438,          // 0x7F000006

    // Chosen by the stand-in: late-bound members without a published id.
    MEMBER_MASS_CENTER_OF_MASS = 0x7E000001,       // point object
    MEMBER_POINT_X = 0x7E000002,
    MEMBER_POINT_Y = 0x7E000003,
    MEMBER_POINT_Z = 0x7E000004,

    // Chosen by the stand-in: runtime calls and early-bound members.
    MEMBER_CO_INITIALIZE = 0x7E000100,
    MEMBER_CO_CREATE_INSTANCE = 0x7E000101,
    MEMBER_QUERY_INTERFACE = 0x7E000102,           // any interface query of the object
    MEMBER_ENUM_NEXT = 0x7E000103,                 // enumerators made by the object
    MEMBER_SERVER_DESIGN_PROJECT_MANAGER = 0x7E000110,
    MEMBER_PROJECT_SET_ACTIVE = 0x7E000111,
    MEMBER_SERVER_OPEN = 0x7E000112,
    MEMBER_DOCUMENT_COMPONENT_DEFINITIONS = 0x7E000120,
    MEMBER_PROPERTY_SETS_COUNT = 0x7E000130,
    MEMBER_PROPERTY_SETS_ITEM = 0x7E000131,
    MEMBER_PROPERTY_SET_DISPLAY_NAME = 0x7E000132,
    MEMBER_PROPERTY_SET_COUNT = 0x7E000133,
    MEMBER_PROPERTY_SET_ITEM = 0x7E000134,
    MEMBER_PROPERTY_NAME = 0x7E000135,
    MEMBER_PROPERTY_VALUE = 0x7E000136,
    MEMBER_DEFINITION_OCCURRENCES = 0x7E000140,
    MEMBER_DEFINITION_SURFACE_BODIES = 0x7E000141,
    MEMBER_DEFINITION_DOCUMENT = 0x7E000142,
    MEMBER_OCCURRENCE_DEFINITION = 0x7E000150,
    MEMBER_OCCURRENCE_TRANSFORMATION = 0x7E000151,
    MEMBER_OCCURRENCE_SUB_OCCURRENCES = 0x7E000152,
    MEMBER_MATRIX_DATA = 0x7E000153,
    MEMBER_DOCUMENT_ACTIVE_RENDER_STYLE = 0x7E000160,   // late-bound, render style object or empty
    MEMBER_BODY_SHELLS = 0x7E000170,
    MEMBER_SHELL_IS_VOID = 0x7E000171,
    MEMBER_SHELL_FACES = 0x7E000172,
    MEMBER_FACE_SURFACE_TYPE = 0x7E000180,
    MEMBER_FACE_GEOMETRY = 0x7E000181,
    MEMBER_FACE_EVALUATOR = 0x7E000182,
    MEMBER_FACE_PARAM_REVERSED = 0x7E000183,
    MEMBER_FACE_EDGE_LOOPS = 0x7E000184,
    MEMBER_FACE_RENDER_STYLE = 0x7E000185,             // late-bound, render style object
    MEMBER_FACE_STYLE_SOURCE = 0x7E000186,             // late-bound, I4
    MEMBER_LOOP_EDGES = 0x7E000190,
    MEMBER_LOOP_EDGE_USES = 0x7E000191,
    MEMBER_EDGE_USE_EDGE = 0x7E000192,
    MEMBER_EDGE_USE_OPPOSED = 0x7E000193,
    MEMBER_EDGE_CURVE_TYPE = 0x7E0001A0,
    MEMBER_EDGE_GEOMETRY = 0x7E0001A1,
    MEMBER_EDGE_START_VERTEX = 0x7E0001A2,
    MEMBER_EDGE_STOP_VERTEX = 0x7E0001A3,
    MEMBER_EDGE_PARAM_REVERSED = 0x7E0001A4,
    MEMBER_VERTEX_POINT = 0x7E0001A5,
    MEMBER_GEOMETRY_DATA = 0x7E0001B0,                 // every data call of a surface or curve
    MEMBER_EVALUATOR_POINT = 0x7E0001B1,
    MEMBER_EVALUATOR_NORMAL = 0x7E0001B2,
    MEMBER_EVALUATOR_RANGE = 0x7E0001B3,
    MEMBER_RENDER_STYLE_COLOUR = 0x7E0001C0,           // the four colour reads
    MEMBER_RENDER_STYLE_SHININESS = 0x7E0001C1,
    MEMBER_RENDER_STYLE_OPACITY = 0x7E0001C2
};

// Name of a member of the table ("DocumentType", "Open", ...); null for an unknown id.
const char* apprentice_member_name(DISPID id);
// Id of the member with that name (exact match). 0 found, -1 unknown name.
int apprentice_member_id(const char* name, DISPID* id);

// ---- failure injection ---------------------------------------------------------------------
// A fault is looked up for a member on the object's own table (from its description), then on
// its document's table, then on the process-wide table below; the first hit applies.

// Sets (APPRENTICE_FAULT_NONE clears) the process-wide fault of a member.
void apprentice_set_fault(DISPID member, int fault);
// Clears every process-wide fault.
void apprentice_clear_faults();
// Process-wide fault of a member (APPRENTICE_FAULT_NONE when none).
int apprentice_global_fault(DISPID member);
