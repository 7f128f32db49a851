// Throughput of the solid-kernel stand-in against OpenCASCADE used directly: build, check and
// mesh 1,000 bodies of a mixed set (explicit-topology boxes, primitive cylinders, and six B-spline
// sheets sewn into a solid) on both sides in one process, after one untimed run of each, in
// rounds that alternate the sides; the
// CPU time per body for each phase, the heap each side holds with its bodies and meshes alive,
// ours / theirs, least and median over the rounds. Each round is checked: every body built,
// clean (valid) and meshed on both sides, and the two mesh areas within 1e-3 of each other
// (CHECK FAILED when a round is not).
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <GeomLProp_SLProps.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Poly_Triangulation.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"

#include "bench_cpu_rounds.h"

namespace {

double now_s() { return bench_process_cpu_s(); }

int int_list(const std::vector<int>& v) {
  int type = PSK_LIST_INT, list = 0, ifail = 0, one = 1, n = static_cast<int>(v.size());
  CRLIST(&type, &list, &ifail);
  if (n) PTINLI(&list, &one, &n, v.data(), &ifail);
  return list;
}

int tag_list(const std::vector<int>& v) {
  int type = PSK_LIST_TAG, list = 0, ifail = 0, one = 1, n = static_cast<int>(v.size());
  CRLIST(&type, &list, &ifail);
  if (n) PTTGLI(&list, &one, &n, v.data(), &ifail);
  return list;
}

void drop(int tag) {
  int ifail = 0;
  DELENT(&tag, &ifail);
}

const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
const double kNormals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};

void corner(int v, double s, const double* o, double* p) {
  p[0] = o[0] + (v & 1) * s;
  p[1] = o[1] + ((v >> 1) & 1) * s;
  p[2] = o[2] + ((v >> 2) & 1) * s;
}

// A box through CRTOBY and ATTGEO, the way the body builder makes closed solids. The builders of
// both sides are kept out of line, so that a profile of the bench shows what one box costs.
[[gnu::noinline]] int make_box(double s, const double* o) {
  std::vector<int> types, ids, childs;
  auto add = [&](int type, const std::vector<int>& ch) {
    types.push_back(type);
    ids.push_back(static_cast<int>(types.size()));
    childs.push_back(ch.empty() ? 0 : int_list(ch));
  };
  add(PSK_CLASS_BODY, {2});
  add(PSK_CLASS_SHELL, {3, 4, 5, 6, 7, 8});
  for (int f = 0; f < 6; ++f) add(PSK_CLASS_FACE, {9 + f});
  for (int f = 0; f < 6; ++f) {
    std::vector<int> loop;
    for (int k = 0; k < 4; ++k) {
      int a = kFaces[f][k], b = kFaces[f][(k + 1) % 4];
      for (int e = 0; e < 12; ++e) {
        if (kEdges[e][0] == a && kEdges[e][1] == b) loop.push_back(15 + e);
        if (kEdges[e][0] == b && kEdges[e][1] == a) loop.push_back(-(15 + e));
      }
    }
    add(PSK_CLASS_LOOP, loop);
  }
  for (int e = 0; e < 12; ++e) add(PSK_CLASS_EDGE, {27 + kEdges[e][0], 27 + kEdges[e][1]});
  for (int v = 0; v < 8; ++v) add(PSK_CLASS_VERTEX, {});
  int kind = PSK_TOPOL_SOLID, lt = int_list(types), li = int_list(ids), lc = tag_list(childs);
  int result = 0, state = 0, failing = 0, ifail = 0;
  CRTOBY(&kind, &lt, &li, &lc, &result, &state, &failing, &ifail);
  std::vector<int> tags(34);
  int one = 1, n = 34;
  GTTGLI(&result, &one, &n, tags.data(), &ifail);
  for (int l : {lt, li, lc, result}) drop(l);
  for (int c : childs)
    if (c) drop(c);
  for (int v = 0; v < 8; ++v) {
    double p[3];
    corner(v, s, o, p);
    int point = 0;
    CRCAPO(p, &point, &ifail);
    ATTGEO(&tags[26 + v], &point, nullptr, &ifail);
  }
  for (int e = 0; e < 12; ++e) {
    double a[3], b[3];
    corner(kEdges[e][0], s, o, a);
    corner(kEdges[e][1], s, o, b);
    double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    int curve = 0;
    CRLICU(a, d, &curve, &ifail);
    ATTGEO(&tags[14 + e], &curve, nullptr, &ifail);
  }
  for (int f = 0; f < 6; ++f) {
    double p[3];
    corner(kFaces[f][0], s, o, p);
    int surface = 0, sense = 1;
    CRPLSU(p, kNormals[f], &surface, &ifail);
    ATTGEO(&tags[2 + f], &surface, &sense, &ifail);
  }
  return tags[0];
}

