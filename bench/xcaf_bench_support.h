// Support of the benchmarks that make their assemblies with OpenCASCADE's XCAF document: the
// document written as a STEP file, and the leaf placements counted in a document read back.
#pragma once

#include <IFSelect_ReturnStatus.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <string>

// Writes the XCAF document `doc` as the STEP file `path`, names included, its assemblies
// updated first, and closes the document. False when it cannot be written.
inline bool write_xcaf_step_file(const Handle(TDocStd_Document) & doc, const std::string& path)
{
    XCAFDoc_DocumentTool::ShapeTool(doc->Main())->UpdateAssemblies();
    STEPCAFControl_Writer writer;
    writer.SetNameMode(Standard_True);
    const bool written = writer.Transfer(doc, STEPControl_AsIs) && writer.Write(path.c_str()) == IFSelect_RetDone;
    XCAFApp_Application::GetApplication()->Close(doc);
    return written;
}

// Leaf placements below the shape `label` of an XCAF document (an assembly counts its
// components' placements).
inline long xcaf_leaf_placements(const TDF_Label& label)
{
    if (!XCAFDoc_ShapeTool::IsAssembly(label)) return 1;
    TDF_LabelSequence components;
    XCAFDoc_ShapeTool::GetComponents(label, components);
    long n = 0;
    for (const TDF_Label& component : components) {
        TDF_Label referred;
        if (XCAFDoc_ShapeTool::GetReferredShape(component, referred)) n += xcaf_leaf_placements(referred);
    }
    return n;
}
