// The fuzz case of the facet generator, shared by the libFuzzer target and the test that
// replays its committed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: a GCO file (text or binary) holding one face of a B-rep solid or one standalone
// surface. It is read into a block and every face and standalone surface of it is
// facetted; a facet with an index outside its record's points stops the run. Returns 0.
int fuzz_facet_case(const uint8_t* data, size_t size);
