// Sewing of one-face sheets and the body filter.
#include "psbody/ps_sewing.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"

namespace {

// -1 means not probed yet. sewing_environment_ps stores 0 or 1 here on its first call, and that
// answer holds for the rest of the process.
int sewing_environment = -1;

// Only the presence of the variable counts, so setting it to an empty text or to 0 also turns the
// debug output on.
bool sewing_debug_on() { return std::getenv("QNL_DEBUG") != nullptr; }

// An unlisted type gets the same words as 18063 but with a small first letter, so the two can
// still be told apart in the log.
const char* sewing_problem_name(int type)
{
    switch (type) {
    case 18060: return "Overlapping sheets";
    case 18061: return "More than 2 sheets meet along a common edge";
    case 18062: return "Sheet body twisted";
    case 18063: return "Unspecified sewing problem";
    default: return "unspecified sewing problem";
    }
}

// Diagnostic output only: it walks group, edge, vertex and point, and a failed query skips that
// edge or vertex instead of ending the report.
void sewing_report_problem_groups(int n, const PK_BODY_problem_group_t* groups)
{
    for (int g = 0; g < n; ++g) {
        print_info_msg("INFO : problem group %d, type = %d (%s), nedges = %d\n", g, groups[g].problem_type,
                       sewing_problem_name(groups[g].problem_type), groups[g].n_edges);
        // Breaks the line after every 20th edge and after the last one, so 45 edges print as rows
        // of 20, 20 and 5.
        for (int i = 0; i < groups[g].n_edges; ++i)
            print_info_msg("%d%c", groups[g].edges[i], (i % 20 == 19 || i + 1 == groups[g].n_edges) ? '\n' : ' ');
        for (int i = 0; i < groups[g].n_edges; ++i) {
            int edge = groups[g].edges[i], list = 0, count = 0, ifail = 0, cls = 5001, one = 1;
            IDCOEN(&edge, &cls, &list, &count, &ifail);
            // verts[] has room for two tags, so a longer list must not reach GTTGLI. An edge
            // without vertices passes this test and simply prints no coordinates.
            if (ifail || count > 2) {
                print_debug_msg("DEBUG : ifail = %d getting edge %d verts\n", ifail, edge);
            } else {
                int verts[2] = {0, 0};
                if (count > 0) GTTGLI(&list, &one, &count, verts, &ifail);
                for (int v = 0; v < count; ++v) {
                    int point = 0;
                    IDPOFV(&verts[v], &point, &ifail);
                    if (ifail) {
                        print_debug_msg("DEBUG : ifail %d from IDPOFV\n", ifail);
                        continue;
                    }
                    double xyz[3] = {0, 0, 0};
                    OUTPOI(&point, xyz, &ifail);
                    if (ifail) {
                        print_debug_msg("DEBUG : ifail %d from OUTPOI\n", ifail);
                        continue;
                    }
                    print_debug_msg("DEBUG : Edge (%d), vert (%d), point (%d) edge vertex coords (%f %f %f)\n", edge,
                                    verts[v], point, xyz[0] * scale_factor, xyz[1] * scale_factor, xyz[2] * scale_factor);
                }
            }
            // The list belongs to this report and is deleted for each edge, also after a failed
            // query. The continue statements above leave only the vertex loop, so they cannot skip
            // this.
            if (list > 0) DELENT(&list, &ifail);
        }
    }
}

}  // namespace

// Returns 0 when the kernel interface accepts ROLSMK, else 1, which tells sew_bodies_ps which
// family of mark calls to use. The probe sets a mark itself, so the first call has to come before
// the caller sets its own.
int sewing_environment_ps()
{
    if (sewing_environment < 0) {
        int ifail = 0;
        ROLSMK(&ifail);
        sewing_environment = ifail ? 1 : 0;
        // The probe's mark is rolled back at once. Nothing happened since it was set, so no model
        // change is lost.
        if (!ifail) {
            int r = 0;
            ROLBLM(&r);
            ifail = r;
        }
        if (sewing_debug_on()) {
            if (sewing_environment)
                print_info_msg("INFO : Sewing in NX/JT environment (%d)\n", ifail);
            else
                print_info_msg("INFO : Sewing in PS environment (%d)\n", ifail);
        }
    }
    return sewing_environment;
}

// A negative sew_increm selects the default of 5 iterations; 0 and 1 both give a single one, and
// from 2 upwards the value is used as it is.
int sew_iterations_ps()
{
    if (sew_increm < 0) return 5;
    return sew_increm >= 2 ? sew_increm : 1;
}

