// What the kernel side shares for telling what went wrong: the run-wide list of kernel issues
// and its summary, the names of kernel error codes, the error return of the body builders and
// the signal handler that catches faults raised inside kernel calls.
#pragma once

// Switches set by the option words `report_issues` / `report_issues_off` (the settings
// `report_issues` and `gco_tag_map` of model/settings.h hold them).

// Number of issues recorded since the last summary (it goes on rising past the kept lines).
extern int ps_issue_count;

// The name of a kernel error code ("KI_bad_angle" ...), or "PS code <n> - needs mapping to
// string!" for a code without a name. The text lives in one buffer that the next call reuses.
const char* get_ki_error_name(int code);

// Keeps one line "<message> [<name>]" followed by the identifiers that are not negative, while
// `report_issues` is on and the message is present; slot 255 reads "Max PS Issues Found !" and
// later issues are only counted.
void record_ps_issue(const char* message, int gco_id, int tag, int code);

// Prints the recorded issues (when `report_issues` is on), empties the list and raises the
// run's error count by one when any issue was recorded.
void print_ps_issue_summary();

// The kept line of slot i (0 .. 255), null when empty; for tests.
const char* ps_issue_line(int i);

struct gco_data;
// With DEBUG_PRINT_FACE set and faces in the solid: the DEBUG dump of the face that a check
// fault named (its gco face and surface, then each of its edges and their vertices with their
// tolerances and distances to the fault point, lengths in model units).
void debug_print_face_ps(int face_tag, const double* fault_point, gco_data* entries, int solid_id, const int* tags,
                         int face_start, int nfaces, int edge_start, int nedges, const int* edge_ids);

// Prints the formatted message through the ERROR printer and returns -1.
int report_error_ps(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs handle_ps_signal for SIGSEGV, SIGINT, SIGILL and SIGFPE (with sigaction).
void install_ps_signal_handler();

// The handler: a SIGINT, or a SIGFPE or SIGILL sent by a process (kill, raise), resumes with the
// run's error count at 1; any other signal, and a SIGFPE or SIGILL raised by a faulting
// instruction (which would fault again on return), ends the process with exit code -999.
// Its lines are written with async-signal-safe calls only.
void handle_ps_signal(int signal_number, int code);
