// Document descriptions of the document-server stand-in: plain records of one CAD
// document (part, assembly or drawing) as the server reports it, and the registry through
// which the server finds a document by its path. A description comes from a JSON file
// (apprentice_json.cpp, schema in README.md), from a STEP file through a loader that a
// program registers (apprentice_set_step_loader), or straight from a test that registers
// one. The server objects (apprentice_server.h) read these records and never change them.
// All lengths are centimetres, as the server reports them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Document types as the server reports them (member DocumentType).
enum {
    APPRENTICE_DOCUMENT_UNKNOWN = 12289,
    APPRENTICE_DOCUMENT_PART = 12290,
    APPRENTICE_DOCUMENT_ASSEMBLY = 12291,
    APPRENTICE_DOCUMENT_DRAWING = 12292
};

// Object type of an ordinary component occurrence (member ObjectType).
enum { APPRENTICE_OCCURRENCE_OBJECT = 67113888 };

// Failure injection: what a member does when a fault is set for it (apprentice_faults.h).
enum apprentice_fault {
    APPRENTICE_FAULT_NONE = 0,
    APPRENTICE_FAULT_FAIL = 1,   // the call returns E_FAIL and no value
    APPRENTICE_FAULT_NULL = 2,   // the call returns S_OK with an empty value (null object, empty text)
    APPRENTICE_FAULT_RAISE = 3   // the call raises com_error(E_FAIL), as a raising wrapper would
};

// Member id -> fault, for one described object. Member ids are those of apprentice_members.h.
typedef std::map<int32_t, int> apprentice_fault_table;

// One property value. `variant_type` is a VT_ code (0 empty, 2 I2, 3 I4, 4 R4, 5 R8, 6 CY,
// 7 DATE, 8 BSTR, 11 BOOL; any other code is reported with that type and no usable value).
// The value sits in the field its type selects: `integer` for I2, I4 and BOOL (-1 true, 0
// false), `real` for R4, R8 and DATE (days since 1899-12-30, the OLE date), `currency` for CY
// (value times 10000), `text` for BSTR (UTF-8).
struct apprentice_property {
    std::string name;
    int variant_type = 0;
    int64_t integer = 0;
    double real = 0.0;
    int64_t currency = 0;
    std::string text;
    apprentice_fault_table faults;   // members Name, Value
};

struct apprentice_property_set {
    std::string display_name;
    std::vector<apprentice_property> properties;
    apprentice_fault_table faults;   // members DisplayName, Count, Item
};

// Colours are 0..255 per channel; shininess and opacity 0..1.
struct apprentice_render_style {
    std::string name;
    unsigned char ambient[3] = {0, 0, 0};
    unsigned char diffuse[3] = {0, 0, 0};
    unsigned char specular[3] = {0, 0, 0};
    unsigned char emissive[3] = {0, 0, 0};
    double shininess = 0.0;
    double opacity = 1.0;
};

// Mass properties in the server's units (cm^3, cm^2, cm).
struct apprentice_mass_properties {
    bool present = false;
    double volume = 0.0;
    double area = 0.0;
    double center_of_mass[3] = {0.0, 0.0, 0.0};
};

// One component occurrence. `document_path` is the referenced document's full path as the
// server reports it (the JSON loader resolves it against the referencing file's folder).
// `transform` holds four rows of four values mapping column vectors: the 3x3 block at
// 0-2, 4-6, 8-10, the translation at 3, 7, 11, value 15 the scale entry.
struct apprentice_occurrence {
    std::string name;
    int32_t object_type = APPRENTICE_OCCURRENCE_OBJECT;
    bool excluded = false;
    bool suppressed = false;   // a suppressed occurrence has no definition (the server's behaviour)
    std::string document_path;
    double transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    apprentice_mass_properties mass;   // empty: the referenced document's own values
    std::vector<apprentice_occurrence> children;
    apprentice_fault_table faults;     // occurrence members (name, definition, transformation...)
};

