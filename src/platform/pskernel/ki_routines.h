// The kernel-interface routines of the solid-kernel stand-in: six-letter routines that take
// every argument by address and end with an integer ifail (0 on success). Entities are
// positive 32-bit tags; lists are kernel entities with 1-based positions, deleted with DELENT.
// Lengths are kernel units (metres). The class, type, state and ifail codes are in ki_codes.h.
#pragma once

#include "platform/pskernel/ki_codes.h"

// ---- lists (ki_lists.cpp) ------------------------------------------------------------------
// CRLIST: new empty list of `type` (10001 int, 10002 real, 10003 tag). 120 for another type.
void CRLIST(const int* type, int* list, int* ifail);
// PTINLI / PTTGLI / PTRLLI: write n values at 1-based `start` (start <= length + 1; the list grows).
void PTINLI(const int* list, const int* start, const int* n, const int* values, int* ifail);
void PTTGLI(const int* list, const int* start, const int* n, const int* values, int* ifail);
void PTRLLI(const int* list, const int* start, const int* n, const double* values, int* ifail);
// GTINLI / GTTGLI / GTRLLI: copy n values from 1-based `start`; 120 when the range runs past the end.
void GTINLI(const int* list, const int* start, const int* n, int* values, int* ifail);
void GTTGLI(const int* list, const int* start, const int* n, int* values, int* ifail);
void GTRLLI(const int* list, const int* start, const int* n, double* values, int* ifail);
// CCLIST: append the second list to the first (same type, else 120).
void CCLIST(const int* list, const int* list_to_append, int* ifail);
// COLIST: number of entries of a list.
void COLIST(const int* list, int* count, int* ifail);

// ---- entities (ki_entities.cpp) ------------------------------------------------------------
// DELENT: delete a list, a free geometry, a transform, an assembly, or a body with all its
// topology. 22 for a dead tag; 105 for geometry still attached to topology.
void DELENT(const int* tag, int* ifail);
// ENENTY: the entity's class path {super-class, class[, type]}; at most `max` entries written.
void ENENTY(const int* tag, const int* max, int* types, int* count, int* ifail);
// ENBYTY: body type (5601 solid, 5602 sheet, 5603 wire, 5604 minimum).
void ENBYTY(const int* body, int* type, int* ifail);
// IDCOEN: new tag list of the entities of class `cls` connected to `entity` (see README).
void IDCOEN(const int* entity, const int* cls, int* list, int* count, int* ifail);
// IDPOFV: point of a vertex (0 when it has none). OUTPOI: the point's coordinates.
void IDPOFV(const int* vertex, int* point, int* ifail);
void OUTPOI(const int* point, double* xyz, int* ifail);
// OUIDEN: persistent identifier of an entity (its first tag; kept through sewing and files).
void OUIDEN(const int* tag, int* identifier, int* ifail);
// OUTLEN / SETLEN: tolerance of an edge or vertex. SETLEN answers a one-entry tag list holding
// the entity's own tag; 1043 for a tolerance below the session precision 1e-7.
void OUTLEN(const int* tag, double* tolerance, int* ifail);
void SETLEN(const int* tag, const double* tolerance, int* list, int* ifail);
// OUINTP / SEINTP: interface parameters (6 transmit form, 8 strict read, 10 and 12 attach checks).
void OUINTP(const int* code, int* int_value, double* real_value, int* ifail);
void SEINTP(const int* code, const int* int_value, const double* real_value, int* ifail);
// ROLSMK: push a roll mark. ROLBLM: roll back to the latest mark, which stays (1 without a mark).
void ROLSMK(int* ifail);
void ROLBLM(int* ifail);
// KABORT: abort the current operation after a signal; nothing to abort here.
void KABORT(const int* code, int* ifail);

// ---- attributes (ki_attributes.cpp) --------------------------------------------------------
// ENDFNM: attribute definition by name; tag 0 when not found.
void ENDFNM(const int* name_length, const char* name, int* attdef, int* ifail);
// CRATDF: new definition. `keys` (14203 class, 14201 owner classes, 14202 field types) pair with
// int-list tags in `key_lists`. 1059 when the name exists.
void CRATDF(const int* name_length, const char* name, const int* n_keys, const int* keys,
            const int* key_lists, int* attdef, int* ifail);
