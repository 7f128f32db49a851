// Primitive bodies: the dispatcher by sub-type, the kernel's solid primitives (with the hollow
// step for spheres and cylinders), the builders through a temporary gco B-rep, the volume and
// isolated primitives, and the face colours.
#include "psbody/ps_primitive_body.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brep/repair/parasolid_preparation.h"
#include "brep/repair/sew_thin_faces.h"
#include "brep/validate/fsol_to_brep.h"
#include "brep/validate/topology_check.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/nurbs/base/pole_repairs.h"
#include "model/colours.h"
#include "model/fsol_records.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/psol_records.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "prim/close_surface_brep.h"
#include "prim/linear_sweep_brep.h"
#include "prim/offset_solid_brep.h"
#include "prim/pipe_brep.h"
#include "prim/ppiped_brep.h"
#include "prim/prim_entity_array.h"
#include "prim/project_brep.h"
#include "prim/pyramid_brep.h"
#include "prim/rotational_sweep.h"
#include "psbody/ps_attributes.h"
#include "psbody/ps_fsol_massage.h"
#include "psbody/ps_issues.h"
#include "psbody/ps_open_body.h"
#include "psbody/ps_sheet_body.h"
#include "psbody/ps_solid_body.h"
#include "psbody/ps_sweep_body.h"
#include "psbody/ps_topology.h"

namespace {

// Makes kernel bodies from primitive entries and colours their faces. create_primitive_body_ps
// writes the kind name, lets the dispatcher choose a builder by sub-type and then attaches the
// colours. Spheres, cylinders, cones and tori come straight from kernel calls, while most other
// kinds go through a temporary array of B-rep entries that is given to the solid builder and then
// released. Prisms and vases can try the kernel's sweep before that array. Lengths passed directly
// to the kernel are divided by scale_factor, repair tolerances by units_factor.
const int KERNEL_CLASS_BODY = 5006;
const int KERNEL_CLASS_FACE = 5004;

// Gives null for an entry without a header or of another type, so the builders need to test one
// pointer only.
const psol* psol_of(const gco_data& entry)
{
    return entry.header && entry.header->type == GCO_PSOL ? static_cast<const psol*>(entry.data) : nullptr;
}

// The sub-record is cast without looking at prim_type, so only the sub-types that store a prot
// (sphere, cylinder, cone, torus) may come here.
const prot* prot_of(const gco_data& entry)
{
    const psol* p = psol_of(entry);
    return p ? static_cast<const prot*>(p->sub) : nullptr;
}

void to_kernel_units(const double* model, double* kernel)
{
    // With a scale_factor of 1000, a model coordinate of 250 becomes 0.25.
    for (int c = 0; c < 3; ++c) kernel[c] = model[c] / scale_factor;
}

// Axis from `from` to `to` in kernel units: unit direction and length; -1 with the message
// when its squared length is below 1e-9.
int kernel_axis(const double* from, const double* to, double* unit, double* length, const char* zero_message)
{
    double v[3];
    // The difference is scaled before it is measured, so the limit below applies in kernel units
    // whatever the model's unit is.
    for (int c = 0; c < 3; ++c) v[c] = (to[c] - from[c]) / scale_factor;
    const double l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // The limit on the square corresponds to a length of about 3.2e-5. `unit` and `length` stay
    // unset on this return, and the division below never sees a zero length.
    if (l2 < 1e-9) return report_error_ps("%s", zero_message);
    *length = std::sqrt(l2);
    for (int c = 0; c < 3; ++c) unit[c] = v[c] / *length;
    return 0;
}

// One text for each step that can fail in make_hollow_body, so that spheres and cylinders share
// the routine and still report under their own names.
struct hollow_messages {
    const char* subtract;
    // Used when the subtraction succeeds but does not leave exactly one body.
    const char* count;
    const char* identify;
    const char* tag;
    // Used when the result list cannot be deleted at the end.
    const char* cleanup;
};

// Subtracts the inner body from the outer one; exactly one result body becomes *body.
int make_hollow_body(int* body, int inner, const hollow_messages& m)
{
    int tools = 0;
    // The subtraction takes its tools as a list, so the single inner body is wrapped in a list of
    // one.
    if (create_tag_list_ps(&inner, 1, &tools) != 0) return -1;
    int result = 0, count = 0, ifail = 0;
    SUBBYS(body, &tools, &result, &count, &ifail);
    int drop = 0;
    // The tool list goes whether or not the subtraction worked. `drop` takes the status of the
    // deletion so that ifail still holds that of SUBBYS for the test below.
    DELENT(&tools, &drop);
    if (ifail != 0) return report_error_ps("%s", m.subtract);
    // No body at all and several pieces are both refused, since the caller can take only one tag.
    if (count != 1) {
        DELENT(&result, &drop);
        return report_error_ps("%s", m.count);
    }
    int bodies = 0, n = 0;
    // The subtraction hands back a list, not a body tag; the bodies in it are listed by class and
    // the first one is read out.
    IDCOEN(&result, &KERNEL_CLASS_BODY, &bodies, &n, &ifail);
    if (ifail != 0) {
        DELENT(&result, &drop);
        return report_error_ps("%s", m.identify);
    }
    const int first = 1, one = 1;
    // Kernel lists count from 1, so this reads a single tag from position 1 and overwrites the
    // outer body's tag in *body.
    GTTGLI(&bodies, &first, &one, body, &ifail);
    DELENT(&bodies, &drop);
    if (ifail != 0) {
        DELENT(&result, &drop);
        return report_error_ps("%s", m.tag);
    }
    // The result list is dropped only after the body's tag has been read. From here on *body is
    // the hollow body.
    DELENT(&result, &ifail);
    if (ifail != 0) return report_error_ps("%s", m.cleanup);
    return 0;
}

const hollow_messages hollow_cylinder_messages = {
    "Error in subtraction for hollow cylinder\n", "Error in hollow cylinder processing\n",
    "Error in identification of hollow cylinder\n", "Error in identification of hollow cylinder tag\n",
    "Error in clean-up for hollow cylinder\n"};
const hollow_messages hollow_sphere_messages = {
    "Error in subtraction for hollow sphere\n", "Error in hollow sphere processing\n",
    "Error in identification of hollow sphere\n", "Error in identification of hollow sphere tag\n",
    "Error in clean-up for hollow sphere\n"};

// Solid body of entry `solid_id` of a temporary array from a primitive builder; the array is
// released. The solid builder's result.
int body_of_prim_array(gco_data* items, int count, int solid_id, int* body)
{
    *body = -1;
    // The array is released after success and failure alike, so a caller must not touch its items
    // after this call, and a retry has to build a new array.
    const int r = create_solid_body_ps(items, solid_id, body);
    release_prim_entity_array(items, count);
    return r;
}

}  // namespace

