// Face and edge passes of the simplification and their report.
#include "brep/repair/simplification_pass.h"

#include "blockops/face_reversal.h"
#include "brep/repair/edge_tolerance_improvement.h"
#include "brep/repair/solid_analysis.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/base/analytic_recognition.h"
#include "geom/nurbs/base/curve_recognition.h"
#include "geom/nurbs/conversions/psurface_simple_forms.h"
#include "geom/nurbs/conversions/psurface_to_srev.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

namespace {

// Share of the edge tolerance at which the edges are analysed and improved first.
const double SP_ANALYSIS_SHARE = .1;
// Arcs of this radius (in millimetres) or more stay pcurves.
const double SP_LARGEST_ARC_MM = 1e5;

// These values index the two analytic count arrays of sp_counts, and SP_ANALYTIC_KINDS gives their
// size, so it has to stay last.
enum { SP_CYLINDER, SP_CONE, SP_SPHERE, SP_TORUS, SP_ANALYTIC_KINDS };

// The totals psurfaces, srevs and pcurves count attempts, not distinct entities: a parametric
// surface that resists simplification is counted again for each further face lying on it. The
// other fields count replacements.
struct sp_counts {
    int psurfaces = 0, srev_results = 0, tcyl_results = 0, plane_results = 0;
    int psurface_analytic[SP_ANALYTIC_KINDS] = {0, 0, 0, 0};
    int srevs = 0;
    int srev_analytic[SP_ANALYTIC_KINDS] = {0, 0, 0, 0};
    int pcurves = 0, lines = 0, arcs = 0;
};

const char* sp_analytic_name(int type)
{
    // Whatever is not one of the three named types reads as a torus, so a further analytic kind
    // needs a case both here and in sp_analytic_slot.
    switch (type) {
    case GCO_CYLINDER: return "Cylinder";
    case GCO_CONE: return "Cone";
    case GCO_SPHERE: return "Sphere";
    default: return "Torus";
    }
}

int sp_analytic_slot(int type)
{
    switch (type) {
    case GCO_CYLINDER: return SP_CYLINDER;
    case GCO_CONE: return SP_CONE;
    case GCO_SPHERE: return SP_SPHERE;
    default: return SP_TORUS;
    }
}

void sp_line(const char* format, int a)
{
    // Diagnostics are gated here so that callers with one number need no test of their own.
    // Messages with more arguments test simplify_diags themselves.
    if (simplify_diags) print_info_msg(format, a);
}

bool sp_is_live_solid(const gco_data* items, int id)
{
    const gco_data& e = items[id];
    // A negative he_id rules the entry out even when its header and data are still present.
    return e.he_id >= 0 && e.header && e.data &&
           (e.header->type == GCO_BREP_CLOSED || e.header->type == GCO_BREP_OPEN);
}

face* sp_face(gco_data* items, int count, int id)
{
    if (id < 0 || id >= count || !items[id].header || items[id].header->type != GCO_FACE) return nullptr;
    return static_cast<face*>(items[id].data);
}

// Puts `record` of `type` into the entry in place of its old record.
void sp_replace(gco_data* items, int id, int type, void* record)
{
    // The old record is released while the header still carries its type, and the type is switched
    // last. The new record must be complete by now, because pointers into the old one end here.
    // The entry owns `record` afterwards.
    free_entity_data(items, id);
    items[id].data = record;
    items[id].header->type = (int8_t)type;
}

// After the surface of the solid's faces changed: every face of the solid on it takes the
// new surface's side (reversed when `turn`: sense, edge uses and loop order) and rebuilds
// its uv curves.
void sp_refresh_faces(gco_data* items, int count, const brep* solid, int surface, bool turn)
{
    // The solid's faceid is one flat list with the shells back to back, so the sum of the shell
    // counts is its length. Missing arrays give an empty walk.
    int total = 0;
    for (int s = 0; solid->nfaces && s < solid->nshells; s++) total += solid->nfaces[s];
    for (int k = 0; solid->faceid && k < total; k++) {
        face* f = sp_face(items, count, solid->faceid[k]);
        if (!f || f->surfid != surface) continue;
        // The side of the face stays where it was: the face is reversed with the surface, so
        // its loops keep running the same way when read with the face's sense.
        if (turn) {
            reverse_gco_face(reinterpret_cast<face**>(&items[solid->faceid[k]].data));
            // The reversal receives the address of the data pointer and may put another record
            // there, so the face is looked up again before its fields are read.
            f = sp_face(items, count, solid->faceid[k]);
        }
        // The first use stands for the whole list: a face without a uv curve there is taken to
        // carry none, and nothing is rebuilt for it.
        if (!f->curvelist || !f->curvelist[0]) continue;
        // The uv curves are expressed in the parameters of the surface that was just replaced, so
        // they are freed before make_face_curvelist builds new ones. If that fails, a message is
        // printed and the other faces are still processed.
        const int uses = face_use_count(f);
        for (int u = 0; u < uses; u++)
            if (f->curvelist[u]) free_pcurve(&f->curvelist[u]);
        if (make_face_curvelist(items, solid->faceid[k]) != 0)
            print_error_msg("ERROR : Failure to create uv edges for simplified face %d \n", solid->faceid[k]);
    }
}

// One face's surface; true when it was replaced (*turn when the faces must change sense).
bool sp_simplify_surface(gco_data* items, int surface, int mode, double tol, sp_counts* n, bool* turn)
{
    *turn = false;
    gco_data& s = items[surface];
    if (!s.header || !s.data) return false;
    const int type = s.header->type;
    if (type == GCO_PSURFACE) {
        n->psurfaces++;
        const psurface* ps = static_cast<const psurface*>(s.data);
        srevolution* srev = nullptr;
        // A surface of revolution is tried first in each mode, because it is also the step towards
        // an analytic surface in mode 1. A zero return alone is not enough: a result must have
        // been delivered too.
        if (convert_psurface_to_srev(ps, &srev, tol) == 0 && srev) {
            void* analytic = nullptr;
            int kind = 0, sense = 1;
            if (mode == 1 && srev_to_analytic_surface(srev, tol, &analytic, &kind, &sense) == 0 && kind > 0) {
                // The analytic record becomes the entry's, and the intermediate srev, which no
                // entry ever owned, is freed here. A negative sense means the new normal runs
                // against the old one, which the caller passes on to the faces.
                sp_replace(items, surface, kind, analytic);
                free_srevolution(&srev);
                *turn = sense < 0;
                n->psurface_analytic[sp_analytic_slot(kind)]++;
                if (simplify_diags)
                    print_info_msg("SIMP : Psurf entity %d changed to surface type %s\n", surface, sp_analytic_name(kind));
                return true;
            }
            // Without an analytic match the srev itself goes into the entry, which then owns it,
            // so it is not freed. *turn stays false on this path.
            sp_replace(items, surface, GCO_SREVOLUTION, srev);
            sp_line("SIMP : Psurf entity %d changed to srev\n", surface);
            n->srev_results++;
            return true;
        }
        // Only mode 2 goes on to tabulated cylinders, and only for surfaces that did not become a
        // surface of revolution.
        if (mode != 2) return false;
        tcylinder* tcyl = nullptr;
        if (convert_psurface_to_tcylinder(ps, &tcyl, tol) != 0 || !tcyl) return false;
        void* flat = nullptr;
        // A tabulated cylinder that is flat is stored as a plane and then freed. Otherwise
        // ownership of it passes to the entry.
        if (tcyl_to_plane(tcyl, &flat) == 0 && flat) {
            sp_replace(items, surface, GCO_PLANE, flat);
            free_tcylinder(&tcyl);
            sp_line("SIMP : Psurf entity %d changed to surface type plane\n", surface);
            n->plane_results++;
        } else {
            sp_replace(items, surface, GCO_TCYLINDER, tcyl);
            sp_line("SIMP : Psurf entity %d changed to surface type Tcyl\n", surface);
            n->tcyl_results++;
        }
        return true;
    }
    // Surfaces that are already of revolution have a simpler form only in mode 1, so the other
    // modes leave them alone and do not count them.
    if (type == GCO_SREVOLUTION && mode == 1) {
        n->srevs++;
        void* analytic = nullptr;
        int kind = 0, sense = 1;
        if (srev_to_analytic_surface(static_cast<const srevolution*>(s.data), tol, &analytic, &kind, &sense) != 0 ||
            kind <= 0)
            return false;
        sp_replace(items, surface, kind, analytic);
        *turn = sense < 0;
        n->srev_analytic[sp_analytic_slot(kind)]++;
        if (simplify_diags)
            print_info_msg("SIMP : Srev entity %d changed to surface type %s\n", surface, sp_analytic_name(kind));
        return true;
    }
    return false;
}

void sp_face_pass(gco_data* items, int count, int mode, double tol, sp_counts* n)
{
    for (int id = 0; id < count; id++) {
        if (!sp_is_live_solid(items, id)) continue;
        const brep* solid = static_cast<const brep*>(items[id].data);
        int total = 0;
        for (int s = 0; solid->nfaces && s < solid->nshells; s++) total += solid->nfaces[s];
        for (int k = 0; solid->faceid && k < total; k++) {
            // The face is looked up afresh on each turn, since refreshing the faces for an earlier
            // surface can have exchanged its record. When several faces share a surface, the first
            // one reached triggers the replacement, and sp_refresh_faces updates all of this
            // solid's faces on it at once.
            const face* f = sp_face(items, count, solid->faceid[k]);
            if (!f || f->surfid < 0 || f->surfid >= count) continue;
            bool turn = false;
            const int surface = f->surfid;
            if (sp_simplify_surface(items, surface, mode, tol, n, &turn))
                sp_refresh_faces(items, count, solid, surface, turn);
        }
    }
}

// The pcurve of one edge as a line or an arc.
void sp_simplify_pcurve(gco_data* items, int curve, double tol, sp_counts* n)
{
    // Attempts are counted before the outcome is known, which gives the summary its \"out of\"
    // figure. A line is tried before an arc, so a curve that fits both becomes a line.
    n->pcurves++;
    const pcurve* pc = static_cast<const pcurve*>(items[curve].data);
    string* line = nullptr;
    if (convert_pcurve_to_line(pc, tol, &line) == 0 && line) {
        sp_replace(items, curve, GCO_STRING, line);
        sp_line("SIMP : Pcurve entity %d changed to string\n", curve);
        n->lines++;
        return;
    }
    conic* arc = nullptr;
    if (convert_pcurve_to_arc(pc, tol, &arc) != 0 || !arc) return;
    // The limit in millimetres is divided by units_factor to get model units: with a factor of
    // 1000 the largest radius is 1e5 / 1000 = 100 units. An arc at or above the limit is freed and
    // the entry keeps its pcurve.
    if (arc->hmajor < SP_LARGEST_ARC_MM / units_factor) {
        sp_replace(items, curve, GCO_CONIC, arc);
        sp_line("SIMP : Pcurve entity %d changed to arc\n", curve);
        n->arcs++;
    } else {
        free_conic(&arc);
    }
}

void sp_edge_pass(gco_data* items, int count, double tol, sp_counts* n)
{
    // The analysis adds attributes only: a view of the entries serves as its block.
    gco_block view{items, count, count, 0};
    // An edge tolerance of .01 has the edges analysed and improved at .001, so they are tightened
    // before any curve is replaced at the full tolerance.
    const double analysis_tol = tol * SP_ANALYSIS_SHARE;
    for (int id = 0; id < count; id++) {
        if (!sp_is_live_solid(items, id)) continue;
        // Failure here or in the next check ends the edge pass for the remaining solids too,
        // keeping the replacements already made. The result of the improvement step is not
        // consulted.
        if (remove_solid_tolerance_attributes(&view, id) != 0) return;
        if (check_viewer_tols(&view, id, analysis_tol, analysis_tol, analysis_tol) != 0) return;
        improve_solid_edge_tolerances(&view, id, analysis_tol, 0);
        const brep* solid = static_cast<const brep*>(items[id].data);
        int total = 0;
        for (int s = 0; solid->nfaces && s < solid->nshells; s++) total += solid->nfaces[s];
        for (int k = 0; solid->faceid && k < total; k++) {
            const int face_id = solid->faceid[k];
            const face* f = sp_face(items, count, face_id);
            if (!f) continue;
            const int uses = face_use_count(f);
            for (int u = 0; u < uses; u++) {
                const int edge_id = f->edgeptr[u];
                if (edge_id <= 0 || edge_id >= count || !items[edge_id].header ||
                    items[edge_id].header->type != GCO_EDGE || !items[edge_id].data)
                    continue;
                const edge* e = static_cast<const edge*>(items[edge_id].data);
                // An edge between two faces is met from both sides but handled only from its first
                // face, so its curve is tried once. An edge used twice by that same face comes up
                // twice, and a curve already replaced is then skipped by the type test below.
                if (e->faceid[0] != face_id || e->curvid < 0 || e->curvid >= count) continue;
                const gco_data& c = items[e->curvid];
                if (!c.header || !c.data || c.header->type != GCO_PCURVE) continue;
                sp_simplify_pcurve(items, e->curvid, tol, n);
            }
        }
    }
}

}  // namespace