// Six one-face sheets on bilinear B-spline patches, sewn into one solid.
int make_sewn_bspline_box(double s, const double* o) {
  std::vector<int> sheets;
  for (int f = 0; f < 6; ++f) {
    std::vector<int> types = {PSK_CLASS_BODY, PSK_CLASS_SHELL, PSK_CLASS_FACE, PSK_CLASS_LOOP};
    std::vector<int> childs = {int_list({2}), int_list({3}), int_list({4}), int_list({5, 6, 7, 8})};
    for (int k = 0; k < 4; ++k) {
      types.push_back(PSK_CLASS_EDGE);
      childs.push_back(int_list({9 + k, 9 + (k + 1) % 4}));
    }
    for (int k = 0; k < 4; ++k) {
      types.push_back(PSK_CLASS_VERTEX);
      childs.push_back(0);
    }
    std::vector<int> ids;
    for (size_t i = 0; i < types.size(); ++i) ids.push_back(static_cast<int>(i) + 1);
    int kind = PSK_TOPOL_SHEET, lt = int_list(types), li = int_list(ids), lc = tag_list(childs);
    int result = 0, state = 0, failing = 0, ifail = 0, one = 1, n = 12;
    CRTOBY(&kind, &lt, &li, &lc, &result, &state, &failing, &ifail);
    std::vector<int> tags(12);
    GTTGLI(&result, &one, &n, tags.data(), &ifail);
    for (int l : {lt, li, lc, result}) drop(l);
    for (int c : childs)
      if (c) drop(c);
    double pts[4][3];
    for (int k = 0; k < 4; ++k) corner(kFaces[f][k], s, o, pts[k]);
    for (int k = 0; k < 4; ++k) {
      int point = 0, curve = 0;
      CRCAPO(pts[k], &point, &ifail);
      ATTGEO(&tags[8 + k], &point, nullptr, &ifail);
      double* a = pts[k];
      double* b = pts[(k + 1) % 4];
      double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      CRLICU(a, d, &curve, &ifail);
      ATTGEO(&tags[4 + k], &curve, nullptr, &ifail);
    }
    // Bilinear patch with u along the loop's first side and v along its last: the normal of
    // u x v is the loop's, that is outward.
    double poles[12];
    const int order[4] = {0, 1, 3, 2};
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 3; ++c) poles[3 * k + c] = pts[order[k]][c];
    int dim = 3, ou = 2, ov = 2, nc = 2, nr = 2, no = 0, surface = 0, sense = 1;
    double knots[4] = {0, 0, 1, 1};
    CRBSPS(&dim, &ou, &ov, &nc, &nr, poles, knots, knots, &no, nullptr, &surface, &ifail);
    ATTGEO(&tags[2], &surface, &sense, &ifail);
    sheets.push_back(tags[0]);
  }
  int n_sewn = 0, n_unsewn = 0, n_problems = 0, *sewn = nullptr, *unsewn = nullptr;
  PK_BODY_problem_group_t* problems = nullptr;
  int body = 0;
  if (PK_BODY_sew_bodies(6, sheets.data(), 1e-4, nullptr, &n_sewn, &sewn, &n_unsewn, &unsewn, &n_problems,
                         &problems) == 0 &&
      n_sewn == 1)
    body = sewn[0];
  PK_MEMORY_free(sewn);
  PK_MEMORY_free(unsewn);
  PK_MEMORY_free(problems);
  return body;
}

