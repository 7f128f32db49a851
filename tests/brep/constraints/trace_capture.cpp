// Progress-file capture of the constraint tests.
#include "trace_capture.h"

#include "brep/fitting/repair_trace.h"
#include "model/message_printers.h"
#include "model/progress_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

std::string capture_fix_trace(const std::function<void()>& f)
{
    reset_printer_switches();
    debug_on = 1;
    FILE* saved = nullptr;
    char* path = nullptr;
    if (begin_progress_capture(&saved, &path) != 0) return "";
    fix_solid_trace = 1;
    f();
    fix_solid_trace = 0;
    std::fflush(progress_stream);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    end_progress_capture_discard(saved, path);
    return text.str();
}
