// Test support for the reader on STEP files: the reader fixture with the document server's
// STEP loader installed for the test and taken out after it.
#pragma once

#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/step_document.h"
#include "reader/reader_fixture.h"

class StepReaderFixture : public ReaderFixture {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        apprentice_set_step_loader(step_document_loader);
    }
    void TearDown() override
    {
        apprentice_set_step_loader(nullptr);
        ReaderFixture::TearDown();
    }
};
