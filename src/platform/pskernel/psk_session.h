// Session controls of the solid-kernel stand-in: reset, fault injection, the call log, leak
// counters, the transmit writer and per-face tessellation. These are the stand-in's own
// services for tests, the JT toolkit stand-in and benchmarks; the builders call only KI/PK.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Starts a fresh, empty session (all records, marks, rules and the log dropped). Tags start at
// `first_tag` (positive). Attribute definitions "SDL/TYSA_COLOUR" and "SDL/TYSA_TRANSLUCENCY"
// exist from the start.
void psk_session_reset(int first_tag = 1);

// For a program about to end: the session is not freed at exit but left to the end of the
// process, which gives its memory back at once (freeing every record and shape of a large model
// one by one takes a noticeable part of a run). Without effect in a build with the address
// sanitizer, whose leak checker cannot follow OCCT's pointers into shapes that stay alive; there
// the session is freed at exit as before. Tests and libraries do not call it.
void psk_session_keep_at_exit();

// The time MERGEN gives OCCT's unifier, in seconds, for this process; 0 or less puts back the
// default (2 s and 5 ms per face of the body). A unifier that outlasts it is abandoned and
// MERGEN answers 157 with the body unchanged.
void psk_merge_time_budget(double seconds);

// Fault rule: the `call`-th call (1-based, counted since the reset; 0 = every call) of `routine`
// returns `ifail` at once with no effect. A state rule additionally answers `state` (CRTOBY,
// CRTSFA, CRSOFA, MENDEN) and `extra` (CRTOBY's failing id). A rule with `override_code` set runs
// the routine and then replaces its ifail. Check rules add fault codes to CHCKEN/PK_BODY_check:
// each {code, kind, k} names the k-th (1-based) face, edge or vertex of the body (kind 'f', 'e',
// 'v', or 'b' for the body). `replace_faults` drops the real faults.
struct PskCheckFault {
  int code;
  char kind;
  int k;
};
struct PskFaultRule {
  std::string routine;
  int call = 0;
  int ifail = 0;
  int state = 0;
  int extra = 0;
  bool make_body = false;
  bool override_code = false;
  std::vector<PskCheckFault> faults;
  bool replace_faults = false;
};
void psk_fault(const PskFaultRule& rule);
// Parses rules in the one-line grammar of PSK_FAULTS, e.g.
// "ATTGEO@3=999; CRTOBY@1=0/15113:27; SETLEN@*=1043; MERGEN@1=ok:48;
//  CHCKEN@1=faults:13818@edge3,13822@face1". Returns 0, or -1 on a syntax error (nothing added).
int psk_fault_parse(const char* text);
// Clears every rule.
void psk_fault_clear();

// The call log: one line per routine call, "<NAME> <arguments> -> <ifail> [results]". It holds
// at most PSK_CALL_LOG_CAPACITY lines: when full, the older half is dropped, so a long run keeps
// (at least half the capacity of) its latest calls and its memory stays bounded.
constexpr size_t PSK_CALL_LOG_CAPACITY = 8192;
const std::vector<std::string>& psk_call_log();
void psk_call_log_clear();
// Turns writing the log on or off (on from the start). A program that never reads the log turns
// it off, which spares formatting every call's arguments; the log then stays as it was.
void psk_call_log_enable(bool on);
// Seconds spent inside the routines since the last reset (benchmarks). The clock runs from the
// first reset on: a program that never asks does not read it at every call.
double psk_kernel_seconds();
void psk_kernel_seconds_reset();

// Leak counters: live list entities and unfreed PK arrays.
int psk_live_list_count();
int psk_live_pk_array_count();
// Number of live bodies.
int psk_live_body_count();

// Adds to `assembly` an instance of body `part` placed by `transform` (a transform tag, or 0
// for none), as transmit files of assemblies carry them. The instance's tag, -1 for bad tags.
int psk_add_instance(int assembly, int part, int transform);
// Writes body (or assembly) `part` as a transmit file at `path` (exact name; binary when
// `binary`). 0 on success, -1 on failure.
int psk_write_transmit(int part, const char* path, bool binary);