// The names are string constants and need no freeing. A sub-type without a case gets the name
// "unknown primitive".
const char* primitive_kind_name_ps(int sub_type)
{
    switch (sub_type) {
    case PSOL_SPHERE: return "sphere primitive";
    case PSOL_PPIPED: return "pppd primitive";
    case PSOL_CYLINDER: return "cylinder primitive";
    case PSOL_CONE: return "cone primitive";
    case PSOL_TORUS: return "torus primitive";
    case PSOL_VASE: return "vase primitive";
    case PSOL_PIPE: return "pipe primitive";
    case PSOL_PRISM: return "prism primitive";
    case PSOL_PYRAMID: return "pyramid primitive";
    case PSOL_CLOSE: return "close primitive";
    case PSOL_OFFSET: return "offset primitive";
    case PSOL_PROJECT: return "project primitive";
    case PSOL_VOLUME: return "volume primitive";
    case PSOL_ISOL: return "isolated primitive";
    case PSOL_SWEEP: return "sweep primitive";
    default: return "unknown primitive";
    }
}

// param2 is the outer radius and param1 the inner one. Both spheres share the centre, so the wall
// is param2 - param1 thick all round.
int create_sphere_body_ps(gco_data entry, int* body)
{
    const prot* r = prot_of(entry);
    if (!r) return -1;
    double centre[3];
    to_kernel_units(r->origin, centre);
    const double radius = r->param2 / scale_factor;
    int ifail = 0;
    CRSPSO(centre, &radius, body, &ifail);
    if (ifail != 0) return report_error_ps("Error in sphere creation\n");
    // The limit applies to the model value before scaling; an inner radius below it, zero
    // included, means a solid sphere.
    if (r->param1 < 1e-6) return 0;
    const double inner_radius = r->param1 / scale_factor;
    int inner = 0;
    CRSPSO(centre, &inner_radius, &inner, &ifail);
    if (ifail != 0) return report_error_ps("Error in inner sphere creation\n");
    return make_hollow_body(body, inner, hollow_sphere_messages);
}

