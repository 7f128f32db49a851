// Progress-file capture of the constraint tests.
#include "trace_capture.h"

#include "brep/fitting/repair_trace.h"
#include "geom/eval/geom_test_support.h"
#include "model/message_printers.h"

std::string capture_fix_trace(const std::function<void()>& f)
{
    reset_printer_switches();
    debug_on = 1;
    return capture_progress_lines([&] {
        // The flag is raised inside the capture, so that only what f writes is traced, and lowered
        // before it ends.
        fix_solid_trace = 1;
        f();
        fix_solid_trace = 0;
    });
}
