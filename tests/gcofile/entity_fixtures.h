// Sample records of the annotation, dimension, primitive and material entities for the GCO
// file tests: every field set to a value of its own, every nested record and list present.
#pragma once

#include "model/gco_block.h"

#include <vector>

struct psol;
struct dimension2;

// A primitive of the given kind with every field of its sub-record filled (directions of
// unit length, so that a read gives them back unchanged).
psol* make_sample_psol(int prim_type);
// A PMI annotation with appearance (and a dual value format when `dual`), two values, a text
// block with a string, frame and score, line, arc, reference and unknown-kind graphics, a
// symbol and a datum.
dimension2* make_sample_dimension2(bool dual);

// One entry of every annotation, dimension, primitive (every kind) and material type, plus
// a csol; he_ids from 500 up. With `absent_material` a material entry without record too.
std::vector<gco_data> make_sample_annotation_entries(bool absent_material = false);

// Frees the records, headers and lists of entries made above (not the array).
void free_sample_entries(std::vector<gco_data>& items);

entity_header* make_sample_header(int type);