// The record's axis field is the centre of the far end, not a direction: height and unit axis both
// come from its distance to the origin.
int create_cylinder_body_ps(gco_data entry, int* body)
{
    const prot* r = prot_of(entry);
    if (!r) return -1;
    double axis[3], height = 0;
    if (kernel_axis(r->origin, r->axis, axis, &height, "Error in cylinder definition - zero height\n") != 0)
        return -1;
    double base[3];
    to_kernel_units(r->origin, base);
    const double radius = r->param2 / scale_factor;
    int ifail = 0;
    CRCYSO(base, axis, &radius, &height, body, &ifail);
    if (ifail != 0) return report_error_ps("Error in cylinder creation\n");
    // As with the sphere, a negligible inner radius ends here with the solid body.
    if (r->param1 < 1e-6) return 0;
    // The inner cylinder passes through both end faces.
    double inner_base[3];
    // With a height of 2 the inner cylinder starts 0.1 below the base and is 2.2 long, so it ends
    // 0.1 above the top. Equal heights would leave end faces lying on each other in the
    // subtraction.
    for (int c = 0; c < 3; ++c) inner_base[c] = base[c] - 0.05 * axis[c] * height;
    const double inner_height = height * 1.1;
    const double inner_radius = r->param1 / scale_factor;
    int inner = 0;
    CRCYSO(inner_base, axis, &inner_radius, &inner_height, &inner, &ifail);
    if (ifail != 0) return report_error_ps("Error in inner cylinder creation\n");
    return make_hollow_body(body, inner, hollow_cylinder_messages);
}

// Both parameters are end radii here, so a cone has no inner radius and no hollow step.
int create_cone_body_ps(gco_data entry, int* body)
{
    const prot* r = prot_of(entry);
    if (!r) return -1;
    double axis[3], height = 0;
    if (kernel_axis(r->origin, r->axis, axis, &height, "Error in cone definition - zero height\n") != 0) return -1;
    double base[3];
    to_kernel_units(r->origin, base);
    const double r1 = r->param1 / scale_factor, r2 = r->param2 / scale_factor;
    int ifail = 0;
    CRCOSO(base, axis, &r1, &r2, &height, body, &ifail);
    if (ifail != 0) return report_error_ps("Error in cone creation\n");
    return 0;
}

// param1 is the major and param2 the minor radius. The origin is the centre, and the axis point
// only sets the direction.
int create_torus_body_ps(gco_data entry, int* body)
{
    const prot* r = prot_of(entry);
    if (!r) return -1;
    double axis[3], length = 0;
    // The length is needed for the degenerate-axis test alone; the kernel call takes just the unit
    // vector.
    if (kernel_axis(r->origin, r->axis, axis, &length, "Error in torus definition - degerate axis vector\n") != 0)
        return -1;
    double centre[3];
    to_kernel_units(r->origin, centre);
    const double major = r->param1 / scale_factor, minor = r->param2 / scale_factor;
    int ifail = 0;
    CRTOSO(centre, axis, &major, &minor, body, &ifail);
    if (ifail != 0) return report_error_ps("Error in torus creation\n");
    return 0;
}

// The box has no direct kernel call here: its builder puts the solid at entry 0 of a new array,
// and that entry is what becomes the body.
int create_ppiped_body_ps(gco_data entry, int* body)
{
    gco_data* items = nullptr;
    int count = 0;
    if (create_ppiped_brep_entities(entry, &items, &count) != 0) return -1;
    return body_of_prim_array(items, count, 0, body);
}

int create_pipe_body_ps(gco_data entry, gco_data* entries, int* body)
{
    const psol* p = psol_of(entry);
    const ppipe* pipe = p ? static_cast<const ppipe*>(p->sub) : nullptr;
    if (!pipe) return -1;
    // A pipe along a single curve is first tried as a torus-shaped kernel body. If that does not
    // work out, the general B-rep road below takes over.
    if (pipe->ncurves == 1 && create_toroidal_pipe_body_ps(entry, entries, body) == 0) {
        // The dispatcher attaches monikers only to the sphere, cylinder, cone and torus, so this
        // road has to do it itself.
        attach_body_moniker_attributes_ps(*body);
        return 0;
    }
    gco_data* items = nullptr;
    int count = 0;
    if (create_ppipe_brep(entry, entries, &items, &count) != 0) return -1;
    // The check runs on the solid at entry 0 before the array is given away, and its outcome does
    // not stop the build.
    check_brep_geometry(items, 0);
    return body_of_prim_array(items, count, 0, body);
}

