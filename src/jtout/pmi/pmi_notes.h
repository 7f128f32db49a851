// Semantic data of notes, datum feature symbols and datum targets, filled into the JT PMI entity
// that the stroked writer made for the same dimension2.
#pragma once

#include "model/gco_block.h"

class JtkHierarchy;

// Each returns pmi_id_counter unchanged. The record is the dimension2 of `gco_id`, or that of
// `linked` when it is positive and differs.
int put_pmi_note(JtkHierarchy* part, gco_data* entries, int gco_id, int linked, const attributes* list);
int put_pmi_datum_feature_symbol(JtkHierarchy* part, gco_data* entries, int gco_id, int linked,
                                 const attributes* list);
int put_pmi_datum_target(JtkHierarchy* part, gco_data* entries, int gco_id, int linked, const attributes* list);
