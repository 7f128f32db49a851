// Server objects over document descriptions: opening by path, late-bound members, occurrence
// transformations composed down the tree, enumerators, sheet exports, the STEP loader hook and
// the three fault behaviours with their look-up order.
#include "platform/apprentice/apprentice_server.h"

#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/apprentice_members.h"
#include "platform/apprentice/step_document.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test its own folder and its own server object. The registered documents, the fault
// table and the STEP loader live outside the server, so they are reset around every test;
// otherwise a fault or document left by one test would change the next.
class ApprenticeServer : public testing::Test {
protected:
    void SetUp() override {
        // The process number and the clock keep apart the folders of test runs going on at the
        // same time.
        folder = std::filesystem::temp_directory_path() /
                 ("qn_apprentice_" + std::to_string(::getpid()) + "_" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder);
        apprentice_clear_documents();
        apprentice_clear_faults();
        // CoInitialize gives S_FALSE, a positive value, when the thread is already initialised, so
        // any non-negative result is accepted.
        ASSERT_GE(CoInitialize(nullptr), 0);
        ASSERT_EQ(CoCreateInstance(CLSID_ApprenticeServer, nullptr, CLSCTX_INPROC_SERVER, IID_ApprenticeServer,
                                   reinterpret_cast<void**>(&server)),
                  S_OK);
    }
    void TearDown() override {
        // The server must go before CoUninitialize, and it is still null when SetUp stopped early,
        // since TearDown runs even then.
        if (server) server->Release();
        CoUninitialize();
        apprentice_clear_documents();
        apprentice_clear_faults();
        // Drops the loader a test may have registered, so that the next test starts with none.
        apprentice_set_step_loader(nullptr);
        std::filesystem::remove_all(folder);
    }
    std::string write_file(const std::string& name, const std::string& text) {
        std::filesystem::path path = folder / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is handed back.
        std::ofstream(path) << text;
        return path.string();
    }
    // Opens the document and returns its automation interface (null when the open fails).
    IDispatch* open(const std::string& path, IApprenticeDocument** document = nullptr) {
        BSTR wide = SysAllocString(path.c_str());
        IApprenticeDocument* opened = nullptr;
        HRESULT hr = server->Open(wide, &opened);
        // Freed before the result is looked at, so that a failed open does not leak the string.
        SysFreeString(wide);
        if (FAILED(hr)) return nullptr;
        void* automation = nullptr;
        // Adds a second reference beside the one from Open. A caller that passes `document` owns
        // both and must release both; otherwise the first is dropped below and the automation
        // pointer alone keeps the object alive.
        opened->QueryInterface(IID_IRxApprenticeServerDocument, &automation);
        if (document) *document = opened;
        else opened->Release();
        return static_cast<IDispatch*>(automation);
    }
    int32_t get_i4(IDispatch* object, DISPID id) {
        VARIANT v;
        EXPECT_EQ(dispatch_get(object, id, &v), S_OK);
        // A value of another type becomes -999, so a wrong type shows up as a failed comparison
        // instead of a misread union field.
        int32_t value = v.vt == VT_I4 ? v.lVal : -999;
        VariantClear(&v);
        return value;
    }

    std::filesystem::path folder;
    IApprenticeServer* server = nullptr;
};

// Reads a part through numbered members only. The three kinds of result need different care: plain
// values need no clean-up, strings are cleared by the reader, and objects come with a reference to
// release.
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
    // The saved_revision of the description comes back as the major number of a separate version
    // object.
    EXPECT_EQ(get_i4(version, MEMBER_SOFTWARE_VERSION_MAJOR), 16);
    version->Release();
    EXPECT_EQ(dispatch_get(document, 4242, &v), DISP_E_MEMBERNOTFOUND);
    // A part is no drawing.
    void* drawing = nullptr;
    EXPECT_EQ(document->QueryInterface(IID_DrawingDocument, &drawing), E_NOINTERFACE);
    // The sheets member is refused by number as well as by interface, so a late-bound caller
    // cannot reach it on a part either.
    EXPECT_EQ(dispatch_get(document, MEMBER_DRAWING_SHEETS, &v), DISP_E_MEMBERNOTFOUND);
    document->Release();

    EXPECT_EQ(open((folder / "missing.ipt").string()), nullptr);
}