int make_cylinder(double r, double h, const double* o) {
  double axis[3] = {0, 0, 1};
  int body = 0, ifail = 0;
  CRCYSO(o, axis, &r, &h, &body, &ifail);
  return body;
}

// Heap in use (small blocks and mapped blocks) in bytes.
double heap_bytes() {
  struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

double peak_mb() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// One side's run over the mix: seconds per phase, bodies checked clean and meshed, triangles,
// total mesh area and the heap held at the end (bodies and meshes alive).
struct Run {
  double build = 0, check = 0, mesh = 0;
  double build_kind[3] = {0, 0, 0};  // boxes, cylinders, sewn B-spline boxes
  double check_kind[3] = {0, 0, 0};
  int bodies = 0, clean = 0, meshed = 0;
  long triangles = 0;
  double area = 0, heap_mb = 0;
};

double triangle_area(const std::vector<double>& p, int a, int b, int c) {
  const double u[3] = {p[3 * b] - p[3 * a], p[3 * b + 1] - p[3 * a + 1], p[3 * b + 2] - p[3 * a + 2]};
  const double v[3] = {p[3 * c] - p[3 * a], p[3 * c + 1] - p[3 * a + 1], p[3 * c + 2] - p[3 * a + 2]};
  const double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return 0.5 * std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
}

// The phases' times from their start times and the memory held since the start.
void finish_run(Run* r, size_t bodies, double t0, double t1, double t2, double heap0) {
  const double t3 = now_s();
  r->bodies = static_cast<int>(bodies);
  r->build = t1 - t0;
  r->check = t2 - t1;
  r->mesh = t3 - t2;
  r->heap_mb = (heap_bytes() - heap0) / 1048576.0;
}

// Counts a body's triangles and adds up their area.
void add_meshes(const std::vector<PskFaceMesh>& faces, Run* r) {
  for (const PskFaceMesh& f : faces) {
    r->triangles += static_cast<long>(f.triangles.size() / 3);
    for (size_t t = 0; t < f.triangles.size(); t += 3)
      r->area += triangle_area(f.positions, f.triangles[t], f.triangles[t + 1], f.triangles[t + 2]);
  }
}

void body_place(int i, double* o, double* s) {
  o[0] = 0.05 * (i % 20);
  o[1] = 0.05 * ((i / 20) % 20);
  o[2] = 0.05 * (i / 400);
  *s = 0.01 + 0.0001 * (i % 7);
}

Run run_ours(int n_bodies) {
  Run r;
  psk_session_reset();
  const double heap0 = heap_bytes();
  std::vector<int> bodies;
  double t0 = now_s();
  for (int i = 0; i < n_bodies; ++i) {
    double o[3], s = 0;
    body_place(i, o, &s);
    int kind = i % 3, body = 0;
    const double start = now_s();
    if (kind == 0) body = make_box(s, o);
    if (kind == 1) body = make_cylinder(s / 2, 2 * s, o);
    if (kind == 2) body = make_sewn_bspline_box(s, o);
    r.build_kind[kind] += now_s() - start;
    if (body) bodies.push_back(body);
  }
  double t1 = now_s();
  for (size_t i = 0; i < bodies.size(); ++i) {
    int body = bodies[i];
    const double start = now_s();
    int codes = 0, entities = 0, positions = 0, count = 0, ifail = 0, n_opts = 0, token = 16303;
    CHCKEN(&body, &n_opts, nullptr, &token, &codes, &entities, &positions, &count, &ifail);
    r.check_kind[i % 3] += now_s() - start;
    if (ifail == 0 && count == 0) ++r.clean;
    for (int l : {codes, entities, positions})
      if (l) drop(l);
  }
  double t2 = now_s();
  std::vector<std::vector<PskFaceMesh>> meshes(bodies.size());
  for (size_t b = 0; b < bodies.size(); ++b) {
    std::vector<int> failed;
    PskMeshParameters p;  // chord from the body's box, angle 0.5
    if (psk_tessellate_body(bodies[b], p, &meshes[b], &failed) == 0 && failed.empty()) ++r.meshed;
    add_meshes(meshes[b], &r);
  }
  finish_run(&r, bodies.size(), t0, t1, t2, heap0);
  meshes.clear();
  psk_session_reset();
  return r;
}

// ---- the same mix with OpenCASCADE used directly, the way an expert builds it ----------------

[[gnu::noinline]] TopoDS_Shape occt_box(double s, const double* o) {
  BRep_Builder b;
  TopoDS_Vertex v[8];
  for (int k = 0; k < 8; ++k) {
    double p[3];
    corner(k, s, o, p);
    b.MakeVertex(v[k], gp_Pnt(p[0], p[1], p[2]), 1e-7);
  }
  TopoDS_Edge e[12];
  for (int k = 0; k < 12; ++k) {
    double a[3], c[3];
    corner(kEdges[k][0], s, o, a);
    corner(kEdges[k][1], s, o, c);
    gp_Vec d(c[0] - a[0], c[1] - a[1], c[2] - a[2]);
    b.MakeEdge(e[k], new Geom_Line(gp_Pnt(a[0], a[1], a[2]), gp_Dir(d)), 1e-7);
    b.Add(e[k], v[kEdges[k][0]].Oriented(TopAbs_FORWARD));
    b.Add(e[k], v[kEdges[k][1]].Oriented(TopAbs_REVERSED));
    b.Range(e[k], 0, d.Magnitude());
  }
  TopoDS_Shell shell;
  b.MakeShell(shell);
  for (int f = 0; f < 6; ++f) {
    TopoDS_Wire w;
    b.MakeWire(w);
    for (int k = 0; k < 4; ++k) {
      int a = kFaces[f][k], c = kFaces[f][(k + 1) % 4];
      for (int q = 0; q < 12; ++q) {
        if (kEdges[q][0] == a && kEdges[q][1] == c) b.Add(w, e[q].Oriented(TopAbs_FORWARD));
        if (kEdges[q][0] == c && kEdges[q][1] == a) b.Add(w, e[q].Oriented(TopAbs_REVERSED));
      }
    }
    double p[3];
    corner(kFaces[f][0], s, o, p);
    TopoDS_Face face;
    b.MakeFace(face, new Geom_Plane(gp_Pnt(p[0], p[1], p[2]), gp_Dir(kNormals[f][0], kNormals[f][1], kNormals[f][2])), 1e-7);
    b.Add(face, w);
    b.Add(shell, face);
  }
  shell.Closed(Standard_True);
  TopoDS_Solid solid;
  b.MakeSolid(solid);
  b.Add(solid, shell);
  return solid;
}

TopoDS_Shape occt_sewn_bspline_box(double s, const double* o) {
  BRepBuilderAPI_Sewing sewing(1e-4);
  for (int f = 0; f < 6; ++f) {
    double pts[4][3];
    for (int k = 0; k < 4; ++k) corner(kFaces[f][k], s, o, pts[k]);
    TColgp_Array2OfPnt poles(1, 2, 1, 2);
    poles(1, 1) = gp_Pnt(pts[0][0], pts[0][1], pts[0][2]);
    poles(2, 1) = gp_Pnt(pts[1][0], pts[1][1], pts[1][2]);
    poles(1, 2) = gp_Pnt(pts[3][0], pts[3][1], pts[3][2]);
    poles(2, 2) = gp_Pnt(pts[2][0], pts[2][1], pts[2][2]);
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0;
    knots(2) = 1;
    TColStd_Array1OfInteger mults(1, 2);
    mults(1) = mults(2) = 2;
    Handle(Geom_BSplineSurface) surface = new Geom_BSplineSurface(poles, knots, knots, mults, mults, 1, 1);
    sewing.Add(BRepBuilderAPI_MakeFace(surface, 1e-7).Face());
  }
  sewing.Perform();
  TopoDS_Shape sewn = sewing.SewedShape();
  TopExp_Explorer shells(sewn, TopAbs_SHELL);
  if (!shells.More()) return TopoDS_Shape();
  BRepBuilderAPI_MakeSolid solid(TopoDS::Shell(shells.Current()));
  return solid.IsDone() ? solid.Shape() : TopoDS_Shape();
}

// Faces' nodes, surface normals and triangles copied out, as a JT writer takes them.
bool occt_mesh(const TopoDS_Shape& shape, std::vector<PskFaceMesh>* faces) {
  Bnd_Box box;
  BRepBndLib::Add(shape, box);
  BRepMesh_IncrementalMesh mesher(shape, psk_default_chord(std::sqrt(box.SquareExtent()), 0.001), Standard_False, 0.5,
                                  Standard_False);
  for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
    const TopoDS_Face& face = TopoDS::Face(it.Current());
    TopLoc_Location loc;
    Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(face, loc);
    if (tri.IsNull()) return false;
    PskFaceMesh m;
    const bool reversed = face.Orientation() == TopAbs_REVERSED;
    // One surface-properties tool per face, moved from node to node.
    GeomLProp_SLProps props(BRep_Tool::Surface(face), 1, 1e-7);
    for (int i = 1; i <= tri->NbNodes(); ++i) {
      const gp_Pnt p = tri->Node(i).Transformed(loc.Transformation());
      const gp_Pnt2d uv = tri->UVNode(i);
      props.SetParameters(uv.X(), uv.Y());
      gp_Dir n = props.IsNormalDefined() ? props.Normal() : gp_Dir(0, 0, 1);
      n.Transform(loc.Transformation());
      if (reversed) n.Reverse();
      m.positions.insert(m.positions.end(), {p.X(), p.Y(), p.Z()});
      m.normals.insert(m.normals.end(), {n.X(), n.Y(), n.Z()});
    }
    for (int t = 1; t <= tri->NbTriangles(); ++t) {
      int a, b, c;
      tri->Triangle(t).Get(a, b, c);
      if (reversed) std::swap(b, c);
      m.triangles.insert(m.triangles.end(), {a - 1, b - 1, c - 1});
    }
    faces->push_back(std::move(m));
  }
  return true;
}