int create_pyramid_body_ps(gco_data entry, gco_data* entries, int* body)
{
    const psol* p = psol_of(entry);
    const prmd* pyramid = p ? static_cast<const prmd*>(p->sub) : nullptr;
    if (!pyramid) return -1;
    // The end poles are mended in the caller's entries, and this must come before the B-rep
    // builder reads the same curves.
    if (fix_contour_curve_end_poles(pyramid->ncurves, pyramid->curves, entries) != 0)
        return report_error_ps("Error in contour curves for pyramid primitive\n");
    gco_data* items = nullptr;
    int count = 0;
    if (create_pprmd_brep(entry, entries, &items, &count) != 0) return -1;
    const int r = body_of_prim_array(items, count, 0, body);
    if (r == 0) print_write_msg("Pyramid solid construction successful\n");
    return r;
}

int create_project_body_ps(gco_data entry, gco_data* entries, int* body)
{
    gco_data* items = nullptr;
    int count = 0;
    if (create_pproj_brep(entry, entries, &items, &count) != 0) return -1;
    // The array is wrapped in a block because the preparation works on a block and may change its
    // array and count.
    gco_block block{};
    block.items = items;
    block.count = count;
    block.capacity = count;
    prepare_gco_block_ps(&block);
    // Items and count are read back from the block, not from the locals above, so that the current
    // array is the one built from and released.
    return body_of_prim_array(block.items, block.count, 0, body);
}

// Distance tolerance (mm) of the collapsed-segment repair of a close primitive's surface.
static const double CLOSE_SURFACE_FIX_TOL = .001;

int create_close_solid_body_ps(gco_data entry, gco_data* entries, int* body)
{
    const psol* p = psol_of(entry);
    const pclos* close = p ? static_cast<const pclos*>(p->sub) : nullptr;
    // option1 is the index of the base entry; a negative one means there is nothing to close.
    if (!close || close->option1 < 0) return -1;
    const gco_data& base = entries[close->option1];
    const int type = base.header ? base.header->type : 0;
    // A closed B-rep needs no closing. It is built directly from the caller's entries, so no
    // temporary array is made or released.
    if (type == GCO_BREP_CLOSED) {
        *body = -1;
        return create_solid_body_ps(entries, close->option1, body);
    }
    // Any base other than a closed B-rep or a surface is refused before anything is changed.
    if (type != GCO_PSURFACE) return -1;
    // Boundary segments collapsed to a point (bow ties) are spread out before the surface is
    // closed; a failed repair leaves the earlier ones and the build goes on.
    const int fixed = fix_degenerate_psurface_segments(static_cast<psurface*>(base.data), CLOSE_SURFACE_FIX_TOL / units_factor);
    if (fixed == 1) print_write_msg("Degenerate surface fixed for close solid\n");
    else if (fixed != 0) print_error_msg("Error in processing degenerate surface for close solid\n");
    gco_data* items = nullptr;
    int count = 0;
    if (create_pclos_brep(entry, entries, &items, &count) != 0) return -1;
    return body_of_prim_array(items, count, 0, body);
}