int simplify_gco_solids(gco_data* items, int count, double face_tol, double edge_tol)
{
    // Empty input still prints the summary heading when diagnostics are on, so the log shows that
    // the pass ran.
    if (!items || count <= 0) {
        sp_line("SIMP : Summary :-\n", 0);
        return 0;
    }
    const int mode = simplify_faces;
    sp_counts n;
    // Surfaces come first, so the tolerance analysis of the edge pass measures the edges against
    // the surfaces that remain in the block.
    sp_face_pass(items, count, mode, face_tol, &n);
    if (simplify_edges) sp_edge_pass(items, count, edge_tol, &n);

    sp_line("SIMP : Summary :-\n", 0);
    int analytic = 0;
    for (int k = 0; k < SP_ANALYTIC_KINDS; k++) analytic += n.psurface_analytic[k];
    // Each replaced parametric surface adds to exactly one of these terms. With 1 srev and 4
    // cylinders p is 5, and 2 converted srevs, 3 lines and 1 arc then bring the returned total to
    // 11.
    const int p = n.srev_results + n.tcyl_results + n.plane_results + analytic;
    if (p > 0 && simplify_diags) print_info_msg("SIMP : %d Psurfs out of %d simplified ....\n", p, n.psurfaces);
    int r = 0;
    // Analytic results arise only in mode 1, and tabulated cylinders and planes only in mode 2,
    // hence the two wordings. r stays 0 outside mode 1.
    if (mode == 1) {
        if (p > 0 && simplify_diags)
            print_info_msg("SIMP : .... to %d Srevs, %d Cylinders, %d Cones, %d Spheres and %d Tori\n", n.srev_results,
                           n.psurface_analytic[SP_CYLINDER], n.psurface_analytic[SP_CONE],
                           n.psurface_analytic[SP_SPHERE], n.psurface_analytic[SP_TORUS]);
        for (int k = 0; k < SP_ANALYTIC_KINDS; k++) r += n.srev_analytic[k];
        if (r > 0 && simplify_diags) {
            print_info_msg("SIMP : %d Srevs out of %d simplified to ....\n", r, n.srevs);
            print_info_msg("SIMP : .... to %d Cylinders, %d Cones, %d Spheres and %d Tori\n", n.srev_analytic[SP_CYLINDER],
                           n.srev_analytic[SP_CONE], n.srev_analytic[SP_SPHERE], n.srev_analytic[SP_TORUS]);
        }
    } else if (p > 0 && simplify_diags) {
        print_info_msg("SIMP : .... to %d Srevs, %d Tcyls and %d Planes\n", n.srev_results, n.tcyl_results,
                       n.plane_results);
    }
    if (n.lines + n.arcs > 0 && simplify_diags) {
        print_info_msg("SIMP : %d Pcurves out of %d simplified ....\n", n.lines + n.arcs, n.pcurves);
        print_info_msg("SIMP : .... to %d Lines and %d Arcs\n", n.lines, n.arcs);
    }
    const int total = p + r + n.lines + n.arcs;
    if (total > 0) sp_line("SIMP : %d Entities successfully simplified \n", total);
    return total;
}
