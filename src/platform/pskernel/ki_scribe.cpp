// SCRIBE: edges scribed one after the other onto a minimum body, as the contour and pipe roads
// use it. The first edge starts at the minimum body's vertex and every further one at the end
// of the last; while the chain is open the body is a wire body whose one face (no surface) has
// one loop running along the chain and back. The edge that ends at the chain's first vertex
// closes it: the face splits into face A (the loop along the chain) and face B (the loop back),
// neither with a surface, and the body becomes a general body. A general body is realised from
// the faces that carry a surface, so attaching a plane to one of the two faces makes the body
// the sheet of that face. Scribing anywhere else (onto faces, across a closed chain, from a
// point that is not the chain's end) answers 157.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <TopoDS_Edge.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_records.h"

namespace {

// Distance within which scribed points lie on their curve and meet vertices (kernel units).
constexpr double SCRIBE_TOLERANCE = 1e-6;
// The kernel's answers for a scribed edge that crosses an edge or passes through a vertex of
// the chain.
constexpr int SCRIBE_CROSSING_EDGE = 942;
constexpr int SCRIBE_CROSSING_VERTEX = 943;

gp_Pnt scribed_vertex_point(int vertex)
{
    const PskRecord* p = psk_live(psk_live(vertex)->geom);
    return gp_Pnt(p->xyz()[0], p->xyz()[1], p->xyz()[2]);
}

// Parameter of p on the curve; false when p lies farther than the tolerance.
bool scribe_parameter(const Handle(Geom_Curve)& c, const gp_Pnt& p, double* t)
{
    GeomAPI_ProjectPointOnCurve proj(p, c);
    if (proj.NbPoints() == 0 || proj.LowerDistance() > SCRIBE_TOLERANCE) return false;
    *t = proj.LowerDistanceParameter();
    return true;
}

// The chain of a scribed body: its loop's fins that run along the chain, in order.
std::vector<int> chain_fins(const PskRecord& body)
{
    std::vector<int> out;
    if (body.children.empty()) return out;
    const PskRecord* shell = psk_live(body.children.front());
    if (!shell || shell->children.size() != 1) return out;
    const PskRecord* face = psk_live(shell->children.front());
    if (!face || face->children.size() != 1) return out;
    const PskRecord* loop = psk_live(face->children.front());
    const size_t n = loop->children.size() / 2;
    out.assign(loop->children.begin(), loop->children.begin() + static_cast<long>(n));
    return out;
}

// First and last vertex of a chain fin by its sense.
int chain_fin_start(int fin)
{
    const PskRecord* f = psk_live(fin);
    const PskRecord* e = psk_live(f->edge);
    return f->sense > 0 ? e->children.front() : e->children.back();
}
int chain_fin_end(int fin)
{
    const PskRecord* f = psk_live(fin);
    const PskRecord* e = psk_live(f->edge);
    return f->sense > 0 ? e->children.back() : e->children.front();
}

// OCCT edge of a chain edge, for the crossing test.
TopoDS_Edge scribe_test_edge(const Handle(Geom_Curve)& c, double t0, double t1)
{
    return BRepBuilderAPI_MakeEdge(c, t0, t1).Edge();
}

int scribe(int body_tag, int curve_tag, const double* start, const double* end)
{
    PskRecord* body = psk_live(body_tag);
    const PskRecord* curve = psk_live(curve_tag);
    if (!body || body->cls != PSK_CLASS_BODY || !curve || curve->cls != PSK_CLASS_CURVE || curve->curve().IsNull())
        return PSK_DEAD_TAG;
    const bool minimum = body->body_type == PSK_BODY_MINIMUM && body->children.empty() && body->more().vertex;
    if (!minimum && body->body_type != PSK_BODY_WIRE) return PSK_CANT_DO;
    const std::vector<int> chain = minimum ? std::vector<int>() : chain_fins(*body);
    if (!minimum && chain.empty()) return PSK_CANT_DO;
    const int first = minimum ? body->more().vertex : chain_fin_start(chain.front());
    const int from = minimum ? body->more().vertex : chain_fin_end(chain.back());
    const gp_Pnt a(start[0], start[1], start[2]), b(end[0], end[1], end[2]);
    if (scribed_vertex_point(from).Distance(a) > SCRIBE_TOLERANCE) return PSK_CANT_DO;
    const Handle(Geom_Curve) c = curve->curve();
    double ta = 0, tb = 0;
    if (!scribe_parameter(c, a, &ta) || !scribe_parameter(c, b, &tb)) return PSK_BAD_PARAMETER;
    const bool closes = scribed_vertex_point(first).Distance(b) <= SCRIBE_TOLERANCE;
    const bool whole = a.Distance(b) <= SCRIBE_TOLERANCE;
    if (whole && !(minimum && c->IsPeriodic())) return PSK_BAD_PARAMETER;
    // The edge runs along its curve: against the scribing direction on a non-periodic curve
    // given the other way round.
    bool along = true;
    if (!c->IsPeriodic() && tb < ta) along = false;
    double t0 = along ? ta : tb, t1 = along ? tb : ta;
    if (c->IsPeriodic()) {
        if (whole) t1 = t0 + c->Period();
        else if (t1 <= t0) t1 += c->Period();
    }
    if (t1 - t0 <= SCRIBE_TOLERANCE * 1e-3) return PSK_BAD_PARAMETER;
    // Crossings with the chain: an edge that meets the new one away from their common
    // vertices, or a vertex that the new edge passes through.
    if (!minimum) {
        const TopoDS_Edge fresh = scribe_test_edge(c, t0, t1);
        for (size_t k = 0; k < chain.size(); ++k) {
            const int s = chain_fin_start(chain[k]), e = chain_fin_end(chain[k]);
            for (int v : {s, e}) {
                if (v == from || (closes && v == first)) continue;
                BRepExtrema_DistShapeShape d(BRepBuilderAPI_MakeVertex(scribed_vertex_point(v)).Vertex(), fresh);
                if (d.IsDone() && d.Value() <= SCRIBE_TOLERANCE) return SCRIBE_CROSSING_VERTEX;
            }
            const bool touches = s == from || e == from || (closes && (s == first || e == first));
            if (touches) continue;
            const PskRecord& edge = *psk_live(psk_live(chain[k])->edge);
            double e0 = 0, e1 = 0;
            if (psk_edge_range(edge, &e0, &e1) != 0) return PSK_CANT_DO;
            BRepExtrema_DistShapeShape d(scribe_test_edge(psk_live(edge.geom)->curve(), e0, e1), fresh);
            if (d.IsDone() && d.Value() <= SCRIBE_TOLERANCE) return SCRIBE_CROSSING_EDGE;
        }
    }
    // The records: the end vertex, the edge, its two fins.
    int to = closes ? first : 0;
    if (!to) {
        PskRecord& p = psk_create(PSK_CLASS_POINT);
        p.edit_xyz()[0] = end[0], p.edit_xyz()[1] = end[1], p.edit_xyz()[2] = end[2];
        const int point = p.tag;
        PskRecord& v = psk_create(PSK_CLASS_VERTEX);
        v.body = body_tag;
        psk_set_geom(v, point);
        to = v.tag;
    }
    PskRecord& e = psk_create(PSK_CLASS_EDGE);
    const int edge = e.tag;
    e.body = body_tag;
    psk_set_geom(e, curve_tag);
    e.children = whole ? std::vector<int>{from} : (along ? std::vector<int>{from, to} : std::vector<int>{to, from});
    const int sense = along ? 1 : -1;
    PskRecord& fa = psk_create(PSK_CLASS_FIN);
    const int fin_along = fa.tag;
    fa.body = body_tag, fa.edge = edge, fa.sense = sense;
    PskRecord& fb = psk_create(PSK_CLASS_FIN);
    const int fin_back = fb.tag;
    fb.body = body_tag, fb.edge = edge, fb.sense = -sense;
    psk_live(edge)->fins = {fin_along, fin_back};
    // The chain's fins along and back, after the new edge.
    std::vector<int> along_fins = chain, back_fins;
    along_fins.push_back(fin_along);
    for (auto it = along_fins.rbegin(); it != along_fins.rend(); ++it)
        back_fins.push_back(psk_live(*it)->edge == edge ? fin_back : psk_live(psk_live(*it)->edge)->fins.back());
    int shell = 0, face = 0, loop = 0;
    if (minimum) {
        PskRecord& sh = psk_create(PSK_CLASS_SHELL);
        shell = sh.tag;
        sh.body = body_tag, sh.owner = body_tag;
        PskRecord& f = psk_create(PSK_CLASS_FACE);
        face = f.tag;
        f.body = body_tag, f.owner = shell;
        PskRecord& l = psk_create(PSK_CLASS_LOOP);
        loop = l.tag;
        l.body = body_tag, l.owner = face;
        psk_live(shell)->children = {face};
        psk_live(face)->children = {loop};
        PskRecord& bm = psk_modify(body_tag);
        bm.children = {shell};
        bm.body_type = PSK_BODY_WIRE;
    } else {
        shell = body->children.front();
        face = psk_live(shell)->children.front();
        loop = psk_live(face)->children.front();
    }
    if (!closes) {
        std::vector<int> fins = along_fins;
        fins.insert(fins.end(), back_fins.begin(), back_fins.end());
        for (int f : fins) psk_modify(f).owner = loop;
        psk_modify(loop).children = fins;
    } else {
        // Face A keeps the loop along the chain; face B takes the loop back.
        for (int f : along_fins) psk_modify(f).owner = loop;
        psk_modify(loop).children = along_fins;
        PskRecord& fbr = psk_create(PSK_CLASS_FACE);
        const int face_b = fbr.tag;
        fbr.body = body_tag, fbr.owner = shell;
        PskRecord& lb = psk_create(PSK_CLASS_LOOP);
        const int loop_b = lb.tag;
        lb.body = body_tag, lb.owner = face_b, lb.children = back_fins;
        psk_live(face_b)->children = {loop_b};
        for (int f : back_fins) psk_modify(f).owner = loop_b;
        psk_modify(shell).children = {face, face_b};
        psk_modify(body_tag).body_type = PSK_BODY_GENERAL;
    }
    psk_touch_body(body_tag);
    return 0;
}

}  // namespace

void SCRIBE(const int* body, const int* curve, const double* start, const double* end, int* ifail)
{
    const PskFaultRule* rule = psk_begin("SCRIBE");
    int code = psk_injected(rule) ? rule->ifail : psk_guard(PSK_CANT_DO, [&] { return scribe(*body, *curve, start, end); });
    *ifail = psk_finish(rule, code);
    PSK_LOG("SCRIBE", std::to_string(*body) + " " + std::to_string(*curve) + " " + psk_fmt_reals(start, 3) + " " +
                          psk_fmt_reals(end, 3),
            *ifail);
}