// One meshed face: positions and normals in kernel units (3 per node), triangles as node
// indices wound counter-clockwise seen from outside, colour and translucency when attached.
struct PskFaceMesh {
  int face = 0;
  bool has_colour = false;
  double colour[3] = {0.0, 0.0, 0.0};
  bool has_translucency = false;
  double translucency = 0.0;
  std::vector<double> positions;
  std::vector<double> normals;
  std::vector<int> triangles;
};
// Meshing parameters: chord (absolute, kernel units) and angle (radians). Without a chord it is
// derived from the box diagonal of what is meshed (psk_default_chord).
struct PskMeshParameters {
  double chord = 0.0;
  double angle = 0.5;
  double relative_chord = 0.001;  // of the box diagonal, when `chord` is not positive
};
// Chord for a body of the given box diagonal: `relative` x diagonal, at least 1e-6 m.
double psk_default_chord(double diagonal, double relative);
// Whether the kernel can realise the geometry of `body` (every face built): 0, 22 for a dead
// tag, 546 when it cannot. Cheaper than asking for its box, which measures every face as well.
int psk_realise_check(int body);
// Meshes every face of `body`. 0 on success; -1 for a dead tag or a body that cannot be
// realised; faces that do not mesh are listed in `failed_faces` and get no mesh.
int psk_tessellate_body(int body, const PskMeshParameters& parameters,
                        std::vector<PskFaceMesh>* faces, std::vector<int>* failed_faces);

// B-spline data as an exact B-rep outside the kernel holds it: degree and pole count per
// direction (the first only, for a curve), clamped knot vectors of n_poles + degree + 1 values,
// and the poles (v index outer, u inner, for a surface). Surfaces and 3-D curves: dimension 3
// (x, y, z) or 4 (x w, y w, z w, w). Curves in the parameter plane: 2 (u, v) or 3 (u, v, weight).
struct PskNurbs {
  int degree[2] = {0, 0};
  int n_poles[2] = {0, 0};
  std::vector<double> knots[2];
  std::vector<double> poles;
  int dimension = 0;
};
// One use of an edge in a loop: its curve in the face's parameter plane and the edge's 3-D curve.
// Without a uv curve (no poles) the 3-D curve is projected onto the surface.
struct PskTrimCurve {
  PskNurbs uv;
  PskNurbs xyz;
};
// A face: its surface trimmed by loops of curve uses, each loop in order round. `reversed`: the
// face's outside is against the surface's normal. `shell`: faces with the same number (0 or more)
// belong to one shell and may share edges; -1 for a face of no shell.
struct PskTrimmedFace {
  PskNurbs surface;
  bool reversed = false;
  std::vector<std::vector<PskTrimCurve>> loops;
  int shell = -1;
};
// A face that gave no mesh: its index and why, as a short phrase ("gap between trimming curves").
struct PskFaceLoss {
  int face = 0;
  const char* reason = "";
};
// Meshes faces given as trimmed B-spline data, as psk_tessellate_body meshes a body's faces
// (triangles wound outward, normals of the surface), after multiplying lengths by `scale` into
// kernel units. Each mesh's `face` is the index of its face; without a chord, it comes from the
// box of all the faces. The built faces of one shell are sewn along the edges they share before
// they are meshed, so that their meshes meet node for node there; a face that does not come
// through the sewing, or whose sewn form gives no triangles, is meshed alone. Answers 0 when
// every face meshed; -1 otherwise, with the faces that could not be built or meshed, and why,
// in `lost_faces` (the others are meshed).
int psk_tessellate_trimmed_faces(const std::vector<PskTrimmedFace>& faces, double scale,
                                 const PskMeshParameters& parameters, std::vector<PskFaceMesh>* meshes,
                                 std::vector<PskFaceLoss>* lost_faces);
