// The entity array of a primitive solid builder: a self-contained block of gco entries
// whose slot 0 holds the closed B-rep solid and whose other slots hold its faces,
// surfaces, edges, curves and vertices, every id being a slot index of the array itself.
// Creation of the array and its slots, the solid record, the straight and circular
// parameter-space curves of face loops, and the release of a whole array.
#pragma once

#include "model/gco_block.h"

#include <cstdint>

struct pcurve;
struct face;

// A new array of `count` slots: he_id and mark 0, no relations or attributes, no data,
// and each a header with layer, space flag, flag_a and visible of the psol entry, state
// 'g' and type 0. Null (with a message) when memory runs out; nothing is then left over.
gco_data* new_prim_entity_array(const gco_data* psol_entry, int count);

// Releases every slot's record and header, then the array itself; null is left alone.
void release_prim_entity_array(gco_data* items, int count);

// Stores `record` in `slot` with header type `type`. -1 when record is null (a create
// operation failed): the builder then gives up.
int set_prim_slot(gco_data* items, int slot, int type, void* record);

// Fills the solid slot (slot 0): he_id, state 'n', type 26 and a closed one-shell brep of
// the nfaces faces. 0 or -1.
int set_prim_solid_slot(gco_data* items, int he_id, int nfaces, const int32_t* faces);

// Reports a failed create operation of a builder: "Failure to create entity in slot %d of
// primitive solid\n"; returns -1.
int report_prim_slot_failure(int slot);

// Straight degree-1 uv curve from (u0, v0) to (u1, v1): knots 0 and 1, no trim, the given
// iges_type and planar flags. Null when memory runs out.
pcurve* create_uv_boundary_line(double u0, double v0, double u1, double v1, int iges_type, int planar);

// The four straight uv curves round the box us..ue x vs..ve, counter-clockwise from
// (us, vs): bottom, right side, top, left side, with the given iges_type and planar flags.
// Null entries where memory runs out.
void create_uv_box_loop(double us, double ue, double vs, double ve, int iges_type, int planar, pcurve** uv);

// Half circle of radius rho about the uv origin made of three 60-degree rational quadratic
// arcs (knots 0 .. pi): the upper one from (rho, 0) through (0, rho) to (-rho, 0), every
// control point's u multiplied by su and v by sv. Null when memory runs out.
pcurve* create_uv_half_circle(double rho, double su, double sv);

// Signed area enclosed by a loop of uv curves (positive counter-clockwise), from inscribed
// polygons of 64 chords per curve: enough to tell the turning sense of a loop.
double uv_loop_signed_area(pcurve* const* uv, int n);

// Creates a face with one loop per entry of `loop_sizes` (ndom loops) and fills its
// entries; the uv curves are taken over by the face, also when the face cannot be made
// (they are released then). Null when any curve is null or the face cannot be made.
face* create_prim_face(int solid, int surfid, int ndom, const int32_t* loop_sizes, const int32_t* edge_ids,
                       const int32_t* senses, pcurve** uv_curves, int dirn);

// The 3 x 3 `orient` of a conic whose columns are X, Y and Z, and a point P written in the
// coordinates of that frame (P . X, P . Y, P . Z).
void frame_from_columns(const double* x, const double* y, const double* z, double* orient);
void point_in_frame(const double* p, const double* orient, double* local);