// Enumerates the occurrences below `enumerator`: names and server matrices, depth first.
void collect(IEnumUnknown* enumerator, std::vector<std::pair<std::string, std::vector<double>>>* out) {
    // Takes one item at a time until the enumerator ends, which it must report as S_FALSE with
    // nothing fetched; any other failure code is recorded as a test failure.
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
        // The occurrence pointer now holds its own reference, so the one that came with the item
        // can go.
        item->Release();
        VARIANT name = dispatch_get_or_raise(occurrence, MEMBER_OCCURRENCE_NAME);
        IMatrix* matrix = nullptr;
        ASSERT_EQ(occurrence->get_Transformation(&matrix), S_OK);
        std::vector<double> values(16);
        matrix->GetMatrixData(values.data());
        matrix->Release();
        // The parent is stored before its children are visited, which fixes the positions the
        // caller relies on.
        out->push_back({bstr_to_text(name.bstrVal), values});
        VariantClear(&name);
        IEnumUnknown* children = nullptr;
        ASSERT_EQ(occurrence->get_SubOccurrences(&children), S_OK);
        collect(children, out);
        children->Release();
        occurrence->Release();
    }
}

// Walks the whole occurrence tree of a two-level assembly and compares the matrices in the frame
// of the top document, where each one is the parent's matrix times the occurrence's own.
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
    // The order is sub:1, p:1, own:1, q:1. A children list in the description replaces the
    // occurrences of the file it names: own:1 also refers to sub.iam, yet yields q:1 and no second
    // p:1.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[1].first, "p:1");
    // Rz90 (5, 0, 0) + (10, 0, 0) = (10, 5, 0); the rotation carries over.
    const std::vector<double> p_world = {0, -1, 0, 10, 1, 0, 0, 5, 0, 0, 1, 0, 0, 0, 0, 1};
    // Exact equality works here because every factor is a small whole number.
    EXPECT_EQ(found[1].second, p_world);
    EXPECT_EQ(found[3].first, "q:1");
    // q:1 lies at y = 1 inside own:1, which is lifted by z = 7, so it ends at (0, 1, 7).
    const std::vector<double> q_world = {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 7, 0, 0, 0, 1};
    EXPECT_EQ(found[3].second, q_world);
    occurrences->Release();
    definition->Release();
    first->Release();
    definitions->Release();
    automation->Release();
    document->Release();
}

// Follows the late-bound path from drawing to sheets to one sheet to its export object, then
// checks the file that the export leaves on disk.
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
    // Items count from 1, so with two sheets 3 is the first index past the end, and 2 is the sheet
    // named S2.
    index.lVal = 3;
    DISPPARAMS params = {&index, 1};
    VARIANT result;
    EXPECT_EQ(sheets->Invoke(MEMBER_COLLECTION_ITEM, DISPATCH_PROPERTYGET, &params, &result), DISP_E_BADINDEX);
    // The parameter block points at this variant, so changing the number is enough for the second
    // call.
    index.lVal = 2;
    ASSERT_EQ(sheets->Invoke(MEMBER_COLLECTION_ITEM, DISPATCH_PROPERTYGET, &params, &result), S_OK);
    IDispatch* exporter = nullptr;
    ASSERT_EQ(dispatch_get_object(result.pdispVal, MEMBER_SHEET_EXPORT_OBJECT, &exporter), S_OK);
    // Invoke takes its arguments last one first: the file name, which is the second parameter,
    // goes in slot 0 and the format in slot 1.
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
    // The sheet name in the text shows that the export belongs to the item picked by index, not to
    // the first sheet.
    EXPECT_EQ(line, "DWF export of sheet \"S2\"");
    VariantClear(&args[0]);
    VariantClear(&args[1]);
    exporter->Release();
    // Releases the sheet object held by the variant; it had to stay until the export object was
    // fetched from it.
    VariantClear(&result);
    sheets->Release();
    drawing->Release();
    document->Release();
}

