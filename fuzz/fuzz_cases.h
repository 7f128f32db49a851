// One fuzz case each for the configuration reader and the option-word parser; shared by
// the libFuzzer targets and by the test that replays the committed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: a tess.config text, optionally followed by a NUL byte and command words, one a
// line, then a NUL byte and an argument file's text, then a NUL byte and a mask file's text.
// The text is read as the run's configuration file (blocks, copy, key table), the words (and
// the argument file's) go through the command-line processing with it, and the mask file is
// applied. Returns 0.
int fuzz_config_reader_case(const uint8_t* data, size_t size);

// Input: option words, one a line (NUL bytes also separate). They are parsed as a run's
// word list, and each is also read as a number range and a layer selection. Returns 0.
int fuzz_option_words_case(const uint8_t* data, size_t size);

// Input: a CAD property mapping file, optionally followed by a NUL byte and property names,
// one a line. Every name is looked up twice (the second time from what the first read or
// wrote). Returns 0.
int fuzz_cad_property_map_case(const uint8_t* data, size_t size);