void fill_sew_options_ps(PK_BODY_sew_bodies_o_t* o, int iterations, int token)
{
    o->o_t_version = 8;
    o->setting_1 = 0;
    o->setting_2 = 1;
    o->setting_3 = 1;
    o->token_1 = 18073;
    // A positive token argument wins over the environment variable. sew_bodies_ps passes 0, so
    // there QN_SEW_DEL_DUPL decides.
    o->token_2 = token > 0 ? token : (std::getenv("QN_SEW_DEL_DUPL") ? 18078 : 18076);
    o->number_of_iterations = iterations;
    o->reserved = nullptr;
    o->token_3 = 24190;
    o->token_4 = 24240;
    o->token_5 = 25500;
    o->token_6 = 26450;
}

// Splits the tags by their second entity type, keeping their order. Both output arrays need room
// for count entries, since all tags may fall into one class. A tag that fails the query or is of
// another type lands in neither.
void class_sew_tags_ps(const int* tags, int count, int* bodies, int* nbodies, int* assemblies, int* nassemblies,
                       bool report)
{
    *nbodies = *nassemblies = 0;
    for (int i = 0; i < count; ++i) {
        int types[20] = {0}, n = 0, ifail = 0, max = 20, tag = tags[i];
        ENENTY(&tag, &max, types, &n, &ifail);
        if (!ifail && n >= 2 && types[1] == 5006) {
            bodies[(*nbodies)++] = tag;
        } else if (!ifail && n >= 2 && types[1] == 5008) {
            assemblies[(*nassemblies)++] = tag;
        } else if (sewing_debug_on()) {
            print_debug_msg("DEBUG : ENENTY on pstags[%d] (%d), returns ifail=%d, ntypes= %d\n", i, tag, ifail, n);
            if (n >= 1) print_debug_msg("       types[1] = %d\n", types[1]);
        }
    }
    if (sewing_debug_on()) print_info_msg("INFO : ntags = %d, nsew = %d, nassm = %d\n", count, *nbodies, *nassemblies);
    if (report && count > 0) {
        print_write_msg("INFO : Entities Created");
        if (*nbodies == 1)
            print_write_msg(" : 1 Body");
        else
            print_write_msg(" : %d Bodies", *nbodies);
        if (*nassemblies == 1)
            print_write_msg(" : 1 Wire Assembly");
        else
            print_write_msg(" : %d Wire Assemblies", *nassemblies);
        print_write_msg("\n");
    }
}