// A fault can sit in the document's description or in the table shared by all documents, and the
// document's entry is consulted first.
TEST_F(ApprenticeServer, FaultsFailNullOrRaiseWithTheNearestTableWinning) {
    std::string path = write_file("p.ipt", R"({"type": "part", "faults": {"DocumentType": "null"}})");
    IDispatch* document = open(path);
    ASSERT_NE(document, nullptr);
    VARIANT v;
    EXPECT_EQ(dispatch_get(document, MEMBER_DOCUMENT_TYPE, &v), S_OK);   // the document's table wins
    // The "null" fault succeeds but delivers an empty variant, so a caller that checks only the
    // result code would miss it.
    EXPECT_EQ(v.vt, VT_EMPTY);
    apprentice_set_fault(MEMBER_DOCUMENT_TYPE, APPRENTICE_FAULT_FAIL);
    // The shared table now says fail, yet the call still succeeds because the document has its own
    // entry for this member.
    EXPECT_EQ(dispatch_get(document, MEMBER_DOCUMENT_TYPE, &v), S_OK);
    // The document has no entry for this member, so here the shared table decides.
    apprentice_set_fault(MEMBER_DOCUMENT_FULL_FILE_NAME, APPRENTICE_FAULT_FAIL);
    EXPECT_EQ(dispatch_get(document, MEMBER_DOCUMENT_FULL_FILE_NAME, &v), E_FAIL);
    // The same failing result is turned into an exception by this wrapper, while dispatch_get just
    // returns the code.
    EXPECT_THROW(dispatch_get_or_raise(document, MEMBER_DOCUMENT_FULL_FILE_NAME), com_error);
    // With the raise behaviour dispatch_get itself throws, so even callers that only check codes
    // must expect a com_error.
    apprentice_set_fault(MEMBER_DOCUMENT_FULL_FILE_NAME, APPRENTICE_FAULT_RAISE);
    try {
        dispatch_get(document, MEMBER_DOCUMENT_FULL_FILE_NAME, &v);
        ADD_FAILURE() << "no raise";
    } catch (const com_error& e) {
        EXPECT_EQ(e.Error(), E_FAIL);
        EXPECT_STREQ(e.ErrorMessage(), "Injected failure of FullFileName");
    }
    // QueryInterface can be faulted too, even for an interface this same object has already given
    // out in open().
    apprentice_set_fault(MEMBER_QUERY_INTERFACE, APPRENTICE_FAULT_FAIL);
    void* again = nullptr;
    EXPECT_EQ(document->QueryInterface(IID_IRxApprenticeServerDocument, &again), E_FAIL);
    apprentice_clear_faults();
    document->Release();
}

// Refuses any path containing "bad", and otherwise describes a part with two empty bodies. It
// leaves the path unset, so the path seen by the test must come from the look-up.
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
    // With no loader registered, a STEP path fails with a message that names it.
    EXPECT_EQ(apprentice_find_document("/x/model.stp", &error), nullptr);
    EXPECT_EQ(error, "no STEP loader for /x/model.stp");
    apprentice_set_step_loader(fake_step_loader);
    // The extension is matched whatever its case: .stp, .STEP and .step all count as STEP here.
    // The test never creates these files, so the loader alone decides the outcome.
    const apprentice_document* document = apprentice_find_document("/x/model.STEP", &error);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->path, "/x/model.STEP");
    EXPECT_EQ(document->bodies.size(), 2u);
    EXPECT_EQ(apprentice_find_document("/x/bad.step", &error), nullptr);
    // The loader's own error text reaches the caller unchanged.
    EXPECT_EQ(error, "no solids");

    // A registered document is opened by its path without any file behind it, and its type comes
    // from the description: an .ipt path still answers as a drawing.
    std::unique_ptr<apprentice_document> registered(new apprentice_document());
    registered->path = "/virtual/part.ipt";
    registered->document_type = APPRENTICE_DOCUMENT_DRAWING;
    // Registration takes over ownership, so the pointer must not be used afterwards.
    ASSERT_EQ(apprentice_register_document(std::move(registered)), 0);
    IDispatch* opened = open("/virtual/part.ipt");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(get_i4(opened, MEMBER_DOCUMENT_TYPE), APPRENTICE_DOCUMENT_DRAWING);
    opened->Release();
    EXPECT_EQ(apprentice_register_document(nullptr), -1);
}

}  // namespace

