// Message printers: one per message level, each writing to the progress file.
// (A minimal stand-in until the progress file and its printers are built: each printer
// writes the formatted message to `progress_stream` when it is open and returns 1.)
#pragma once

#include <cstdio>

extern FILE* progress_stream;   // the open progress file, null while closed

int print_error_msg(const char* format, ...);
int print_warn_msg(const char* format, ...);
int print_info_msg(const char* format, ...);
int print_debug_msg(const char* format, ...);
int print_read_msg(const char* format, ...);
int print_write_msg(const char* format, ...);
int print_opts_msg(const char* format, ...);
int print_header_msg(const char* format, ...);
int print_footer_msg(const char* format, ...);
int print_list_msg(const char* format, ...);
int print_screen_msg(const char* format, ...);
int print_continue_msg(const char* format, ...);