// CREATT: attach an attribute. Strings arrive as one text of concatenated characters cut by
// `string_lengths`. 357 when the owner's class is not allowed or a single-valued (5801)
// definition already has an attribute on the owner.
void CREATT(const int* entity, const int* attdef, const int* n_ints, const int* ints,
            const int* n_reals, const double* reals, const int* n_strings,
            const int* string_lengths, const char* text, int* ifail);

// ---- geometry creators and read-back (ki_geometry.cpp) -------------------------------------
void CRCAPO(const double* xyz, int* point, int* ifail);
void CRPLSU(const double* origin, const double* normal, int* surface, int* ifail);
void CRCYSU(const double* point, const double* axis, const double* radius, int* surface, int* ifail);
// CRCOSU: radius r at `point`; the radius at distance t along the axis is r - t tan(angle).
void CRCOSU(const double* point, const double* axis, const double* radius, const double* angle,
            int* surface, int* ifail);
void CRSPSU(const double* centre, const double* radius, int* surface, int* ifail);
void CRTOSU(const double* centre, const double* axis, const double* major, const double* minor,
            int* surface, int* ifail);
// CRBSPS: poles rows in v, u fastest, `dim` 4 = (x, y, z, w) with unscaled w; flat knot vectors.
// 987 order < 2; 980 knot count != poles + order; 978 decreasing knots; 983 interior multiplicity
// above the degree.
void CRBSPS(const int* dim, const int* order_u, const int* order_v, const int* n_cols,
            const int* n_rows, const double* poles, const double* knots_u, const double* knots_v,
            const int* n_options, const int* options, int* surface, int* ifail);
// CRBSPC: as CRBSPS for a curve; order 1 gives 132. With 13701 among the options the curve is
// periodic: n poles and the n + 1 increasing knots of one period.
void CRBSPC(const int* dim, const int* order, const int* n_poles, const double* poles,
            const double* knots, const int* n_options, const int* options, int* curve, int* ifail);
void CRSIPS(const int* curve, const double* axis_point, const double* axis, const double* angle,
            int* surface, int* ifail);
void CRSEPS(const int* curve, const double* vector, int* surface, int* ifail);
void CRLFPS(const int* n_curves, const int* curves, const int* n_options, const int* options,
            const int* option_data, int* surface, int* ifail);
void CRCICU(const double* centre, const double* axis, const double* radius, int* curve, int* ifail);
void CRELCU(const double* centre, const double* normal, const double* major,
            const double* major_direction, const double* minor, int* curve, int* ifail);
// CRLICU: the direction is normalised, so the parameter is distance in kernel units.
void CRLICU(const double* point, const double* direction, int* curve, int* ifail);
void CRTRCU(const int* curve, const double* t0, const double* t1, int* trimmed, int* ifail);
// CRCUPC: circle bounded by n points (2: start and end, counter-clockwise about the axis).
void CRCUPC(const int* circle, const double* points, int* curve, const int* n_points, int* ifail);
void CREROT(const double* point, const double* direction, const double* angle, int* transform, int* ifail);
void CRETRA(const double* direction, const double* distance, int* transform, int* ifail);
// APPTRA: transform a geometry (replaced by a transformed copy) or a body.
void APPTRA(const int* entity, const int* transform, int* ifail);
// ENPAPC: parameter of a point on a curve (915 when it cannot be projected).
void ENPAPC(const int* curve, const double* xyz, double* t, int* ifail);
void ENPOPC(const int* curve, const double* t, double* xyz, int* ifail);
// ENCUPA: parameter range (of its single edge when attached; 120 for a free unbounded line).
void ENCUPA(const int* curve, double* t0, double* t1, int* ifail);
// CLPTEN: distance from a point to an entity and the nearest point on it.
void CLPTEN(const double* xyz, const int* entity, double* distance, double* nearest, int* ifail);
// OUTCUR: type and description: line (point, direction); circle (centre, axis, x direction,
// radius); ellipse (centre, major dir, minor dir, major, minor); trimmed (start, end points).
void OUTCUR(const int* curve, int* type, double* v1, double* v2, double* v3, double* len1,
            double* len2, int* ifail);
