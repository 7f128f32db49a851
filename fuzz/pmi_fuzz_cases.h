// Fuzz cases over the texts the PMI writer takes from the model; shared by the libFuzzer
// targets and by the test that replays the committed corpus. Each returns 0.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes as a UTF-8 text and as gco codes through the conversions between gco codes,
// code points, UTF-8, PMI markup and stroke-font markup.
int fuzz_pmi_text_case(const uint8_t* data, size_t size);
// The bytes as the PMI attribute filter file, loaded and searched.
int fuzz_pmi_attr_map_case(const uint8_t* data, size_t size);
// The bytes as the association-string attribute of a written note.
int fuzz_pmi_association_case(const uint8_t* data, size_t size);
// The bytes as the rows of a feature control frame (a line feed ends a string, a form feed a
// row); also the numeric value text of every string.
int fuzz_pmi_fcf_case(const uint8_t* data, size_t size);
// The first bytes as the note's justification, frame kind and attribute sizes, the rest as
// the note text laid out by the exported note frame.
int fuzz_pmi_tess_case(const uint8_t* data, size_t size);
