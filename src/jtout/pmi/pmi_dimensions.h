// Semantic data of dimensions (kind, standard, precision, value and tolerances, dual values,
// dimension texts, leaders from the extension lines) and of surface finish symbols.
#pragma once

#include "model/gco_block.h"

#include <string>

class JtkHierarchy;
struct dimension2_value_format;

// The dual tolerance text of a value: "%f" cut to the dual precision, trailing zeros removed
// when the dual format suppresses them, the decimal separator of the first value format.
std::string format_dual_tolerance(double value, const dimension2_value_format* dual, const dimension2_value_format* first);
// Each returns pmi_id_counter unchanged. The record is that of `linked` when it is positive and
// differs from `gco_id`.
int put_pmi_dimension(JtkHierarchy* part, gco_data* entries, int gco_id, int linked, const attributes* list);
int put_pmi_surface_finish(JtkHierarchy* part, gco_data* entries, int gco_id, int linked, const attributes* list);