// B-rep of a surface body: tables addressed by index, so that one edge seen from two faces is
// one edge. Kinds are the surface codes 1-7 and curve codes 100-104 of the reader; any other
// code is a kind the server reports with an identifier outside its tables. `data` is a flat
// list whose layout the kind selects (points and vectors as x, y, z; lengths in cm; angles in
// radians; X an optional reference direction at parameter u = 0, derived when left out):
//   1 cylinder   base, axis, radius [, X]                 P = B + r (cos u X + sin u Y) + v A
//   2 plane      root, normal [, X]                       P = R + u X + v Y
//   3 cone       base, axis, radius, half angle, expanding (1 the radius grows along the axis,
//                angle +h; 0 angle -h) [, X]               P = B + (r + v sin a)(cos u X + sin u Y) + v cos a A
//   4 sphere     centre, radius [, X, axis]               P = C + r cos v (cos u X + sin u Y) + r sin v A
//   5 torus      centre, axis, major, minor [, X]         P = C + (R + m cos v)(cos u X + sin u Y) + m sin v A
//   6 B-spline surface  order u, order v, poles u (nu), poles v (nv), knots u, knots v, rational
//                (0/1), then 3 nu nv pole coordinates (pole (i, j) at i nv + j), the u knots, the v
//                knots and, when rational, nu nv weights
//   7 elliptic cylinder base, axis vector, major axis vector J, minor/major ratio k
//                P = B + cos u J + k |J| sin u Y + v unit(axis)
//   100 point    x, y, z
//   101 line     root, direction
//   102 circle   centre, axis, radius (runs anticlockwise about the axis)
//   103 ellipse  centre, normal, major axis vector, minor/major ratio
//   104 B-spline curve  order, poles n, knots, rational (0/1), periodic (0/1), then 3n pole
//                coordinates, the knots and, when rational, n weights
// Y is unit(A x X). A list too short for its kind makes the data call fail.
struct apprentice_vertex {
    double point[3] = {0.0, 0.0, 0.0};
};
struct apprentice_geometry {
    int kind = 0;
    std::vector<double> data;
};
struct apprentice_edge {
    apprentice_geometry curve;
    int start_vertex = -1;   // index in the body's vertices; -1 none
    int stop_vertex = -1;
    bool parameter_reversed = false;
    apprentice_fault_table faults;   // edge members (CurveType, StartVertex, ...)
};
struct apprentice_edge_use {
    int edge = -1;            // index in the body's edges
    bool opposed_to_edge = false;
};
struct apprentice_loop {
    std::vector<apprentice_edge_use> edge_uses;
};
struct apprentice_face {
    apprentice_geometry surface;
    double parameter_box[4] = {0.0, 0.0, 0.0, 0.0};   // umin, vmin, umax, vmax
    bool parameter_reversed = false;
    std::vector<apprentice_loop> loops;
    std::string render_style;   // name of a document render style; empty: none
    int32_t style_source = 0;
    apprentice_fault_table faults;   // face members (SurfaceType, EdgeLoops, GetRenderStyle, ...)
};
struct apprentice_shell {
    bool is_void = false;
    std::vector<int> faces;      // indices in the body's faces
};
struct apprentice_surface_body {
    std::string name;
    std::vector<apprentice_vertex> vertices;
    std::vector<apprentice_edge> edges;
    std::vector<apprentice_face> faces;
    std::vector<apprentice_shell> shells;
};

// One drawing sheet; the sizes and codes are the server's values (paper size 9986..9997,
// orientation 10242/10243).
struct apprentice_sheet {
    std::string name;
    int32_t paper_size = 9993;
    int32_t orientation = 10242;
    double width = 0.0;     // custom width, cm
    double height = 0.0;    // custom height, cm
    apprentice_fault_table faults;
};

