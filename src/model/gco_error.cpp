// The entity library's error line. It goes to standard output, not to the progress
// file, so that library failures stay visible even before the progress file is open.
#include "model/gco_block.h"

#include <cstdio>

static const char* const gco_error_texts[] = {
    "NO ERROR FOUND",
    "BAD OBJECT TYPE",
    "BAD ARGUMENT SENT TO CREATELIB",
    "BAD ARGUMENT SENT TO MODIFYLIB",
    "BAD ARGUMENT SENT TO COPYLIB",
    "BAD GCO POINTER FOUND",
    "MALLOC / REALLOC RETURNED A NULL POINTER",
    "NULL POINTER",
};

void print_gco_error(int code, const char* routine_name)
{
    const int n_texts = static_cast<int>(sizeof gco_error_texts / sizeof gco_error_texts[0]);
    const char* text = (code >= 0 && code < n_texts) ? gco_error_texts[code] : "UNKNOWN ERROR";
    std::printf("\n%%GCO_ERR%% %d in Function [%s]\n [%s]\n", code, routine_name ? routine_name : "", text);
    std::fflush(stdout);
}