// OUBSPC: B-spline data as lists: poles (reals), knots (reals, flat: poles + order values, or for
// a periodic curve the poles + 1 knots of one period), properties (ints, 13701 periodic).
// OUBSCU / OUBSED: the curve / edge curve converted to a B-spline, same outputs.
void OUBSPC(const int* curve, int* poles, int* dim, int* order, int* n_poles, int* knots,
            int* props, int* ifail);
void OUBSCU(const int* curve, const double* tolerance, const int* flag, int* poles, int* dim,
            int* order, int* n_poles, int* knots, int* props, int* ifail);
void OUBSED(const int* edge, const double* tolerance, const int* flag, int* poles, int* dim,
            int* order, int* n_poles, int* knots, int* props, int* ifail);
// OUSPCU: SP curve data: surface, poles list (u, v[, w]), dim, order, n poles, knots list.
void OUSPCU(const int* spcurve, int* surface, int* poles, int* dim, int* order, int* n_poles,
            int* knots, int* ifail);
// OUTRCU: trimmed curve: basis curve and its two parameters.
void OUTRCU(const int* trimmed, int* basis, double* t0, double* t1, int* ifail);
// OUCOCU: polyline of a curve between two points on it (a real list of x, y, z triples, its
// count of reals): chord deviation at most `tolerance`, turning at most `chord` radians and
// points at most `spacing` apart (no limit when not positive) between neighbours. 961 when `start`
// lies after `end` on an open curve, 915 when either lies off the curve, 1064 when the tolerances
// would need more than PSK_MAX_SAMPLE_POINTS points.
void OUCOCU(const int* curve, const double* start, const double* end, const double* tolerance,
            const double* chord, const double* spacing, int* points, int* n_coords, int* ifail);
// CRSPCU: SP curve from a 2-D (dim 2) or rational (dim 3) uv B-spline on a surface.
void CRSPCU(const int* surface, const int* dim, const int* order, const int* n_points,
            const double* points, const double* knots, const int* flag1, const int* flag2,
            int* count, int* list, int* ifail);
// CRSPTC: project a bounded 3-D curve onto a surface as an SP curve; 1063 when it fails or lands
// farther than 100 x tolerance. `flag` is set to 1.
void CRSPTC(const int* curve, const int* surface, const double* tolerance, const int* option,
            int* flag, int* list, int* ifail);

// ---- topology (ki_topology.cpp) ------------------------------------------------------------
// CRTOBY: topology without geometry from parallel types/ids/childs lists. ifail 0 with state
// 15101 and a tag list in id order, or a state 15102-15116 with the failing id and no body.
void CRTOBY(const int* kind, const int* types, const int* ids, const int* childs, int* result,
            int* state, int* failing_id, int* ifail);
// ATTGEO: attach a surface (with sense 1 same / 0 opposite) to a face, a curve to an edge, a
// point to a vertex. 999 invalid geometry (when checks are on), 105 wrong class.
void ATTGEO(const int* topology, const int* geometry, const int* sense, int* ifail);
void DETGEO(const int* topology, int* ifail);
// PIERCE: remove a face, its loops and fins; its edges become boundary edges.
void PIERCE(const int* face, int* ifail);
// CRBYGE: one-face sheet over a whole bounded surface; 120 for an unbounded one.
void CRBYGE(const int* surface, const int* n_options, const int* options, int* body, int* ifail);
// CRMINO: minimum body of one vertex at `xyz`; answers the body and its vertex.
void CRMINO(const double* xyz, int* body, int* vertex, int* ifail);
void CREASS(const int* type, int* assembly, int* ifail);
void CREINS(const int* assembly, const int* part, const int* relation, int* ifail);
// NEGENT: turn a body inside out (every face and fin sense flipped).
void NEGENT(const int* body, int* ifail);
// SIMPEN: replaces the B-spline surface of each face that is a plane, cylinder, cone, sphere or
// torus within the session precision by that surface (same side out); `count` answers how many
// faces changed. Faces of bodies imported from OCCT results keep their surfaces. Every tag is kept.
void SIMPEN(const int* body, const int* option, int* count, int* ifail);
// MERGEN: merges the faces of a body that lie on one surface and the edges that lie on one curve.
// A merged face or edge keeps the tag of the first of its pieces, the others die. 48 when there
// was nothing to merge (the body is unchanged).
void MERGEN(const int* entity, int* ifail);
// SPLTEN: splits every closed face of a body (one that wraps round its periodic surface) into
// two open ones; `count` answers how many faces were added. Faces and edges that stay whole keep
// their tags.
void SPLTEN(const int* body, int* count, int* ifail);

