// Test support: a fixture that points the progress file at a temporary stream with the
// printer switches and the file's form at their defaults, and reads back what was written.
#pragma once

#include "model/message_printers.h"
#include "model/progress_file.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <string>

class ProgressFixture : public testing::Test {
protected:
    void SetUp() override
    {
        reset_printer_switches();
        progress_xml_mode = 0;
        progress_classify_mode = 0;
        progress_append_mode = 0;
        progress_section = PROGRESS_SECTION_NONE;
        stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        progress_stream = stream;
    }

    void TearDown() override
    {
        progress_stream = nullptr;
        if (stream) std::fclose(stream);
        reset_printer_switches();
        progress_xml_mode = 0;
        progress_classify_mode = 0;
        progress_section = PROGRESS_SECTION_NONE;
    }

    // Everything written to the progress stream so far.
    std::string written()
    {
        std::fflush(stream);
        long end = std::ftell(stream);
        std::string text(static_cast<size_t>(end), '\0');
        std::rewind(stream);
        size_t n = std::fread(&text[0], 1, text.size(), stream);
        text.resize(n);
        std::fseek(stream, 0, SEEK_END);
        return text;
    }

    FILE* stream = nullptr;
};
