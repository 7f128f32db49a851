// Geometry creators and read-back: points, analytic and B-spline surfaces and curves, trimmed
// and SP curves, transforms, evaluation and projection. Each record holds one immutable OCCT
// handle; a transform replaces it with a transformed copy.
#include <algorithm>
#include <cmath>

#include <GCPnts_AbscissaPoint.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2dConvert.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <Standard_Failure.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomConvert.hxx>
#include <GeomFill.hxx>
#include <GeomProjLib.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <gp_Ax3.hxx>

#include <TopLoc_Location.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_bspline.h"
#include "platform/pskernel/psk_records.h"

// Smallest length of a direction vector the creators accept (kernel units).
static constexpr double MIN_DIRECTION_LENGTH = 1e-12;
// Rotation angles below this give CREROT's "too small" answer.
static constexpr double MIN_ROTATION_ANGLE = 1e-11;
// CRSPTC accepts a projection that lands within this multiple of the given tolerance.
static constexpr double SP_PROJECTION_FACTOR = 100.0;

// Normalises a direction for the creators, so callers may pass any usable length: (0, 0, 5)
// becomes (0, 0, 1). The negated comparison also refuses a NaN length. On failure `out` keeps its
// old value and no gp_Dir is built, since OCCT raises an exception for a zero vector.
static bool unit_direction(const double* v, gp_Dir* out) {
  double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(len > MIN_DIRECTION_LENGTH)) return false;
  *out = gp_Dir(v[0] / len, v[1] / len, v[2] / len);
  return true;
}

static gp_Pnt to_pnt(const double* v) { return gp_Pnt(v[0], v[1], v[2]); }

// Classifies a surface by its OCCT class. A trimmed surface is classified by its basis, so the
// bounded surfaces of CRSIPS and CRSEPS are still recognised. A null handle gives 0, and a kind
// that is not listed counts as B-spline. Ruled is not among the answers, so CRLFPS sets that type
// itself.
int psk_surface_type_of(const Handle(Geom_Surface)& s) {
  if (s.IsNull()) return 0;
  Handle(Geom_Surface) b = s;
  if (Handle(Geom_RectangularTrimmedSurface) t = psk_as_kind<Geom_RectangularTrimmedSurface>(s)) b = t->BasisSurface();
  if (b->IsKind(STANDARD_TYPE(Geom_Plane))) return PSK_SURF_PLANE;
  if (b->IsKind(STANDARD_TYPE(Geom_CylindricalSurface))) return PSK_SURF_CYLINDER;
  if (b->IsKind(STANDARD_TYPE(Geom_ConicalSurface))) return PSK_SURF_CONE;
  if (b->IsKind(STANDARD_TYPE(Geom_SphericalSurface))) return PSK_SURF_SPHERE;
  if (b->IsKind(STANDARD_TYPE(Geom_ToroidalSurface))) return PSK_SURF_TORUS;
  if (b->IsKind(STANDARD_TYPE(Geom_SurfaceOfLinearExtrusion))) return PSK_SURF_SWEPT;
  if (b->IsKind(STANDARD_TYPE(Geom_SurfaceOfRevolution))) return PSK_SURF_SPUN;
  return PSK_SURF_BSPLINE;
}

// Unlike surfaces, a trimmed curve is not looked through: a trimmed circle answers trimmed, not
// circle. SP curves cannot be recognised from the 3-D handle, so their creators set the type
// directly. Null gives 0, and kinds not listed count as B-spline.
int psk_curve_type_of(const Handle(Geom_Curve)& c) {
  if (c.IsNull()) return 0;
  if (c->IsKind(STANDARD_TYPE(Geom_TrimmedCurve))) return PSK_CURVE_TRIMMED;
  if (c->IsKind(STANDARD_TYPE(Geom_Line))) return PSK_CURVE_LINE;
  if (c->IsKind(STANDARD_TYPE(Geom_Circle))) return PSK_CURVE_CIRCLE;
  if (c->IsKind(STANDARD_TYPE(Geom_Ellipse))) return PSK_CURVE_ELLIPSE;
  return PSK_CURVE_BSPLINE;
}

// Stores a curve in a new record. For a trimmed handle the bounds are copied into the record and
// bounded is set, since ENCUPA and OUBSCU read the range from there. The basis tag is not set
// here; CRTRCU and CRCUPC, which know it, fill in their records themselves.
int psk_new_curve(const Handle(Geom_Curve)& c) {
  PskRecord& r = psk_create(PSK_CLASS_CURVE);
  r.set_curve(c);
  r.type = psk_curve_type_of(c);
  if (Handle(Geom_TrimmedCurve) t = psk_as_kind<Geom_TrimmedCurve>(c)) {
    r.edit_more().t0 = t->FirstParameter();
    r.edit_more().t1 = t->LastParameter();
    r.bounded = true;
  }
  return r.tag;
}

// Stores a surface and its derived type in a new record. A creator that needs another type changes
// it after this call, as CRLFPS does.
int psk_new_surface(const Handle(Geom_Surface)& s) {
  PskRecord& r = psk_create(PSK_CLASS_SURFACE);
  r.set_surface(s);
  r.type = psk_surface_type_of(s);
  return r.tag;
}

// ---- shared logging -----------------------------------------------------------------------