Run run_occt(int n_bodies) {
  Run r;
  const double heap0 = heap_bytes();
  std::vector<TopoDS_Shape> bodies;
  double t0 = now_s();
  for (int i = 0; i < n_bodies; ++i) {
    double o[3], s = 0;
    body_place(i, o, &s);
    int kind = i % 3;
    const double start = now_s();
    TopoDS_Shape body;
    if (kind == 0) body = occt_box(s, o);
    if (kind == 1) body = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(o[0], o[1], o[2]), gp_Dir(0, 0, 1)), s / 2, 2 * s).Shape();
    if (kind == 2) body = occt_sewn_bspline_box(s, o);
    r.build_kind[kind] += now_s() - start;
    if (!body.IsNull()) bodies.push_back(body);
  }
  double t1 = now_s();
  for (size_t i = 0; i < bodies.size(); ++i) {
    const double start = now_s();
    if (BRepCheck_Analyzer(bodies[i]).IsValid()) ++r.clean;
    r.check_kind[i % 3] += now_s() - start;
  }
  double t2 = now_s();
  std::vector<std::vector<PskFaceMesh>> meshes(bodies.size());
  for (size_t b = 0; b < bodies.size(); ++b) {
    if (occt_mesh(bodies[b], &meshes[b])) ++r.meshed;
    add_meshes(meshes[b], &r);
  }
  finish_run(&r, bodies.size(), t0, t1, t2, heap0);
  return r;
}

