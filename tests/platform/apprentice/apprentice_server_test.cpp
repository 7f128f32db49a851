// Server objects over document descriptions: opening by path, late-bound members, occurrence
// transformations composed down the tree, enumerators, sheet exports, the STEP loader hook and
// the three fault behaviours with their look-up order.
#include "platform/apprentice/apprentice_server.h"

#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/apprentice_members.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class ApprenticeServer : public testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("qn_apprentice_" + std::to_string(::getpid()) + "_" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder);
        apprentice_clear_documents();
        apprentice_clear_faults();
        ASSERT_GE(CoInitialize(nullptr), 0);
        ASSERT_EQ(CoCreateInstance(CLSID_ApprenticeServer, nullptr, CLSCTX_INPROC_SERVER, IID_ApprenticeServer,
                                   reinterpret_cast<void**>(&server)),
                  S_OK);
    }
    void TearDown() override {
        if (server) server->Release();
        CoUninitialize();
        apprentice_clear_documents();
        apprentice_clear_faults();
        apprentice_set_step_loader(nullptr);
        std::filesystem::remove_all(folder);
    }
    std::string write_file(const std::string& name, const std::string& text) {
        std::filesystem::path path = folder / name;
        std::ofstream(path) << text;
        return path.string();
    }
    // Opens the document and returns its automation interface (null when the open fails).
    IDispatch* open(const std::string& path, IApprenticeDocument** document = nullptr) {
        BSTR wide = SysAllocString(path.c_str());
        IApprenticeDocument* opened = nullptr;
        HRESULT hr = server->Open(wide, &opened);
        SysFreeString(wide);
        if (FAILED(hr)) return nullptr;
        void* automation = nullptr;
        opened->QueryInterface(IID_IRxApprenticeServerDocument, &automation);
        if (document) *document = opened;
        else opened->Release();
        return static_cast<IDispatch*>(automation);
    }
    int32_t get_i4(IDispatch* object, DISPID id) {
        VARIANT v;
        EXPECT_EQ(dispatch_get(object, id, &v), S_OK);
        int32_t value = v.vt == VT_I4 ? v.lVal : -999;
        VariantClear(&v);
        return value;
    }

    std::filesystem::path folder;
    IApprenticeServer* server = nullptr;
};

TEST_F(ApprenticeServer, DocumentMembersThroughInvoke) {
    std::string path = write_file("p.ipt", R"({"type": "part", "needs_migration": true, "saved_revision": 16})");
    IDispatch* document = open(path);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(get_i4(document, MEMBER_DOCUMENT_TYPE), APPRENTICE_DOCUMENT_PART);
    VARIANT v = dispatch_get_or_raise(document, MEMBER_DOCUMENT_NEEDS_MIGRATION);
    EXPECT_EQ(v.vt, VT_BOOL);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);
    v = dispatch_get_or_raise(document, MEMBER_DOCUMENT_FULL_FILE_NAME);
    EXPECT_EQ(bstr_to_text(v.bstrVal), path);
    VariantClear(&v);
    IDispatch* version = nullptr;
    ASSERT_EQ(dispatch_get_object(document, MEMBER_DOCUMENT_SOFTWARE_VERSION_SAVED, &version), S_OK);
    EXPECT_EQ(get_i4(version, MEMBER_SOFTWARE_VERSION_MAJOR), 16);
    version->Release();
    EXPECT_EQ(dispatch_get(document, 4242, &v), DISP_E_MEMBERNOTFOUND);
    // A part is no drawing.
    void* drawing = nullptr;
    EXPECT_EQ(document->QueryInterface(IID_DrawingDocument, &drawing), E_NOINTERFACE);
    EXPECT_EQ(dispatch_get(document, MEMBER_DRAWING_SHEETS, &v), DISP_E_MEMBERNOTFOUND);
    document->Release();

    EXPECT_EQ(open((folder / "missing.ipt").string()), nullptr);
}