int create_offset_solid_body_ps(gco_data entry, gco_data* entries, int* body)
{
    const psol* p = psol_of(entry);
    const pofst* offset = p ? static_cast<const pofst*>(p->sub) : nullptr;
    if (!offset || offset->option1 < 0) return -1;
    const gco_data& base = entries[offset->option1];
    // A face as base changes two things below: its underlying surface is tested for degeneracy,
    // and a second attempt is allowed.
    const bool of_face = base.header && base.header->type == GCO_FACE;
    // The sweep is tried first; the offset B-rep is built only when it fails.
    if (create_offset_solid_as_sweep_ps(entry, entries, body) == 0) return 0;
    // The first attempt uses 5e-6 and the second, after the factor of 20, 1e-4 (both over
    // units_factor), which equals the edge tolerance e.
    double t = 5e-6 / units_factor;
    const double e = 1e-4 / units_factor;
    int result = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        gco_data* items = nullptr;
        int count = 0;
        if (create_pofst_brep(entry, entries, t, &items, &count) != 0) return -1;
        int uflags = 0, vflags = 0;
        double box[4];
        int surface = offset->option1;
        // The degeneracy test needs a surface, so a face is replaced by the surface it lies on;
        // any other base is passed as it is.
        if (of_face && base.data) surface = static_cast<const face*>(base.data)->surfid;
        get_gco_surface_degeneracy_tol(entries, surface, e, &uflags, &vflags, box);
        // A collapsed side of the base surface can leave very short edges and faces with two edges
        // in the offset solid, so these are removed before the body is built.
        if (uflags + vflags > 0) {
            gco_block block{};
            block.items = items;
            block.count = count;
            block.capacity = count;
            // Both repairs work on the block and may replace its array. That is why the failure
            // branch releases block.items and the locals are refreshed afterwards.
            if (delete_short_edge_thin_check(&block, 0, e) != 0 || process_two_edge_faces(&block, 0, e) != 0) {
                release_prim_entity_array(block.items, block.count);
                return -1;
            }
            items = block.items;
            count = block.count;
        }
        result = body_of_prim_array(items, count, 0, body);
        // The loop ends on success, for a base that is not a face, and after the second attempt,
        // so the relaxed tolerance is used at most once.
        if (result == 0 || !of_face || attempt == 1) break;
        print_info_msg("Offset face solid creation - retry with relaxed tolerance\n");
        t *= 20;
    }
    return result;
}

namespace {

// Gco road of a prism or a vase: one body per closed solid of the builder's array.
int sweep_bodies_by_gco(gco_data entry, gco_data* entries, bool linear, int* count, int** bodies)
{
    const psol* p = psol_of(entry);
    const cont_def* contour = nullptr;
    // The linear and the rotational sweep keep the contour in different records, so `linear` must
    // match the sub-type of the entry.
    if (p && linear && p->sub) contour = static_cast<const plswp*>(p->sub)->contour;
    if (p && !linear && p->sub) contour = static_cast<const prswp*>(p->sub)->contour;
    gco_data* items = nullptr;
    int n = 0;
    if ((linear ? create_plswp_brep(entry, entries, &items, &n) : create_prswp_brep(entry, entries, &items, &n)) != 0)
        return -1;
    // One slot for each contour solid, and one slot when there is no contour or it counts no
    // solids.
    const int slots = contour && contour->nsolids > 0 ? contour->nsolids : 1;
    *bodies = static_cast<int*>(std::calloc(static_cast<size_t>(slots), sizeof(int)));
    *count = 0;
    // Stays -1 when the builder's array holds no closed solid, so an empty result is a failure.
    int result = -1;
    for (int i = 0; i < n && *bodies; ++i) {
        // The array also holds the faces, edges and geometry of the solids; only closed B-reps
        // become bodies.
        if (!items[i].header || items[i].header->type != GCO_BREP_CLOSED) continue;
        // More solids than slots would write past the end of the list, so the loop stops here with
        // the error flag set.
        if (*count >= slots) {
            print_error_msg("ERROR : Unexpected no of solids created\n");
            error_count = 1;
            break;
        }
        int body = -1;
        result = create_solid_body_ps(items, i, &body);
        if (result == 0)
            print_write_msg(linear ? "Linear sweep solid construction successful\n"
                                   : "Rotational sweep solid construction successful\n");
        (*bodies)[(*count)++] = body;
    }
    // The bodies live in the kernel and no longer need the temporary array; the list of tags goes
    // to the caller, who frees it.
    release_prim_entity_array(items, n);
    return result;
}

// Kernel road of a prism or a vase: method 2, then method 1. The result of the monikers of the
// last body when one method made the bodies; -1 (bodies deleted) when both failed.
int sweep_bodies_by_kernel(gco_data entry, gco_data* entries, bool linear, int* count, int** bodies)
{
    for (int method : {2, 1}) {
        const int r = linear ? create_linear_sweep_bodies_ps(entry, entries, method, count, bodies)
                             : create_rotational_sweep_bodies_ps(entry, entries, method, count, bodies);
        // A method that reports success without any body counts as failed, and the next one is
        // tried.
        if (r == 0 && *count > 0) {
            print_write_msg("Method %d used to create PS swept solid\n", method);
            int result = 0;
            for (int i = 0; i < *count; ++i) result = attach_body_moniker_attributes_ps((*bodies)[i]);
            return result;
        }
        // Whatever a failed method made is deleted before the next one starts, so bodies of two
        // methods never mix. With a count of 0 and a null list this clean-up does nothing.
        for (int i = 0; i < *count; ++i) {
            int ifail = 0;
            DELENT(&(*bodies)[i], &ifail);
        }
        std::free(*bodies);
        *bodies = nullptr;
        *count = 0;
    }
    print_error_msg("Failure to create PS swept solid\n");
    // Both callers take a negative result as the signal to go on to the B-rep road.
    return -1;
}

// The contour curves of every domain of every contour solid, mended at their end poles.
int mend_contour_curves(const cont_def* contour, gco_data* entries)
{
    // Without a contour there is nothing to mend, which is not an error.
    if (!contour) return 0;
    // The curves of all domains are gathered into one list so that a single repair call covers the
    // whole contour.
    std::vector<int32_t> ids;
    for (int s = 0; s < contour->nsolids; ++s) {
        const cont_sol* sol = contour->solids[s];
        // Missing solids and missing domains are stepped over.
        for (int d = 0; sol && d < sol->ndomains; ++d)
            if (sol->domains[d]) ids.insert(ids.end(), sol->domains[d]->curves, sol->domains[d]->curves + sol->domains[d]->ncurves);
    }
    if (fix_contour_curve_end_poles(static_cast<int>(ids.size()), ids.data(), entries) != 0)
        return report_error_ps("Error in contour curves for primitive\n");
    return 0;
}

}  // namespace

