// Fuzz cases over the document-server stand-in's readers: JSON document descriptions and STEP
// files; shared by the libFuzzer targets and the tests that replay the committed corpora.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: a JSON document description, parsed as "/fuzz/document.iam". Returns 0.
int fuzz_json_document_case(const uint8_t* data, size_t size);

// Input: a STEP file, loaded from a scratch file into documents. A file the toolkit's
// translation faults on (the stand-in's fault guard caught it) stops the run: the checks
// before the translation should have refused it. Returns 0.
int fuzz_step_document_case(const uint8_t* data, size_t size);
