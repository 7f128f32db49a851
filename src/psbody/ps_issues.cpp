// Kernel issue list and summary, kernel error names, the builders' error return and the kernel
// fault signal handler.
#include "psbody/ps_issues.h"

#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "geom/eval/base/structure_dumps.h"
#include "model/attributes.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"

// Collects kernel issues as text lines until a summary prints and frees them, formats error
// messages for the builders, and deals with signals that arrive during a run. Recording and
// summary share the slot table and this counter, which is also the index of the next slot, so both
// must be reset together. The signal path builds its lines in stack buffers and writes them
// straight to descriptors, then either returns to the interrupted code or leaves the process. The
// face dump stands apart: it follows one face from its gco record to kernel edges, vertices and
// points.
int ps_issue_count = 0;

namespace {

// The last slot is kept for the overflow notice, so 255 issues can keep their own text.
constexpr int kIssueSlots = 256;
// Owned heap strings; a null slot is empty or had no memory for its line.
char* issue_lines[kIssueSlots] = {};

struct ki_error_row {
    int code;
    const char* name;
};

// Searched from the top by code, so the rows need no particular order, but a repeated code would
// only ever give its first name.
const ki_error_row ki_error_names[] = {
    {1, "KI_bad_angle"}, {3, "KI_radii_both_0"}, {4, "KI_cone_too_sharp"}, {61, "KI_no_geometry"},
    {96, "KI_missing_geom"}, {103, "KI_corrupt_body"}, {105, "KI_bad_geom_topol"}, {106, "KI_negative_body"},
    {120, "KI_bad_parameter"}, {129, "KI_discontinuous_surface"}, {131, "KI_discontinuous_curve"},
    {132, "KI_order_lt_2"}, {141, "KI_su_self_intersect"}, {157, "KI_cant_do_intersect"},
    {531, "KI_closed_faces"}, {532, "KI_at_singularity"}, {546, "KI_invalid_bodies"}, {547, "KI_non_manifold"},
    {911, "KI_bad_position"}, {915, "KI_not_on_surface"}, {925, "KI_radius_eq_0"}, {926, "KI_radius_too_large"},
    {927, "KI_distance_too_large"}, {930, "KI_bad_precision"}, {941, "KI_bad_end_points"},
    {942, "KI_crossing_edge"}, {943, "KI_crossing_vertex"}, {944, "KI_bad_vertex"}, {952, "KI_coplanar"},
    {962, "KI_non_orth_matrix"}, {969, "KI_all_faces_in_body"}, {978, "KI_bad_knots"},
    {979, "KI_bad_derivative"}, {980, "KI_wrong_number_knots"}, {981, "KI_wrong_number_derivs"},
    {983, "KI_repeated_knots"}, {985, "KI_insufficient_curves"}, {986, "KI_bad_curves"}, {987, "KI_bad_order"},
    {988, "KI_insufficient_points"}, {992, "KI_incompatible_curves"}, {993, "KI_cant_make_bspline"},
    {996, "KI_face_not_planar"}, {999, "KI_invalid_geometry"}, {1001, "KI_too_many_control_pts"},
    {1012, "KI_bad_degen_vertices"}, {1013, "KI_not_on_edge"}, {1019, "KI_topol_not_from_body"},
    {1026, "KI_solid_body"}, {1028, "KI_wrong_number_edges"}, {1031, "KI_edges_intersect"},
    {1032, "KI_not_in_same_body"}, {1034, "KI_cu_self_intersect"}, {1041, "KI_bodies_dont_knit"},
    {1043, "KI_bad_tolerance"}, {1044, "KI_cant_extract_geom"}, {1056, "KI_curve_already_trimmed"},
    {1057, "KI_curve_too_short"}, {1059, "KI_duplicate_item"}, {1060, "KI_failed_to_trim"},
    {1061, "KI_unsuitable_loop"}, {1063, "KI_failed_to_create_sp"}, {1064, "KI_tolerances_too_tight"},
    {1071, "KI_general_body"}, {1072, "KI_bad_thickness"}, {1073, "KI_non_smooth_edge"},
    {1074, "KI_degenerate_vertex"}, {1076, "KI_crossing_face"}, {1078, "KI_empty_body"},
};

char error_name_buffer[80];

const char* const kRule = "--------------------------------------------------------------------------------\n";

// ---- async-signal-safe output of the handler -----------------------------------------------

// Appends text to buf (capacity cap, always terminated).
void sig_append(char* buf, size_t cap, const char* text)
{
    // The end is found from the terminator, so buf must already hold a terminated string; callers
    // start theirs with "" or a literal. Text that does not fit is cut, leaving one byte for the
    // terminator.
    size_t n = std::strlen(buf);
    while (*text && n + 1 < cap) buf[n++] = *text++;
    buf[n] = '\0';
}

void sig_append_int(char* buf, size_t cap, long value)
{
    char digits[24];
    int k = 0;
    // Negating in unsigned arithmetic keeps the most negative long defined; the sign is put back
    // below from value.
    unsigned long v = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    // Digits come out lowest first, so 120 is stored as 0, 2, 1 and turned round by the second
    // loop. Testing after the first pass makes 0 print as one digit.
    do {
        digits[k++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && k < 22);
    char out[26];
    int m = 0;
    if (value < 0) out[m++] = '-';
    while (k) out[m++] = digits[--k];
    out[m] = '\0';
    sig_append(buf, cap, out);
}

void sig_write(int fd, const char* text)
{
    size_t n = std::strlen(text);
    while (n > 0) {
        // One write may take only part of the text, so the rest is sent again from where it
        // stopped; an error ends the output silently.
        ssize_t w = write(fd, text, n);
        if (w <= 0) return;
        text += w;
        n -= static_cast<size_t>(w);
    }
}

// One line on the screen and through the ERROR printer (the progress file's descriptor).
void sig_line(const char* text)
{
    if (screenprint_on) sig_write(STDOUT_FILENO, text);
    // The descriptor is used directly, past the stream's buffer, so text still waiting in that
    // buffer can land in the file after this line.
    FILE* progress = progress_stream;
    if (errors_on && progress) sig_write(fileno(progress), text);
}

void ps_signal_entry(int signal_number, siginfo_t* info, void*)
{
    // Missing signal details count as code 0, which takes the resumable road for SIGFPE and
    // SIGILL.
    int code = info ? info->si_code : 0;
    // A SIGFPE or SIGILL raised by the faulting instruction itself (si_code above 0) would fault
    // again on return: it ends the run like a fatal signal. Sent ones (kill, raise) resume.
    if ((signal_number == SIGFPE || signal_number == SIGILL) && code > 0) {
        char line[160] = "";
        sig_append(line, sizeof line, "SIGNAL ");
        sig_append_int(line, sizeof line, signal_number);
        sig_append(line, sizeof line, " CODE ");
        sig_append_int(line, sizeof line, code);
        sig_append(line, sizeof line, " caught by Parasolid signal handler \n");
        sig_line(line);
        // The kernel routine takes its arguments by address, so even a constant needs a variable.
        // The lines after the call run only if it returns.
        int two = 2, ifail = 0;
        KABORT(&two, &ifail);
        sig_line("Attempt to restart after catastrophic error has failed\n");
        sig_line("Program terminating\n");
        // _exit runs no exit handlers and flushes no streams. A waiting parent sees only the low
        // eight bits of the status, which for -999 is 25.
        _exit(-999);
    }
    handle_ps_signal(signal_number, code);
}

}  // namespace

const char* get_ki_error_name(int code)
{
    for (const ki_error_row& row : ki_error_names) {
        if (row.code == code) {
            std::snprintf(error_name_buffer, sizeof error_name_buffer, "%s", row.name);
            return error_name_buffer;
        }
    }
    std::snprintf(error_name_buffer, sizeof error_name_buffer, "PS code %d - needs mapping to string!", code);
    return error_name_buffer;
}

void record_ps_issue(const char* message, int gco_id, int tag, int code)
{
    // The name is looked up before the early return, so the shared name buffer changes even when
    // nothing is recorded.
    const char* name = get_ki_error_name(code);
    if (!report_issues || !message) return;
    if (ps_issue_count < kIssueSlots - 1) {
        // The 160 spare bytes cover the longest tail: a name of 79 characters, 19 of brackets and
        // labels and two integers of up to 11 make 120, plus the terminator.
        size_t cap = std::strlen(message) + 160;
        char* line = static_cast<char*>(std::malloc(cap));
        if (line) {
            if (gco_id >= 0 && tag >= 0)
                std::snprintf(line, cap, "%s [%s] GCO ID %d PS TAG %d", message, name, gco_id, tag);
            else if (tag >= 0)
                std::snprintf(line, cap, "%s [%s] PS TAG %d", message, name, tag);
            else if (gco_id >= 0)
                std::snprintf(line, cap, "%s [%s] GCO ID %d", message, name, gco_id);
            else
                std::snprintf(line, cap, "%s [%s]", message, name);
            // The counter is visible to other code, so a slot may be reached again while it still
            // holds an old line.
            std::free(issue_lines[ps_issue_count]);
            issue_lines[ps_issue_count] = line;
        }
    } else if (ps_issue_count == kIssueSlots - 1) {
        std::free(issue_lines[kIssueSlots - 1]);
        issue_lines[kIssueSlots - 1] = strdup("Max PS Issues Found !");
    }
    // Counted even when no line could be stored, so the summary's total can exceed the lines it
    // lists.
    ++ps_issue_count;
}

const char* ps_issue_line(int i)
{
    return i >= 0 && i < kIssueSlots ? issue_lines[i] : nullptr;
}

void print_ps_issue_summary()
{
    // Copied because the counter is zeroed before the last line tests it.
    int count = ps_issue_count;
    if (report_issues) {
        // The summary must appear even when info output is off, so the switch is forced on and
        // restored afterwards.
        int kept_info = info_on;
        info_on = 1;
        print_info_msg("%s", kRule);
        print_info_msg("---- PS ISSUES RECORDED = [%d] -------------------------------------------------\n", count);
        print_info_msg("---- cross check PS Tags to GCO IDs in log file - run with   'gco_tag_map' -----\n");
        print_info_msg("---- then search log for lines containing 'GCO_TAG_MAP' to map TAGS to GCO -----\n");
        print_info_msg("%s", kRule);
        // Stops at slot 254 and skips slots without a line. With 255 issues all are listed; from
        // 256 on, the message below stands in for the rest.
        for (int i = 0; i < count && i < kIssueSlots - 1; ++i)
            if (issue_lines[i]) print_info_msg("[%d] - %s\n", i, issue_lines[i]);
        if (count > kIssueSlots - 1) print_info_msg("TOO MANY ERRORS TO REPORT!\n");
        print_info_msg("%s", kRule);
        info_on = kept_info;
    }
    // Runs with reporting off too, so lines kept before the switch changed are not carried into
    // the next summary.
    for (char*& line : issue_lines) {
        std::free(line);
        line = nullptr;
    }
    ps_issue_count = 0;
    if (count > 0) ++error_count;
}

int report_error_ps(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign inside it is not read as a format
    // again.
    print_error_msg("%s", text);
    return -1;
}

void install_ps_signal_handler()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = ps_signal_entry;
    // SA_SIGINFO selects the three-argument handler, which needs si_code to tell a raised fault
    // from a sent signal. Without SA_RESETHAND the handler stays installed after a resumed signal.
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGSEGV, SIGINT, SIGILL, SIGFPE}) sigaction(s, &action, nullptr);
}