namespace {

// Fetches every item of an enumerator (each holding a reference).
std::vector<IUnknown*> all_items(IEnumUnknown* items) {
    // Uses up the enumerator and also releases it, so callers must not touch it again; they own
    // one reference to each item returned.
    std::vector<IUnknown*> out;
    for (;;) {
        IUnknown* item = nullptr;
        uint32_t fetched = 0;
        if (items->Next(1, &item, &fetched) != S_OK || fetched != 1) break;
        out.push_back(item);
    }
    items->Release();
    return out;
}

// A STEP part whose mass its loader leaves to be worked out on demand, counting the times it is.
int mass_demands = 0;
// Ignores the path and leaves only a function to compute the mass, so no file p.stp is needed.
// Running that function is what raises the counter.
int on_demand_mass_loader(const char*, apprentice_document* out, std::string*) {
    out->document_type = APPRENTICE_DOCUMENT_PART;
    out->mass_on_demand = [](apprentice_mass_properties* mass) {
        ++mass_demands;
        mass->present = true;
        mass->volume = 8.0;
    };
    return 0;
}

TEST_F(ApprenticeServer, MassLeftToItsDemandIsWorkedOutOnceWhenAnOccurrenceAsks) {
    // The counter outlives a single test, so it is reset here to hold when the tests are repeated
    // in one process.
    mass_demands = 0;
    apprentice_set_step_loader(on_demand_mass_loader);
    std::string top = write_file("top.iam", R"({"type": "assembly", "occurrences": [
        {"name": "a:1", "document": "p.stp"}, {"name": "a:2", "document": "p.stp"}]})");
    IApprenticeDocument* document = nullptr;
    IDispatch* automation = open(top, &document);
    ASSERT_NE(automation, nullptr);
    EXPECT_EQ(mass_demands, 0);   // opening the assembly and its part asks nothing
    IEnumUnknown* definitions = nullptr;
    ASSERT_EQ(document->get_ComponentDefinitions(&definitions), S_OK);
    const std::vector<IUnknown*> definition = all_items(definitions);
    ASSERT_FALSE(definition.empty());
    IEnumUnknown* occurrences = nullptr;
    ASSERT_EQ(static_cast<IComponentDefinition*>(definition[0])->get_Occurrences(&occurrences), S_OK);
    const std::vector<IUnknown*> items = all_items(occurrences);
    // Two occurrences of one and the same part, which is what makes the final count meaningful.
    ASSERT_EQ(items.size(), 2u);
    for (IUnknown* item : items) {
        IComponentOccurrence* occurrence = nullptr;
        ASSERT_EQ(item->QueryInterface(IID_ComponentOccurrenceDispatch, reinterpret_cast<void**>(&occurrence)), S_OK);
        IDispatch* mass = nullptr;
        ASSERT_EQ(dispatch_get_object(occurrence, MEMBER_OCCURRENCE_MASS_PROPERTIES, &mass), S_OK);
        VARIANT volume;
        ASSERT_EQ(dispatch_get(mass, MEMBER_MASS_VOLUME, &volume), S_OK);
        // The mass object answers with a plain double, so this variant needs no clearing.
        EXPECT_EQ(volume.vt, VT_R8);
        EXPECT_EQ(volume.dblVal, 8.0);
        mass->Release();
        occurrence->Release();
        item->Release();
    }
    // Both occurrences reported a volume of 8, but the function ran once: the result is kept with
    // the shared part document, not with each occurrence.
    EXPECT_EQ(mass_demands, 1);
    for (IUnknown* d : definition) d->Release();
    automation->Release();
    document->Release();
}