// ---- checks and measures (ki_check.cpp, ki_measure.cpp) ------------------------------------
// CHCKEN: body check. Fault codes (int list), entities (tag list) and positions (tag list of
// point entities, one per fault), and the count. Lists are made only when faults exist.
void CHCKEN(const int* body, const int* n_options, const int* options, const int* token,
            int* codes, int* entities, int* positions, int* count, int* ifail);
// MENDEN: heal the body; state 15501 mended, 15502 not.
void MENDEN(const int* body, int* state, int* ifail);
// MASSPR: real lists: area, volume (signed), centre (option 14003 only; else 0).
void MASSPR(const int* body, const int* option, const double* accuracy, int* area, int* volume,
            int* centre, int* ifail);

// ---- modelling (ki_modelling.cpp) ----------------------------------------------------------
// SUBBYS / UNIBYS: Boolean of the target with a tag list of tools. Result tag list of bodies
// (the target's tag is kept) and its count. 546 failure, 547 non-manifold result.
void SUBBYS(const int* target, const int* tools, int* result, int* count, int* ifail);
void UNIBYS(const int* target, const int* tools, int* result, int* count, int* ifail);
void CRCYSO(const double* base, const double* axis, const double* radius, const double* height,
            int* body, int* ifail);
void CRSPSO(const double* centre, const double* radius, int* body, int* ifail);
void CRCOSO(const double* base, const double* axis, const double* radius1, const double* radius2,
            const double* height, int* body, int* ifail);
void CRTOSO(const double* centre, const double* axis, const double* major, const double* minor,
            int* body, int* ifail);
// SWEENT / SWIENT: sweep a sheet along a vector / spin it about an axis into a solid (the body
// keeps its tag). The answer is a tag list of the new faces.
void SWEENT(const int* body, const double* vector, int* faces, int* ifail);
void SWIENT(const int* body, const double* axis_point, const double* axis, const double* angle,
            int* faces, int* ifail);
// CRSOFA: solid from a tag list of faces (their bodies are sewn); state 13401 with a list of one
// body, else 13402.
void CRSOFA(const int* faces, const int* option, int* bodies, int* other, int* state, int* ifail);
// SCRIBE: an edge of the curve from start to end at the end of the chain scribed on a minimum
// body (see ki_scribe.cpp); 942 / 943 when it crosses an edge / a vertex of the chain, 157 for
// any other scribing.
void SCRIBE(const int* body, const int* curve, const double* start, const double* end, int* ifail);
// OFFABY: offsets every face of a solid or sheet body by `distance` (outward for a positive one),
// edges and vertices rounded; the body keeps its tag, all its entities are new. State 0; 120 for a
// zero distance, 157 (body unchanged) when the offset cannot be made.
void OFFABY(const int* body, const double* distance, int* state, int* ifail);
// CRTSFA: trimmed one-face sheet from a surface and a tag list of loop lists (tag lists of SP or
// trimmed curves). State 16401 with a body and its face; see README for the other states.
void CRTSFA(const int* surface, const int* flag, const int* loops, const double* edge_tolerance,
            const double* face_tolerance, const int* option, const int* token, int* body,
            int* face, int* state, int* ifail);

// ---- transmit files (psk_transmit.cpp) -----------------------------------------------------
// GETMOD: read "<path>.x_t" (".x_b" when parameter 6 is 2). 58 missing, 970 not our format,
// 936 newer minor version in strict mode, 922 corrupt.
void GETMOD(const int* path_length, const char* path, int* part, int* ifail);
