// Solid processing summary of an XT B-rep export, in text and XML form.
#include "driver/solid_summary.h"

#include "jtout/geometry/solid_results.h"
#include "model/message_printers.h"
#include "model/progress_file.h"

#include <cstdio>

// Counts the B-solid records by outcome and reports them, together with the open-solid counters,
// as text tables or as XML elements. The entry function walks the record list once for the totals
// and hands them to one of two printers, which walk the list again only when some solid failed.
// The records and counters are shared state that is only read here, so the call belongs after the
// last solid has been counted.
static const char* const SUMMARY_RULE = "|------------------------------------------------|\n";
// Serves as the row format of all three tables, so each use passes exactly three ints; the widths
// line up with the column headings.
static const char* const SUMMARY_ROW = "|%7d      |%7d           |%7d        |\n";

static void print_summary_text(int n_solids, int n_successful)
{
    print_info_msg("\n");
    print_info_msg("%s", SUMMARY_RULE);
    print_info_msg("|     Solid Processing Summary                   |\n");
    print_info_msg("%s", SUMMARY_RULE);
    if (n_solids > 0) {
        print_info_msg("| B solids    | Successful       | Failed        |\n");
        print_info_msg("%s", SUMMARY_RULE);
        print_info_msg(SUMMARY_ROW, n_solids, n_successful, n_solids - n_successful);
        print_info_msg("%s", SUMMARY_RULE);
    }
    // With no records both counts are 0 and this table is skipped. With 5 solids of which 3
    // succeeded, the loop prints two rows, one per failed record.
    if (n_successful < n_solids) {
        print_info_msg("| Bsol gco id | Successful Faces | Failed Faces  |\n");
        print_info_msg("%s", SUMMARY_RULE);
        for (const b_solid_record* record = b_solid_records; record; record = record->next) {
            if (!record->success)
                print_info_msg(SUMMARY_ROW, record->gco_id, record->faces_written, record->faces_failed);
        }
        print_info_msg("%s", SUMMARY_RULE);
    }
    if (open_solids_processed > 0) {
        print_info_msg("| Open Solids | Successful Faces | Failed Faces  |\n");
        print_info_msg("%s", SUMMARY_RULE);
        print_info_msg(SUMMARY_ROW, open_solids_processed, open_solid_faces_written, open_solid_faces_failed);
        print_info_msg("--------------------------------------------------\n");
    }
}

static void print_summary_xml(int n_solids, int n_successful)
{
    FILE* out = progress_stream;
    // With no progress file open there is nowhere to write, and the XML form prints nothing.
    if (!out) return;
    std::fputs("<Solid_Processing_Summary>\n", out);
    if (n_solids > 0) {
        std::fprintf(out, "<B_Solid Description=\"Number of B Solids processed\"> %d </B_Solid>\n", n_solids);
        std::fprintf(out, "<B_Solid Description=\"Number of B Solids successful\"> %d </B_Solid>\n", n_successful);
        std::fprintf(out, "<B_Solid Description=\"Number of B Solids failed\"> %d </B_Solid>\n",
                     n_solids - n_successful);
    }
    if (n_successful < n_solids) {
        std::fputs("<Solid_Processing_Failure>\n", out);
        for (const b_solid_record* record = b_solid_records; record; record = record->next) {
            if (record->success) continue;
            std::fprintf(out, "  <B_Solid_Failure Description=\"B Solid GCO ID\"> %d </B_Solid_Failure>\n",
                         record->gco_id);
            std::fprintf(out, "  <B_Solid_Failure Description=\"Successful Faces\"> %d </B_Solid_Failure>\n",
                         record->faces_written);
            std::fprintf(out, "  <B_Solid_Failure Description=\"Failed Faces\"> %d </B_Solid_Failure>\n",
                         record->faces_failed);
        }
        std::fputs("</Solid_Processing_Failure>\n", out);
    }
    // The open-solid figures follow as a sibling element, not a child. When only open solids were
    // processed, the summary element closed here is empty.
    std::fputs("</Solid_Processing_Summary>\n", out);
    if (open_solids_processed > 0) {
        std::fputs("<Open_Solid_Process_Status>\n", out);
        std::fprintf(out, "<Open_Solid Description=\"Number of Open Solids processed\"> %d </Open_Solid>\n",
                     open_solids_processed);
        std::fprintf(out, "<Open_Solid Description=\"Number of Successful Faces\"> %d </Open_Solid>\n",
                     open_solid_faces_written);
        std::fprintf(out, "<Open_Solid Description=\"Number of Failed Faces\"> %d </Open_Solid>\n",
                     open_solid_faces_failed);
        std::fputs("</Open_Solid_Process_Status>\n", out);
    }
    // Pushes the elements out of the stdio buffer, so they reach the file even before it is
    // closed.
    std::fflush(out);
}

void print_solid_processing_summary()
{
    int n_solids = 0;
    int n_successful = 0;
    for (const b_solid_record* record = b_solid_records; record; record = record->next) {
        ++n_solids;
        if (record->success) ++n_successful;
    }
    // Either source alone is enough for a summary; with neither, not even the heading is printed.
    if (n_solids == 0 && open_solids_processed == 0) return;
    if (progress_xml_mode) print_summary_xml(n_solids, n_successful);
    else print_summary_text(n_solids, n_successful);
}