// Enumerates the occurrences below `enumerator`: names and server matrices, depth first.
void collect(IEnumUnknown* enumerator, std::vector<std::pair<std::string, std::vector<double>>>* out) {
    for (;;) {
        IUnknown* item = nullptr;
        uint32_t fetched = 0;
        HRESULT hr = enumerator->Next(1, &item, &fetched);
        if (hr != S_OK) {
            EXPECT_EQ(hr, S_FALSE);
            EXPECT_EQ(fetched, 0u);
            return;
        }
        IComponentOccurrence* occurrence = nullptr;
        ASSERT_EQ(item->QueryInterface(IID_ComponentOccurrenceDispatch, reinterpret_cast<void**>(&occurrence)), S_OK);
        item->Release();
        VARIANT name = dispatch_get_or_raise(occurrence, MEMBER_OCCURRENCE_NAME);
        IMatrix* matrix = nullptr;
        ASSERT_EQ(occurrence->get_Transformation(&matrix), S_OK);
        std::vector<double> values(16);
        matrix->GetMatrixData(values.data());
        matrix->Release();
        out->push_back({bstr_to_text(name.bstrVal), values});
        VariantClear(&name);
        IEnumUnknown* children = nullptr;
        ASSERT_EQ(occurrence->get_SubOccurrences(&children), S_OK);
        collect(children, out);
        children->Release();
        occurrence->Release();
    }
}

TEST_F(ApprenticeServer, OccurrenceTransformsAreComposedFromTheTop) {
    write_file("p.ipt", R"({"type": "part"})");
    // sub places p at x + 5; top places sub rotated 90 degrees about z at (10, 0, 0), and lists a
    // child occurrence of its own (given in the parent's frame).
    write_file("sub.iam", R"({"type": "assembly", "occurrences": [
        {"name": "p:1", "document": "p.ipt", "transform": [1,0,0,5, 0,1,0,0, 0,0,1,0, 0,0,0,1]}]})");
    std::string top = write_file("top.iam", R"({"type": "assembly", "occurrences": [
        {"name": "sub:1", "document": "sub.iam", "transform": [0,-1,0,10, 1,0,0,0, 0,0,1,0, 0,0,0,1]},
        {"name": "own:1", "document": "sub.iam", "transform": [1,0,0,0, 0,1,0,0, 0,0,1,7, 0,0,0,1],
         "children": [{"name": "q:1", "document": "p.ipt", "transform": [1,0,0,0, 0,1,0,1, 0,0,1,0, 0,0,0,1]}]}]})");
    IApprenticeDocument* document = nullptr;
    IDispatch* automation = open(top, &document);
    ASSERT_NE(automation, nullptr);
    IEnumUnknown* definitions = nullptr;
    ASSERT_EQ(document->get_ComponentDefinitions(&definitions), S_OK);
    IUnknown* first = nullptr;
    uint32_t fetched = 0;
    ASSERT_EQ(definitions->Next(1, &first, &fetched), S_OK);
    IComponentDefinition* definition = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_ComponentDefinition, reinterpret_cast<void**>(&definition)), S_OK);
    IEnumUnknown* occurrences = nullptr;
    ASSERT_EQ(definition->get_Occurrences(&occurrences), S_OK);
    std::vector<std::pair<std::string, std::vector<double>>> found;
    collect(occurrences, &found);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[1].first, "p:1");
    // Rz90 (5, 0, 0) + (10, 0, 0) = (10, 5, 0); the rotation carries over.
    const std::vector<double> p_world = {0, -1, 0, 10, 1, 0, 0, 5, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(found[1].second, p_world);
    EXPECT_EQ(found[3].first, "q:1");
    const std::vector<double> q_world = {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 7, 0, 0, 0, 1};
    EXPECT_EQ(found[3].second, q_world);
    occurrences->Release();
    definition->Release();
    first->Release();
    definitions->Release();
    automation->Release();
    document->Release();
}

TEST_F(ApprenticeServer, SheetExportWritesTheNamedFile) {
    std::string path = write_file("d.idw", R"({"type": "drawing", "sheets": [{"name": "S1"}, {"name": "S2"}]})");
    IDispatch* document = open(path);
    ASSERT_NE(document, nullptr);
    IDispatch* drawing = nullptr;
    ASSERT_EQ(document->QueryInterface(IID_DrawingDocument, reinterpret_cast<void**>(&drawing)), S_OK);
    IDispatch* sheets = nullptr;
    ASSERT_EQ(dispatch_get_object(drawing, MEMBER_DRAWING_SHEETS, &sheets), S_OK);
    EXPECT_EQ(get_i4(sheets, MEMBER_COLLECTION_COUNT), 2);
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = 3;
    DISPPARAMS params = {&index, 1};
    VARIANT result;
    EXPECT_EQ(sheets->Invoke(MEMBER_COLLECTION_ITEM, DISPATCH_PROPERTYGET, &params, &result), DISP_E_BADINDEX);
    index.lVal = 2;
    ASSERT_EQ(sheets->Invoke(MEMBER_COLLECTION_ITEM, DISPATCH_PROPERTYGET, &params, &result), S_OK);
    IDispatch* exporter = nullptr;
    ASSERT_EQ(dispatch_get_object(result.pdispVal, MEMBER_SHEET_EXPORT_OBJECT, &exporter), S_OK);
    VARIANT args[2];
    args[0].vt = VT_BSTR;
    args[0].bstrVal = SysAllocString((folder / "out_2.dwf").string().c_str());
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocString("DWF");
    DISPPARAMS export_params = {args, 2};
    VARIANT ignored;
    EXPECT_EQ(exporter->Invoke(MEMBER_EXPORT_SAVE_AS, DISPATCH_METHOD, &export_params, &ignored), S_OK);
    std::ifstream written(folder / "out_2.dwf");
    std::string line;
    std::getline(written, line);
    EXPECT_EQ(line, "DWF export of sheet \"S2\"");
    VariantClear(&args[0]);
    VariantClear(&args[1]);
    exporter->Release();
    VariantClear(&result);
    sheets->Release();
    drawing->Release();
    document->Release();
}