int create_prism_bodies_ps(gco_data entry, gco_data* entries, int* count, int** bodies)
{
    const psol* p = psol_of(entry);
    if (!p || !p->sub) return -1;
    const plswp* rec = static_cast<const plswp*>(p->sub);
    // The curves are mended before either road starts, since both read them from the same entries.
    if (mend_contour_curves(rec->contour, entries) != 0) return -1;
    // The kernel sweep only for extents given as two distances along the direction.
    if (rec->option1 == 1) {
        const int r = sweep_bodies_by_kernel(entry, entries, true, count, bodies);
        // Only a negative result moves on to the B-rep road; zero or a positive status means that
        // bodies exist and are handed back.
        if (r >= 0) return r;
    }
    return sweep_bodies_by_gco(entry, entries, true, count, bodies);
}

// Unlike the prism there is no option to test: the kernel sweep comes first for every vase.
int create_vase_bodies_ps(gco_data entry, gco_data* entries, int* count, int** bodies)
{
    const psol* p = psol_of(entry);
    if (!p || !p->sub) return -1;
    if (mend_contour_curves(static_cast<const prswp*>(p->sub)->contour, entries) != 0) return -1;
    const int r = sweep_bodies_by_kernel(entry, entries, false, count, bodies);
    if (r >= 0) return r;
    return sweep_bodies_by_gco(entry, entries, false, count, bodies);
}

int create_isolated_fsol_body_ps(gco_data fsol_entry, gco_data* entries, int* count, int* bodies)
{
    (void)entries;
    *count = 0;
    // (bodies has room for twice the facet count: the open road's sheets.)
    if (fsol_fix && fsol_entry.data) {
        // The massage works on the facet solid itself, and its return value is only printed, so
        // the conversion goes ahead whatever it is.
        const int r = massage_fsol_ps(static_cast<fsol*>(fsol_entry.data));
        print_write_msg("Solid massage process returns %d\n", r);
    }
    gco_data* items = nullptr;
    int n = 0;
    if (convert_fsol_to_brep(&fsol_entry, &items, &n) != 0) return -1;
    int made = 0, failed = 0, result = -1;
    // With split_brep set, the faces go straight to the open-solid road and the solid builder is
    // not tried.
    if (split_brep) {
        result = create_open_solid_bodies_ps(items, 0, bodies, count, &made, &failed);
    } else {
        // Healing is a global switch. It is off for the solid attempt and for its fallback, and
        // there must be no return before it is restored below.
        const int saved_heal = heal;
        heal = 0;
        int body = -1;
        result = create_solid_body_ps(items, 0, &body);
        // Success needs a real tag as well as a zero result; otherwise the fallback runs.
        if (result == 0 && body > 0) {
            bodies[0] = body;
            *count = 1;
        } else {
            // The solid road failed: the faces go one by one and are sewn.
            result = create_open_solid_bodies_ps(items, 0, bodies, count, &made, &failed);
        }
        // Both outcomes pass here, so later bodies see the caller's setting again.
        heal = saved_heal;
    }
    release_prim_entity_array(items, n);
    // A zero result with no body made is still reported as a failure.
    return result == 0 && *count > 0 ? 0 : -1;
}