// Sews the bodies among tags[] and replaces tags[] and *count with the result. *sew_mode is both
// input and output: it chooses batch or chunks, and afterwards tells sew_sheets_with_retries_ps
// whether another pass makes sense. Returns 0 when *count ends above 0, else -1.
int sew_bodies_ps(int closed, int faces_failed, int* tags, int* count, int* sew_mode)
{
    std::vector<int> bodies(static_cast<size_t>(*count) + 1), assemblies(static_cast<size_t>(*count) + 1);
    int nbodies = 0, nassemblies = 0;
    class_sew_tags_ps(tags, *count, bodies.data(), &nbodies, assemblies.data(), &nassemblies, true);
    // With sewing off, split_brep set or fewer than two bodies, tags[], *count and *sew_mode stay
    // untouched.
    if (!pssew || nbodies < 2 || split_brep) return *count > 0 ? 0 : -1;
    // The case selects only the progress message; the sewing itself is the same for all three.
    const int sew_case = closed ? (faces_failed == 0 ? 1 : 2) : 3;

    int chunks = 1;
    if (*sew_mode == SEW_MODE_CHUNKS || *sew_mode == SEW_MODE_CHUNKED) {
        const char* chop = std::getenv("QN_SEW_CHOP");
        chunks = chop ? std::atoi(chop) : 5;
        if (chunks < 1) chunks = 1;
        // Chunks are used only when they average at least 50 bodies. With the default of 5, 250
        // bodies are chopped while 249 go in one batch. This also keeps chunk_size above zero.
        if (nbodies < 50 * chunks) {
            if (sewing_debug_on()) print_info_msg("INFO : Re-try sew of %d bodies in a single batch\n", nbodies);
            chunks = 1;
        }
    }
    const int chunk_size = nbodies / chunks;
    // Needed to hand the input back after a roll back, when the tags of sewn results no longer
    // count.
    const std::vector<int> given(tags, tags + *count);
    const int env = sewing_environment_ps();
    // One mark covers all chunks, so a failure in the third chunk also undoes the first two.
    int mark = 0, mark_ifail = 0;
    if (env == 0)
        ROLSMK(&mark_ifail);
    else
        mark_ifail = PK_MARK_create(&mark);
    if (mark_ifail) print_error_msg("Error %d in attempting to set a roll back mark in sew bodies\n", mark_ifail);

    PK_ERROR_frustrum_t saved{};
    int code = PK_ERROR_ask_callbacks(&saved);
    if (code) print_error_msg("ERROR : %d Asking Parasolid Error handling \n", code);
    // Registered error handlers are taken out while sewing, so that a failure comes back as a
    // return code the loop can act on. They are put back after the loop, which is left by break
    // and not by return for that reason.
    const bool replaced = saved.handler_1 || saved.handler_2;
    if (replaced) {
        PK_ERROR_frustrum_t none{};
        code = PK_ERROR_register_callbacks(none);
        if (code) print_error_msg("ERROR : %d Registering Null Parasolid Error handling \n", code);
    }
    // pssew_tol is divided by 1000 to get metres: 0.05 becomes 5e-5. Zero or a negative value
    // gives the default 1e-4.
    const double tolerance = pssew_tol > 0 ? pssew_tol / 1000 : 1e-4;
    const int iterations = sew_iterations_ps();
    std::vector<int> out;
    int position = 0, chunks_run = 0;
    bool failed = false;
    while (nbodies - position >= 2) {
        PK_BODY_sew_bodies_o_t options;
        fill_sew_options_ps(&options, iterations, 0);
        if (sew_case == 1)
            print_write_msg("INFO : Failed Brep Solid with ALL faces successfully translated separately\n");
        else if (sew_case == 2)
            print_write_msg("INFO : Failed Brep Solid with NOT ALL faces successfully translated separately\n");
        else
            print_write_msg("INFO : Open Solid with more than one face successfully translated separately\n");
        print_write_msg("INFO : Invoking Parasolid Sewing - tolerance = %g metres\n", tolerance);
        if (iterations > 1) print_write_msg("INFO :   Incremental Parasolid Sewing -  Num iterations = %d\n", iterations);
        // The last batch takes what is left. 253 bodies in 5 chunks give a chunk size of 50, so
        // five batches of 50 are followed by one of 3.
        int take = chunks == 1 || position + chunk_size > nbodies ? nbodies - position : chunk_size;
        if (sewing_debug_on()) print_info_msg("INFO : Sewing %d ents from sew_bodies[%d]\n", take, position);
        int previous = 0;
        code = PK_SESSION_set_behaviour(25841, &previous);
        if (code) print_error_msg("Error %d in setting behaviour\n", code);
        int n_sewn = 0, n_unsewn = 0, n_problems = 0, *sewn = nullptr, *unsewn = nullptr;
        PK_BODY_problem_group_t* problems = nullptr;
        int sew = PK_BODY_sew_bodies(take, bodies.data() + position, tolerance, &options, &n_sewn, &sewn, &n_unsewn,
                                     &unsewn, &n_problems, &problems);
        int ignored = 0;
        // Restored before the result is looked at, so the failure path cannot leave the session
        // with the changed behaviour.
        code = PK_SESSION_set_behaviour(previous, &ignored);
        if (code) print_error_msg("Error %d in reverting behaviour\n", code);
        ++chunks_run;
        if (sew) {
            print_error_msg("Error %d in attempting to sew bodies\n", sew);
            // The roll back must use the same family of calls that set the mark: ROLBLM for
            // environment 0, PK_MARK_goto otherwise.
            int r = env == 0 ? 0 : PK_MARK_goto(mark);
            if (env == 0) ROLBLM(&r);
            if (r) print_error_msg("Error %d in attempting to roll back in sew bodies\n", r);
            failed = true;
            break;
        }
        print_write_msg("INFO : SEWING :");
        print_write_msg(" After: %d Sewn ;", n_sewn);
        print_write_msg(" %d Unsewn ;", n_unsewn);
        print_write_msg(" %d Problems\n", n_problems);
        // Unsewn bodies are carried along with the sewn ones, so a sheet that found no partner is
        // not lost.
        out.insert(out.end(), sewn, sewn + n_sewn);
        out.insert(out.end(), unsewn, unsewn + n_unsewn);
        if (sewing_debug_on()) sewing_report_problem_groups(n_problems, problems);
        if ((code = PK_MEMORY_free(sewn))) print_error_msg("ERROR : %d Freeing sewn body array \n", code);
        if ((code = PK_MEMORY_free(unsewn))) print_error_msg("ERROR : %d Freeing unsewn body array \n", code);
        if ((code = PK_MEMORY_free(problems))) print_error_msg("ERROR : %d Freeing problem groups array \n", code);
        position += take;
    }
    // The loop needs at least two bodies. With 251 bodies in chunks of 50 one is left over and
    // passes through unsewn.
    if (!failed && nbodies - position == 1) out.push_back(bodies[static_cast<size_t>(position)]);
    if (replaced) {
        code = PK_ERROR_register_callbacks(saved);
        if (code) print_error_msg("ERROR : %d Registering UG Parasolid Error handling \n", code);
    }
    if (failed) {
        // A failed batch reports a count of 0, which sew_sheets_with_retries_ps takes as the
        // signal to try chunks.
        if (*sew_mode == SEW_MODE_BATCH) {
            *count = 0;
            return -1;
        }
        // In the other modes a failure is not fatal: the input tags are valid again after the roll
        // back and are returned. Setting the mode to SEW_MODE_BATCH keeps the caller from starting
        // the final pass.
        error_count = 1;
        for (size_t i = 0; i < given.size(); ++i) tags[i] = given[i];
        *count = static_cast<int>(given.size());
        *sew_mode = SEW_MODE_BATCH;
        return *count > 0 ? 0 : -1;
    }
    // Wire assemblies take no part in sewing and follow behind the bodies, so the order of tags[]
    // can change.
    out.insert(out.end(), assemblies.begin(), assemblies.begin() + nassemblies);
    for (size_t i = 0; i < out.size(); ++i) tags[i] = out[i];
    *count = static_cast<int>(out.size());
    // Only several batches leave neighbours in different chunks unjoined. After a single batch the
    // mode stays as it was and no final pass follows.
    if (chunks_run > 1) *sew_mode = SEW_MODE_CHUNKED;
    return *count > 0 ? 0 : -1;
}

