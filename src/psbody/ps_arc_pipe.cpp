// Pipe along one arc on the kernel road: the pipe's profile disc at the arc's start (a whole
// circle scribed onto a minimum body, the plane on the face that checks clean) spun about the
// arc's axis by the arc's angle.
#include "psbody/ps_sweep_body.h"

#include <cmath>
#include <initializer_list>

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/settings.h"
#include "platform/pskernel/ki_routines.h"
#include "psbody/ps_issues.h"

namespace {

void drop_arc_pipe_entity(int tag)
{
    int ifail = 0;
    if (tag > 0) DELENT(&tag, &ifail);
}

// Number of faults CHCKEN finds in the body (its lists deleted); -1 when the check fails.
int arc_pipe_check_faults(int body)
{
    int codes = 0, entities = 0, positions = 0, count = 0, ifail = 0;
    const int none = 0;
    CHCKEN(&body, &none, nullptr, &none, &codes, &entities, &positions, &count, &ifail);
    for (int l : {codes, entities, positions}) drop_arc_pipe_entity(l);
    return ifail != 0 ? -1 : count;
}

// The first shell's faces of a scribed body (two for a closed circle). 0 or an ifail.
int scribed_faces(int body, int* faces)
{
    int shells = 0, list = 0, n = 0, shell = 0, ifail = 0;
    const int one = 1, two = 2, shell_class = 5005, face_class = 5004;
    IDCOEN(&body, &shell_class, &shells, &n, &ifail);
    if (ifail == 0 && n > 0) GTTGLI(&shells, &one, &one, &shell, &ifail);
    if (ifail == 0) IDCOEN(&shell, &face_class, &list, &n, &ifail);
    if (ifail == 0 && n != 2) ifail = -1;
    if (ifail == 0) GTTGLI(&list, &one, &two, faces, &ifail);
    drop_arc_pipe_entity(shells);
    drop_arc_pipe_entity(list);
    return ifail;
}

}  // namespace

int create_arc_pipe_body_ps(const conic* arc, double pipe_radius, int* body)
{
    *body = 0;
    if (!arc) return -1;
    // Centre and axis of the arc in model space; start point and unit tangent.
    const double z[3] = {0, 0, 1}, vertex[3] = {arc->vertex.x, arc->vertex.y, arc->vertex.z};
    double centre[3], normal[3], c0[3], c1[3], c2[3], pd[6];
    apply_matrix_to_vector(vertex, &arc->orient[0][0], centre, c0, c1, c2);
    apply_matrix_to_vector(z, &arc->orient[0][0], normal, c0, c1, c2);
    const double t = 0;
    if (eval_conic_points_derivs(arc, 1, &t, 1, pd) != 0) return -1;
    double start[3], tangent[3] = {pd[3], pd[4], pd[5]};
    const double tl = std::sqrt(tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2]);
    const double arc_radius = arc->hmajor / scale_factor, r = pipe_radius / scale_factor;
    if (!(tl > 0) || !(arc_radius > 0) || !(r > 0)) return -1;
    double on[3];
    for (int c = 0; c < 3; ++c) {
        centre[c] /= scale_factor;
        start[c] = pd[c] / scale_factor;
        tangent[c] /= tl;
    }
    for (int c = 0; c < 3; ++c) on[c] = start[c] + (start[c] - centre[c]) * r / arc_radius;
    // The profile circle scribed whole onto a minimum body at its outer point.
    int circle = 0, vertex_tag = 0, plane = 0, ifail = 0;
    CRCICU(start, tangent, &r, &circle, &ifail);
    if (ifail == 0) CRMINO(on, body, &vertex_tag, &ifail);
    if (ifail == 0) SCRIBE(body, &circle, on, on, &ifail);
    int faces[2] = {0, 0};
    if (ifail == 0) ifail = scribed_faces(*body, faces);
    if (ifail == 0) CRPLSU(start, tangent, &plane, &ifail);
    const int same = 1;
    if (ifail == 0) ATTGEO(&faces[0], &plane, &same, &ifail);
    if (ifail == 0 && arc_pipe_check_faults(*body) != 0) {
        // The disc is the other face.
        DETGEO(&faces[0], &ifail);
        if (ifail == 0) ATTGEO(&faces[1], &plane, &same, &ifail);
        if (ifail == 0 && arc_pipe_check_faults(*body) != 0) ifail = -1;
    }
    if (ifail == 0) {
        const double angle = arc->end_angle - arc->start_angle;
        int swept = 0;
        SWIENT(body, centre, normal, &angle, &swept, &ifail);
        drop_arc_pipe_entity(swept);
    }
    if (ifail != 0) {
        drop_arc_pipe_entity(*body);
        *body = 0;
    }
    // The spun body holds geometry of its own; the disc's circle and plane are free now.
    drop_arc_pipe_entity(circle);
    drop_arc_pipe_entity(plane);
    return ifail != 0 ? report_error_ps("Error in toroidal pipe creation\n") : 0;
}