void handle_ps_signal(int signal_number, int code)
{
    char line[160] = "";
    sig_append(line, sizeof line, "SIGNAL ");
    sig_append_int(line, sizeof line, signal_number);
    sig_append(line, sizeof line, " CODE ");
    sig_append_int(line, sizeof line, code);
    sig_append(line, sizeof line, " caught by Parasolid signal handler \n");
    sig_line(line);
    int two = 2, ifail = 0;
    KABORT(&two, &ifail);
    // Reached only when KABORT returns. These three signals go back to the interrupted code, which
    // is why ps_signal_entry must keep instruction faults away from here.
    if (signal_number == SIGINT || signal_number == SIGILL || signal_number == SIGFPE) {
        char failure[80] = "Error - KABORT failure ";
        sig_append_int(failure, sizeof failure, ifail);
        sig_append(failure, sizeof failure, "\n");
        sig_line(failure);
        char resume[96] = "Attempt to resume after system error code ";
        sig_append_int(resume, sizeof resume, signal_number);
        sig_append(resume, sizeof resume, "\n");
        sig_line(resume);
        // Assigned, not added: a count of 5 also becomes 1.
        error_count = 1;
        return;
    }
    // A SIGSEGV ends here, since returning from a real one would repeat the same bad access.
    sig_line("Attempt to restart after catastrophic error has failed\n");
    sig_line("Program terminating\n");
    _exit(-999);
}

