// Test support: a fixture for the JT geometry writers: the progress stream captured, a fresh
// toolkit, and every option and service the writers read put back to its default afterwards.
#pragma once

#include "jtout/geometry/jt_brep_writer.h"
#include "jtout/geometry/structure_services.h"
#include "model/progress_fixture.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"

class JtWriterTest : public ProgressFixture {
protected:
    void SetUp() override
    {
        ProgressFixture::SetUp();
        JtkEntityFactory::init();
        error_count = 0;
    }
    void TearDown() override
    {
        JtkEntityFactory::fini();
        set_jt_structure_services(nullptr);
        begin_jt_geometry_export(nullptr, 0, 2);
        start_brep_range = end_brep_range = -1;
        fixup_face = 1;
        modelviews = 1;
        brep_wire = 1;
        create_point_as_ref_point = 0;
        max_shape_size = -1;
        vertex_pool = 0;
        print_face = -1;
        set_face_closure_tol = 0;
        error_count = 0;
        ProgressFixture::TearDown();
    }
};