// Creates the geometry with `make` (which answers an ifail and sets *out) under fault rules,
// OCCT exceptions and the call log; `args` makes the arguments' text, only while the log is on.
template <class A, class F>
static void run_creator(const char* name, A args, int* out, int* ifail, F make) {
  // The text is made before `make` runs, so the log shows the arguments as they came in.
  const std::string args_text = psk_call_log_on() ? args() : std::string();
  *out = 0;
  const PskFaultRule* rule = psk_begin(name);
  // With an injected fault `make` does not run at all, so no record is created. Otherwise
  // psk_guard turns an exception into PSK_BAD_PARAMETER, while codes that `make` returns itself
  // pass through.
  int code = psk_injected(rule) ? rule->ifail : psk_guard(PSK_BAD_PARAMETER, [&] { return make(); });
  // A creator may have stored its tag and failed afterwards. The half-made record is erased here,
  // so a caller that gets an error gets tag 0 and no stray entity. This works only for a tag that
  // already stands in *out when the failure occurs.
  if (code != 0 && *out) {
    psk_erase(*out);
    *out = 0;
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG(name, args_text, *ifail, std::to_string(*out));
}

// Stores the three coordinates as given, without a range test.
void CRCAPO(const double* xyz, int* point, int* ifail) {
  run_creator("CRCAPO", [&] { return psk_fmt_reals(xyz, 3); }, point, ifail, [&] {
    PskRecord& r = psk_create(PSK_CLASS_POINT);
    std::copy(xyz, xyz + 3, r.edit_xyz());
    *point = r.tag;
    return 0;
  });
}

// The caller gives just the normal. gp_Ax3 picks the in-plane axes itself, so the directions of u
// and v are OCCT's choice and callers cannot prescribe them.
void CRPLSU(const double* origin, const double* normal, int* surface, int* ifail) {
  run_creator("CRPLSU", [&] { return psk_fmt_reals(origin, 3) + " " + psk_fmt_reals(normal, 3); }, surface, ifail, [&] {
    gp_Dir n;
    if (!unit_direction(normal, &n)) return PSK_BAD_PARAMETER;
    *surface = psk_new_surface(new Geom_Plane(gp_Ax3(to_pnt(origin), n)));
    return 0;
  });
}

// Checks a radius for several creators: 0 gives PSK_RADIUS_EQ_0, -2 gives PSK_BAD_PARAMETER and 2
// gives 0, meaning go on. Zero is compared exactly, so a tiny positive radius passes.
static int radius_code(double r) { return r == 0.0 ? PSK_RADIUS_EQ_0 : (r < 0.0 ? PSK_BAD_PARAMETER : 0); }

// The direction is checked before the radius, so a call with both wrong answers PSK_BAD_PARAMETER
// even when the radius is 0.
void CRCYSU(const double* point, const double* axis, const double* radius, int* surface, int* ifail) {
  run_creator("CRCYSU", [&] { return psk_fmt_reals(point, 3) + " " + psk_fmt_reals(axis, 3) + " " + psk_fmt_reals(radius, 1); },
              surface, ifail, [&] {
                gp_Dir a;
                if (!unit_direction(axis, &a)) return PSK_BAD_PARAMETER;
                if (int c = radius_code(*radius)) return c;
                *surface = psk_new_surface(new Geom_CylindricalSurface(gp_Ax3(to_pnt(point), a), *radius));
                return 0;
              });
}

void CRCOSU(const double* point, const double* axis, const double* radius, const double* angle,
            int* surface, int* ifail) {
  run_creator("CRCOSU",
              [&] { return psk_fmt_reals(point, 3) + " " + psk_fmt_reals(axis, 3) + " " + psk_fmt_reals(radius, 1) + " " +
                  psk_fmt_reals(angle, 1); },
              surface, ifail, [&] {
                gp_Dir a;
                // A radius of zero is accepted here, unlike for the cylinder: the reference point
                // is then the apex of the cone.
                if (!unit_direction(axis, &a) || *radius < 0.0) return PSK_BAD_PARAMETER;
                // The size of the half angle must lie strictly between 0 and a right angle,
                // because at 0 the cone would be a cylinder and at a right angle a plane. Both
                // signs are allowed. With radius 5 and angle pi/4, the radius one unit along the
                // axis is 5 - tan(pi/4) = 4.
                if (!(std::fabs(*angle) > 1e-12 && std::fabs(*angle) < M_PI / 2 - 1e-12)) return 1;
                // OCCT's cone widens by tan(angle) per unit along its axis; ours narrows.
                *surface = psk_new_surface(new Geom_ConicalSurface(gp_Ax3(to_pnt(point), a), -*angle, *radius));
                return 0;
              });
}

// The call gives no axis, so the sphere takes the Z direction: its poles lie straight above and
// below the centre, whatever the caller's orientation.
void CRSPSU(const double* centre, const double* radius, int* surface, int* ifail) {
  run_creator("CRSPSU", [&] { return psk_fmt_reals(centre, 3) + " " + psk_fmt_reals(radius, 1); }, surface, ifail, [&] {
    if (int c = radius_code(*radius)) return c;
    *surface = psk_new_surface(new Geom_SphericalSurface(gp_Ax3(to_pnt(centre), gp::DZ()), *radius));
    return 0;
  });
}

void CRTOSU(const double* centre, const double* axis, const double* major, const double* minor,
            int* surface, int* ifail) {
  run_creator("CRTOSU",
              [&] { return psk_fmt_reals(centre, 3) + " " + psk_fmt_reals(axis, 3) + " " + psk_fmt_reals(major, 1) + " " +
                  psk_fmt_reals(minor, 1); },
              surface, ifail, [&] {
                gp_Dir a;
                if (!unit_direction(axis, &a)) return PSK_BAD_PARAMETER;
                // The minor radius is checked first, so the test of the major radius can rely on
                // it being positive. Major -3 with minor 5 passes and makes a lemon from a torus
                // of radii 3 and 5; major -5 with minor 3 is refused, as is a major radius of 0.
                if (int c = radius_code(*minor)) return c;
                // A negative major radius smaller in size than the minor one makes a lemon: the
                // spindle of the self-intersecting torus of radii -major and minor, which OCCT's
                // torus holds whole (with the outer part). A torus's normal points away from the
                // centre of its tube circle, the lemon's from the centre across the axis, so the
                // OCCT torus, whose normal on the spindle points towards it, is turned over.
                if (*major == 0.0 || (*major < 0.0 && -*major >= *minor)) return PSK_BAD_PARAMETER;
                Handle(Geom_ToroidalSurface) torus =
                    new Geom_ToroidalSurface(gp_Ax3(to_pnt(centre), a), std::fabs(*major), *minor);
                // UReverse changes the new torus in place, which is possible because no record
                // holds it yet. Reversing u alone flips the normal and leaves the set of points as
                // it was.
                if (*major < 0.0) torus->UReverse();
                *surface = psk_new_surface(torus);
                return 0;
              });
}

void CRBSPS(const int* dim, const int* order_u, const int* order_v, const int* n_cols,
            const int* n_rows, const double* poles, const double* knots_u, const double* knots_v,
            const int* n_options, const int* options, int* surface, int* ifail) {
  (void)n_options;
  (void)options;
  const auto args = [&] {
    return std::to_string(*dim) + " " + std::to_string(*order_u) + " " + std::to_string(*order_v) + " " +
           std::to_string(*n_cols) + " " + std::to_string(*n_rows);
  };
  run_creator("CRBSPS", args, surface, ifail, [&] {
    int code = 0;
    // The poles go in as plain coordinates, not multiplied by their weights. When the helper sets
    // a code, the return comes before a record is made, so nothing has to be undone.
    Handle(Geom_BSplineSurface) s = psk_make_bspline_surface(*dim, *order_u, *order_v, *n_cols, *n_rows, poles,
                                                             knots_u, knots_v, PSK_POLES_CARTESIAN, &code);
    if (code) return code;
    *surface = psk_new_surface(s);
    return 0;
  });
}

void CRBSPC(const int* dim, const int* order, const int* n_poles, const double* poles,
            const double* knots, const int* n_options, const int* options, int* curve, int* ifail) {
  // The option is looked up outside the creator because the log text needs it as well. A null
  // options array is allowed and means not periodic.
  bool periodic = false;
  for (int i = 0; options && i < *n_options; ++i) periodic = periodic || options[i] == PSK_PROP_PERIODIC;
  const auto args = [&] {
    // The count is held at zero or above so that a negative number of poles cannot reach the
    // formatter; the text is made before the arguments are checked.
    return std::to_string(*dim) + " " + std::to_string(*order) + " " + std::to_string(*n_poles) + " " +
           psk_fmt_reals(poles, std::max(0, *dim * *n_poles)) + (periodic ? " periodic" : "");
  };
  run_creator("CRBSPC", args, curve, ifail, [&] {
    int code = 0;
    if (periodic) {
      // One period: n poles and n + 1 increasing knots of multiplicity 1.
      const int n = *n_poles, degree = *order - 1;
      // The periodic form needs at least as many poles as the order. With order 4, 6 poles go with
      // 7 knots, and the first pole is not repeated at the end. Dimension 3 means x, y, z and
      // dimension 4 adds a weight.
      if (*order < 2 || n < *order || (*dim != 3 && *dim != 4)) return PSK_BAD_PARAMETER;
      TColgp_Array1OfPnt p(1, n);
      TColStd_Array1OfReal w(1, n), k(1, n + 1);
      TColStd_Array1OfInteger m(1, n + 1);
      // The source index is the pole number times the dimension, with the weight last. With
      // dimension 4, pole 2 (counted from zero) starts at poles[8] and has its weight at
      // poles[11]. OCCT arrays count from 1, hence i + 1.
      for (int i = 0; i < n; ++i) {
        p.SetValue(i + 1, gp_Pnt(poles[*dim * i], poles[*dim * i + 1], poles[*dim * i + 2]));
        w.SetValue(i + 1, *dim == 4 ? poles[*dim * i + 3] : 1.0);
      }
      for (int i = 0; i <= n; ++i) {
        // Knots must strictly increase because each one is entered with multiplicity 1; a repeated
        // knot is refused here, not merged into a higher multiplicity.
        if (i > 0 && !(knots[i] > knots[i - 1])) return PSK_BAD_PARAMETER;
        k.SetValue(i + 1, knots[i]);
        m.SetValue(i + 1, 1);
      }
      // Weights are passed on only for dimension 4, so a curve given without them stays
      // non-rational and is read back by OUBSPC with dimension 3.
      Handle(Geom_BSplineCurve) c = *dim == 4 ? new Geom_BSplineCurve(p, w, k, m, degree, Standard_True)
                                              : new Geom_BSplineCurve(p, k, m, degree, Standard_True);
      *curve = psk_new_curve(c);
      return 0;
    }
    Handle(Geom_BSplineCurve) c =
        psk_make_bspline_curve(*dim, *order, *n_poles, poles, knots, PSK_POLES_CARTESIAN, &code);
    if (code) return code;
    *curve = psk_new_curve(c);
    return 0;
  });
}

// Null stands for three cases: a dead tag, an entity that is no curve, and a curve record without
// a 3-D curve, such as an SP curve made by CRSPCU. Callers here that turn null into PSK_DEAD_TAG
// therefore give that answer for all three.
static Handle(Geom_Curve) live_curve(int tag) {
  PskRecord* r = psk_live(tag);
  return r && r->cls == PSK_CLASS_CURVE ? r->curve() : nullptr;
}

void CRSIPS(const int* curve, const double* axis_point, const double* axis, const double* angle,
            int* surface, int* ifail) {
  run_creator("CRSIPS", [&] { return std::to_string(*curve) + " " + psk_fmt_reals(axis_point, 3) + " " + psk_fmt_reals(axis, 3) +
                            " " + psk_fmt_reals(angle, 1); },
              surface, ifail, [&] {
                Handle(Geom_Curve) c = live_curve(*curve);
                gp_Dir a;
                if (c.IsNull()) return PSK_DEAD_TAG;
                // A turn of zero would leave no surface, so it is refused. A negative angle is
                // allowed and turns the other way.
                if (!unit_direction(axis, &a) || *angle == 0.0) return PSK_BAD_PARAMETER;
                // The kernel's spun surface runs along the curve first and about the axis second,
                // so its normal is curve tangent x turning direction. OCCT's runs about the axis
                // first; spun about the reversed axis through the negated angles it covers the same
                // points with the kernel's normal.
                Handle(Geom_Surface) s = new Geom_SurfaceOfRevolution(c, gp_Ax1(to_pnt(axis_point), a.Reversed()));
                // A full turn or more keeps the whole closed surface. For pi/2 the trim runs from
                // -pi/2 to 0 about the reversed axis, which is 0 to pi/2 about the axis given; for
                // -pi/2 it runs from 0 to pi/2. min and max keep the bounds in ascending order for
                // both signs.
                if (std::fabs(*angle) < 2 * M_PI - 1e-12)
                  s = new Geom_RectangularTrimmedSurface(s, std::min(0.0, -*angle), std::max(0.0, -*angle), true);
                *surface = psk_new_surface(s);
                psk_modify(*surface).type = PSK_SURF_SPUN;
                return 0;
              });
}

void CRSEPS(const int* curve, const double* vector, int* surface, int* ifail) {
  run_creator("CRSEPS", [&] { return std::to_string(*curve) + " " + psk_fmt_reals(vector, 3); }, surface, ifail, [&] {
    Handle(Geom_Curve) c = live_curve(*curve);
    gp_Dir d;
    if (c.IsNull()) return PSK_DEAD_TAG;
    if (!unit_direction(vector, &d)) return PSK_BAD_PARAMETER;
    // The vector carries both direction and length, and unit_direction hands back only the
    // direction, so the length is worked out again.
    double len = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
    Handle(Geom_Surface) s = new Geom_SurfaceOfLinearExtrusion(c, d);
    // An OCCT extrusion is endless along its direction, with v measured as distance because the
    // direction has unit length. The vector (0, 0, 10) gives v from 0 to 10, starting at the curve
    // itself. The last argument, false, says that v is trimmed and not u.
    s = new Geom_RectangularTrimmedSurface(s, 0.0, len, false);
    *surface = psk_new_surface(s);
    psk_modify(*surface).type = PSK_SURF_SWEPT;
    return 0;
  });
}

void CRLFPS(const int* n_curves, const int* curves, const int* n_options, const int* options,
            const int* option_data, int* surface, int* ifail) {
  (void)n_options;
  (void)options;
  (void)option_data;
  run_creator("CRLFPS", [&] { return psk_fmt_ints(curves, std::max(*n_curves, 0)); }, surface, ifail, [&] {
    // A ruled surface joins exactly two curves, so another count is refused before the tags are
    // read.
    if (*n_curves != 2) return PSK_BAD_PARAMETER;
    Handle(Geom_Curve) a = live_curve(curves[0]), b = live_curve(curves[1]);
    if (a.IsNull() || b.IsNull()) return PSK_DEAD_TAG;
    // Both curves must have finite ends, since the surface joins them over their full ranges. An
    // untrimmed line is refused; the caller has to trim it first.
    if (Precision::IsInfinite(a->FirstParameter()) || Precision::IsInfinite(a->LastParameter()) ||
        Precision::IsInfinite(b->FirstParameter()) || Precision::IsInfinite(b->LastParameter()))
      return PSK_BAD_PARAMETER;
    *surface = psk_new_surface(GeomFill::Surface(a, b));
    // psk_surface_type_of judges by the OCCT class and has no ruled answer, so the type it derived
    // is replaced here.
    psk_modify(*surface).type = PSK_SURF_RULED;
    return 0;
  });
}

// The call names no start direction, so OCCT chooses where parameter 0 lies on the circle. Callers
// that need it can read the X axis from v3 of OUTCUR, or bound the circle by points through
// CRCUPC.
void CRCICU(const double* centre, const double* axis, const double* radius, int* curve, int* ifail) {
  run_creator("CRCICU", [&] { return psk_fmt_reals(centre, 3) + " " + psk_fmt_reals(axis, 3) + " " + psk_fmt_reals(radius, 1); },
              curve, ifail, [&] {
                gp_Dir a;
                if (!unit_direction(axis, &a)) return PSK_BAD_PARAMETER;
                if (int c = radius_code(*radius)) return c;
                *curve = psk_new_curve(new Geom_Circle(gp_Ax2(to_pnt(centre), a), *radius));
                return 0;
              });
}

void CRELCU(const double* centre, const double* normal, const double* major,
            const double* major_direction, const double* minor, int* curve, int* ifail) {
  run_creator("CRELCU",
              [&] { return psk_fmt_reals(centre, 3) + " " + psk_fmt_reals(normal, 3) + " " + psk_fmt_reals(major, 1) + " " +
                  psk_fmt_reals(major_direction, 3) + " " + psk_fmt_reals(minor, 1); },
              curve, ifail, [&] {
                gp_Dir n, x;
                if (!unit_direction(normal, &n) || !unit_direction(major_direction, &x)) return PSK_BAD_PARAMETER;
                // OCCT needs the major radius to be no smaller than the minor one. Equal radii
                // pass, and the record is still typed as an ellipse, not as a circle.
                if (*minor <= 0.0 || *major < *minor) return PSK_BAD_PARAMETER;
                // The major direction need not be square to the normal, as gp_Ax2 uses its part in
                // the plane: with normal (0, 0, 1), the direction (1, 0, 1) gives the X axis (1,
                // 0, 0). A direction along the normal, either way round, has no such part and is
                // refused.
                if (n.IsParallel(x, 1e-9)) return PSK_BAD_PARAMETER;
                *curve = psk_new_curve(new Geom_Ellipse(gp_Ax2(to_pnt(centre), n, x), *major, *minor));
                return 0;
              });
}

// Because the direction is normalised, the line's parameter is a distance from the point: with
// direction (0, 0, 2), parameter 3 lies 3 units away, not 6.
void CRLICU(const double* point, const double* direction, int* curve, int* ifail) {
  run_creator("CRLICU", [&] { return psk_fmt_reals(point, 3) + " " + psk_fmt_reals(direction, 3); }, curve, ifail, [&] {
    gp_Dir d;
    if (!unit_direction(direction, &d)) return PSK_BAD_PARAMETER;
    *curve = psk_new_curve(new Geom_Line(to_pnt(point), d));
    return 0;
  });
}

// Bounds a curve between two of its own parameters. The record names the source curve as its
// basis, which makes DELENT refuse to delete the source while this record exists, and which OUTRCU
// reads back.
void CRTRCU(const int* curve, const double* t0, const double* t1, int* trimmed, int* ifail) {
  run_creator("CRTRCU", [&] { return std::to_string(*curve) + " " + psk_fmt_reals(t0, 1) + " " + psk_fmt_reals(t1, 1); }, trimmed,
              ifail, [&] {
                PskRecord* b = psk_live(*curve);
                if (!b || b->cls != PSK_CLASS_CURVE) return PSK_DEAD_TAG;
                // The bounds must strictly increase, on periodic curves as well. An arc across the
                // start of a circle is given with t1 beyond the period, for instance from 5 to
                // 7.5.
                if (!(*t1 > *t0)) return PSK_BAD_PARAMETER;
                Handle(Geom_Curve) basis = b->curve();
                Handle(Geom2d_Curve) basis2d = b->more().curve2d;
                int surface = b->more().basis;
                // What is needed from the source is read before this call adds a record, so
                // nothing below relies on `b`. The tag goes into *trimmed before the curves are
                // trimmed: if OCCT then raises an exception for bad bounds, run_creator finds the
                // tag and erases the record.
                PskRecord& r = psk_create(PSK_CLASS_CURVE);
                r.type = PSK_CURVE_TRIMMED;
                r.edit_more().basis = *curve;
                r.edit_more().t0 = *t0;
                r.edit_more().t1 = *t1;
                r.bounded = true;
                *trimmed = r.tag;
                if (!basis2d.IsNull()) {
                  // An SP-curve basis: the trim applies to the uv curve, the 3-D source follows it.
                  r.edit_more().curve2d = new Geom2d_TrimmedCurve(basis2d, *t0, *t1);
                  if (!basis.IsNull()) r.set_curve(new Geom_TrimmedCurve(basis, *t0, *t1));
                  (void)surface;
                } else {
                  // With no uv curve the source is a plain 3-D curve. The record keeps t0 and t1
                  // as the caller gave them, next to the trimmed handle.
                  r.set_curve(new Geom_TrimmedCurve(basis, *t0, *t1));
                }
                return 0;
              });
}

// Parameter of a point on a curve, normalised into the period of a periodic curve.
static int project_parameter(const Handle(Geom_Curve)& c, const gp_Pnt& p, double* t) {
  // No limit is set on the distance: a point off the curve gets the parameter of its nearest
  // candidate, and callers that need the point to lie on the curve must measure that themselves.
  GeomAPI_ProjectPointOnCurve proj(p, c);
  bool found = proj.NbPoints() > 0;
  double nearest = found ? proj.LowerDistance() : 0.0;
  if (found) *t = proj.LowerDistanceParameter();
  // The ends of a bounded curve are no orthogonal projections, so a point at an end (the vertex
  // of an edge that runs the whole curve) may find none: the nearer end stands then.
  if (!c->IsPeriodic())
    for (double end : {c->FirstParameter(), c->LastParameter()}) {
      if (Precision::IsInfinite(end)) continue;
      const double d = c->Value(end).Distance(p);
      // An end replaces an orthogonal projection only when it is strictly nearer. On a segment
      // from 0 to 10, a point at 12 has no projection; the ends lie 12 and 2 away, so the answer
      // is 10.
      if (!found || d < nearest) {
        found = true;
        nearest = d;
        *t = end;
      }
    }
  // Reached when there is neither a projection nor a finite end to fall back on.
  if (!found) return PSK_NOT_ON_SURFACE;
  if (c->IsPeriodic()) *t = psk_normalise_periodic(c, *t);
  return 0;
}

// Shifts t by whole periods into the range that starts at the curve's first parameter. On a
// circle, -pi/2 becomes 3pi/2 and 2pi becomes 0. The small margin makes a value that misses the
// period's end by rounding count as the start. The curve must be periodic, as OCCT raises an
// exception when asked for the period of another one.
double psk_normalise_periodic(const Handle(Geom_Curve)& c, double t) {
  double first = c->FirstParameter(), period = c->Period();
  while (t < first - 1e-12) t += period;
  while (t >= first + period - 1e-12) t -= period;
  return t;
}

void CRCUPC(const int* circle, const double* points, int* curve, const int* n_points, int* ifail) {
  run_creator("CRCUPC", [&] { return std::to_string(*circle) + " " + psk_fmt_reals(points, 3 * std::max(*n_points, 0)); }, curve,
              ifail, [&] {
                Handle(Geom_Curve) c = live_curve(*circle);
                if (c.IsNull()) return PSK_DEAD_TAG;
                // Exactly two points are read, the start from points[0..2] and the end from
                // points[3..5].
                if (*n_points != 2) return PSK_BAD_PARAMETER;
                double t0 = 0, t1 = 0;
                if (int e = project_parameter(c, to_pnt(points), &t0)) return e;
                if (int e = project_parameter(c, to_pnt(points + 3), &t1)) return e;
                // The arc runs forward from the first point. A start at 3pi/2 and an end at pi/2
                // give the end 5pi/2, half a turn; the same point twice gives a full turn. Without
                // the shift the bounds would be in the wrong order for trimming.
                if (t1 <= t0) t1 += c->Period();
                // The record is filled in by hand, not by psk_new_curve, because it must also name
                // its source curve as the basis.
                PskRecord& r = psk_create(PSK_CLASS_CURVE);
                r.type = PSK_CURVE_TRIMMED;
                r.edit_more().basis = *circle;
                r.edit_more().t0 = t0;
                r.edit_more().t1 = t1;
                r.bounded = true;
                r.set_curve(new Geom_TrimmedCurve(c, t0, t1));
                *curve = r.tag;
                return 0;
              });
}

void CREROT(const double* point, const double* direction, const double* angle, int* transform, int* ifail) {
  run_creator("CREROT", [&] { return psk_fmt_reals(point, 3) + " " + psk_fmt_reals(direction, 3) + " " + psk_fmt_reals(angle, 1); },
              transform, ifail, [&] {
                gp_Dir d;
                if (!unit_direction(direction, &d)) return PSK_BAD_PARAMETER;
                // The angle is in radians and may be negative. One this close to zero would make a
                // transform that moves nothing, and callers get a code of its own for that.
                if (std::fabs(*angle) < MIN_ROTATION_ANGLE) return PSK_ROTATION_TOO_SMALL;
                PskRecord& r = psk_create(PSK_CLASS_TRANSFORM);
                r.edit_more().trsf.SetRotation(gp_Ax1(to_pnt(point), d), *angle);
                *transform = r.tag;
                return 0;
              });
}

void CRETRA(const double* direction, const double* distance, int* transform, int* ifail) {
  run_creator("CRETRA", [&] { return psk_fmt_reals(direction, 3) + " " + psk_fmt_reals(distance, 1); }, transform, ifail, [&] {
    gp_Dir d;
    if (!unit_direction(direction, &d)) return PSK_BAD_PARAMETER;
    PskRecord& r = psk_create(PSK_CLASS_TRANSFORM);
    // The distance is measured along the unit direction, so the length of the direction does not
    // matter: (0, 0, 2) with distance 5 shifts by (0, 0, 5). A negative distance moves backwards,
    // and zero is accepted.
    r.edit_more().trsf.SetTranslation(gp_Vec(d) * *distance);
    *transform = r.tag;
    return 0;
  });
}

// Replaces a geometry record's handle by a transformed copy.
static void transform_geometry(int tag, const gp_Trsf& t) {
  // The record keeps its tag, so topology and curves that refer to it see the moved geometry
  // without being changed.
  PskRecord& r = psk_modify(tag);
  if (r.cls == PSK_CLASS_POINT) {
    gp_Pnt p = to_pnt(r.xyz()).Transformed(t);
    r.edit_xyz()[0] = p.X();
    r.edit_xyz()[1] = p.Y();
    r.edit_xyz()[2] = p.Z();
  }
  // Transformed returns a copy and leaves the old object alone, so another record that shares the
  // old handle does not move with this one. The bounds t0 and t1 stay valid because CREROT and
  // CRETRA make rigid motions, which leave a curve's parameters as they are.
  if (!r.curve().IsNull()) r.set_curve(Handle(Geom_Curve)::DownCast(r.curve()->Transformed(t)));
  if (!r.surface().IsNull()) r.set_surface(Handle(Geom_Surface)::DownCast(r.surface()->Transformed(t)));
}

void APPTRA(const int* entity, const int* transform, int* ifail) {
  const PskFaultRule* rule = psk_begin("APPTRA");
  int code = 0;
  PskRecord* e = psk_live(*entity);
  PskRecord* t = psk_live(*transform);
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!e || !t || t->cls != PSK_CLASS_TRANSFORM) {
    code = PSK_DEAD_TAG;
  } else {
    // The transform is copied out before records are modified, so the work below does not depend
    // on the transform's record.
    gp_Trsf trsf = t->more().trsf;
    code = psk_guard(PSK_BAD_PARAMETER, [&] {
      if (e->cls == PSK_CLASS_BODY) {
        // Each geometry of the body is transformed once, also when several entities share it.
        std::set<int> geometry;
        // The tags are collected in a set before the first change. If two faces share a surface
        // and the transform shifts by 5, moving it once per face would shift it by 10.
        for (int t : psk_body_members(*entity, true))
          if (PskRecord* r = psk_live(t); r && psk_live(r->geom)) geometry.insert(r->geom);
        for (int g : geometry) transform_geometry(g, trsf);
        // An imported body is realised from the OCCT shapes of its records: they move too
        // (one location for all keeps the shared edges and vertices shared).
        if (e->imported) {
          const TopLoc_Location place(trsf);
          for (int t : psk_body_members(*entity, true))
            if (PskRecord* r = psk_live(t); r && !r->shape().IsNull()) {
              // TopoDS_Shape is a light handle with a location, so Move on this copy changes its
              // placement and not the shared geometry beneath it. The record takes the moved copy
              // in the next step.
              TopoDS_Shape moved = r->shape();
              moved.Move(place);
              psk_modify(t).set_shape(moved);
            }
        }
        // Called after both the geometry and the shapes have moved, so that the body is marked as
        // changed in its final state.
        psk_touch_body(*entity);
        return 0;
      }
      // Apart from whole bodies, only points, curves and surfaces can be transformed. A face, edge
      // or vertex is refused, since moving it alone would tear it from its neighbours.
      if (e->cls != PSK_CLASS_POINT && e->cls != PSK_CLASS_CURVE && e->cls != PSK_CLASS_SURFACE)
        return PSK_BAD_PARAMETER;
      transform_geometry(*entity, trsf);
      return 0;
    });
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("APPTRA", std::to_string(*entity) + " " + std::to_string(*transform), *ifail);
}

// The answer is the nearest parameter even for a point away from the curve, as project_parameter
// sets no distance limit. On a periodic curve it lies within one period. When the call fails, t is
// 0.
void ENPAPC(const int* curve, const double* xyz, double* t, int* ifail) {
  *t = 0.0;
  const PskFaultRule* rule = psk_begin("ENPAPC");
  Handle(Geom_Curve) c = live_curve(*curve);
  int code = psk_injected(rule) ? rule->ifail
             : c.IsNull()       ? PSK_DEAD_TAG
                                : psk_guard(PSK_NOT_ON_SURFACE, [&] { return project_parameter(c, to_pnt(xyz), t); });
  *ifail = psk_finish(rule, code);
  PSK_LOG("ENPAPC", std::to_string(*curve) + " " + psk_fmt_reals(xyz, 3), *ifail, psk_fmt_reals(t, 1));
}

// The parameter goes to OCCT as it comes, without a test against the curve's bounds here. An
// exception becomes PSK_BAD_PARAMETER, and xyz is then left as it was.
void ENPOPC(const int* curve, const double* t, double* xyz, int* ifail) {
  const PskFaultRule* rule = psk_begin("ENPOPC");
  Handle(Geom_Curve) c = live_curve(*curve);
  int code = psk_injected(rule) ? rule->ifail
             : c.IsNull()       ? PSK_DEAD_TAG
                                : psk_guard(PSK_BAD_PARAMETER, [&] {
                                    gp_Pnt p = c->Value(*t);
                                    xyz[0] = p.X();
                                    xyz[1] = p.Y();
                                    xyz[2] = p.Z();
                                    return 0;
                                  });
  *ifail = psk_finish(rule, code);
  PSK_LOG("ENPOPC", std::to_string(*curve) + " " + psk_fmt_reals(t, 1), *ifail);
}

// Works out which stretch of its curve an edge covers, from the positions of its vertices. There
// are three cases: no usable vertices means the whole curve, one vertex means once round a closed
// curve, and two vertices mean from the first to the last. ENCUPA, CLPTEN and OUBSED depend on it.
int psk_edge_range(const PskRecord& edge, double* t0, double* t1) {
  PskRecord* cr = psk_live(edge.geom);
  if (!cr || cr->curve().IsNull()) return PSK_BAD_GEOM_TOPOL;
  Handle(Geom_Curve) c = cr->curve();
  PskRecord* v0 = edge.children.empty() ? nullptr : psk_live(edge.children.front());
  PskRecord* v1 = edge.children.empty() ? nullptr : psk_live(edge.children.back());
  PskRecord* p0 = v0 ? psk_live(v0->geom) : nullptr;
  PskRecord* p1 = v1 ? psk_live(v1->geom) : nullptr;
  // Without two live points there is nothing to project, so the curve's own range stands. An
  // endless curve, such as a line, has no such range and is refused.
  if (!p0 || !p1) {
    if (Precision::IsInfinite(c->FirstParameter()) || Precision::IsInfinite(c->LastParameter()))
      return PSK_BAD_PARAMETER;
    *t0 = c->FirstParameter();
    *t1 = c->LastParameter();
    return 0;
  }
  if (int e = project_parameter(c, to_pnt(p0->xyz()), t0)) return e;
  // A ring edge may store its vertex once or twice, and both forms are taken here. On a periodic
  // curve the range starts at the vertex and covers one full period.
  if (edge.children.size() == 1 || v0 == v1) {
    if (c->IsPeriodic()) {
      *t1 = *t0 + c->Period();
      return 0;
    }
    // A closed curve that is not periodic (a closed B-spline) runs once round from its start to
    // its end, where the ring edge's one vertex lies.
    const double a = c->FirstParameter(), b = c->LastParameter();
    if (Precision::IsInfinite(a) || Precision::IsInfinite(b)) return PSK_BAD_PARAMETER;
    // The loosest of the edge's tolerance, the vertex's tolerance and the session precision
    // applies, so an edge whose ends meet only within its own tolerance still counts as closed.
    const double tol = std::max({psk_tolerance_of(edge), psk_tolerance_of(*v0), PSK_SESSION_PRECISION});
    const gp_Pnt start = c->Value(a), vertex = to_pnt(p0->xyz());
    // Two things must hold: the curve closes on itself, and the vertex sits at the joint. A vertex
    // halfway round is refused, because the parameters of a curve that is not periodic cannot run
    // on across the joint.
    if (start.Distance(c->Value(b)) > tol || start.Distance(vertex) > tol) return PSK_BAD_PARAMETER;
    *t0 = a;
    *t1 = b;
    return 0;
  }
  if (int e = project_parameter(c, to_pnt(p1->xyz()), t1)) return e;
  // An edge across the start of a periodic curve has its end below its start. On a circle, 5 and 1
  // become 5 and about 7.28, which keeps the range ascending.
  if (c->IsPeriodic() && *t1 <= *t0) *t1 += c->Period();
  return 0;
}

void ENCUPA(const int* curve, double* t0, double* t1, int* ifail) {
  *t0 = *t1 = 0.0;
  const PskFaultRule* rule = psk_begin("ENCUPA");
  PskRecord* r = psk_live(*curve);
  int code = 0;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!r || r->cls != PSK_CLASS_CURVE) {
    code = PSK_DEAD_TAG;
  } else {
    code = psk_guard(PSK_BAD_PARAMETER, [&] {
      // The range is looked for from the most specific source to the most general one. If exactly
      // one edge uses the curve, the edge's range is the answer; with several edges none can speak
      // for the curve, so its own bounds are used.
      const std::vector<int> edges = psk_geometry_users(*curve, PSK_CLASS_EDGE);
      if (edges.size() == 1) return psk_edge_range(*psk_live(edges[0]), t0, t1);
      if (r->bounded) {
        *t0 = r->more().t0;
        *t1 = r->more().t1;
        return 0;
      }
      Handle(Geom_Curve) c = r->curve();
      // An SP curve made by CRSPCU has no 3-D curve, so its range comes from the uv curve.
      if (c.IsNull() && !r->more().curve2d.IsNull()) {
        *t0 = r->more().curve2d->FirstParameter();
        *t1 = r->more().curve2d->LastParameter();
        return 0;
      }
      // An untrimmed line that no single edge bounds ends here with PSK_BAD_PARAMETER, as it has
      // no finite range to report.
      if (c.IsNull() || Precision::IsInfinite(c->FirstParameter()) || Precision::IsInfinite(c->LastParameter()))
        return PSK_BAD_PARAMETER;
      *t0 = c->FirstParameter();
      *t1 = c->LastParameter();
      return 0;
    });
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("ENCUPA", std::to_string(*curve), *ifail);
}

// Finds the point of an entity nearest to a given one, with its distance. Vertices and points
// answer their own position, edges and curves a point on the curve, faces and surfaces a point on
// the surface. Bodies and other classes are refused.
void CLPTEN(const double* xyz, const int* entity, double* distance, double* nearest, int* ifail) {
  *distance = 0.0;
  const PskFaultRule* rule = psk_begin("CLPTEN");
  PskRecord* r = psk_live(*entity);
  int code = 0;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!r) {
    code = PSK_DEAD_TAG;
  } else {
    code = psk_guard(PSK_NOT_ON_SURFACE, [&] {
      gp_Pnt p = to_pnt(xyz), best;
      if (r->cls == PSK_CLASS_VERTEX || r->cls == PSK_CLASS_POINT) {
        PskRecord* pr = r->cls == PSK_CLASS_POINT ? r : psk_live(r->geom);
        if (!pr) return PSK_BAD_GEOM_TOPOL;
        best = to_pnt(pr->xyz());
      } else if (r->cls == PSK_CLASS_EDGE || r->cls == PSK_CLASS_CURVE) {
        Handle(Geom_Curve) c = r->cls == PSK_CLASS_CURVE ? r->curve() : live_curve(r->geom);
        if (c.IsNull()) return PSK_BAD_GEOM_TOPOL;
        double a = c->FirstParameter(), b = c->LastParameter();
        // When the edge's range cannot be worked out, the whole curve is searched instead of
        // failing the call. The bounds are set again because psk_edge_range may have written one
        // of them before it gave up.
        if (r->cls == PSK_CLASS_EDGE && psk_edge_range(*r, &a, &b) != 0) {
          a = c->FirstParameter();
          b = c->LastParameter();
        }
        GeomAPI_ProjectPointOnCurve proj(p, c);
        double t = proj.NbPoints() ? proj.LowerDistanceParameter() : a;
        // OCCT's parameter lies in the curve's base period, while an edge's range may start later
        // or run past it. For an edge from 5 to 7.28 on a circle, a projection at 1 is shifted to
        // about 7.28 before it is compared with the bounds.
        if (c->IsPeriodic()) {
          while (t < a) t += c->Period();
          while (t > a + c->Period()) t -= c->Period();
        }
        // An endless curve has no ends to fall back on, so the projection is taken as it is.
        if (!Precision::IsInfinite(a) && !Precision::IsInfinite(b)) {
          // Outside the edge's range the nearest point is an end.
          if (t < a || t > b) t = p.Distance(c->Value(a)) < p.Distance(c->Value(b)) ? a : b;
        }
        best = c->Value(t);
      } else if (r->cls == PSK_CLASS_SURFACE || r->cls == PSK_CLASS_FACE) {
        // The nearest point of the whole surface (of a face: of its surface).
        PskRecord* sr = r->cls == PSK_CLASS_SURFACE ? r : psk_live(r->geom);
        if (!sr || sr->surface().IsNull()) return PSK_BAD_GEOM_TOPOL;
        // Extrema can settle on a wrong extremum near a crease of a C0 surface; the surface
        // analysis' own search (grid, then Newton) is kept when it comes closer.
        GeomAPI_ProjectPointOnSurf proj(p, sr->surface());
        // NearestPoint raises an exception when there are no projections, so the count is tested
        // first.
        bool found = proj.IsDone() && proj.NbPoints() > 0;
        if (found) best = proj.NearestPoint();
        Handle(ShapeAnalysis_Surface) analysis = new ShapeAnalysis_Surface(sr->surface());
        gp_Pnt2d uv = analysis->ValueOfUV(p, 1e-12);
        gp_Pnt other = sr->surface()->Value(uv.X(), uv.Y());
        // The second search also serves as the fallback when the first found nothing. Both points
        // lie on the surface, so the nearer one is the better answer in every case.
        if (!found || p.Distance(other) < p.Distance(best)) best = other;
      } else {
        return PSK_BAD_PARAMETER;
      }
      *distance = p.Distance(best);
      nearest[0] = best.X();
      nearest[1] = best.Y();
      nearest[2] = best.Z();
      return 0;
    });
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("CLPTEN", psk_fmt_reals(xyz, 3) + " " + std::to_string(*entity), *ifail, psk_fmt_reals(distance, 1));
}

static void put3(double* out, const gp_XYZ& v) {
  out[0] = v.X();
  out[1] = v.Y();
  out[2] = v.Z();
}

// Describes a curve by up to three vectors and two lengths. The branch is chosen by the stored
// OCCT handle, while type comes from the record, so an SP curve made from a line answers type SP
// with the line's point and direction.
void OUTCUR(const int* curve, int* type, double* v1, double* v2, double* v3, double* len1,
            double* len2, int* ifail) {
  *type = 0;
  *len1 = *len2 = 0.0;
  const PskFaultRule* rule = psk_begin("OUTCUR");
  PskRecord* r = psk_live(*curve);
  int code = 0;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!r || r->cls != PSK_CLASS_CURVE) {
    code = PSK_DEAD_TAG;
  } else {
    code = psk_guard(PSK_BAD_PARAMETER, [&] {
      *type = r->type;
      // The vectors are cleared first because most kinds fill just some of them; a B-spline leaves
      // all three at zero.
      for (double* v : {v1, v2, v3}) v[0] = v[1] = v[2] = 0.0;
      // A line gives a point on it in v1 and its unit direction in v2. DownCast yields null for a
      // trimmed curve even when its basis is a line, so trimmed curves pass on to the last branch.
      if (Handle(Geom_Line) l = Handle(Geom_Line)::DownCast(r->curve())) {
        put3(v1, l->Position().Location().XYZ());
        put3(v2, l->Position().Direction().XYZ());
      } else if (Handle(Geom_Circle) c = Handle(Geom_Circle)::DownCast(r->curve())) {
        // For a circle v1 is the centre, v2 the normal of its plane and v3 the direction of
        // parameter 0.
        put3(v1, c->Location().XYZ());
        put3(v2, c->Axis().Direction().XYZ());
        put3(v3, c->XAxis().Direction().XYZ());
        *len1 = c->Radius();
      } else if (Handle(Geom_Ellipse) e = Handle(Geom_Ellipse)::DownCast(r->curve())) {
        // An ellipse gives its two axis directions in v2 and v3, unlike the circle, whose v2 is
        // the normal. The normal of the ellipse is v2 x v3.
        put3(v1, e->Location().XYZ());
        put3(v2, e->XAxis().Direction().XYZ());
        put3(v3, e->YAxis().Direction().XYZ());
        *len1 = e->MajorRadius();
        *len2 = e->MinorRadius();
      } else if (r->type == PSK_CURVE_TRIMMED && !r->curve().IsNull()) {
        // A trimmed curve gives its two end points; what kind of curve lies beneath has to be read
        // from the basis that OUTRCU returns.
        put3(v1, r->curve()->Value(r->more().t0).XYZ());
        put3(v2, r->curve()->Value(r->more().t1).XYZ());
      }
      return 0;
    });
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("OUTCUR", std::to_string(*curve), *ifail, std::to_string(*type));
}

// B-spline data of a curve as kernel lists: poles (x, y, z[, w]) with unscaled weights, the flat
// knot vector, and the properties list (13701 when periodic).
static void bspline_lists(const Handle(Geom_BSplineCurve)& b, int* poles, int* dim, int* order, int* n_poles,
                          int* knots, int* props) {
  // A periodic curve in its periodic form: its poles once, the knots of one period (each interior
  // knot by its multiplicity, the last one once).
  const Handle(Geom_BSplineCurve)& c = b;
  *dim = c->IsRational() ? 4 : 3;
  *order = c->Degree() + 1;
  *n_poles = c->NbPoles();
  // The poles are written one after another, 3 or 4 numbers each, in the layout that CRBSPC takes.
  std::vector<double> p, k;
  for (int i = 1; i <= c->NbPoles(); ++i) {
    gp_Pnt q = c->Pole(i);
    p.insert(p.end(), {q.X(), q.Y(), q.Z()});
    if (*dim == 4) p.push_back(c->Weight(i));
  }
  // A knot is repeated by its multiplicity. A cubic with 4 poles and knots 0 and 1 of multiplicity
  // 4 gives 8 values, poles plus order. A periodic curve with 6 poles and single knots gives 7,
  // the number CRBSPC expects for its periodic form.
  for (int i = 1; i <= c->NbKnots(); ++i)
    k.insert(k.end(), c->IsPeriodic() && i == c->NbKnots() ? 1 : c->Multiplicity(i), c->Knot(i));
  *poles = psk_new_list(PSK_LIST_REAL, {}, p);
  *knots = psk_new_list(PSK_LIST_REAL, {}, k);
  std::vector<int> flags;
  if (b->IsPeriodic()) flags.push_back(PSK_PROP_PERIODIC);
  *props = psk_new_list(PSK_LIST_INT, flags);
}

// Reads a curve that is already a B-spline. A trimmed or analytic one is refused with
// PSK_BAD_PARAMETER, even when the trimmed curve has a B-spline as its basis; OUBSCU converts
// those.
void OUBSPC(const int* curve, int* poles, int* dim, int* order, int* n_poles, int* knots, int* props, int* ifail) {
  *poles = *knots = *props = 0;
  const PskFaultRule* rule = psk_begin("OUBSPC");
  PskRecord* r = psk_live(*curve);
  int code = 0;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!r || r->cls != PSK_CLASS_CURVE) {
    code = PSK_DEAD_TAG;
  } else {
    Handle(Geom_BSplineCurve) b = Handle(Geom_BSplineCurve)::DownCast(r->curve());
    if (b.IsNull()) {
      code = PSK_BAD_PARAMETER;
    } else {
      code = psk_guard(PSK_BAD_PARAMETER, [&] {
        bspline_lists(b, poles, dim, order, n_poles, knots, props);
        return 0;
      });
    }
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("OUBSPC", std::to_string(*curve), *ifail);
}

// Shared by OUBSCU and OUBSED: cuts the curve to its range, converts that piece and hands it to
// bspline_lists. The bounds must be finite, as an endless curve has no B-spline form.
static int convert_to_bspline(const Handle(Geom_Curve)& c, double t0, double t1, int* poles, int* dim,
                              int* order, int* n_poles, int* knots, int* props) {
  if (c.IsNull()) return PSK_BAD_SURFACE;
  if (Precision::IsInfinite(t0) || Precision::IsInfinite(t1)) return PSK_BAD_PARAMETER;
  Handle(Geom_TrimmedCurve) t = new Geom_TrimmedCurve(c, t0, t1);
  Handle(Geom_BSplineCurve) b = GeomConvert::CurveToBSplineCurve(t);
  bspline_lists(b, poles, dim, order, n_poles, knots, props);
  return 0;
}

void OUBSCU(const int* curve, const double* tolerance, const int* flag, int* poles, int* dim, int* order,
            int* n_poles, int* knots, int* props, int* ifail) {
  (void)flag;
  *poles = *knots = *props = 0;
  const PskFaultRule* rule = psk_begin("OUBSCU");
  PskRecord* r = psk_live(*curve);
  int code = 0;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!r || r->cls != PSK_CLASS_CURVE) {
    code = PSK_DEAD_TAG;
  } else {
    code = psk_guard(PSK_BAD_PARAMETER, [&] {
      // A bounded record gives the range it was made with, other curves their natural one. The
      // zeros only stand in when there is no 3-D curve, a case that convert_to_bspline refuses
      // before it uses them.
      double t0 = r->bounded ? r->more().t0 : (r->curve().IsNull() ? 0.0 : r->curve()->FirstParameter());
      double t1 = r->bounded ? r->more().t1 : (r->curve().IsNull() ? 0.0 : r->curve()->LastParameter());
      Handle(Geom_Curve) c = r->curve();
      // A trimmed curve has the same parameters as its basis, so t0 and t1 remain right after it
      // is unwrapped, and the trim is applied once, in convert_to_bspline.
      if (Handle(Geom_TrimmedCurve) tc = Handle(Geom_TrimmedCurve)::DownCast(c)) c = tc->BasisCurve();
      return convert_to_bspline(c, t0, t1, poles, dim, order, n_poles, knots, props);
    });
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("OUBSCU", std::to_string(*curve) + " " + psk_fmt_reals(tolerance, 1), *ifail);
}

// Differs from OUBSCU in where the range comes from: the edge's vertices decide it, not the
// curve's bounds. A circle shared by two edges therefore gives each of them its own arc.
void OUBSED(const int* edge, const double* tolerance, const int* flag, int* poles, int* dim, int* order,
            int* n_poles, int* knots, int* props, int* ifail) {
  (void)flag;
  *poles = *knots = *props = 0;
  const PskFaultRule* rule = psk_begin("OUBSED");
  PskRecord* r = psk_live(*edge);
  int code = 0;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!r || r->cls != PSK_CLASS_EDGE) {
    code = PSK_DEAD_TAG;
  } else {
    code = psk_guard(PSK_BAD_PARAMETER, [&] {
      double t0 = 0, t1 = 0;
      Handle(Geom_Curve) c = live_curve(r->geom);
      if (c.IsNull()) return PSK_BAD_SURFACE;
      // The range is worked out on the curve as stored, before it is unwrapped, so that for a
      // trimmed curve the trimmed ends count as candidates for the vertices.
      if (int e = psk_edge_range(*r, &t0, &t1)) return e;
      if (Handle(Geom_TrimmedCurve) tc = Handle(Geom_TrimmedCurve)::DownCast(c)) c = tc->BasisCurve();
      return convert_to_bspline(c, t0, t1, poles, dim, order, n_poles, knots, props);
    });
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("OUBSED", std::to_string(*edge) + " " + psk_fmt_reals(tolerance, 1), *ifail);
}

void OUSPCU(const int* spcurve, int* surface, int* poles, int* dim, int* order, int* n_poles, int* knots,
            int* ifail) {
  *surface = *poles = *knots = 0;
  const PskFaultRule* rule = psk_begin("OUSPCU");
  PskRecord* r = psk_live(*spcurve);
  int code = 0;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!r || r->cls != PSK_CLASS_CURVE || r->more().curve2d.IsNull()) {
    // A live entity without a uv curve gets PSK_BAD_PARAMETER, and a dead tag gets PSK_DEAD_TAG.
    code = r ? PSK_BAD_PARAMETER : PSK_DEAD_TAG;
  } else {
    code = psk_guard(PSK_BAD_PARAMETER, [&] {
      Handle(Geom2d_BSplineCurve) b = Geom2dConvert::CurveToBSplineCurve(r->more().curve2d);
      *surface = r->more().basis;
      // A trimmed SP curve names the SP curve it was cut from as its basis, not the surface. One
      // step further leads to the surface: if the trimmed curve's basis is curve 41 and that one's
      // basis is surface 12, the answer is 12.
      if (PskRecord* basis = psk_live(r->more().basis); basis && basis->cls == PSK_CLASS_CURVE) *surface = basis->more().basis;
      *dim = b->IsRational() ? 3 : 2;
      *order = b->Degree() + 1;
      *n_poles = b->NbPoles();
      // The poles are pairs u, v, with the weight as a third number when the curve is rational;
      // coordinates are not multiplied by weights.
      std::vector<double> p, k;
      for (int i = 1; i <= b->NbPoles(); ++i) {
        p.push_back(b->Pole(i).X());
        p.push_back(b->Pole(i).Y());
        if (*dim == 3) p.push_back(b->Weight(i));
      }
      // Each knot is repeated by its multiplicity, which gives the same flat form as for 3-D
      // curves.
      for (int i = 1; i <= b->NbKnots(); ++i) k.insert(k.end(), b->Multiplicity(i), b->Knot(i));
      *poles = psk_new_list(PSK_LIST_REAL, {}, p);
      *knots = psk_new_list(PSK_LIST_REAL, {}, k);
      return 0;
    });
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("OUSPCU", std::to_string(*spcurve), *ifail);
}

// Returns the basis tag and bounds as recorded by the creator. On failure basis is 0, while t0 and
// t1 are left as they were.
void OUTRCU(const int* trimmed, int* basis, double* t0, double* t1, int* ifail) {
  *basis = 0;
  const PskFaultRule* rule = psk_begin("OUTRCU");
  PskRecord* r = psk_live(*trimmed);
  int code = 0;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!r || r->cls != PSK_CLASS_CURVE || r->type != PSK_CURVE_TRIMMED) {
    code = r ? PSK_BAD_PARAMETER : PSK_DEAD_TAG;
  } else {
    *basis = r->more().basis;
    *t0 = r->more().t0;
    *t1 = r->more().t1;
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("OUTRCU", std::to_string(*trimmed), *ifail);
}

void CRSPCU(const int* surface, const int* dim, const int* order, const int* n_points, const double* points,
            const double* knots, const int* flag1, const int* flag2, int* count, int* list, int* ifail) {
  (void)flag1;
  (void)flag2;
  *count = 0;
  *list = 0;
  // The caller receives a list, not the curve's tag, so the tag goes through a local variable.
  // run_creator can then erase the curve on failure and log its tag, and the list is made only
  // after success.
  int made = 0;
  run_creator("CRSPCU", [&] { return std::to_string(*surface) + " " + std::to_string(*dim) + " " + std::to_string(*order) + " " +
                            std::to_string(*n_points); },
              &made, ifail, [&] {
                PskRecord* s = psk_live(*surface);
                if (!s || s->cls != PSK_CLASS_SURFACE) return PSK_DEAD_TAG;
                int code = 0;
                Handle(Geom2d_BSplineCurve) uv =
                    psk_make_bspline_curve2d(*dim, *order, *n_points, points, knots, &code);
                if (code) return code;
                // This record has a uv curve and no 3-D curve. Routines that go through live_curve
                // therefore reject it, while OUSPCU and ENCUPA read the uv curve.
                PskRecord& r = psk_create(PSK_CLASS_CURVE);
                r.type = PSK_CURVE_SP;
                r.edit_more().basis = *surface;
                r.edit_more().curve2d = uv;
                made = r.tag;
                return 0;
              });
  if (*ifail == 0 && made) {
    *list = psk_new_list(PSK_LIST_TAG, {made});
    *count = 1;
  }
}

// A uv curve of a 3-D curve lying on a surface, from points projected one by one (each started
// from the last, so the curve stays on one sheet of a periodic surface) and interpolated in the
// 3-D curve's own parameter. Null when a point cannot be projected.
Handle(Geom2d_Curve) psk_project_curve_by_points(const Handle(Geom_Curve)& curve, double t0, double t1,
                                                 const Handle(Geom_Surface)& surface) {
  // 64 equal steps in parameter give 65 points, both ends included.
  const int n = 64;
  Handle(ShapeAnalysis_Surface) analysis = new ShapeAnalysis_Surface(surface);
  Handle(TColgp_HArray1OfPnt2d) points = new TColgp_HArray1OfPnt2d(1, n + 1);
  Handle(TColStd_HArray1OfReal) params = new TColStd_HArray1OfReal(1, n + 1);
  gp_Pnt2d previous;
  for (int i = 0; i <= n; ++i) {
    double t = t0 + (t1 - t0) * i / n;
    gp_Pnt p = curve->Value(t);
    // The first point is searched for over the whole surface, the others near the one before. Near
    // the seam of a cylinder a fresh search could jump from u close to 2pi to u close to 0, and
    // the interpolated curve would then run back across the whole surface.
    gp_Pnt2d q = i == 0 ? analysis->ValueOfUV(p, 1e-9) : analysis->NextValueOfUV(previous, p, 1e-9);
    points->SetValue(i + 1, q);
    // Each uv point keeps the parameter of its 3-D point. CRSPTC needs this, since it compares the
    // two curves at equal parameters.
    params->SetValue(i + 1, t);
    previous = q;
  }
  // OCCT raises an exception for data it cannot interpolate, such as two equal neighbouring
  // points. The caller gets a null handle for that as well as for an interpolation that does not
  // finish.
  try {
    Geom2dAPI_Interpolate interpolate(points, params, Standard_False, 1e-12);
    interpolate.Perform();
    if (!interpolate.IsDone()) return Handle(Geom2d_Curve)();
    return Handle(Geom2d_Curve)(interpolate.Curve());
  } catch (const Standard_Failure&) {
    return Handle(Geom2d_Curve)();
  }
}

// Makes an SP curve by projecting a 3-D curve onto a surface. OCCT's projection of the whole curve
// is tried first, then the point by point method if the first gives nothing or is not close
// enough. The nearer result is kept, provided it lies within a multiple of the tolerance.
void CRSPTC(const int* curve, const int* surface, const double* tolerance, const int* option, int* flag, int* list,
            int* ifail) {
  (void)option;
  *list = 0;
  int made = 0;
  run_creator("CRSPTC", [&] { return std::to_string(*curve) + " " + std::to_string(*surface) + " " + psk_fmt_reals(tolerance, 1); },
              &made, ifail, [&] {
                PskRecord* c = psk_live(*curve);
                PskRecord* s = psk_live(*surface);
                // A curve record without a 3-D curve has nothing to project and gets the same
                // answer as a dead tag.
                if (!c || c->cls != PSK_CLASS_CURVE || c->curve().IsNull()) return PSK_DEAD_TAG;
                if (!s || s->cls != PSK_CLASS_SURFACE) return PSK_DEAD_TAG;
                double t0 = c->curve()->FirstParameter(), t1 = c->curve()->LastParameter();
                // Both projection methods work over a finite range, so an endless curve must be
                // trimmed by the caller first.
                if (Precision::IsInfinite(t0) || Precision::IsInfinite(t1)) return PSK_FAILED_TO_CREATE_SP;
                // The floor keeps a tolerance of zero, or one smaller than rounding allows, from
                // rejecting every projection.
                double tol = std::max(*tolerance, 1e-9);
                double achieved = 0.0;
                Handle(Geom2d_Curve) uv;
                try {
                  // Asked for far below the caller's tolerance: an approximation that only just
                  // meets it bends a meridian through a sphere's poles off its iso line (a half
                  // sphere then measured 1.7e-4 short); the caller's tolerance judges the result.
                  double reached = std::min(tol, 1e-10);
                  // `reached` goes in as the wanted tolerance and OCCT may write back what it
                  // attained. That figure is not used for the decision; the deviation is measured
                  // below.
                  uv = GeomProjLib::Curve2d(c->curve(), t0, t1, s->surface(), reached);
                } catch (const Standard_Failure&) {
                  uv.Nullify();
                }
                // How far the projection lands from the 3-D curve.
                auto deviation = [&](const Handle(Geom2d_Curve)& candidate) {
                  double worst = 0.0;
                  const int samples = 32;
                  // The curves are compared at 33 equal parameters, at the same t on both. A uv
                  // curve that follows the right path at a different pace therefore counts as
                  // deviating, which matters because trims apply to both curves with the same
                  // parameters.
                  for (int i = 0; i <= samples; ++i) {
                    double t = t0 + (t1 - t0) * i / samples;
                    gp_Pnt2d q = candidate->Value(t);
                    worst = std::max(worst, s->surface()->Value(q.X(), q.Y()).Distance(c->curve()->Value(t)));
                  }
                  return worst;
                };
                // The uv curve runs over the 3-D curve's own parameters (its trims apply to both).
                auto covers = [&](const Handle(Geom2d_Curve)& candidate) {
                  return candidate->FirstParameter() <= t0 + 1e-9 && candidate->LastParameter() >= t1 - 1e-9;
                };
                // A uv curve that covers only part of the range cannot be evaluated over all of
                // it, so it is dropped before its deviation is measured and the point by point
                // method takes over.
                if (!uv.IsNull() && !covers(uv)) uv.Nullify();
                if (!uv.IsNull()) achieved = deviation(uv);
                if (uv.IsNull() || achieved > tol) {
                  // The projection of the whole curve failed (surfaces of revolution and swept
                  // surfaces often do): points projected one by one, each near the last one,
                  // interpolated in the curve's own parameter.
                  Handle(Geom2d_Curve) sampled = psk_project_curve_by_points(c->curve(), t0, t1, s->surface());
                  if (sampled.IsNull()) return PSK_FAILED_TO_CREATE_SP;
                  double d = deviation(sampled);
                  // With tolerance 1e-5, a first projection that is 4e-4 off leads to the second
                  // method. If that one is 6e-4 off, the first is kept; if it is 1e-4 off, it
                  // replaces the first.
                  if (uv.IsNull() || d < achieved) {
                    uv = sampled;
                    achieved = d;
                  }
                }
                // Asking aims at the tolerance itself, but accepting is looser: with tolerance
                // 1e-5, a result up to 1e-3 off still passes. Beyond that the call fails and no
                // record is made.
                if (achieved > SP_PROJECTION_FACTOR * tol) return PSK_FAILED_TO_CREATE_SP;
                Handle(Geom_Curve) source = c->curve();
                // The record is created last, after every test has passed, so the failures above
                // leave nothing to erase. It keeps the uv curve and the 3-D curve side by side,
                // both with the same parameters.
                PskRecord& r = psk_create(PSK_CLASS_CURVE);
                r.type = PSK_CURVE_SP;
                r.edit_more().basis = *surface;
                r.edit_more().curve2d = uv;
                r.set_curve(source);  // the 3-D curve that was projected becomes the edge curve
                made = r.tag;
                return 0;
              });
  // The list is made only on success; on failure list is 0 and flag keeps the caller's value.
  if (*ifail == 0 && made) {
    *list = psk_new_list(PSK_LIST_TAG, {made});
    *flag = 1;
  }
}
