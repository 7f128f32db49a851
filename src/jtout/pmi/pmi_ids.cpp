/*
 * Starts the shared PMI counter at 0, so the first id is 1.
 */
#include "jtout/pmi/pmi_ids.h"

int pmi_id_counter = 0;