// The tags array holds faces and edges in two runs: tags[face_start + i] belongs to the solid's
// faceid[i], and tags[edge_start + j] to edge_ids[j]. Both pairs must keep the same order, or the
// dump describes the wrong entity.
void debug_print_face_ps(int face_tag, const double* fault_point, gco_data* entries, int solid_id, const int* tags,
                         int face_start, int nfaces, int edge_start, int nedges, const int* edge_ids)
{
    if (!std::getenv("DEBUG_PRINT_FACE") || nfaces <= 0 || !entries) return;
    const brep* solid = static_cast<const brep*>(entries[solid_id].data);
    if (!solid) return;
    // Turns kernel lengths back into model units: with a scale_factor of 1000, a kernel distance
    // of .002 prints as 2.
    const double sf = scale_factor;
    for (int i = 0; i < nfaces; ++i) {
        if (tags[face_start + i] != face_tag) continue;
        int face_id = solid->faceid[i];
        const face* f = static_cast<const face*>(entries[face_id].data);
        if (!f) continue;
        print_debug_msg("Debug face info for face %d\n", face_id);
        print_debug_msg(" in region of X %.9f Y %.9f Z %.9f\n", fault_point[0] * sf, fault_point[1] * sf,
                        fault_point[2] * sf);
        print_gco_face(f);
        print_gco_surface(entries, f->surfid);
        // The edge list is flat across the face's domains, so their counts are added: domains of 4
        // and 3 edges give 7 uses. An edge used twice is printed twice.
        int uses = 0;
        for (int d = 0; d < f->ndom; ++d) uses += f->nedges[d];
        for (int u = 0; u < uses; ++u) {
            int e = f->edgeptr[u];
            if (e <= 0) continue;
            int j = 0;
            while (j < nedges && edge_ids[j] != e) ++j;
            // An edge outside edge_ids has no kernel tag to ask about.
            if (j == nedges) continue;
            int tag = tags[edge_start + j], ifail = 0;
            int position = 0;
            if (find_attribute(entries, e, 5001, &position) == 0) {
                double value = 0;
                int n = 1;
                get_double_attribute_values(entries, e, position, &n, &value);
                print_debug_msg("   Edge %d offset attribute %f\n", e, value);
            }
            double tol = 0;
            OUTLEN(&tag, &tol, &ifail);
            print_debug_msg("   Edge tag %d defined tolerance %f\n", tag, tol * sf);
            double dist = 0, nearest[3] = {0, 0, 0};
            CLPTEN(fault_point, &tag, &dist, nearest, &ifail);
            print_debug_msg("   Offset of error point to edge %f at X %.4f Y %.4f Z %.4f\n", dist * sf, nearest[0] * sf,
                            nearest[1] * sf, nearest[2] * sf);
            int cls = 5001, list = 0, count = 0;
            IDCOEN(&tag, &cls, &list, &count, &ifail);
            // Exactly two vertices are needed for the fixed array below. This early way out must
            // delete the list itself, because the normal deletion is skipped.
            if (ifail || count != 2) {
                print_error_msg("Edge trace error for vertices\n");
                if (list > 0) DELENT(&list, &ifail);
                continue;
            }
            int vertices[2] = {0, 0}, one = 1;
            GTTGLI(&list, &one, &count, vertices, &ifail);
            // The deletion gets its own failure code so that it does not overwrite the result of
            // GTTGLI, tested next.
            int f2 = 0;
            DELENT(&list, &f2);
            if (ifail) {
                print_error_msg("Vertex trace error for vertex list\n");
                continue;
            }
            // Goes from vertex to point to coordinates; a failure at one step drops this vertex
            // only, and the other is still tried.
            for (int v : vertices) {
                int point = 0;
                IDPOFV(&v, &point, &ifail);
                if (ifail || point <= 0) {
                    print_error_msg("Point trace error for vertex\n");
                    continue;
                }
                double xyz[3];
                OUTPOI(&point, xyz, &ifail);
                if (ifail) {
                    print_error_msg("Point coords read error for vertex\n");
                    continue;
                }
                print_debug_msg("      Vertex tag %d coords X %.4f Y %.4f Z %.4f\n", v, xyz[0] * sf, xyz[1] * sf, xyz[2] * sf);
                double vt = 0;
                OUTLEN(&v, &vt, &ifail);
                print_debug_msg("             defined tolerance %f\n", vt * sf);
            }
        }
    }
}
