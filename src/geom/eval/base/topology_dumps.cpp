// Structure dumps of the topology records: faces with their edge uses and uv curves, edges,
// vertices and B-rep solids.
#include "geom/eval/base/structure_dumps.h"

#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

// Walks the domains and, within each, its edge uses, printing the uv curve of a use where there is
// one. f must not be null, as it is read without a test.
void print_gco_face(const face* f)
{
    print_info_msg("----------- GCO FACE OBJECT STRUCTURE -----------\n");
    print_info_msg("face->solid  %d\n", f->solid);
    print_info_msg("face->surfid %d\n", f->surfid);
    print_info_msg("face->dirn   %d\n", f->dirn);
    print_info_msg("face->ndom   %d\n", f->ndom);
    // Counts edge uses across all domains, because edgeptr, direction and curvelist are flat
    // arrays. With nedges 4 and 3, domain 1 owns uses 4 to 6.
    int use = 0;
    for (int d = 0; d < f->ndom; d++) {
        print_info_msg("domain %d\n", d);
        print_info_msg("   face->nedges[%d] %d\n", d, f->nedges[d]);
        for (int k = 0; k < f->nedges[d]; k++, use++) {
            print_info_msg("   edge   %d\n", k);
            print_info_msg("     edgeptr %d, direction %d\n", f->edgeptr[use], f->direction[use]);
            // A zero edge pointer does not end the entry; the use may still have a uv curve, which
            // is printed below.
            if (f->edgeptr[use] == 0)
                print_info_msg("   null geometry edge\n");
            // The whole list may be absent, or single entries of it may be null.
            const pcurve* c = f->curvelist ? f->curvelist[use] : nullptr;
            if (!c)
                continue;
            print_info_msg("     edgecurve degree %d\n", c->degree);
            print_info_msg("     edgecurve npts %d\n", c->npoints);
            print_info_msg("      origin %f %f %f\n", c->origin[0], c->origin[1], c->origin[2]);
            for (int i = 0; i < c->npoints; i++) {
                // The weight sits in slot 3, so a rational point prints slots 0, 1 and 3 and
                // leaves out slot 2.
                if (c->rational > 0)
                    print_info_msg("      %d   %f %f %f\n", i, c->points[i][0], c->points[i][1], c->points[i][3]);
                else
                    print_info_msg("      %d   %f %f\n", i, c->points[i][0], c->points[i][1]);
            }
            // The knot count follows the same rule as for psurfaces, npoints + degree - 1: 4
            // points of degree 3 print 6 knots.
            if (c->npoints + c->degree > 1)
                for (int i = 0; i < c->npoints + c->degree - 1; i++)
                    print_info_msg("      knot %d  %f \n", i, c->knots[i]);
            if (c->trim > 0)
                print_info_msg("      trim params %f %f\n", c->extents[0], c->extents[1]);
        }
    }
    print_info_msg("---------------------- END ---------------------------\n");
}

// Prints the ids as stored without looking up what they refer to. Both face slots are shown
// whatever nface says. A null edge prints nothing, not even the heading.
void print_gco_edge(const edge* e)
{
    if (!e)
        return;
    print_info_msg("----------- GCO EDGE OBJECT STRUCTURE -----------\n");
    print_info_msg("<int>\tedge->curvid\t= %d\n", e->curvid);
    print_info_msg("<int>\tedge->nface\t= %d\n", e->nface);
    print_info_msg("<int>\tedge->faceid[0]\t= %d\n", e->faceid[0]);
    print_info_msg("<int>\tedge->faceid[1]\t= %d\n", e->faceid[1]);
    print_info_msg("<int>\tedge->vertid[0]\t= %d\n", e->vertid[0]);
    print_info_msg("<int>\tedge->vertid[1]\t= %d\n", e->vertid[1]);
    print_info_msg("-------------------------------------------------\n");
}

// Coordinates get nine decimals, where the face dump's %f gives six. edgelist must hold ncurves
// entries.
void print_gco_vertex(const vertex* v)
{
    if (!v)
        return;
    print_info_msg("----------- GCO VERTEX OBJECT STRUCTURE -----------\n");
    print_info_msg("<int>\tvertex->org[0]\t\t= %.9f\n", v->org[0]);
    print_info_msg("<int>\tvertex->org[1]\t\t= %.9f\n", v->org[1]);
    print_info_msg("<int>\tvertex->org[2]\t\t= %.9f\n", v->org[2]);
    print_info_msg("<int>\tvertex->solid\t\t= %d\n", v->solid);
    print_info_msg("<int>\tvertex->ncurves\t\t= %d\n", v->ncurves);
    for (int i = 0; i < v->ncurves; i++)
        print_info_msg("<int>\tvertex->edgelist[%d]\t= %d\n", i, v->edgelist[i]);
    print_info_msg("---------------------------------------------------\n");
}

// Prints the face count of each shell first, then the ids of all shells in one run.
void print_brep_structure(const brep* b)
{
    if (!b)
        return;
    print_info_msg("----------- GCO BREP OBJECT STRUCTURE -----------\n");
    print_info_msg("<int>   brep->complet  = %d\n", b->complet);
    print_info_msg("<int>   brep->nshells  = %d\n", b->nshells);
    // faceid is one flat array over the shells, so its length is the sum of nfaces. Counts of 6
    // and 4 give 10 ids, of which 6 to 9 belong to shell 1.
    int total = 0;
    for (int s = 0; s < b->nshells; s++) {
        print_info_msg("<int>   brep->nfaces[%d]  = %d\n", s, b->nfaces[s]);
        total += b->nfaces[s];
    }
    for (int i = 0; i < total; i++)
        print_info_msg("<int>   brep->faceid[%3d]  = %d\n", i, b->faceid[i]);
    print_info_msg("-------------------------------------------------\n");
}
