// The sewing's trace flag and trace printer, and the release of the slots it frees.

#include "brep/repair/sew_common.h"

#include "model/gco_entries.h"

#include <cstdarg>
#include <cstdio>

int sew_trace_flag = 0;

void sew_trace(const char* format, ...)
{
    if (!sew_trace_flag) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    print_info_msg("%s", line);
}

void sew_free_slot(gco_data* entries, int id)
{
    release_entry_contents(entries, id);
    entries[id].he_id = GCO_DEAD_DELETED;
}
