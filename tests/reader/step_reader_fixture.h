// Test support for the reader on STEP files: the reader fixture with the document server's
// STEP loader installed for the test and taken out after it.
#pragma once

#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/step_document.h"
#include "platform/occt/step_reader_allocations.h"
#include "reader/reader_fixture.h"

#include <STEPControl_Writer.hxx>
#include <TopoDS_Shape.hxx>

#include <string>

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

    // Writes the shape as a STEP file `name` in the temporary folder (spaces in the name become
    // underscores); returns the full path.
    std::string write_step(const TopoDS_Shape& shape, std::string name)
    {
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        const std::string path = (folder / name).string();
        untracked_allocations untracked;
        STEPControl_Writer writer;
        writer.Transfer(shape, STEPControl_AsIs);
        EXPECT_EQ(writer.Write(path.c_str()), IFSelect_RetDone);
        return path;
    }
};
