// Separated-face bodies with tries, sewing passes and void subtraction.
#include "psbody/ps_separated_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "blockops/block_copy.h"
#include "brep/repair/bow_tie_surfaces.h"
#include "brep/repair/coplanar_face_merge.h"
#include "brep/repair/degenerate_vertices.h"
#include "brep/repair/face_edges_on_surface.h"
#include "brep/repair/face_separation.h"
#include "brep/repair/small_feature_removal.h"
#include "brep/repair/solid_analysis.h"
#include "brep/validate/iso_face_split.h"
#include "brep/validate/solid_face_validation.h"
#include "brep/validate/topology_check.h"
#include "gcofile/gco_file.h"
#include "geom/nurbs/conversions/psurface_simple_forms.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "platform/os/os_system.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "psbody/ps_face_sheet.h"
#include "psbody/ps_open_body.h"
#include "psbody/ps_piece_preparation.h"
#include "psbody/ps_sewing.h"
#include "psbody/ps_solid_body.h"
#include "psbody/ps_vertex_fixes.h"

namespace {

// One progress capture: the stream it replaced and its file.
struct separated_capture {
    FILE* saved = nullptr;
    char* path = nullptr;
    bool open = false;
    // `open` records whether the capture really started, so after a failed begin both keep() and
    // discard() do nothing and the progress stream is left as it was.
    void begin() { open = begin_progress_capture(&saved, &path) == 0; }
    // Clearing `open` makes a second keep() harmless, which matters because the destructor calls
    // it again after an explicit keep() or discard().
    void keep()
    {
        if (open) end_progress_capture_keep(saved, path);
        open = false;
    }
    void discard()
    {
        if (open) end_progress_capture_discard(saved, path);
        open = false;
    }
    // Empties the file of the capture this one is nested in (the stream it replaced).
    void empty_outer(const separated_capture& outer)
    {
        // `saved` is the stream that was current when this capture began, which is the outer
        // capture's file when the two are nested. Call this before keep() or discard() on either
        // one, since both clear `open` and the call would then do nothing.
        if (open && outer.open) reopen_file_for_write(&saved, outer.path);
    }
    // Leaving a scope early by continue, break or return keeps the captured text. Nested captures
    // are locals declared from outer to inner, so they are destroyed inner first and the streams
    // are put back in the right order.
    ~separated_capture() { keep(); }
};

// Null for an entry with no header or of another type, so callers also use it to test whether a
// brep is still there. The pointer belongs to the block; look it up again after a call that may
// change the block.
const brep* separated_solid_of(gco_data* items, int id)
{
    return items[id].header && (items[id].header->type == GCO_BREP_CLOSED || items[id].header->type == GCO_BREP_OPEN)
               ? static_cast<brep*>(items[id].data)
               : nullptr;
}

void separated_free_block(gco_block* b) { free_gco_block(b); }

// The return code is not looked at: `n` starts at 0, and that is the answer if the kernel fills
// nothing in. The face array is allocated by the kernel and has to go back through PK_MEMORY_free.
int separated_face_count(int body)
{
    int n = 0, *faces = nullptr;
    PK_BODY_ask_faces(body, &n, &faces);
    PK_MEMORY_free(faces);
    return n;
}

// 0 stands for a failed query. It equals neither 5601 nor 5602, so the callers treat such a body
// as neither solid nor sheet.
int separated_body_type(int body)
{
    int type = 0;
    return PK_BODY_ask_type(body, &type) == 0 ? type : 0;
}

// Unit words of the volume lines.
void separated_volume_line(const char* words, double volume, bool first)
{
    // The format follows the size so that small volumes keep significant digits: 0.000004 would
    // print as 0.00000 with five decimals, prints as 0.00000400 with eight, and anything at or
    // below 1e-6 goes to exponent form.
    if (volume > .001)
        print_info_msg("%s %.5f", words, volume);
    else if (volume > 1e-6)
        print_info_msg("%s %.8f", words, volume);
    else
        print_info_msg("%s %e", words, volume);
    // `units_factor` is the number of millimetres in one model unit, so 1, 25.4 and 1000 have
    // names of their own; the small margin absorbs rounding in the stored factor.
    if (std::fabs(units_factor - 1) < 1e-7)
        print_info_msg(" cubic mms\n");
    else if (std::fabs(units_factor - 25.4) < 1e-7)
        print_info_msg(" cubic ins\n");
    else if (std::fabs(units_factor - 1000) < 1e-7)
        print_info_msg(" cubic metres\n");
    else {
        print_info_msg(" cubic units\n");
        // The size of an unnamed unit is printed for the first line of a series, so a list of
        // shells does not repeat it.
        if (first) print_info_msg("INFO : 1 unit = %f mms\n", units_factor);
    }
}

// MASSPR of the body with the token: area, volume (model units) and centre; the ifail.
int separated_body_mass(int body, int token, double* area, double* volume, double* centre)
{
    int a = 0, v = 0, c = 0, ifail = 0, one = 1, three = 3;
    double accuracy = 0.95;
    MASSPR(&body, &token, &accuracy, &a, &v, &c, &ifail);
    // When MASSPR fails the outputs keep the values the caller gave them, so the returned ifail
    // has to be tested before they are used.
    if (!ifail) {
        GTRLLI(&a, &one, &one, area, &ifail);
        GTRLLI(&v, &one, &one, volume, &ifail);
        // `centre` may be null for callers that want the volume alone.
        if (c > 0 && centre) GTRLLI(&c, &one, &three, centre, &ifail);
    }
    // The results arrive as kernel lists, which stay in the kernel session until deleted. Deletion
    // reports into its own variable so that it cannot overwrite the ifail being returned.
    for (int l : {a, v, c})
        if (l > 0) {
            int d = 0;
            DELENT(&l, &d);
        }
    return ifail;
}

// The state of the sewing passes.
struct separated_sewing_state {
    std::vector<int> current;     // bodies that exist now and are not set aside
    std::vector<int> set_aside;   // lone one-face sheets kept out of later passes
    std::vector<int> assemblies;  // wire assemblies, carried through
    // The list is appended to the input of the fourth pass, where a repeated tag would hand the
    // same body to the sewing call twice.
    void set_aside_once(int tag)
    {
        for (int t : set_aside)
            if (t == tag) return;
        set_aside.push_back(tag);
    }
};

// Up to four sewing passes (see the header). Leaves in s.current the bodies that exist.
void sew_in_passes(separated_sewing_state& s, int sew_case)
{
    // The setting is divided by 1000 because the kernel works in metres: 0.05 becomes 5e-5 m. Zero
    // or a negative setting gives 1e-4 m, which is 0.1 mm.
    const double start_tol = pssew_tol > 0 ? pssew_tol / 1000 : 1e-4;
    double tol = start_tol;
    PK_ERROR_frustrum_t saved{};
    int code = PK_ERROR_ask_callbacks(&saved);
    if (code) print_info_msg("ERROR : %d Asking Parasolid Error handling \n", code);
    const bool replaced = saved.handler_1 || saved.handler_2;
    // With the callbacks removed, kernel errors come back here as return codes. They are
    // registered again at the end of the function, so a return added in between would leave the
    // rest of the program without its handlers.
    if (replaced) {
        PK_ERROR_frustrum_t none{};
        code = PK_ERROR_register_callbacks(none);
        if (code) print_info_msg("ERROR : %d Registering Null Parasolid Error handling \n", code);
    }
    const char* failed_word = csgfix ? "" : "Failed ";
    if (sew_case == 1)
        print_info_msg("INFO : %sBrep Solid with ALL faces successfully translated separately\n", failed_word);
    else if (sew_case == 2)
        print_info_msg("INFO : %sBrep Solid with NOT ALL faces successfully translated separately\n", failed_word);
    else
        print_info_msg("INFO : Open Solid with more than one face successfully translated separately\n");
    print_info_msg("INFO : Invoking Parasolid Sewing - tolerance = %g metres\n", tol);
    bool sewn_ok = false;
    std::vector<int> solids;
    // With `sew_case` 1 an unsatisfactory pass is undone and tried again. Starting from 1e-4 with
    // no sheet set aside, the passes use 1e-4, 2e-4 and 4e-4, and the fourth goes back to 1e-4
    // with any sheets set aside before it added again. The other cases keep the result of the
    // first pass.
    for (int pass = 1; pass <= 4; ++pass) {
        int mark_ifail = 0;
        // The roll mark is set before sewing, so rolling back to it restores the input bodies. If
        // no mark could be set, the pass cannot be undone and its result is accepted whatever it
        // is.
        ROLSMK(&mark_ifail);
        separated_capture lines;
        lines.begin();
        // A copy, because the tags that went in are needed after the call, both to recognise
        // bodies that came through unchanged and to rebuild `s.current` when the pass is undone.
        std::vector<int> input = s.current;
        if (pass == 4) input.insert(input.end(), s.set_aside.begin(), s.set_aside.end());
        PK_BODY_sew_bodies_o_t options;
        fill_sew_options_ps(&options, 4, 18076);
        int n_sewn = 0, n_unsewn = 0, n_problems = 0, *sewn = nullptr, *unsewn = nullptr;
        PK_BODY_problem_group_t* problems = nullptr;
        int rc = PK_BODY_sew_bodies(static_cast<int>(input.size()), input.data(), tol, &options, &n_sewn, &sewn, &n_unsewn,
                                    &unsewn, &n_problems, &problems);
        if (rc) {
            print_error_msg("Error %d in attempting to sew bodies\n", rc);
            error_count = 1;
            // Nothing of the failed pass exists; the bodies it was given do, as they were.
            int r = 0;
            if (mark_ifail == 0) ROLBLM(&r);
            PK_MEMORY_free(sewn);
            PK_MEMORY_free(unsewn);
            PK_MEMORY_free(problems);
            lines.keep();
            break;
        }
        sewn_ok = true;
        // Sewn bodies go first and unsewn ones after them, so in the loop below `i < n_sewn` tells
        // which kind a tag is. The tags are copied before the kernel arrays are freed.
        std::vector<int> result(sewn, sewn + n_sewn);
        result.insert(result.end(), unsewn, unsewn + n_unsewn);
        PK_MEMORY_free(sewn);
        PK_MEMORY_free(unsewn);
        PK_MEMORY_free(problems);
        solids.clear();
        bool lone_set_aside = false, all_solid = true;
        std::vector<int> next, aside_now;
        for (int i = 0; i < n_sewn + n_unsewn; ++i) {
            int tag = result[static_cast<size_t>(i)];
            int type = separated_body_type(tag);
            int faces = separated_face_count(tag);
            if (i < n_sewn && type == 5601) {
                print_info_msg("INFO : Solid body with %d faces\n", faces);
                solids.push_back(tag);
                next.push_back(tag);
                continue;
            }
            // A sewn body that is not a solid spoils the pass; unsewn bodies do not count against
            // it here.
            if (i < n_sewn) all_solid = false;
            // A one-face body whose tag was already in the input joined nothing in this pass. The
            // fourth pass sets nothing aside, because no later pass would bring the sheet back.
            if (pass <= 3 && faces == 1 && std::find(input.begin(), input.end(), tag) != input.end()) {
                aside_now.push_back(tag);
                lone_set_aside = true;
                continue;
            }
            if (i < n_sewn) print_info_msg("INFO : Sheet body with %d faces\n", faces);
            next.push_back(tag);
        }
        // A lone one-face sheet of the pass is one of its inputs, unchanged: it exists whether the
        // pass stays or is undone, and is kept out of the passes that follow.
        for (int t : aside_now) s.set_aside_once(t);
        // A retry needs all four conditions: a closed solid whose faces were all made, a sewn body
        // that is still open, a pass left to run, and a mark to roll back to.
        if (sew_case == 1 && !all_solid && pass < 4 && mark_ifail == 0) {
            // The tolerance doubles when no lone sheet was found. If one was, the next pass runs
            // at the same tolerance with that sheet out of the way, so what changes is the input
            // and not the gap allowed.
            if (pass <= 2 && !lone_set_aside) tol *= 2;
            if (pass == 3) tol = start_tol;
            int r = 0;
            ROLBLM(&r);
            // The messages describe bodies that no longer exist after the rollback, so they are
            // dropped with the pass.
            lines.discard();
            // The pass is undone: its inputs exist again, its results do not.
            std::vector<int> kept;
            for (int t : input)
                if (std::find(s.set_aside.begin(), s.set_aside.end(), t) == s.set_aside.end()) kept.push_back(t);
            s.current = kept;
            continue;
        }
        s.current = next;
        // The fourth pass sewed the sheets set aside before it: they are in its result now.
        if (pass == 4) s.set_aside.clear();
        lines.keep();
        print_info_msg("INFO : SEWING :");
        print_info_msg(" After: %d Sewn ;", n_sewn);
        print_info_msg(" %d Unsewn ;", n_unsewn);
        print_info_msg(" %d Problems\n", n_problems);
        // The relative margin keeps rounding from being reported as an increase; a fourth pass
        // back at the starting tolerance prints nothing here.
        if (tol > start_tol * (1 + 1e-7)) print_info_msg("INFO : SEWING : tolerance increased to %g metres\n", tol);
        break;
    }
    // Voids: the other sewn solids subtracted from the largest.
    if (sewn_ok && sew_case == 1 && solids.size() >= 2) {
        int largest = -1;
        double best = -1;
        bool first = true;
        for (int t : solids) {
            double area = 0, volume = 0;
            // A solid whose volume cannot be computed is passed over as the largest but still ends
            // up in the list of bodies to subtract.
            if (separated_body_mass(t, 14002, &area, &volume, nullptr) != 0) continue;
            // The kernel gives cubic metres: 1e9 turns them into cubic millimetres and the cube of
            // `units_factor` into model units. For inches, 1.6387064e-5 cubic metres is 16387.064
            // cubic mm, and divided by 25.4 cubed that is 1. The sign is dropped so that shells
            // compare by size.
            double v = std::fabs(volume) * 1e9 / (units_factor * units_factor * units_factor);
            separated_volume_line("INFO : Shell with volume", v, first);
            first = false;
            if (v > best) {
                best = v;
                largest = t;
            }
        }
        if (largest > 0) {
            std::vector<int> others;
            for (int t : solids)
                if (t != largest) others.push_back(t);
            int ifail = 0, list = 0, type = 10003, one = 1, n = static_cast<int>(others.size());
            // This mark lets the combined subtraction be undone, so that the one-at-a-time attempt
            // starts from the bodies as they were sewn.
            ROLSMK(&ifail);
            CRLIST(&type, &list, &ifail);
            PTTGLI(&list, &one, &n, others.data(), &ifail);
            int result = 0, nresult = 0;
            SUBBYS(&largest, &list, &result, &nresult, &ifail);
            // Success means exactly one resulting body. Any other count is treated like an error,
            // since `largest` would then not stand for the whole result.
            bool single = !ifail && nresult == 1;
            if (list > 0) DELENT(&list, &ifail);
            if (single) {
                print_info_msg("INFO : Single body created from %d sewn bodies\n", static_cast<int>(solids.size()));
                if (result > 0) DELENT(&result, &ifail);
                // The target keeps its tag and goes first. The subtracted bodies are used up by
                // the operation and must leave the list, while anything else, such as unsewn
                // sheets, is carried over.
                std::vector<int> rest{largest};
                for (int t : s.current)
                    if (t != largest && std::find(others.begin(), others.end(), t) == others.end()) rest.push_back(t);
                s.current = rest;
            } else {
                if (result > 0) DELENT(&result, &ifail);
                print_info_msg("Failure to subtract all void bodies\n");
                print_info_msg("Attempt to subtract one at a time\n");
                int r = 0;
                ROLBLM(&r);
                for (int t : others) {
                    int m = 0, one_list = 0, cnt = 0, res = 0;
                    // A mark for this one body: if its subtraction fails, the rollback undoes that
                    // step alone and the subtractions that already worked stay in `largest`.
                    ROLSMK(&m);
                    CRLIST(&type, &one_list, &ifail);
                    PTTGLI(&one_list, &one, &one, &t, &ifail);
                    SUBBYS(&largest, &one_list, &res, &cnt, &ifail);
                    // The deletions report into `r`, because `ifail` still has to say whether the
                    // subtraction worked.
                    if (one_list > 0) DELENT(&one_list, &r);
                    if (res > 0) DELENT(&res, &r);
                    if (ifail) {
                        ROLBLM(&r);
                        if (ifail == 547)
                            print_info_msg("Subtraction failure due to non-manifold condition\n");
                        else
                            print_info_msg("Subtraction failure due to error %d\n", ifail);
                        // A body that could not be subtracted stays in `s.current` and is returned
                        // as a body of its own.
                        continue;
                    }
                    print_info_msg("Subtract of %d from %d successful\n", t, largest);
                    print_info_msg("INFO : Single body %d created from 2 sewn bodies, %d and %d\n", largest, largest, t);
                    std::vector<int> rest;
                    for (int c : s.current)
                        if (c != t) rest.push_back(c);
                    s.current = rest;
                }
            }
            double area = 0, volume = 0;
            int m = separated_body_mass(largest, 14002, &area, &volume, nullptr);
            if (m)
                print_info_msg("INFO : Body mass properties calculation failed %d\n", m);
            else
                separated_volume_line("INFO : Final body with volume", std::fabs(volume) * 1e9 / std::pow(units_factor, 3), true);
        }
    }
    if (mprops) {
        for (int t : s.current) {
            int type = separated_body_type(t);
            // Bodies other than solids and sheets are passed over, as is one whose type query
            // failed and gave 0.
            if (type != 5601 && type != 5602) continue;
            double area = 0, volume = 0, centre[3] = {0, 0, 0};
            int m = separated_body_mass(t, 14003, &area, &volume, centre);
            if (m) {
                print_info_msg("INFO : Body mass properties calculation failed %d\n", m);
                continue;
            }
            // Square metres to square model units: with inches, 1 square metre is 1e6 / 645.16,
            // about 1550.0031. The centre below is a length, so it takes 1000 / units_factor, and
            // 0.0254 m becomes 1.
            double a = area * 1e6 / (units_factor * units_factor);
            if (type == 5601) {
                print_info_msg("Solid body volume %f ", std::fabs(volume) * 1e9 / std::pow(units_factor, 3));
                print_info_msg(" body area %f\n", a);
                print_info_msg("Centre of gravity %f, %f, %f\n", centre[0] * 1000 / units_factor, centre[1] * 1000 / units_factor,
                               centre[2] * 1000 / units_factor);
            } else {
                print_info_msg("Sheet body area %f\n", a);
                print_info_msg("Centre of area %f, %f, %f\n", centre[0] * 1000 / units_factor, centre[1] * 1000 / units_factor,
                               centre[2] * 1000 / units_factor);
            }
        }
    }
    if (replaced) {
        code = PK_ERROR_register_callbacks(saved);
        if (code) print_error_msg("ERROR : %d Registering UG Parasolid Error handling \n", code);
    }
}

}  // namespace