// Fills one record per tag, in the same order, and marks in keep which bodies are worth keeping.
// It deletes no body itself. The records come from calloc and pass to the caller, who must free
// them.
int eval_body_statistics_ps(int n, const int* tags, body_statistics** records)
{
    *records = static_cast<body_statistics*>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(body_statistics)));
    // At least one record is requested even for n = 0, so null here means that memory ran out.
    if (!*records) {
        print_error_msg("INFO : in malloc of body data\n");
        return -1;
    }
    body_statistics* r = *records;
    const bool debug = sewing_debug_on();
    int solids = 0, sheets = 0, drops = 0;
    double smallest = 0, largest = 0;
    bool first = true;
    for (int i = 0; i < n; ++i) {
        r[i] = body_statistics{0, 0, 0, 0, 0.0, -1};
        int type = 0;
        // A body whose type cannot be read keeps tag 0 and area 0 and is counted neither as solid
        // nor as sheet.
        if (PK_BODY_ask_type(tags[i], &type) != 0) continue;
        r[i].tag = tags[i];
        r[i].type = type;
        if (debug) {
            if (type == 5601)
                print_info_msg("INFO : Body %d : tag %d : Type : Solid Body \n", i, tags[i]);
            else
                print_info_msg("INFO : Body %d : tag %d : Type : Sheet Body \n", i, tags[i]);
        }
        int nf = 0, *faces = nullptr;
        if (PK_BODY_ask_faces(tags[i], &nf, &faces) == 0) r[i].faces = nf;
        PK_MEMORY_free(faces);
        PK_BOX_t box{};
        if (PK_TOPOL_find_box(tags[i], &box) == 0) {
            double c[6];
            for (int k = 0; k < 6; ++k) c[k] = box.coord[k] * scale_factor / units_factor;
            double diagonal = std::sqrt((c[3] - c[0]) * (c[3] - c[0]) + (c[4] - c[1]) * (c[4] - c[1]) + (c[5] - c[2]) * (c[5] - c[2]));
            print_info_msg("INFO : Bounding Box (XT brep) Lower Point X=%f Y=%f Z=%f\n", c[0], c[1], c[2]);
            print_info_msg("INFO : Bounding Box (XT brep) Upper Point X=%f Y=%f Z=%f\n", c[3], c[4], c[5]);
            print_info_msg("INFO : Bounding Box (XT brep) diagonal =%f\n", diagonal);
            // Both sides are divided by units_factor, so the verdict does not depend on the chosen
            // unit. With a factor of 25.4 the limit is 0.001, with 1 it is 0.0254.
            if (diagonal < .0254 / units_factor) {
                r[i].tiny = 1;
                print_info_msg("INFO : Body : %d : marked as tiny\n", tags[i]);
            }
        }
        if (type == 5601)
            ++solids;
        else
            ++sheets;
        PK_TOPOL_eval_mass_props_o_t options{};
        options.o_t_version = 5;
        const int solid_tokens[] = {14001, 14006, 14007, 0, 0, 25083, 25083, 0, 0, 26570};
        const int sheet_tokens[] = {14002, 14005, 14007, 0, 0, 25083, 25083, 0, 0, 26570};
        for (int k = 0; k < 10; ++k) options.tokens[k] = type == 5601 ? solid_tokens[k] : sheet_tokens[k];
        double amount = 0, mass = 0, centre[3] = {0, 0, 0}, inertia[9] = {0}, periphery = 0;
        if (PK_TOPOL_eval_mass_props(1, &tags[i], 0.9, &options, &amount, &mass, centre, inertia, &periphery) == 0) {
            // The surface area of a solid is its periphery, that of a sheet its amount. 1e6 turns
            // square metres into square millimetres: 0.002 gives 2000 at a units_factor of 1 and
            // 20 at 10. If the evaluation fails, the area stays 0.
            double a = (type == 5601 ? periphery : amount) * 1e6 / (units_factor * units_factor);
            r[i].area = a;
            print_info_msg("INFO : Surface area = %10.10f\n", a);
        }
        if (first || r[i].area < smallest) smallest = r[i].area;
        if (first || r[i].area > largest) largest = r[i].area;
        first = false;
    }
    if (debug) {
        print_info_msg("INFO : No. of solid bodies created = %d\n", solids);
        print_info_msg("INFO : No. of sheet bodies created = %d\n", sheets);
        print_info_msg("INFO : Min - Max surface area of bodies = %f - %f\n", smallest, largest);
    }
    // A second pass is needed because the largest area is known only after all bodies are
    // measured. With a largest area of 5000 the limit is 5: a body of 4.9 is dropped, one of
    // exactly 5 is kept. A tiny body is dropped whatever its area.
    for (int i = 0; i < n; ++i) {
        if (r[i].tiny || r[i].area < largest / 1000) {
            r[i].keep = 0;
            // Records with tag 0 were never added to solids or sheets, so those counts must not be
            // lowered for them.
            if (r[i].tag > 0) {
                if (r[i].type == 5601)
                    --solids;
                else
                    --sheets;
            }
            ++drops;
        } else {
            r[i].keep = 1;
        }
    }
    if (debug) {
        print_info_msg("INFO : No. of solid bodies flagged for keeping = %d\n", solids);
        print_info_msg("INFO : No. of sheet bodies flagged for keeping = %d\n", sheets);
    }
    // Only a message: the return value is 0 whatever number of solids remains.
    if (solids != 1) print_info_msg("INFO : A single solid has NOT been created??\n");
    if (solids + sheets + drops != n) {
        print_info_msg("INFO : Mis-match in processed bodies\n");
        print_info_msg("INFO : No. of solid bodies flagged for keeping = %d\n", solids);
        print_info_msg("INFO : No. of sheet bodies flagged for keeping = %d\n", sheets);
        print_info_msg("INFO : No. of bodies flagged for deleting = %d\n", drops);
        print_info_msg("INFO : Total No. of bodies = %d\n", n);
    }
    return 0;
}

// Tries one batch first, then chunks, then a final batch over the results of the chunks. The
// return codes are not used; *count and the mode carry the outcome.
void sew_sheets_with_retries_ps(int closed, int faces_failed, int* tags, int* count)
{
    const int kept = *count;
    std::vector<int> made(tags, tags + kept);
    int mode = SEW_MODE_BATCH;
    sew_bodies_ps(closed, faces_failed, tags, count, &mode);
    if (*count != 0) return;
    // Relies on the failed pass having rolled back, so that the saved tags name existing bodies
    // again.
    for (int i = 0; i < kept; ++i) tags[i] = made[static_cast<size_t>(i)];
    *count = kept;
    mode = SEW_MODE_CHUNKS;
    sew_bodies_ps(closed, faces_failed, tags, count, &mode);
    // Joins the pieces across chunk borders. If this pass fails, sew_bodies_ps rolls back to its
    // own mark and the chunk results remain.
    if (mode == SEW_MODE_CHUNKED) {
        mode = SEW_MODE_FINAL;
        sew_bodies_ps(closed, faces_failed, tags, count, &mode);
    }
}
