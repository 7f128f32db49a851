// The solid processing summary: a table, at the end of an XT B-rep export, of how many
// B-rep solids were written, which failed with how many faces, and how the open solids
// fared.
#pragma once

// Prints the summary from the B-solid records and the open-solid counters: through the
// INFO printer in the text forms (the caller forces INFO on), as elements written
// straight into the progress file in XML form. Nothing when there are neither records
// nor open solids.
void print_solid_processing_summary();