// `tags` and `count` are both input and output. The tags are first split into bodies, which are
// sewn, and wire assemblies, which bypass the sewing; the surviving tags then overwrite the
// caller's array from its start.
void sew_separated_face_bodies_ps(int sew_case, int* tags, int* count)
{
    // The extra element keeps the arrays non-empty, so data() points at real storage even for a
    // count of 0.
    std::vector<int> bodies(static_cast<size_t>(*count) + 1), assemblies(static_cast<size_t>(*count) + 1);
    int nbodies = 0, nassemblies = 0;
    class_sew_tags_ps(tags, *count, bodies.data(), &nbodies, assemblies.data(), &nassemblies, false);
    separated_sewing_state s;
    s.current.assign(bodies.begin(), bodies.begin() + nbodies);
    s.assemblies.assign(assemblies.begin(), assemblies.begin() + nassemblies);
    sew_in_passes(s, sew_case);
    // Each body once: the sewn and unsewn bodies, the wire assemblies, the sheets set aside.
    std::vector<int> out = s.current;
    out.insert(out.end(), s.assemblies.begin(), s.assemblies.end());
    for (int a : s.set_aside)
        if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    for (size_t i = 0; i < out.size(); ++i) tags[i] = out[i];
    *count = static_cast<int>(out.size());
}