// Relative difference of the two sides' mesh areas that a round may show.
const double kAreaTolerance = 1e-3;

// Whether a round of both sides passed: every body built, clean and meshed, the areas alike.
bool round_passed(const Run& a, const Run& b, int n_bodies) {
  return a.bodies == n_bodies && a.clean == a.bodies && a.meshed == a.bodies && b.bodies == n_bodies &&
         b.clean == b.bodies && b.meshed == b.bodies && b.area > 0 && std::fabs(a.area - b.area) <= kAreaTolerance * b.area;
}

}  // namespace

// pskernel_bench [bodies] [rounds] [kept]: both sides over the same mix, after one untimed run of
// each, alternating (bench_alternate), `rounds` times (at least 3); least and median per phase,
// ours / theirs. With "kept" freed memory stays
// with the allocator (no trimming, no separate mappings), which takes this machine's
// first-touch cost out.
int main(int argc, char** argv) {
  const int n_bodies = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::max(3, std::atoi(argv[2])) : 3;
  const bool kept = argc > 3 && std::strcmp(argv[3], "kept") == 0;
  if (kept) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
  }
  // The translator runs the kernel with its call log off; so does the bench, or ours would pay
  // for formatting every call's arguments, which no translation does.
  psk_call_log_enable(false);
  // One untimed run of each side first: code, allocator and caches touched alike.
  run_ours(n_bodies);
  run_occt(n_bodies);
  std::vector<Run> ours, theirs;
  bench_alternate(rounds, {[&] {
                             ours.push_back(run_ours(n_bodies));
                             return 0.0;
                           },
                           [&] {
                             theirs.push_back(run_occt(n_bodies));
                             return 0.0;
                           }});
  int failed_rounds = 0;
  for (int k = 0; k < rounds; ++k)
    if (!round_passed(ours[(size_t)k], theirs[(size_t)k], n_bodies)) ++failed_rounds;
  const Run& a = ours.back();
  const Run& b = theirs.back();
  std::printf("memory %s; bodies: ours %d (clean %d, meshed %d, triangles %ld), OCCT %d (valid %d, meshed %d, triangles %ld)\n",
              kept ? "kept" : "as is", a.bodies, a.clean, a.meshed, a.triangles, b.bodies, b.clean, b.meshed, b.triangles);
  std::printf("mesh area: ours %.9g, OCCT %.9g, relative difference %.2e\n", a.area, b.area,
              std::fabs(a.area - b.area) / b.area);
  std::printf("check: %d of %d rounds passed (all bodies built, clean and meshed; areas within %.0e)%s\n",
              rounds - failed_rounds, rounds, kAreaTolerance, failed_rounds ? "  CHECK FAILED" : "");
  struct Row {
    const char* name;
    double Run::*field;
    double scale;
    const char* unit;
  };
  const Row rows[] = {{"build", &Run::build, 1e3 / n_bodies, "ms/body"},
                      {"check", &Run::check, 1e3 / n_bodies, "ms/body"},
                      {"mesh", &Run::mesh, 1e3 / n_bodies, "ms/body"},
                      {"heap held", &Run::heap_mb, 1.0, "MB"}};
  std::printf("%-16s %19s %19s %13s   (CPU; least / median of %d rounds)\n", "row", "ours", "OCCT", "ratio", rounds);
  // One row: each side's least and median, and the least and median of the round ratios.
  auto print_row = [](const char* name, const std::vector<double>& x, const std::vector<double>& y, const char* unit) {
    const bench_spread sx = bench_spread_of(x), sy = bench_spread_of(y), r = bench_spread_of(bench_ratios(x, y));
    std::printf("%-16s %9.3f/%9.3f %9.3f/%9.3f %6.2f/%6.2f  %s\n", name, sx.min, sx.median, sy.min, sy.median, r.min,
                r.median, unit);
  };
  std::vector<double> total_x(rounds, 0.0), total_y(rounds, 0.0);
  for (const Row& row : rows) {
    std::vector<double> x, y;
    for (const Run& r : ours) x.push_back(r.*row.field * row.scale);
    for (const Run& r : theirs) y.push_back(r.*row.field * row.scale);
    if (row.field != &Run::heap_mb)
      for (int k = 0; k < rounds; ++k) {
        total_x[k] += x[k];
        total_y[k] += y[k];
      }
    print_row(row.name, x, y, row.unit);
  }
  const char* const kinds[6] = {"build boxes", "build cylinders", "build sewn", "check boxes", "check cylinders", "check sewn"};
  for (int phase = 0; phase < 2; ++phase)
    for (int k = 0; k < 3; ++k) {
      std::vector<double> x, y;
      for (const Run& r : ours) x.push_back((phase ? r.check_kind : r.build_kind)[k] * 3e3 / n_bodies);
      for (const Run& r : theirs) y.push_back((phase ? r.check_kind : r.build_kind)[k] * 3e3 / n_bodies);
      print_row(kinds[3 * phase + k], x, y, "ms/body of the kind");
    }
  print_row("total", total_x, total_y, "ms/body");
  std::printf("peak resident memory: %.1f MB\n", peak_mb());
  return failed_rounds ? 1 : 0;
}