// Asking one part's mass works out those left pending of every registered part, each once and
// into its own document, whichever thread runs it; a part already worked out is not redone.
TEST_F(ApprenticeServer, OnePartsMassAskedWorksOutEveryPendingPart) {
    const int kParts = 9;
    // The counters are atomic because the pending functions may run on several threads at once.
    std::atomic<int> runs[kParts] = {};
    // Plain pointers taken before ownership moves to the registry; they are valid only until the
    // registered documents are cleared.
    std::vector<const apprentice_document*> parts;
    for (int i = 0; i < kParts; ++i) {
        std::unique_ptr<apprentice_document> part(new apprentice_document());
        part->path = (folder / ("part" + std::to_string(i) + ".stp")).string();
        // Face counts out of order: the order the parts are worked in must not matter.
        part->bodies.resize(1);
        // For i = 0 to 8 this gives 0, 5, 1, 6, 2, 7, 3, 8, 4: nine different sizes, in neither
        // rising nor falling order.
        part->bodies[0].faces.resize(static_cast<size_t>((i * 5) % kParts));
        // The index is captured by value because the loop variable is gone when the function runs.
        // The counters are captured by reference, so the work must be finished before this test
        // returns.
        part->mass_on_demand = [i, &runs](apprentice_mass_properties* mass) {
            ++runs[i];
            mass->present = true;
            mass->volume = 10.0 + i;
        };
        parts.push_back(part.get());
        ASSERT_EQ(apprentice_register_document(std::move(part)), 0);
    }
    // Only part 4 is asked, and its volume is 10 + 4 = 14. A result written into another part's
    // document would show up in the loop below, as every volume is different.
    EXPECT_EQ(apprentice_document_mass(*parts[4]).volume, 14.0);
    for (int i = 0; i < kParts; ++i) {
        EXPECT_EQ(runs[i].load(), 1) << i;
        // The function is emptied once it has run, which marks the mass as no longer pending.
        EXPECT_FALSE(parts[static_cast<size_t>(i)]->mass_on_demand) << i;
        EXPECT_EQ(apprentice_document_mass(*parts[static_cast<size_t>(i)]).volume, 10.0 + i) << i;
        // Checked again after the second request, so a repeated question must be answered from the
        // stored result.
        EXPECT_EQ(runs[i].load(), 1) << i;
    }
}


void release_all(std::vector<IUnknown*>* items) {
    // Drops the one reference per item that all_items handed over, then empties the list so that
    // the dead pointers cannot be reached again.
    for (IUnknown* item : *items) item->Release();
    items->clear();
}

// A cylinder band of radius 2 about z between z = 0 and 3 (faces 0), and a disc on z = 3
// sharing the top circle (face 1) whose plane lists its root only and whose own fault turns its
// loops off.
const char* kBandPart = R"({"type": "part", "bodies": [{"name": "B",
    "vertices": [[2, 0, 0], [2, 0, 3]],
    "edges": [{"curve": {"kind": 102, "data": [0, 0, 0, 0, 0, 1, 2]}, "start": 0, "stop": 0},
              {"curve": {"kind": 101, "data": [2, 0, 0, 0, 0, 1]}, "start": 0, "stop": 1},
              {"curve": {"kind": 102, "data": [0, 0, 3, 0, 0, 1, 2]}, "start": 1, "stop": 1}],
    "faces": [{"surface": {"kind": 1, "data": [0, 0, 0, 0, 0, 1, 2, 1, 0, 0]}, "box": [0, 0, 6.283185307179586, 3],
               "loops": [[{"edge": 0}, {"edge": 1}, {"edge": 2, "opposed": true}, {"edge": 1, "opposed": true}]]},
              {"surface": {"kind": 2, "data": [0, 0, 3]}, "reversed": true,
               "loops": [[{"edge": 2}]], "faults": {"EdgeLoops": "fail"}}],
    "shells": [{"faces": [0, 1]}]}]})";

}  // namespace

