// Structure print of a material record, one line per field and per parameter value.
#pragma once

struct material;

// Writes the material's fields, its analysis and render parameters and their values
// through print_info_msg, between the structure header and END lines. Nothing for null.
void print_gco_material(const material* rd);
