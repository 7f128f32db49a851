// Primitive and CSG solid transforms and parameter expression scaling.
#include "blockops/solid_transforms.h"

#include "blockops/entity_transforms.h"
#include "blockops/transform_matrix.h"

#include "geom/eval/base/vector_ops.h"
#include "model/assembly_records.h"
#include "model/fsol_records.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

// A transform scales primitive parameters only beyond this distance of f from 1.
static const double parameter_scale_tolerance = 1e-4;

// The text is cut at 63 characters, which the two formats in use, "%.16g" and "*%g", do not reach.
static std::string format_number(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Position of the first occurrence of `pattern` when it stands as a factor of its own (not
// after a "*" and not followed by a character of `continuing`); npos otherwise.
static size_t standing_factor(const std::string& text, const char* pattern, const char* continuing)
{
    size_t at = text.find(pattern);
    if (at == std::string::npos) return at;
    size_t after = at + std::strlen(pattern);
    // A "*" in front makes the match the second half of a power operator: in "2**0.5" the pattern
    // is found at index 2, after another "*", and is refused.
    if (at > 0 && text[at - 1] == '*') return std::string::npos;
    // A following digit means the pattern is just the start of a longer number, as in "x*0.55",
    // where "*0.5" is followed by 5.
    if (after < text.size() && std::strchr(continuing, text[after])) return std::string::npos;
    return at;
}

// First tries to cancel an earlier factor, then appends the new one as text. The value matters
// just for a null or empty expression, so callers must pass it before they scale it.
char* scale_expression(const char* expression, double value, double factor)
{
    bool debug = std::getenv("QNL_DEBUG") != nullptr;
    if (debug) {
        if (expression)
            print_info_msg("<FEAT> : Expression to be multiplied '%s' value %f factor %f \n", expression, value, factor);
        else
            print_info_msg("<FEAT> : Expression to be multiplied NULL value %f factor %f \n", value, factor);
    }
    std::string result;
    if (!expression || !*expression) {
        result = format_number("%.16g", value * factor);
    } else {
        std::string copy = expression;
        bool cancelled = false;
        // The tolerance lets a factor computed from a matrix still count as 2. "(d)*0.5" then
        // loses its last four characters and becomes "(d)", instead of growing by another factor.
        if (factor > 1.9999 && factor < 2.0001) {
            size_t at = standing_factor(copy, "*0.5", "0123456789");
            if (at != std::string::npos) copy.erase(at, 4), cancelled = true;
        } else if (factor > -1.0001 && factor < -0.9999) {
            // Here "." and "," also continue the number, so "*-1.5" is not taken for a factor of
            // -1.
            size_t at = standing_factor(copy, "*-1", "0123456789.,");
            if (at != std::string::npos) copy.erase(at, 3), cancelled = true;
        }
        // With an equals sign, the name stands for the value: "len=25" times 3 gives "len*3".
        // After a cancellation the name would still mean the old value, so the right side is used:
        // "len=(w)*0.5" times 2 gives "(w)". Without one, "a+b" times 3 gives "(a+b)*3", the
        // brackets keeping the factor on the whole sum.
        size_t equals = copy.find('=');
        if (equals != std::string::npos)
            result = cancelled ? copy.substr(equals + 1) : copy.substr(0, equals) + format_number("*%g", factor);
        else
            result = cancelled ? copy : "(" + copy + ")" + format_number("*%g", factor);
    }
    char* out = gco_strdup(result.c_str());
    if (debug && out) print_info_msg("<FEAT> : Multiplied expression string '%s'\n", out);
    return out;
}

// ---- helpers over the primitive fields ----

static void move_point(const double* m, double* p)
{
    // Computes p R + t with the full matrix, so the scale reaches the point as well. The
    // translation has to be added after the turn, or it would be turned too.
    rotate_vector_in_place(p, m);
    for (int k = 0; k < 3; ++k) p[k] += m[9 + k];
}

// A frame of nine values: a point, then two directions.
static void move_frame(const double* m, const double* n, double* frame)
{
    // The point takes the full matrix m and the two directions the scale-free n, so the directions
    // keep their length when the transform scales.
    move_point(m, frame);
    rotate_vector_in_place(frame + 3, n);
    rotate_vector_in_place(frame + 6, n);
}

// Replaces an expression text by a new one; keeps the old text when none could be made.
static void replace_text(char** text, char* new_text)
{
    if (!new_text) return;
    // The old text is freed this late because scale_expression has read it to build the new one.
    std::free(*text);
    *text = new_text;
}

// (v, e) := (v f, scale_expression(e, v, f)).
static void scale_pair(double* value, char** text, double f)
{
    // The text is made from the value before scaling. With no expression, value 10 and f 2, the
    // text becomes "20" and the value 20; in the other order the text would read "40".
    replace_text(text, scale_expression(*text, *value, f));
    *value *= f;
}

// (a, e) and (b, g) exchange and change sign.
static void swap_pairs(double* a, char** e, double* b, char** g)
{
    // Both new texts are built before either old one is replaced, since each is made from the
    // other pair. Values 3 and 5 become -5 and -3, and a text "(h)" moves across as "((h))*-1"; a
    // second mirror cancels that "*-1" again.
    char* new_e = scale_expression(*g, *b, -1.0);
    char* new_g = scale_expression(*e, *a, -1.0);
    replace_text(e, new_e);
    replace_text(g, new_g);
    double old_a = *a;
    *a = -*b;
    *b = -old_a;
}

// A primitive without feature information is left alone. point1 is moved as a position, while
// point2 and point3 are turned as directions and get no translation or scale.
static void move_feature_info(const double* m, const double* n, feature_info* info)
{
    if (!info) return;
    move_point(m, info->point1);
    rotate_vector_in_place(info->point2, n);
    rotate_vector_in_place(info->point3, n);
}

// Moves just the contour's frame. The curves the contour refers to are entries of their own, which
// the CSG operand path transforms through transform_contour_curves.
static void move_contour_frame(const double* m, const double* n, cont_def* contour)
{
    if (contour) move_frame(m, n, contour->matrix);
}

static void report_unsupported(int kind)
{
    print_error_msg("Unsupported primitive type for transformation\n");
    print_error_msg(" type %d\n", kind);
}

// Moves the points and turns the directions of a primitive's sub-record (both transforms
// agree on these): kinds 1 to 6, 8, 9 and 13; other kinds have no geometry of their own.
static void move_primitive_geometry(int kind, void* sub, const double* m, const double* n)
{
    // The sub-record's layout follows from the kind, so each cast depends on kind and sub
    // belonging together. Lengths are left to the callers, which treat them differently.
    switch (kind) {
        case PSOL_SPHERE: move_point(m, static_cast<prot*>(sub)->origin); break;
        case PSOL_PPIPED: {
            ppipd* s = static_cast<ppipd*>(sub);
            move_point(m, s->origin);
            rotate_vector_in_place(s->axis1, n);
            rotate_vector_in_place(s->axis2, n);
            rotate_vector_in_place(s->axis3, n);
            break;
        }
        case PSOL_CYLINDER:
        case PSOL_CONE:
        case PSOL_TORUS:
            // For these kinds both axis and origin are positions: each gets the translation and
            // the scale, which a direction would not.
            move_point(m, static_cast<prot*>(sub)->axis);
            move_point(m, static_cast<prot*>(sub)->origin);
            break;
        case PSOL_VASE: {
            prswp* s = static_cast<prswp*>(sub);
            // The contour pointer may be null. point1 is a position on the moved solid and point2
            // a direction.
            move_contour_frame(m, n, s->contour);
            move_point(m, s->point1);
            rotate_vector_in_place(s->point2, n);
            break;
        }
        case PSOL_PRISM: {
            plswp* s = static_cast<plswp*>(sub);
            move_contour_frame(m, n, s->contour);
            rotate_vector_in_place(s->vector, n);
            move_frame(m, n, s->matrix1);
            move_frame(m, n, s->matrix2);
            break;
        }
        case PSOL_PYRAMID:
            move_frame(m, n, static_cast<prmd*>(sub)->matrix);
            move_point(m, static_cast<prmd*>(sub)->apex);
            break;
        case PSOL_PROJECT:
            rotate_vector_in_place(static_cast<pproj*>(sub)->vector, n);
            move_frame(m, n, static_cast<pproj*>(sub)->matrix);
            break;
        // Kinds such as pipe, offset and close hold no points or directions that are moved here;
        // their parameters and references are handled by the callers.
        default:
            break;
    }
}

int transform_psol_entity(const double* m, const double* n, double f, psol** address)
{
    if (!address || !*address) return -1;
    psol* p = *address;
    int kind = p->prim_type;
    // Refused before anything is touched, so a -1 from here leaves the primitive as it was.
    if (kind <= 0 || kind == PSOL_PLANE || kind >= PSOL_THICKEN) {
        report_unsupported(kind);
        return -1;
    }
    if (kind == PSOL_VOLUME || kind == PSOL_ISOL) return 0;   // an entity id, no sub-record
    if (!p->sub) return -1;
    // Near a factor of 1 both values and texts stay as they are, so a pure rotation does not add
    // "*1" to each expression.
    bool scales = std::fabs(f - 1.0) > parameter_scale_tolerance;
    double det = 0.0;
    calc_matrix3_determinant(m, &det);
    // The mirror is read from the determinant because a scale taken as a column length, as
    // derive_transform_parts computes it, has no sign.
    bool mirrors = det < 0.0;
    // Every sub-record opens with its feature information.
    move_feature_info(m, n, *static_cast<feature_info**>(p->sub));
    // Positions and directions are moved first; the switch below then handles lengths and sense,
    // and its mirror steps work on the frames and vectors already moved.
    move_primitive_geometry(kind, p->sub, m, n);
    switch (kind) {
        case PSOL_SPHERE:
        case PSOL_TORUS: {
            prot* s = static_cast<prot*>(p->sub);
            if (scales) {
                scale_pair(&s->param1, &s->param1_text, f);
                scale_pair(&s->param2, &s->param2_text, f);
            }
            break;
        }
        case PSOL_PPIPED: {
            ppipd* s = static_cast<ppipd*>(p->sub);
            if (scales) {
                for (int k = 0; k < 3; ++k) scale_pair(&s->length[k], &s->length_text[k], f);
                scale_pair(&s->param1, &s->param1_text, f);
            }
            break;
        }
        case PSOL_CYLINDER:
        case PSOL_CONE: {
            prot* s = static_cast<prot*>(p->sub);
            if (scales) {
                // Cylinder and cone have a third length beside the two that sphere and torus
                // scale.
                scale_pair(&s->param3, &s->param3_text, f);
                scale_pair(&s->param1, &s->param1_text, f);
                scale_pair(&s->param2, &s->param2_text, f);
            }
            break;
        }
        case PSOL_VASE: {
            prswp* s = static_cast<prswp*>(p->sub);
            if (scales) {
                scale_pair(&s->param3, &s->param3_text, f);
                scale_pair(&s->param4, &s->param4_text, f);
            }
            // Scaling comes before the exchange, so the texts get the scale factor first and the
            // sign afterwards. With f 2 and a mirror, param3 and param4 of 3 and 5 become 6 and
            // 10, then -10 and -6. param1 and param2 are exchanged too but not scaled.
            if (mirrors) {
                swap_pairs(&s->param1, &s->param1_text, &s->param2, &s->param2_text);
                swap_pairs(&s->param3, &s->param3_text, &s->param4, &s->param4_text);
            }
            break;
        }
        case PSOL_PIPE: {
            ppipe* s = static_cast<ppipe*>(p->sub);
            if (scales) {
                scale_pair(&s->param1, &s->param1_text, f);
                scale_pair(&s->param2, &s->param2_text, f);
                // param3 has no expression text here, so the number alone is scaled.
                s->param3 *= f;
            }
            break;
        }
        case PSOL_PRISM: {
            plswp* s = static_cast<plswp*>(p->sub);
            if (scales) {
                scale_pair(&s->param1, &s->param1_text, f);
                scale_pair(&s->param2, &s->param2_text, f);
                scale_pair(&s->param3, &s->param3_text, f);
                scale_pair(&s->param4, &s->param4_text, f);
            }
            // Reversing the vector reverses the sense in which the paired parameters count, so
            // both pairs change places and sign and the two end frames change places with them.
            // Values 2 and 7, for example, become -7 and -2 against the reversed vector.
            if (mirrors) {
                for (double& v : s->vector) v = -v;
                swap_pairs(&s->param1, &s->param1_text, &s->param2, &s->param2_text);
                for (int k = 0; k < 9; ++k) std::swap(s->matrix1[k], s->matrix2[k]);
                swap_pairs(&s->param3, &s->param3_text, &s->param4, &s->param4_text);
            }
            break;
        }
        case PSOL_PYRAMID:
            // A mirror reverses the cross product of the frame's two directions relative to the
            // mirrored normal. Negating the first direction, values 3 to 5, restores it; the
            // point, the second direction and the apex stay as moved.
            if (mirrors)
                for (int k = 3; k < 6; ++k) static_cast<prmd*>(p->sub)->matrix[k] = -static_cast<prmd*>(p->sub)->matrix[k];
            break;
        case PSOL_OFFSET: {
            pofst* s = static_cast<pofst*>(p->sub);
            if (scales) {
                scale_pair(&s->param1, &s->param1_text, f);
                scale_pair(&s->param2, &s->param2_text, f);
            }
            // The two offsets have a sense, so a mirror turns 1 and 4 into -4 and -1, after any
            // scaling.
            if (mirrors) swap_pairs(&s->param1, &s->param1_text, &s->param2, &s->param2_text);
            break;
        }
        case PSOL_CLOSE:
        case PSOL_PROJECT:
            break;
        default:
            print_warn_msg("WARNING : Transformation of Feature Primitives not supported\n");
            print_warn_msg(" type %d\n", kind);
            break;
    }
    return 0;
}

// ---- CSG ----

int transform_curve_entity(const double* m, gco_data* entry)
{
    if (!entry || !entry->header || !entry->data) return -1;
    switch (entry->header->type) {
        // Each transform receives the address of the entry's data pointer, so the cast must match
        // the type tested by the case.
        case GCO_CONIC: return transform_entity_frame(m, reinterpret_cast<conic**>(&entry->data));
        case GCO_STRING: return transform_string_entity(m, reinterpret_cast<string**>(&entry->data));
        case GCO_PCURVE: return transform_pcurve_entity(m, reinterpret_cast<pcurve**>(&entry->data));
        default: return -1;
    }
}

// Gives 0 for a negative id or an entry without header, which lets callers compare types without
// testing the id first. The upper end is not checked.
static int entry_type(gco_data* items, int id)
{
    return id >= 0 && items[id].header ? static_cast<int>(items[id].header->type) : 0;
}

// The psurface of an entry (or of the face it names), transformed; other surfaces stay.
static int transform_operand_surface(const double* m, gco_data* items, int id)
{
    // A face is replaced by its surface id first, and the type is then tested on that surface. A
    // surface of another type returns 0, so it does not count as a failure in the sums of the
    // callers.
    if (entry_type(items, id) == GCO_FACE && items[id].data) id = static_cast<face*>(items[id].data)->surfid;
    if (entry_type(items, id) != GCO_PSURFACE || !items[id].data) return 0;
    return transform_psurface_entity(m, reinterpret_cast<psurface**>(&items[id].data));
}

static void transform_contour_curves(const double* m, gco_data* items, cont_def* contour)
{
    // Null solids, domains and curve lists are passed over at each level, as are negative curve
    // ids. The results of the curve transforms are dropped, so a curve of an unsupported type does
    // not fail the operand.
    for (int s = 0; contour && contour->solids && s < contour->nsolids; ++s) {
        cont_sol* region = contour->solids[s];
        for (int d = 0; region && region->domains && d < region->ndomains; ++d) {
            cont_dom* loop = region->domains[d];
            for (int k = 0; loop && loop->curves && k < loop->ncurves; ++k)
                if (loop->curves[k] >= 0) transform_curve_entity(m, &items[loop->curves[k]]);
        }
    }
}

int transform_csol_operand(const double* m, const double* n, double f, int operand_id, gco_data* items)
{
    if (!items || operand_id < 0 || !items[operand_id].data) return -1;
    int type = entry_type(items, operand_id);
    if (type != GCO_PSOL) {
        // A B-rep operand moves with the solid that uses it.
        transform_parts parts;
        // The callers hand over n and f but no determinant, which transform_gco_entity also takes,
        // so it is derived from m here.
        derive_transform_parts(m, &parts);
        return transform_gco_entity(items, operand_id, m, n, f, parts.d);
    }
    psol* p = static_cast<psol*>(items[operand_id].data);
    int kind = p->prim_type;
    // Tested before the general range check because this kind has a message of its own.
    if (kind == PSOL_VOLUME) {
        print_error_msg("Unsupported primitive type for transformation\n");
        print_error_msg(" type volume\n");
        return -1;
    }
    // This kind refers to another entry through gco_id, so it must be dealt with before the
    // sub-record is required below.
    if (kind == PSOL_ISOL) {
        int id = p->gco_id;
        if (entry_type(items, id) != GCO_FSOL || !items[id].data) return -1;
        return transform_fsol_entity(m, f, 1.0, 0, reinterpret_cast<fsol**>(&items[id].data));
    }
    // The pyramid is refused here, although transform_psol_entity accepts it. The refusal comes
    // before any geometry is moved.
    if (kind <= 0 || kind == PSOL_PYRAMID || kind == PSOL_PLANE || kind > PSOL_ISOL) {
        report_unsupported(kind);
        return -1;
    }
    if (!p->sub) return -1;
    int result = 0;
    move_primitive_geometry(kind, p->sub, m, n);
    switch (kind) {
        case PSOL_SPHERE:
        case PSOL_CYLINDER:
        case PSOL_CONE:
        case PSOL_TORUS:
            // Just the numbers are scaled; the expression texts that transform_psol_entity
            // rewrites keep their old wording on this path.
            static_cast<prot*>(p->sub)->param1 *= f;
            static_cast<prot*>(p->sub)->param2 *= f;
            break;
        case PSOL_PPIPED: {
            ppipd* s = static_cast<ppipd*>(p->sub);
            for (double& v : s->length) v *= f;
            s->param1 *= f;
            break;
        }
        case PSOL_VASE: transform_contour_curves(m, items, static_cast<prswp*>(p->sub)->contour); break;
        case PSOL_PIPE: {
            ppipe* s = static_cast<ppipe*>(p->sub);
            // The pipe's curves are separate entries and are moved by the whole matrix; negative
            // ids are skipped, and a curve's result does not affect the operand's.
            for (int k = 0; s->curves && k < s->ncurves; ++k)
                if (s->curves[k] >= 0) transform_curve_entity(m, &items[s->curves[k]]);
            s->param1 *= f;
            s->param3 *= f;
            break;
        }
        case PSOL_PRISM: {
            plswp* s = static_cast<plswp*>(p->sub);
            transform_contour_curves(m, items, s->contour);
            s->param1 *= f;
            s->param2 *= f;
            break;
        }
        // option1 is used as the id of a surface, or of a face whose surface is meant, so the
        // reference stays and the referenced psurface is moved.
        case PSOL_CLOSE: result = transform_operand_surface(m, items, static_cast<pclos*>(p->sub)->option1); break;
        case PSOL_OFFSET: {
            pofst* s = static_cast<pofst*>(p->sub);
            result = transform_operand_surface(m, items, s->option1);
            s->param1 *= f;
            s->param2 *= f;
            break;
        }
        case PSOL_PROJECT: result = transform_operand_surface(m, items, static_cast<pproj*>(p->sub)->option1); break;
        default:
            break;
    }
    return result;
}

// Each operation row holds a code and two ids, and ids of 0 or below name no operand. A failing
// operand adds its negative result to the sum and the loop goes on, so later operands are still
// moved.
int transform_csol_entity(const double* m, const double* n, double f, csol* c, gco_data* items)
{
    if (!c || !items) return -1;
    int result = 0;
    for (int k = 0; c->operations && k < c->noperations; ++k) {
        int code = c->operations[k][0];
        int first = c->operations[k][1];
        int second = c->operations[k][2];
        // Below 4 both ids are solid operands. For codes 4 and 5 the first id names the cutting
        // surface and just the second is an operand.
        if (code < 4) {
            if (first > 0) result += transform_csol_operand(m, n, f, first, items);
            if (second > 0) result += transform_csol_operand(m, n, f, second, items);
        } else if (code == 4 || code == 5) {
            int type = entry_type(items, first);
            if (first > 0 && items[first].data && type == GCO_PSURFACE) {
                result += transform_psurface_entity(m, reinterpret_cast<psurface**>(&items[first].data));
            } else if (first > 0 && items[first].data && type == GCO_PLANE) {
                // The half-space keeps its normal's side; the mirror is handled by the
                // exchange of the cut kinds.
                plane* pl = static_cast<plane*>(items[first].data);
                // The coefficients are separate fields, so they are gathered into an array that
                // can be turned in place and then written back.
                double normal[3] = {pl->a, pl->b, pl->c};
                rotate_vector_in_place(normal, n);
                rotate_vector_in_place(pl->org, n);
                rotate_vector_in_place(pl->uvec, n);
                rotate_vector_in_place(pl->vvec, n);
                pl->a = normal[0];
                pl->b = normal[1];
                pl->c = normal[2];
                // n carries no scale, so the origin is turned, scaled and shifted in three steps,
                // which equals p R + t as R is f times n. With no turn, f 2 and a translation of 5
                // along x, the origin (1,0,0) goes to (7,0,0).
                for (int j = 0; j < 3; ++j) pl->org[j] = pl->org[j] * f + m[9 + j];
                // Has to come last, since it is computed from the new normal and the new origin:
                // normal (1,0,0) and origin (7,0,0) give d -7.
                pl->d = -(pl->a * pl->org[0] + pl->b * pl->org[1] + pl->c * pl->org[2]);
            }
            if (second > 0) result += transform_csol_operand(m, n, f, second, items);
        }
    }
    return result;
}