// Goes down from the document through definition, body and shell to the faces, then checks surface
// data, evaluation, loops and faults on the two faces of the band part.
TEST_F(ApprenticeServer, BrepObjectsShareEdgesAndAnswerTheirKinds) {
    IApprenticeDocument* document = nullptr;
    IDispatch* automation = open(write_file("band.ipt", kBandPart), &document);
    ASSERT_NE(automation, nullptr);
    // The document pointer holds its own reference, so the automation one is not needed any
    // longer.
    automation->Release();
    IEnumUnknown* definitions = nullptr;
    ASSERT_EQ(document->get_ComponentDefinitions(&definitions), S_OK);
    std::vector<IUnknown*> definition = all_items(definitions);
    ASSERT_EQ(definition.size(), 1u);
    IEnumUnknown* bodies = nullptr;
    ASSERT_EQ(static_cast<IComponentDefinition*>(definition[0])->get_SurfaceBodies(&bodies), S_OK);
    std::vector<IUnknown*> body = all_items(bodies);
    ASSERT_EQ(body.size(), 1u);
    IEnumUnknown* shells = nullptr;
    ASSERT_EQ(static_cast<ISurfaceBody*>(body[0])->get_Shells(&shells), S_OK);
    std::vector<IUnknown*> shell = all_items(shells);
    ASSERT_EQ(shell.size(), 1u);
    IEnumUnknown* faces_enum = nullptr;
    ASSERT_EQ(static_cast<IShell*>(shell[0])->get_Faces(&faces_enum), S_OK);
    std::vector<IUnknown*> faces = all_items(faces_enum);
    ASSERT_EQ(faces.size(), 2u);
    IFace* band = static_cast<IFace*>(faces[0]);
    IFace* disc = static_cast<IFace*>(faces[1]);

    GUID kind;
    ASSERT_EQ(band->get_SurfaceType(&kind), S_OK);
    EXPECT_TRUE(guid_equal(kind, KIND_CYLINDER_SURFACE));
    // The geometry answers its own kind's data interface only.
    IUnknown* geometry = nullptr;
    ASSERT_EQ(band->get_Geometry(&geometry), S_OK);
    void* data = nullptr;
    EXPECT_EQ(geometry->QueryInterface(KIND_PLANE_SURFACE, &data), E_NOINTERFACE);
    // The kind's GUID doubles as the interface id of its data interface, so the value from
    // get_SurfaceType can be used directly in the query.
    ASSERT_EQ(geometry->QueryInterface(KIND_CYLINDER_SURFACE, &data), S_OK);
    double base[3], axis[3], radius = 0.0;
    ASSERT_EQ(static_cast<ICylinderGeometry*>(data)->GetCylinderData(base, axis, &radius), S_OK);
    EXPECT_EQ(radius, 2.0);
    static_cast<ICylinderGeometry*>(data)->Release();
    geometry->Release();
    // The evaluator: P = B + r (cos u X + sin u Y) + v A, normal away from the axis.
    ISurfaceEvaluator* evaluator = nullptr;
    ASSERT_EQ(band->get_Evaluator(&evaluator), S_OK);
    // At u = π/2 the cosine is 0 and the sine 1. With the axis along z and X = (1, 0, 0), Y is (0,
    // 1, 0), so the point is (0, 2, 1.5) and the normal (0, 1, 0).
    const double uv[2] = {M_PI / 2, 1.5};
    double point[3], normal[3];
    ASSERT_EQ(evaluator->GetPointAtParam(uv, point), S_OK);
    ASSERT_EQ(evaluator->GetNormal(uv, normal), S_OK);
    EXPECT_NEAR(point[0], 0.0, 1e-12);
    EXPECT_NEAR(point[1], 2.0, 1e-12);
    EXPECT_NEAR(point[2], 1.5, 1e-12);
    EXPECT_NEAR(normal[1], 1.0, 1e-12);
    evaluator->Release();

    // The seam is used twice in the band's loop: one edge object, opposite uses.
    IEnumUnknown* loops = nullptr;
    ASSERT_EQ(band->get_EdgeLoops(&loops), S_OK);
    std::vector<IUnknown*> loop = all_items(loops);
    ASSERT_EQ(loop.size(), 1u);
    IEnumUnknown* edges_enum = nullptr;
    ASSERT_EQ(static_cast<IEdgeLoop*>(loop[0])->get_Edges(&edges_enum), S_OK);
    std::vector<IUnknown*> edges = all_items(edges_enum);
    // One entry per use, not per distinct edge: the loop lists edges 0, 1, 2, 1, so four entries
    // stand for three edges.
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_EQ(edges[1], edges[3]);
    IEnumUnknown* uses_enum = nullptr;
    ASSERT_EQ(static_cast<IEdgeLoop*>(loop[0])->get_EdgeUses(&uses_enum), S_OK);
    std::vector<IUnknown*> uses = all_items(uses_enum);
    bool opposed = false;
    // Uses follow the order of the loop in the description, so number 3 is the second, opposed
    // pass along the seam.
    ASSERT_EQ(static_cast<IEdgeUse*>(uses[3])->get_IsOpposedToEdge(&opposed), S_OK);
    EXPECT_TRUE(opposed);
    IEdge* use_edge = nullptr;
    ASSERT_EQ(static_cast<IEdgeUse*>(uses[2])->get_Edge(&use_edge), S_OK);
    // The use leads back to the very object the loop listed, so edges can be matched by comparing
    // pointers.
    EXPECT_EQ(static_cast<IUnknown*>(use_edge), edges[2]);
    IVertex* vertex = nullptr;
    ASSERT_EQ(use_edge->get_StartVertex(&vertex), S_OK);
    ASSERT_EQ(vertex->get_Point(point), S_OK);
    // Edge 2 is the top circle, which starts at vertex 1, (2, 0, 3).
    EXPECT_EQ(point[2], 3.0);
    vertex->Release();
    use_edge->Release();

    // The disc's own fault turns its loops off; its reversed flag is reported.
    bool reversed = false;
    ASSERT_EQ(disc->get_IsParamReversed(&reversed), S_OK);
    EXPECT_TRUE(reversed);
    IEnumUnknown* disc_loops = nullptr;
    // The same call succeeded on the band, so a fault written on one face touches that face only;
    // the output pointer stays null on failure.
    EXPECT_EQ(disc->get_EdgeLoops(&disc_loops), E_FAIL);
    EXPECT_EQ(disc_loops, nullptr);
    release_all(&uses);
    release_all(&edges);
    release_all(&loop);
    release_all(&faces);
    release_all(&shell);
    release_all(&body);
    release_all(&definition);
    document->Release();
}