TEST_F(ApprenticeServer, FaultsFailNullOrRaiseWithTheNearestTableWinning) {
    std::string path = write_file("p.ipt", R"({"type": "part", "faults": {"DocumentType": "null"}})");
    IDispatch* document = open(path);
    ASSERT_NE(document, nullptr);
    VARIANT v;
    EXPECT_EQ(dispatch_get(document, MEMBER_DOCUMENT_TYPE, &v), S_OK);   // the document's table wins
    EXPECT_EQ(v.vt, VT_EMPTY);
    apprentice_set_fault(MEMBER_DOCUMENT_TYPE, APPRENTICE_FAULT_FAIL);
    EXPECT_EQ(dispatch_get(document, MEMBER_DOCUMENT_TYPE, &v), S_OK);
    apprentice_set_fault(MEMBER_DOCUMENT_FULL_FILE_NAME, APPRENTICE_FAULT_FAIL);
    EXPECT_EQ(dispatch_get(document, MEMBER_DOCUMENT_FULL_FILE_NAME, &v), E_FAIL);
    EXPECT_THROW(dispatch_get_or_raise(document, MEMBER_DOCUMENT_FULL_FILE_NAME), com_error);
    apprentice_set_fault(MEMBER_DOCUMENT_FULL_FILE_NAME, APPRENTICE_FAULT_RAISE);
    try {
        dispatch_get(document, MEMBER_DOCUMENT_FULL_FILE_NAME, &v);
        ADD_FAILURE() << "no raise";
    } catch (const com_error& e) {
        EXPECT_EQ(e.Error(), E_FAIL);
        EXPECT_STREQ(e.ErrorMessage(), "Injected failure of FullFileName");
    }
    apprentice_set_fault(MEMBER_QUERY_INTERFACE, APPRENTICE_FAULT_FAIL);
    void* again = nullptr;
    EXPECT_EQ(document->QueryInterface(IID_IRxApprenticeServerDocument, &again), E_FAIL);
    apprentice_clear_faults();
    document->Release();
}

int fake_step_loader(const char* path, apprentice_document* out, std::string* error) {
    if (std::string(path).find("bad") != std::string::npos) {
        *error = "no solids";
        return -1;
    }
    out->document_type = APPRENTICE_DOCUMENT_PART;
    out->bodies.resize(2);
    return 0;
}

TEST_F(ApprenticeServer, StepFilesGoThroughTheRegisteredLoader) {
    std::string error;
    EXPECT_EQ(apprentice_find_document("/x/model.stp", &error), nullptr);
    EXPECT_EQ(error, "no STEP loader for /x/model.stp");
    apprentice_set_step_loader(fake_step_loader);
    const apprentice_document* document = apprentice_find_document("/x/model.STEP", &error);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->path, "/x/model.STEP");
    EXPECT_EQ(document->bodies.size(), 2u);
    EXPECT_EQ(apprentice_find_document("/x/bad.step", &error), nullptr);
    EXPECT_EQ(error, "no solids");

    std::unique_ptr<apprentice_document> registered(new apprentice_document());
    registered->path = "/virtual/part.ipt";
    registered->document_type = APPRENTICE_DOCUMENT_DRAWING;
    ASSERT_EQ(apprentice_register_document(std::move(registered)), 0);
    IDispatch* opened = open("/virtual/part.ipt");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(get_i4(opened, MEMBER_DOCUMENT_TYPE), APPRENTICE_DOCUMENT_DRAWING);
    opened->Release();
    EXPECT_EQ(apprentice_register_document(nullptr), -1);
}

}  // namespace
