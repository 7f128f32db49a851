// CRTSFA: a one-face sheet trimmed from a surface by loops of SP curves (or 3-D curves, which
// are projected), built by psk_trimmed_face with the loops chained by their 3-D ends. The states
// answer why a face could not be made.
#include <GeomProjLib.hxx>
#include <Precision.hxx>
#include <TopoDS_Face.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_records.h"
#include "platform/pskernel/psk_trimmed_face.h"

namespace {

// Gives a curve tag as a 2-D curve in the surface's parameter space with a finite range. A stored
// SP curve is taken as it is, while a 3-D curve is projected and needs finite ends first. On
// false, out may already be partly filled, so the caller must drop it.
bool segment_of(int tag, const Handle(Geom_Surface)& surface, PskUvSegment* out) {
  PskRecord* r = psk_live(tag);
  if (!r || r->cls != PSK_CLASS_CURVE) return false;
  if (!r->more().curve2d.IsNull()) {
    out->uv = r->more().curve2d;
  } else {
    if (r->curve().IsNull()) return false;
    double a = r->curve()->FirstParameter(), b = r->curve()->LastParameter();
    if (Precision::IsInfinite(a) || Precision::IsInfinite(b)) return false;
    out->uv = GeomProjLib::Curve2d(r->curve(), a, b, surface);
    if (out->uv.IsNull()) return false;
  }
  out->t0 = out->uv->FirstParameter();
  out->t1 = out->uv->LastParameter();
  return !Precision::IsInfinite(out->t0) && !Precision::IsInfinite(out->t1);
}

}  // namespace

void CRTSFA(const int* surface, const int* flag, const int* loops, const double* edge_tolerance,
            const double* face_tolerance, const int* option, const int* token, int* body, int* face, int* state,
            int* ifail) {
  (void)flag;
  (void)face_tolerance;
  (void)option;
  (void)token;
  *body = *face = 0;
  *state = 0;
  const PskFaultRule* rule = psk_begin("CRTSFA");
  int code = 0;
  PskRecord* s = psk_live(*surface);
  PskRecord* l = psk_live(*loops);
  // An injected fault replaces the whole operation: code and state come from the rule, and body
  // and face keep their zeros.
  if (psk_injected(rule)) {
    code = rule->ifail;
    *state = rule->state;
  } else if (!s || s->cls != PSK_CLASS_SURFACE || s->surface().IsNull()) {
    code = PSK_BAD_SURFACE;
  } else if (!l || l->cls != PSK_CLASS_LIST) {
    code = PSK_DEAD_TAG;
  } else {
    // The curve tags are gathered before any geometry is touched, so a dead loop, or one that is
    // not a list, ends the call with state still 0.
    std::vector<std::vector<int>> loop_curves;
    for (int t : l->more().ints) {
      PskRecord* lr = psk_live(t);
      if (!lr || lr->cls != PSK_CLASS_LIST) {
        code = PSK_DEAD_TAG;
        break;
      }
      loop_curves.push_back(lr->more().ints);
    }
    if (code == 0) {
      Handle(Geom_Surface) geometry = s->surface();
      // This preset failure is what the caller sees if the guarded block ends before
      // psk_trimmed_face assigns out.
      PskTrimOutcome out{PSK_CRTSFA_BAD_LOOPS, PSK_UNSUITABLE_LOOP};
      TopoDS_Face made;
      psk_guard(0, [&] {
        std::vector<std::vector<PskUvSegment>> loops;
        for (const std::vector<int>& curves : loop_curves) {
          loops.emplace_back();
          for (int c : curves) {
            PskUvSegment s;
            // The return leaves the lambda, not CRTSFA, so one unusable curve rejects the sheet
            // with the preset state and code.
            if (!segment_of(c, geometry, &s)) return 0;
            loops.back().push_back(s);
          }
        }
        out = psk_trimmed_face(geometry, loops, *edge_tolerance, PSK_LOOPS_BY_XYZ, &made);
        return 0;
      });
      *state = out.state;
      code = out.ifail;
      // Other states create no body, so both output tags stay 0.
      if (out.state == PSK_CRTSFA_OK) {
        *body = psk_import_shape(made, PSK_BODY_SHEET);
        std::vector<int> faces = psk_body_entities(*body, PSK_CLASS_FACE);
        *face = faces.empty() ? 0 : faces[0];
      }
    }
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("CRTSFA", std::to_string(*surface) + " " + std::to_string(*loops) + " " + psk_fmt_reals(edge_tolerance, 1),
          *ifail, std::to_string(*state));
}
