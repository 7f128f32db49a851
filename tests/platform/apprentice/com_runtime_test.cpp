// COM runtime stand-in: BSTR round trips, variant texts, the apartment and creation by class id.
#include "platform/apprentice/com_runtime.h"

#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/apprentice_members.h"
#include "platform/apprentice/apprentice_server.h"

#include <gtest/gtest.h>

namespace {

// Exercises the runtime through its C-style calls: text goes from UTF-8 to a BSTR and back, typed
// values pass through a VARIANT into text, and server creation is tried outside and inside an
// initialised apartment. The creation test works on state shared by the process, the apartment
// depth and the injected faults. It therefore expects depth 0 on entry, clears its faults and
// undoes its own CoInitialize calls. The last test checks the member table in both directions.
TEST(ComRuntime, BstrRoundTripsUtf8) {
    // The characters cover UTF-8 lengths of one to four bytes; the last text starts outside the
    // 16-bit range and needs a surrogate pair.
    const char* texts[] = {"", "plain", "M\xc3\xbcller \xe2\x82\xac", "\xf0\x9f\x94\xa9 bolt"};
    for (const char* text : texts) {
        BSTR wide = SysAllocString(text);
        // Holds for "" too: an empty text still gets an allocated BSTR, and null is the answer to
        // null input.
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(bstr_to_text(wide), text);
        SysFreeString(wide);
    }
    BSTR euro = SysAllocString("\xe2\x82\xac\xf0\x9f\x94\xa9");
    EXPECT_EQ(SysStringLen(euro), 3u);   // one unit, then a surrogate pair
    SysFreeString(euro);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(bstr_to_text(nullptr), "");
}

TEST(ComRuntime, VariantTexts) {
    VARIANT v;
    VariantInit(&v);
    std::string text;
    const struct {
        VARTYPE vt;
        // One double carries the value for each type; the switch below casts it into the union
        // member that vt selects. VT_CY counts ten-thousandths, so 12345 reads 1.2345. VT_DATE
        // counts days from 1899-12-30, so 25569.5 is noon on 1970-01-01.
        double number;
        const char* expected;
    } cases[] = {{VT_I2, -7, "-7"},       {VT_I4, 123456, "123456"}, {VT_R8, 0.1, "0.1"},
                 {VT_R4, 0.5, "0.5"},     {VT_BOOL, -1, "-1"},       {VT_BOOL, 0, "0"},
                 {VT_CY, 12345, "1.2345"}, {VT_DATE, 25569.5, "1970-01-01 12:00:00"}};
    for (const auto& c : cases) {
        v.vt = c.vt;
        switch (c.vt) {
        case VT_I2: v.iVal = static_cast<int16_t>(c.number); break;
        case VT_I4: v.lVal = static_cast<int32_t>(c.number); break;
        case VT_R8: v.dblVal = c.number; break;
        case VT_R4: v.fltVal = static_cast<float>(c.number); break;
        case VT_BOOL: v.boolVal = static_cast<VARIANT_BOOL>(c.number); break;
        case VT_CY: v.cyVal.int64 = static_cast<int64_t>(c.number); break;
        case VT_DATE: v.date = c.number; break;
        }
        EXPECT_EQ(variant_to_text(&v, &text), S_OK) << c.expected;
        EXPECT_EQ(text, c.expected);
    }
    v.vt = VT_EMPTY;
    EXPECT_EQ(variant_to_text(&v, &text), DISP_E_TYPEMISMATCH);
    // The text still held the date of the last case, so this shows that a failed conversion
    // empties it.
    EXPECT_EQ(text, "");
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString("abc");
    EXPECT_EQ(variant_to_text(&v, &text), S_OK);
    EXPECT_EQ(text, "abc");
    // The variant owns the BSTR, so clearing it frees the string as well as resetting the type.
    VariantClear(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(ComRuntime, CreationNeedsTheApartmentAndTheServerClass) {
    apprentice_clear_faults();
    IApprenticeServer* server = nullptr;
    int depth = com_apartment_depth();
    ASSERT_EQ(depth, 0);
    EXPECT_EQ(CoCreateInstance(CLSID_ApprenticeServer, nullptr, CLSCTX_INPROC_SERVER, IID_ApprenticeServer,
                               reinterpret_cast<void**>(&server)),
              E_FAIL);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE is still a success that adds a level, so it needs its own CoUninitialize.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    // An interface id stands where the class id belongs.
    EXPECT_EQ(CoCreateInstance(IID_ApprenticeServer, nullptr, CLSCTX_INPROC_SERVER, IID_ApprenticeServer,
                               reinterpret_cast<void**>(&server)),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(CoCreateInstance(CLSID_ApprenticeServer, nullptr, CLSCTX_INPROC_SERVER, IID_DrawingDocument,
                               reinterpret_cast<void**>(&server)),
              E_NOINTERFACE);
    // The arguments match the successful call further down, so the fault alone accounts for the
    // failure.
    apprentice_set_fault(MEMBER_CO_CREATE_INSTANCE, APPRENTICE_FAULT_FAIL);
    EXPECT_EQ(CoCreateInstance(CLSID_ApprenticeServer, nullptr, CLSCTX_INPROC_SERVER, IID_ApprenticeServer,
                               reinterpret_cast<void**>(&server)),
              E_FAIL);
    apprentice_clear_faults();
    ASSERT_EQ(CoCreateInstance(CLSID_ApprenticeServer, nullptr, CLSCTX_INPROC_SERVER, IID_ApprenticeServer,
                               reinterpret_cast<void**>(&server)),
              S_OK);
    server->Release();
    apprentice_set_fault(MEMBER_CO_INITIALIZE, APPRENTICE_FAULT_FAIL);
    EXPECT_LT(CoInitialize(nullptr), 0);
    apprentice_clear_faults();
    // The first two calls balance the two successful CoInitialize calls; the third must leave the
    // depth at 0, not -1.
    CoUninitialize();
    CoUninitialize();
    CoUninitialize();   // unbalanced: harmless
    EXPECT_EQ(com_apartment_depth(), 0);
}

TEST(ComRuntime, MemberTableNamesAndIds) {
    DISPID id = 0;
    ASSERT_EQ(apprentice_member_id("DocumentType", &id), 0);
    EXPECT_EQ(id, 50340737);
    EXPECT_STREQ(apprentice_member_name(MEMBER_DOCUMENT_NEEDS_MIGRATION), "NeedsMigrating");
    EXPECT_STREQ(apprentice_member_name(0x7F000006), "Count");
    EXPECT_EQ(apprentice_member_name(123), nullptr);
    // Only the case differs from the name found above, so the lookup is case sensitive.
    EXPECT_EQ(apprentice_member_id("documenttype", &id), -1);
}

}  // namespace