// Uses the same part as the test above, whose plane carries three numbers where a root and a
// normal need six.
TEST_F(ApprenticeServer, GeometryDataTooShortForItsKindFails) {
    IApprenticeDocument* document = nullptr;
    IDispatch* automation = open(write_file("short.ipt", kBandPart), &document);
    ASSERT_NE(automation, nullptr);
    automation->Release();
    IEnumUnknown* definitions = nullptr;
    ASSERT_EQ(document->get_ComponentDefinitions(&definitions), S_OK);
    std::vector<IUnknown*> definition = all_items(definitions);
    IEnumUnknown* bodies = nullptr;
    static_cast<IComponentDefinition*>(definition[0])->get_SurfaceBodies(&bodies);
    std::vector<IUnknown*> body = all_items(bodies);
    IEnumUnknown* shells = nullptr;
    static_cast<ISurfaceBody*>(body[0])->get_Shells(&shells);
    std::vector<IUnknown*> shell = all_items(shells);
    IEnumUnknown* faces_enum = nullptr;
    static_cast<IShell*>(shell[0])->get_Faces(&faces_enum);
    std::vector<IUnknown*> faces = all_items(faces_enum);
    // The disc's plane lists no normal after its root: the data call fails.
    IUnknown* geometry = nullptr;
    ASSERT_EQ(static_cast<IFace*>(faces[1])->get_Geometry(&geometry), S_OK);
    void* data = nullptr;
    // The query still succeeds, because the kind alone decides it; the missing numbers are noticed
    // only when the data is asked for.
    ASSERT_EQ(geometry->QueryInterface(KIND_PLANE_SURFACE, &data), S_OK);
    double root[3], normal[3];
    EXPECT_EQ(static_cast<IPlaneGeometry*>(data)->GetPlaneData(root, normal), E_FAIL);
    static_cast<IPlaneGeometry*>(data)->Release();
    geometry->Release();
    release_all(&faces);
    release_all(&shell);
    release_all(&body);
    release_all(&definition);
    document->Release();
}