int create_primitive_body_by_type_ps(gco_data* entries, int gco_id, int* body)
{
    *body = -1;
    // A copy of the entry, though its data pointer still leads to the caller's record; the
    // builders take it by value.
    const gco_data entry = entries[gco_id];
    const psol* p = psol_of(entry);
    if (!p) return -1;
    const int sub_type = p->prim_type;
    int r = -1;
    switch (sub_type) {
    case PSOL_SPHERE:
    case PSOL_CYLINDER:
    case PSOL_CONE:
    case PSOL_TORUS:
        r = sub_type == PSOL_SPHERE     ? create_sphere_body_ps(entry, body)
            : sub_type == PSOL_CYLINDER ? create_cylinder_body_ps(entry, body)
            : sub_type == PSOL_CONE     ? create_cone_body_ps(entry, body)
                                        : create_torus_body_ps(entry, body);
        // These four come from plain kernel calls and carry no monikers yet. The outcome of
        // attaching them does not affect the result.
        if (r == 0) attach_body_moniker_attributes_ps(*body);
        return r;
    case PSOL_PPIPED: return create_ppiped_body_ps(entry, body);
    case PSOL_VASE:
    case PSOL_PRISM: {
        // Count and list start empty because the sweep roads' clean-up and the free below read
        // them even when no body was made.
        int count = 0;
        int* list = nullptr;
        r = sub_type == PSOL_VASE ? create_vase_bodies_ps(entry, entries, &count, &list)
                                  : create_prism_bodies_ps(entry, entries, &count, &list);
        if (r == 0 && count > 0) {
            *body = list[0];
            if (count > 1) print_error_msg("ERROR : > 1 solid prism primitive %d not supported \n", gco_id);
        }
        // Frees the array of tags, not the bodies; a null list is fine here.
        std::free(list);
        return r;
    }
    case PSOL_PIPE: return create_pipe_body_ps(entry, entries, body);
    case PSOL_PYRAMID: return create_pyramid_body_ps(entry, entries, body);
    case PSOL_CLOSE:
        r = create_close_solid_body_ps(entry, entries, body);
        if (r != 0) print_error_msg("Error - unsupported primitive %d\n", sub_type);
        return r;
    case PSOL_OFFSET: return create_offset_solid_body_ps(entry, entries, body);
    case PSOL_PROJECT: return create_project_body_ps(entry, entries, body);
    case PSOL_VOLUME:
        // A volume primitive is only a reference: gco_id names the solid entry, which is built
        // from the caller's own array.
        if (create_solid_body_ps(entries, p->gco_id, body) != 0) {
            print_error_msg("volume entity write failed\n");
            return -1;
        }
        return 0;
    case PSOL_ISOL: {
        // As with the volume, the primitive points to another entry, here the facet solid itself
        // rather than the psol.
        const gco_data& target = entries[p->gco_id];
        const fsol* solid = target.header && target.header->type == GCO_FSOL ? static_cast<const fsol*>(target.data)
                                                                            : nullptr;
        // The open road may write up to two sheets for each facet, so 12 facets give room for 25
        // tags. Without a facet solid, one slot keeps list[0] valid.
        const int room = solid ? 2 * solid->nfacets + 1 : 1;
        std::vector<int> list(static_cast<size_t>(room), 0);
        int count = 0;
        // The test of `solid` comes first, so a target of another type never reaches the
        // conversion.
        if (!solid || create_isolated_fsol_body_ps(target, entries, &count, list.data()) != 0) {
            print_error_msg("isolated solid entity write failed\n");
            return -1;
        }
        if (count > 1) print_error_msg("ERROR : facetted solid split to faces not supported \n");
        *body = list[0];
        return 0;
    }
    default:
        print_error_msg("Error - unsupported primitive %d\n", sub_type);
        return -1;
    }
}

