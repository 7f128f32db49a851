// Message printers: one per message level, each under its own switch, writing to the
// progress file in its current form (plain, classified with a level word, or XML) and
// flushing it after every message. The screen printer writes to standard output; the
// continuation printer follows the fate of the printer called before it.
#pragma once

#include "model/progress_file.h"

#include <cstdio>

#define QN_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))

// Printer switches (1 on, 0 off), set by the option words; defaults in
// `reset_printer_switches`.
extern int errors_on;       // errors / noerrors
extern int warnings_on;     // warnings / nowarnings
extern int info_on;         // info / noinfo
extern int debug_on;        // debug / nodebug (default off)
extern int readents_on;     // readents / noreadents
extern int writeents_on;    // writeents / nowriteents
extern int options_on;      // options / nooptions
extern int header_on;       // header / noheader
extern int footer_on;       // footer / nofooter
extern int listents_on;     // listents / nolistents
extern int screenprint_on;  // screenprint / noscreenprint

// Switch of the printer called last (the continuation printer reads it). 0 at start-up.
extern int last_print_enabled;
// Stage markers on standard error: 1 after progress_bar, 11 after progress_bar_rd,
// 21 after progress_bar_wr; the READ and WRITE printers advance it.
extern int progress_bar_state;

// Sets every switch to its default (all on but debug) and clears `last_print_enabled`
// and `progress_bar_state`, as the command-line front end does before reading options.
void reset_printer_switches();

// Levelled printers. Each takes a format and its arguments like printf, writes only while
// its switch is on, `progress_stream` is open and the format is not null, and returns its
// switch value. The level prefix the caller's format starts with ("ERROR : ", "WARN - ",
// "INFO : " ...) is replaced by the printer's own level word in classified form and
// dropped in XML form; in plain form the message is written as formatted.
int print_error_msg(const char* format, ...) QN_PRINTF_FORMAT;
int print_warn_msg(const char* format, ...) QN_PRINTF_FORMAT;
int print_info_msg(const char* format, ...) QN_PRINTF_FORMAT;    // XML form: only inside an XML section
// 1 when print_info_msg writes a message now (its switch on, the progress file open and, in
// XML form, an XML section open), else 0: a caller may skip working out what only an INFO
// line would show.
int info_msg_written();
int print_debug_msg(const char* format, ...) QN_PRINTF_FORMAT;
int print_read_msg(const char* format, ...) QN_PRINTF_FORMAT;    // also writes the read stage marker
int print_write_msg(const char* format, ...) QN_PRINTF_FORMAT;   // also writes the write stage marker
// Rows of the options report ("|name|value|description|"): XML element qn_opt, only
// inside an XML section.
int print_opts_msg(const char* format, ...) QN_PRINTF_FORMAT;
// Header lines: qn_head inside the XML header section, else qn_info.
int print_header_msg(const char* format, ...) QN_PRINTF_FORMAT;
int print_footer_msg(const char* format, ...) QN_PRINTF_FORMAT;
// Rows of the entity listing: XML element qn_list with the columns as attributes.
int print_list_msg(const char* format, ...) QN_PRINTF_FORMAT;
// Console: standard output, flushed, under `screenprint_on`.
int print_screen_msg(const char* format, ...) QN_PRINTF_FORMAT;
// A follow-on line, written only when the printer called last was switched on; no level
// word, XML element qn_blank. Leaves `last_print_enabled` unchanged.
void print_continue_msg(const char* format, ...) QN_PRINTF_FORMAT;
