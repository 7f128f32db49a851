// Throughput of the solid-kernel stand-in: build, check and mesh 1,000 bodies of a mixed set
// (explicit-topology boxes, primitive cylinders, and six B-spline sheets sewn into a solid) and
// print the time per body for each phase and the peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"

namespace {

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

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

// A box through CRTOBY and ATTGEO, the way the body builder makes closed solids.
int make_box(double s, const double* o) {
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

double peak_mb() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  int n_bodies = argc > 1 ? std::atoi(argv[1]) : 1000;
  psk_session_reset();
  std::vector<int> bodies;
  int kinds[3] = {0, 0, 0};
  double t0 = now_s();
  for (int i = 0; i < n_bodies; ++i) {
    double o[3] = {0.05 * (i % 20), 0.05 * ((i / 20) % 20), 0.05 * (i / 400)};
    double s = 0.01 + 0.0001 * (i % 7);
    int kind = i % 3, body = 0;
    if (kind == 0) body = make_box(s, o);
    if (kind == 1) body = make_cylinder(s / 2, 2 * s, o);
    if (kind == 2) body = make_sewn_bspline_box(s, o);
    if (body) {
      bodies.push_back(body);
      ++kinds[kind];
    }
  }
  double t1 = now_s();
  int clean = 0;
  for (int body : bodies) {
    int codes = 0, entities = 0, positions = 0, count = 0, ifail = 0, n_opts = 0, token = 16303;
    CHCKEN(&body, &n_opts, nullptr, &token, &codes, &entities, &positions, &count, &ifail);
    if (ifail == 0 && count == 0) ++clean;
    for (int l : {codes, entities, positions})
      if (l) drop(l);
  }
  double t2 = now_s();
  long triangles = 0;
  int meshed = 0;
  for (int body : bodies) {
    std::vector<PskFaceMesh> faces;
    std::vector<int> failed;
    PskMeshParameters p;  // chord from the body's box, angle 0.5
    if (psk_tessellate_body(body, p, &faces, &failed) == 0 && failed.empty()) ++meshed;
    for (const PskFaceMesh& f : faces) triangles += static_cast<long>(f.triangles.size() / 3);
  }
  double t3 = now_s();
  size_t n = bodies.size();
  std::printf("bodies: %zu (boxes %d, cylinders %d, sewn B-spline boxes %d); checked clean %d; meshed %d; triangles %ld\n",
              n, kinds[0], kinds[1], kinds[2], clean, meshed, triangles);
  std::printf("build: %.3f ms/body  check: %.3f ms/body  mesh: %.3f ms/body  total: %.3f ms/body (%.2f s)\n",
              1e3 * (t1 - t0) / n, 1e3 * (t2 - t1) / n, 1e3 * (t3 - t2) / n, 1e3 * (t3 - t0) / n, t3 - t0);
  std::printf("peak resident memory: %.1f MB\n", peak_mb());
  return clean == static_cast<int>(n) && meshed == static_cast<int>(n) ? 0 : 1;
}
