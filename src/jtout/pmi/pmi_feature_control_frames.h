// Semantic data of feature control frames (geometric tolerances), read from the rows of the
// linked semantic dimension2's text: characteristic, compartments, datum references, free texts.
#pragma once

#include "model/gco_block.h"

class JtkHierarchy;

// The JT characteristic value of a gco symbol code (151 .. 164), -1 for any other code.
int pmi_characteristic_of_code(int code);
// Fills the feature control frame the stroked writer made, from the record of `linked` (only
// when it is positive). Returns pmi_id_counter unchanged.
int put_pmi_feature_control_frame(JtkHierarchy* part, gco_data* entries, int gco_id, int linked,
                                  const attributes* list);
