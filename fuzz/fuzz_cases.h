// One fuzz case each for the configuration reader and the option-word parser; shared by
// the libFuzzer targets and by the test that replays the committed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: a tess.config text, optionally followed by a NUL byte and command words, one a
// line. The text is read as the run's configuration file (blocks, copy, key table) and the
// words go through the command-line processing with it. Returns 0.
int fuzz_config_reader_case(const uint8_t* data, size_t size);

// Input: option words, one a line (NUL bytes also separate). They are parsed as a run's
// word list, and each is also read as a number range and a layer selection. Returns 0.
int fuzz_option_words_case(const uint8_t* data, size_t size);
