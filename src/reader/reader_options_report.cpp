// The reader's options report: the translator's shared rows, then the rows of the options
// only the reader acts on, last the GCO output form, facet preparation and forced unit.
#include "reader/reader_options_report.h"

#include "gcofile/gco_file.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/option_words.h"
#include "model/options_report.h"
#include "model/settings.h"
#include "reader/reader_options.h"

// Hands back the result of post_process_options unchanged; reader_main ignores it. It has to run
// before print_reader_options, so that the report shows the settings as the mask step leaves them.
int apply_mask_file(const char* mask_file_name)
{
    return post_process_options(mask_file_name);
}

// Each row depends on its own setting alone, so a run that sets none of these options adds no rows
// here.
static void print_reader_rows()
{
    // The path spans both right-hand columns: 18 + 3 for the separator + 32 = 53 characters. A
    // longer path is not cut and pushes the border out.
    if (project_file) print_opts_msg("| Project File  | %-53s |\n", project_file);
    if (ignore_migration) print_opts_msg("| Ignore Migrate| ON                 | Ignore any request for Migration |\n");
    if (output_rzf) print_opts_msg("| output rzf    | ON                 | Retain RZF file (debug option)   |\n");
    // The label is wider than the 13-character first column, so it continues on a second row.
    if (disable_face_colours) {
        print_opts_msg("| disable_face_ | ON                 | Do not write face colours        |\n");
        print_opts_msg("| colours       |                    |                                  |\n");
    }
    if (read_excluded) print_opts_msg("| read_excluded | ON                 | Read excluded assembly nodes     |\n");
    if (reverse_cone) print_opts_msg("| reverse cone  | ON                 | Advanced option - face/surf dirs |\n");
    if (reverse_torus) print_opts_msg("| reverse torus | ON                 | Advanced option - face/surf dirs |\n");
    if (pre_save) print_opts_msg("| pre save      | ON                 | For source data to be saved      |\n");
    // The test is inverted: properties are read by default, so the row appears only when the
    // setting is 0.
    if (!read_properties) print_opts_msg("| Properties    | OFF                | Suppress read of properties      |\n");
}

static void print_output_rows()
{
    if (gco_text_mode == 1) print_opts_msg("| ascii         | ON                 | Produce ASCII GCO file           |\n");
    else print_opts_msg("| binary        | ON                 | Produce BINARY GCO file          |\n");
    if (gco_facet_output) {
        // parse_output_word stores only a positive tolerance and otherwise leaves -1.0, the
        // writer's default. "rzf_prep 0.05" prints 0.05, while "rzf_prep ascii" prints the default
        // row and "ascii" is then parsed as its own option.
        if (facet_tol > 0.0) print_opts_msg("| rzf_prep tol  | %-7g            | Prepare rendering data           |\n", facet_tol);
        else print_opts_msg("| rzf_prep      | ON (default tol)   | Prepare rendering data           |\n");
    }
    // Code 0, the reset value, means no forced unit and prints no row; with several force_units
    // words the last one parsed wins.
    if (gco_units_code == 1) print_opts_msg("| force_units   | MM                 | Set model units as MM            |\n");
    else if (gco_units_code == 2) print_opts_msg("| force_units   | INCH               | Set model units as INCHES        |\n");
    else if (gco_units_code == 3) print_opts_msg("| force_units   | M                  | Set model units as METERS        |\n");
}

void print_reader_options(const char* mask_file_name)
{
    begin_options_report();
    print_shared_option_rows(mask_file_name, OPTIONS_REPORT_READER);
    print_reader_rows();
    print_output_rows();
    end_options_report();
}