// The entry's colour is attached to every face of the body, not to the body itself. A colour that
// is not RGB attaches nothing.
int attach_body_face_colours_ps(int body, gco_data* entries, int gco_id)
{
    int system = 0, value = 0;
    const int r = get_colour_attribute(entries, gco_id, &system, &value);
    if (r != 0 || system != COLOUR_SYSTEM_RGB) {
        if (std::getenv("QNL_DEBUG"))
            print_info_msg("INFO : Non zero retcode or non-rgb colour from get_gco_data_colour for body %d\n", gco_id);
        // When the colour was read but is not RGB, this returns the zero of the lookup, so that
        // case is not an error.
        return r;
    }
    // The kernel takes the name's length separately; 15 is the length of the name in the next call
    // and must change with it.
    const int name_length = 15;
    int attdef = 0, ifail = 0;
    ENDFNM(&name_length, "SDL/TYSA_COLOUR", &attdef, &ifail);
    double rgb[3] = {0, 0, 0};
    if (ifail != 0 || attdef <= 0) {
        print_error_msg("ERROR : %d attempting to get COLOUR attribute tag\n", ifail);
    } else {
        int red = 0, green = 0, blue = 0;
        unpack_rgb_colour(value, &red, &green, &blue);
        // The kernel attribute holds each component as a fraction of 255: 255 becomes 1.0 and 51
        // becomes 0.2.
        rgb[0] = red / 255.0;
        rgb[1] = green / 255.0;
        rgb[2] = blue / 255.0;
        if (std::getenv("QNL_DEBUG")) {
            print_info_msg("INFO : Body (PS tag %d), has colour attributes attached\n", body);
            print_info_msg("INFO :   RGB values %d %d %d\n", red, green, blue);
            print_info_msg("INFO :      (%f %f %f)\n", rgb[0], rgb[1], rgb[2]);
        }
    }
    int faces = 0, n = 0;
    IDCOEN(&body, &KERNEL_CLASS_FACE, &faces, &n, &ifail);
    if (ifail != 0) {
        print_error_msg("  Error %d in idcoen call for faces\n", ifail);
        if (progress_stream) std::fflush(progress_stream);
        return ifail;
    }
    // At least one element, so that the vector has storage even for a body without faces.
    std::vector<int> tags(static_cast<size_t>(n > 0 ? n : 1), 0);
    const int first = 1;
    // Nothing is read when there are no faces; ifail then keeps the zero of the listing call.
    if (n > 0) GTTGLI(&faces, &first, &n, tags.data(), &ifail);
    int drop = 0;
    // The list goes in either case, and its status is kept apart so that a failed read is still
    // seen in the next line.
    DELENT(&faces, &drop);
    if (ifail != 0) return ifail;
    int last = 0;
    const int none = 0, three = 3;
    for (int i = 0; i < n; ++i) {
        // The attribute carries three real values, with no integers and no text. A failure on one
        // face is reported and the loop goes on to the next.
        CREATT(&tags[i], &attdef, &none, nullptr, &three, rgb, &none, nullptr, "", &last);
        if (last != 0)
            print_error_msg("ERROR : %d attaching face colour attribute\n", last);
        else if (std::getenv("QNL_DEBUG"))
            print_info_msg("INFO : Face (PS tag %d), has colour attributes attached\n", tags[i]);
    }
    return last;
}

int create_primitive_body_ps(gco_data* entries, int gco_id, int* body, char* kind_name)
{
    // The attribute definitions must exist before a builder attaches monikers or colours, so they
    // are set up first; a positive tag shows that this has been done.
    if (ps_colour_attdef <= 0) init_attribute_definitions_ps();
    const psol* p = psol_of(entries[gco_id]);
    // The name is written before the build, so the caller has it for messages after a failure too.
    // kind_name needs room for 19 characters: the longest names, such as "cylinder primitive",
    // have 18 and the terminator.
    std::strcpy(kind_name, primitive_kind_name_ps(p ? p->prim_type : 0));
    *body = 0;
    const int r = create_primitive_body_by_type_ps(entries, gco_id, body);
    if (r != 0) return r;
    // Colouring is an extra: its result is not passed on, and a body without colours still counts
    // as made.
    if (*body > 0) attach_body_face_colours_ps(*body, entries, gco_id);
    return 0;
}