struct apprentice_document {
    std::string path;                    // full file name as the server reports it
    int32_t document_type = APPRENTICE_DOCUMENT_PART;
    bool needs_migration = false;
    int32_t saved_revision = 0;          // major version of the software that saved it
    std::vector<apprentice_property_set> property_sets;
    std::vector<apprentice_render_style> render_styles;
    std::string active_render_style;     // name; empty: none
    std::vector<apprentice_occurrence> occurrences;   // assembly: the top occurrences
    std::vector<apprentice_surface_body> bodies;      // part: its surface bodies
    int32_t length_units = 11269;                     // drawing: server length-units value
    std::vector<apprentice_sheet> sheets;             // drawing
    // What occurrences of it report; read it through apprentice_document_mass.
    mutable apprentice_mass_properties mass;
    // When set, fills `mass` on its first read and is then dropped: a loader that works the mass
    // out of the geometry leaves it to this, so that nothing is paid for it until some document's
    // mass is asked for.
    mutable std::function<void(apprentice_mass_properties*)> mass_on_demand;
    apprentice_fault_table faults;                    // document members
};

// The mass properties of `document`, worked out on this first read when its loader left them
// to `mass_on_demand`; those left so of every other registered document are worked out along
// with them, on a few threads. `mass_on_demand` must be safe to run on any thread, alongside
// the others'.
const apprentice_mass_properties& apprentice_document_mass(const apprentice_document& document);

// ---- registry ----------------------------------------------------------------------------

// A loader fills `out` from the file at `path` (out->path is set by the registry). 0 on
// success; -1 with a message in *error.
typedef int (*apprentice_document_loader)(const char* path, apprentice_document* out, std::string* error);

// Sets the loader used for paths ending in ".stp" or ".step" (any case) and for the entry
// paths of products inside such files ("<file>.stp#<entry>/<name>"); null removes it.
// The program registers it at start-up (the stand-in itself does not depend on it).
void apprentice_set_step_loader(apprentice_document_loader loader);

// Registers `document` under its `path` (replacing one of that path) and keeps it for the
// process. The registry takes ownership. 0, or -1 for a null document or an empty path.
int apprentice_register_document(std::unique_ptr<apprentice_document> document);

// The document of `path`: a registered one of exactly that path, else one loaded from the
// file (".stp"/".step" through the STEP loader, any other name as a JSON description) and
// registered under the path as given. Null with a message in *error (may be null) when the
// file cannot be read or described. The registry owns the result.
const apprentice_document* apprentice_find_document(const char* path, std::string* error);

// The largest document files read, in bytes. A file beyond them (a wrong path naming a disk
// image, a log grown without end) would be read whole and take memory until none is left: a
// STEP file's entities take many times its text, and so does a JSON description's tree.
constexpr uint64_t kApprenticeMaxStepFileBytes = uint64_t(2) << 30;      // 2 GiB
constexpr uint64_t kApprenticeMaxJsonFileBytes = uint64_t(256) << 20;    // 256 MiB

// Checks that `path` names a regular file (not a device such as /dev/zero, which never ends,
// nor a FIFO, whose reading waits for ever) of at most `max_bytes`. 0 (also for a file that is
// not there, which the caller's open reports as it always has), or -1 with the reason
// in *error (may be null), for the caller to put after the file's name: "not a regular file",
// "3221225472 bytes, more than the 268435456 a document may hold".
int apprentice_check_document_file(const char* path, uint64_t max_bytes, std::string* error);

// The registered document of exactly `path`, or null; never loads anything.
const apprentice_document* apprentice_registered_document(const char* path);

// Forgets every registered document (tests call this between cases).
void apprentice_clear_documents();

// Parses a JSON description held in `text`; `path` is the document's full path and the base
// of relative occurrence paths. 0, or -1 with a message in *error.
int apprentice_parse_json(const std::string& text, const char* path, apprentice_document* out,
                          std::string* error);
