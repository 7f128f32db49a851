// The solids of a STEP model on both sides of the benchmarks that compare with OpenCASCADE:
// read by our reader into a repair fixture block, and read by STEPControl_Reader.
#pragma once

#include "brep/repair/repair_solid_fixture.h"
#include "model/gco_entries.h"
#include "model/settings.h"
#include "platform/apprentice/step_document.h"
#include "reader/read_sequence.h"
#include "step_model_names.h"

#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>

#include <string>
#include <vector>

// Reads the model with our reader into m (its block replaced) and lists its closed solids;
// *units receives the model's units_factor (mm per model unit), the global value is put back.
// false when the reader fails.
inline bool read_step_closed_solids(RepairModel& m, const std::string& path, std::vector<int>* solids, double* units)
{
    static bool prepared = false;
    if (!prepared) {
        apprentice_set_step_loader(step_document_loader);
        RD_initilaise_INVENTOR();
        prepared = true;
    }
    const double saved = units_factor;
    gco_block loaded{nullptr, 0, 0, 0};
    const bool ok = RD_read_INVENTOR(path.c_str(), &loaded, "", 1) == 0;
    *units = units_factor;
    units_factor = saved;
    if (!ok) {
        free_gco_block(&loaded);
        return false;
    }
    free_gco_block(&m.block);
    m.block = loaded;
    solids->clear();
    for (int i = 0; i < m.block.count; ++i)
        if (m.block.items[i].he_id >= 0 && m.block.items[i].data && m.type_of(i) == GCO_BREP_CLOSED) solids->push_back(i);
    return true;
}

// The solids of the model as STEPControl_Reader gives them (in millimetres). false when it
// cannot read the file.
inline bool read_step_occt_solids(const std::string& path, std::vector<TopoDS_Shape>* shapes)
{
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return false;
    reader.TransferRoots();
    shapes->clear();
    for (TopExp_Explorer ex(reader.OneShape(), TopAbs_SOLID); ex.More(); ex.Next()) shapes->push_back(ex.Current());
    return true;
}

// Calls row(name, m, solids, shapes) for every STEP model of the folder that both readers
// load, with the model's units_factor in force during the call.
template <typename Row>
void for_each_step_model_on_both_sides(const std::string& folder, Row row)
{
    for (const std::string& n : step_model_names(folder)) {
        const std::string path = folder + "/" + n;
        RepairModel m;
        std::vector<int> solids;
        std::vector<TopoDS_Shape> shapes;
        double units = 1;
        if (!read_step_closed_solids(m, path, &solids, &units) || !read_step_occt_solids(path, &shapes)) continue;
        UnitsScope scope(units);
        row(n, m, solids, shapes);
    }
}