// A document that is not a regular file (a device that never ends, a FIFO nobody writes) or is
// larger than a document may be is refused at once, naming it; so is a STEP file beyond its
// limit. The large files are sparse: nothing is written.
TEST_F(ApprenticeServer, DocumentsThatAreNoRegularFilesOrTooLargeAreRefusedAtOnce) {
    // Opening a FIFO for reading normally waits for a writer, so the file type has to be checked
    // before any such open, or this test would hang.
    const std::string fifo = (folder / "pipe.ipt").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = (folder / "large.ipt").string();
    // Creates the file empty, as resize_file needs an existing one; one byte over the limit is
    // enough to be refused.
    std::ofstream(large).close();
    std::filesystem::resize_file(large, kApprenticeMaxJsonFileBytes + 1);
    const std::string large_step = (folder / "large.stp").string();
    std::ofstream(large_step).close();
    std::filesystem::resize_file(large_step, kApprenticeMaxStepFileBytes + 1);
    // Without a registered loader the STEP case would stop at the "no STEP loader" error and never
    // reach the size check.
    apprentice_set_step_loader(step_document_loader);
    const struct {
        std::string path, message;
    } cases[] = {
        {"/dev/zero", "cannot read /dev/zero: not a regular file"},
        {fifo, "cannot read " + fifo + ": not a regular file"},
        {folder.string(), "cannot read " + folder.string() + ": not a regular file"},
        {large, "cannot read " + large + ": " + std::to_string(kApprenticeMaxJsonFileBytes + 1) +
                    " bytes, more than the " + std::to_string(kApprenticeMaxJsonFileBytes) + " a document may hold"},
        {large_step, "STEP file " + large_step + ": " + std::to_string(kApprenticeMaxStepFileBytes + 1) +
                         " bytes, more than the " + std::to_string(kApprenticeMaxStepFileBytes) + " a document may hold"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(apprentice_find_document(c.path.c_str(), &error), nullptr) << c.path;
        // The whole message is compared, including the actual size and the limit, so the wording
        // is part of what callers can expect.
        EXPECT_EQ(error, c.message);
    }
    // An assembly whose occurrence names the FIFO opens; the occurrence's document is refused.
    const std::string assembly = write_file("assy.iam", R"({"type": "assembly", "occurrences": [{"name": "p:1", "document": "pipe.ipt"}]})");
    std::string error;
    const apprentice_document* opened = apprentice_find_document(assembly.c_str(), &error);
    ASSERT_NE(opened, nullptr) << error;
    // The relative name is resolved against the assembly's folder and so becomes the FIFO's full
    // path. Opening the assembly did not read it; the refusal comes only when that document is
    // itself looked up.
    EXPECT_EQ(apprentice_find_document(opened->occurrences.at(0).document_path.c_str(), &error), nullptr);
    EXPECT_EQ(error, "cannot read " + fifo + ": not a regular file");
}