// Returns the path as a string the caller releases with std::free, or null when the data could not
// be written, in which case the file created for it is removed again.
char* write_face_error_data_ps(gco_block* errors, int solid_id)
{
    std::string folder = std::string(OS_DEFAULT_TEMP_DIR) + "/";
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "gco_errs%d_", solid_id);
    char* path = nullptr;
    FILE* f = os_create_unique_file(folder.c_str(), prefix, &path);
    if (!f) return nullptr;
    std::fclose(f);
    // The file exists now, made by us with a name no one could foresee; it is filled in place.
    if (put_gco_file(path, 1, errors->items, errors->count) != 0) {
        std::remove(path);
        std::free(path);
        return nullptr;
    }
    return path;
}

// Works in stages: merge coplanar faces, cut the solid into pieces, make sheet bodies from each
// piece, then class and sew them. `tags` must have room for all bodies appended, as no limit is
// checked. `count` is reset here, but `faces_made` and `faces_failed` are added to, so the caller
// must initialise them. The result is 0 as soon as one body exists, even if faces failed.
int create_body_from_separated_faces(gco_data* entries, int solid_id, int* tags, int* count, int* faces_made,
                                     int* faces_failed)
{
    *count = 0;
    // The grouping and the solid's type are read before the merge below works on the entries; they
    // decide at the end whether and how the bodies are sewn.
    const bool grouped = check_grouped_faces(entries, solid_id) == 1;
    const int solid_type = entries[solid_id].header ? entries[solid_id].header->type : 0;
    if (dev_debug) {
        print_debug_msg("INFO : Eval brep topology (before adjacent face merge)\n");
        check_brep_topology(entries, solid_id);
    }
    merge_coplanar_plane_faces(entries, solid_id);
    if (dev_debug) {
        print_debug_msg("INFO : Eval brep topology (after adjacent face merge)\n");
        check_brep_topology(entries, solid_id);
    }
    pieces_block pieces;
    if (separate_solid_into_pieces_ps(entries, solid_id, &pieces)) return -1;

    // Face map: the k-th piece is the solid's k-th face.
    const brep* solid = separated_solid_of(entries, solid_id);
    std::vector<int> solid_faces;
    // `faceid` is one flat array over all shells, so `k` runs on while `j` restarts. With shells
    // of 2 and 3 faces, the second shell's faces are at k = 2, 3 and 4.
    for (int s = 0, k = 0; solid && s < solid->nshells; ++s)
        for (int j = 0; j < solid->nfaces[s]; ++j, ++k) solid_faces.push_back(solid->faceid[k]);
    std::vector<int> piece_ids;
    for (int p = 0; p < pieces.block.count; ++p)
        if (pieces.block.items[p].header && pieces.block.items[p].header->type == GCO_BREP_OPEN) piece_ids.push_back(p);
    std::vector<int> map_faces, map_surfaces;
    // The map is all or nothing. Equal counts are not enough: the first face of each piece must
    // also carry the he_id of the solid's face at the same position. One mismatch drops the map,
    // and messages then use the identifiers of the pieces.
    bool have_map = piece_ids.size() == solid_faces.size();
    for (size_t k = 0; have_map && k < piece_ids.size(); ++k) {
        const brep* pb = separated_solid_of(pieces.block.items, piece_ids[k]);
        int pf = pb && pb->nshells > 0 && pb->nfaces[0] > 0 ? pb->faceid[0] : -1;
        if (pf < 0 || pieces.block.items[pf].he_id != entries[solid_faces[k]].he_id) have_map = false;
    }
    if (have_map)
        for (int f : solid_faces) {
            map_faces.push_back(f);
            map_surfaces.push_back(static_cast<face*>(entries[f].data)->surfid);
        }

    gco_block errors{};
    int error_layer = 1;
    // Counts the failures of this solid alone, whereas `*faces_failed` may already hold failures
    // from earlier calls. The choice of sewing case needs the former.
    int failed_here = 0;
    for (size_t k = 0; k < piece_ids.size(); ++k) {
        int p = piece_ids[k];
        // Captures nest from here: `a` for the piece, `b` for its separated parts, `c` for one
        // part, `d` for one try, `e` for one face and `f2` for a repeated attempt. Each level can
        // thus drop its own messages, or those gathered so far by the level outside it, once a
        // better outcome is known.
        separated_capture a;
        a.begin();
        // Zeroed so that the test after the piece sees the errors of this piece alone. A piece
        // without errors gets the saved value back; otherwise the nonzero count stays for the
        // caller.
        const int saved_error = error_count;
        error_count = 0;
        if (trim_bow_tie_degenerate_surfaces(&pieces.block, p) != 0) error_count = 1;
        // Tolerances here are in millimetres divided by `units_factor` to give model units: for
        // inches, .05 becomes about 0.00197.
        if (fix_degenerate_surface_vertices(&pieces.block, p, .05 / units_factor) != 0)
            print_error_msg("Error in processing of degenerate surface vertices\n");
        const brep* pb = separated_solid_of(pieces.block.items, p);
        for (int j = 0; pb && pb->nshells > 0 && j < pb->nfaces[0]; ++j) {
            int face_id = pb->faceid[j];
            face* f = static_cast<face*>(pieces.block.items[face_id].data);
            gco_data& surface = pieces.block.items[f->surfid];
            if (!surface.header || surface.header->type != GCO_PSURFACE) continue;
            plane* pl = nullptr;
            if (convert_bilinear_psurface_to_plane(static_cast<psurface*>(surface.data), &pl, 1e-5 / units_factor) == 0 && pl) {
                // The old data is released while the header still says GCO_PSURFACE, and then data
                // and type change together. The entry keeps its index, so faces that refer to it
                // by `surfid` need no update.
                free_entity_data(pieces.block.items, f->surfid);
                surface.data = pl;
                surface.header->type = GCO_PLANE;
            } else if (split_degenerate_surface_faces(&pieces.block, face_id, 1e-5 / units_factor) != 0) {
                print_error_msg("Error in processing of partially degenerate surface\n");
            }
            // Splitting can add faces and change the block, so the brep is looked up again before
            // the loop reads its face count and ids.
            pb = separated_solid_of(pieces.block.items, p);
        }
        if (validate_solid) validate_solid_faces_block(&pieces.block, p);
        if (fix_vertices_from_edges_ps(&pieces.block, p) != 0) print_error_msg("Error in initial vertex fixing \n");
        // The repairs above may leave no brep at this entry; there is then nothing to make a body
        // from and the piece is skipped.
        if (!separated_solid_of(pieces.block.items, p)) {
            error_count = saved_error;
            continue;
        }
        // With `brep_prep` the piece is prepared; a prepared copy takes its place (entry 0).
        const int saved_check = ps_check;
        piece_preparation prep;
        if (!no_brep_prep) prepare_open_piece_ps(&pieces.block, p, false, nullptr, &prep);
        bool badly_prepared = prep.badly_prepared;
        pieces_block subs;
        // The piece is given up when separation fails and also yields no entries; if some entries
        // were produced, the work goes on with those.
        if (separate_solid_faces(prep.replaced ? prep.block.items : pieces.block.items, prep.replaced ? 0 : p,
                                 &subs.block.items, &subs.block.count) != 0 &&
            subs.block.count == 0) {
            ps_check = saved_check;
            continue;  // capture A kept
        }
        // The separation filled in the array and its count directly. The capacity has to agree
        // with them before the block is passed to routines that work on the whole block.
        subs.block.capacity = subs.block.count;
        separated_capture b;
        b.begin();
        std::vector<int> sub_ids;
        for (int i = 0; i < subs.block.count; ++i)
            if (subs.block.items[i].header && subs.block.items[i].header->type == GCO_BREP_OPEN) sub_ids.push_back(i);
        int piece_face_bodies = 0;
        for (int sp : sub_ids) {
            separated_capture c;
            c.begin();
            const brep* sb = separated_solid_of(subs.block.items, sp);
            const int tries = csgfix ? 5 : 1;
            if (csgfix)
                for (int j = 0; j < sb->nfaces[0]; ++j)
                    if (rebuild_face_edges_on_surface(subs.block.items, sb->faceid[j], .001 / units_factor) != 0)
                        print_error_msg("Refix edges error\n");
            if (fix_vertices_from_edges_ps(&subs.block, sp) != 0) print_error_msg("Error in vertex fixing \n");
            double u = csgfix ? .0025 / units_factor : 1e-4 / units_factor;
            for (int t = 0; t < tries; ++t) {
                separated_capture d;
                d.begin();
                gco_block trial{};
                // Each try works on a fresh copy, because the checks and fixes below change the
                // geometry at that try's tolerance. The copied brep is entry 0 of the trial block.
                if (copy_brep_block(subs.block.items, sp, &trial) != 0) continue;
                int mark = 0;
                ROLSMK(&mark);
                const bool mark_valid = mark == 0;
                // The steps run in order and the chain stops at the first that fails. That is
                // reported but does not end the try: the faces are still attempted with the trial
                // as it then stands.
                if (check_viewer_tols(&trial, 0, u, u, u) != 0)
                    print_error_msg("Error in analysis for solid\n");
                else if (ps_fix_small && fix_solid_small_features(&trial, u, 0) != 0)
                    print_error_msg("Error in fix analysis for solid\n");
                else if (separate_face_vertices(&trial, 0) != 0)
                    print_error_msg("Error in vertex splitting\n");
                else if (fix_vertices_from_edges_ps(&trial, 0) != 0)
                    print_error_msg("Error in vertex fixing \n");
                bool try_failed = false;
                const brep* tb = separated_solid_of(trial.items, 0);
                const int nf = tb ? tb->nfaces[0] : 0;
                for (int j = 0; j < nf && !try_failed; ++j) {
                    int face_id = tb->faceid[j];
                    face* f = static_cast<face*>(trial.items[face_id].data);
                    // The mark holds the index of the surface in the caller's entries, not in the
                    // trial block, or 0 when there is no face map.
                    trial.items[f->surfid].mark = have_map ? map_surfaces[k] : 0;
                    separated_capture e;
                    e.begin();
                    int tag = -1, ifail = 0, state = 0;
                    int rc = create_face_sheet_body_ps(trial.items, face_id, &tag, &ifail, &state);
                    if (rc != 0 && ps_check) {
                        if (mark_valid) {
                            int r = 0;
                            ROLBLM(&r);
                        }
                        // The second attempt runs with the check off. A sheet obtained this way is
                        // treated as badly prepared and must also get through
                        // split_badly_prepared_sheet_ps before it counts as made.
                        ps_check = 0;
                        badly_prepared = true;
                        separated_capture f2;
                        f2.begin();
                        rc = create_face_sheet_body_ps(trial.items, face_id, &tag, &ifail, &state);
                        if (rc != 0) {
                            // The repeat failed too, so the check is restored and the messages of
                            // the first attempt are the ones kept.
                            ps_check = saved_check;
                            badly_prepared = false;
                            f2.discard();
                            e.keep();
                        } else {
                            // The repeat worked, so the first attempt's messages are emptied out
                            // of `e` and those of the repeat take their place.
                            f2.empty_outer(e);
                            f2.keep();
                            e.keep();
                        }
                    } else {
                        e.keep();
                    }
                    const int he_id = entries[have_map ? map_faces[k] : solid_id].he_id;
                    if (rc == 0 && badly_prepared && split_badly_prepared_sheet_ps(tag) != 0) {
                        ++*faces_failed;
                        ++failed_here;
                        continue;
                    }
                    if (rc == 0) {
                        // The patch number runs over all separated parts of the piece, so several
                        // bodies made from one original face can be told apart in the output.
                        ++piece_face_bodies;
                        if (have_map && (sub_ids.size() > 1 || nf > 1))
                            print_info_msg("gco %d patch %d PS id %d ent type face body\n", map_faces[k], piece_face_bodies, tag);
                        else if (have_map)
                            print_info_msg("gco %d PS id %d ent type face body\n", map_faces[k], tag);
                        else
                            print_info_msg("gco %s %d PS id %d ent type face body\n", ps_id_label(),
                                           trial.items[face_id].he_id, tag);
                        if (pssimp) {
                            int token = 13681, simplified = 0, si = 0;
                            SIMPEN(&tag, &token, &simplified, &si);
                            // A failed simplification is just reported; the sheet itself is still
                            // added to the result.
                            if (si)
                                print_info_msg("Error %d trying to Simplify Body Tag %d\n", si, tag);
                            else if (simplified > 0)
                                print_info_msg("%d Geometry Items Simplified in Body tag %d\n", simplified, tag);
                        }
                        tags[(*count)++] = tag;
                        ++*faces_made;
                        continue;
                    }
                    // When another try remains, a face that cannot be made ends this one without
                    // an error message or a failure count.
                    if (csgfix && t < tries - 1) {
                        try_failed = true;
                        break;
                    }
                    if (badly_prepared) print_error_msg("Error in preparation of open solid for Parasolid\n");
                    print_error_msg("Failure to create face for solid face %s %d\n", ps_id_label(), he_id);
                    // Copied here when the piece came apart into several faces, so the failing
                    // patch can be seen by itself. For a single face the copy made after the piece
                    // already shows it, and a second one would be a duplicate.
                    if (sub_ids.size() > 1 || nf > 1) copy_face_geometry_coloured(&errors, &error_layer, trial.items, face_id);
                    error_count = 1;
                    ++*faces_failed;
                    ++failed_here;
                    if (create_wire) {
                        print_info_msg("Attempting to transfer face geometry as surface and wire body\n");
                        int assembly = -1;
                        if (create_face_wire_bodies_ps(trial.items, face_id, &assembly) != 0) {
                            print_info_msg("Failure to create wire for face  face %s %d\n", ps_id_label(), he_id);
                        } else {
                            print_info_msg("gco %s %d PS id %d ent type wire body\n", ps_id_label(), he_id, assembly);
                            // The wire assembly joins the output although the face still counts as
                            // failed, so a closed solid with such a face is sewn as case 2.
                            tags[(*count)++] = assembly;
                        }
                    }
                }
                separated_free_block(&trial);
                if (try_failed && t < tries - 1) {
                    if (mark_valid) {
                        int r = 0;
                        ROLBLM(&r);
                        print_info_msg(r == 0 ? "Roll back for next try successful\n" : "Roll back for next try not successful\n");
                    }
                    // The factors alternate between 5 and 2. In millimetres the five tries of
                    // `csgfix` use .0025, .0125, .025, .125 and .25.
                    u *= (t == 0 || t == 2) ? 5 : 2;
                    d.discard();
                    continue;
                }
                if (t > 0) print_info_msg("Face creation successful for try %d with tolerance %f\n", t, u);
                d.keep();
                break;
            }
            c.keep();
        }
        ps_check = saved_check;
        if (error_count == 0) {
            // For a piece without errors the messages gathered in `a` before the separation are
            // dropped, and those from making the bodies are kept.
            b.empty_outer(a);
            b.keep();
            a.keep();
            error_count = saved_error;
        } else {
            b.keep();
            a.keep();
            const brep* pb2 = separated_solid_of(pieces.block.items, p);
            if (pb2 && pb2->nshells > 0 && pb2->nfaces[0] > 0)
                copy_face_geometry_coloured(&errors, &error_layer, pieces.block.items, pb2->faceid[0]);
        }
    }

    // Classing and sewing.
    std::vector<int> bodies(static_cast<size_t>(*count) + 1), assemblies(static_cast<size_t>(*count) + 1);
    int nbodies = 0, nassemblies = 0;
    class_sew_tags_ps(tags, *count, bodies.data(), &nbodies, assemblies.data(), &nassemblies, true);
    // Bodies of grouped faces are returned as made, one by one, even when sewing is switched on.
    if (grouped) {
        print_info_msg("PS write - Auto Skipping Sew - grouped faces\n");
    } else if (pssew && nbodies >= 2 && !split_brep) {
        // Case 1 needs a closed solid with no failed face, and is the one in which sewing passes
        // are retried and voids subtracted. A closed solid with failures is case 2 and anything
        // else is case 3.
        const int sew_case = solid_type == GCO_BREP_CLOSED ? (failed_here == 0 ? 1 : 2) : 3;
        std::vector<int> all(bodies.begin(), bodies.begin() + nbodies);
        // The tags are rewritten with bodies first and wire assemblies after them; the sewing
        // function separates the two again by itself.
        all.insert(all.end(), assemblies.begin(), assemblies.begin() + nassemblies);
        for (size_t i = 0; i < all.size(); ++i) tags[i] = all[i];
        *count = static_cast<int>(all.size());
        sew_separated_face_bodies_ps(sew_case, tags, count);
    }

    if (const char* offset = std::getenv("QN_OFFSET_BODY")) {
        if (*count > 0) {
            double distance = std::atof(offset);
            // Text that is not a number reads as 0 and so falls back to 5, as does anything
            // outside 0.001 to 10000; "2.5" is used as given. The offset is applied to the first
            // body of the result, and its outcome is printed without affecting the return value.
            if (distance < 0.001 || distance > 10000) distance = 5;
            int state = 0, ifail = 0, body = tags[0];
            OFFABY(&body, &distance, &state, &ifail);
            print_info_msg("OFFABY returns ifail = %d, state = %d\n", ifail, state);
        }
    }
    // The collected geometry is written out on request through the environment variable; the block
    // itself is released in either case.
    if (errors.count > 0 && std::getenv("DEBUG_FIX_SOLID")) {
        if (char* path = write_face_error_data_ps(&errors, solid_id)) {
            print_error_msg("Error data created in %s\n", path);
            std::free(path);
        }
    }
    free_gco_block(&errors);
    return *count > 0 ? 0 : -1;
}
