// COM runtime stand-in: apartment count, creation by class id, BSTR and VARIANT handling, the
// variant-to-text conversion and the raising wrappers.
#include "platform/apprentice/com_runtime.h"

#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/apprentice_members.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

// Lets a caller enter an apartment, create the document server, read its properties by dispatch id
// and turn the values into UTF-8 text. CoInitialize has to succeed before CoCreateInstance, which
// refuses while the nesting count is zero. Property reads go through dispatch_get;
// dispatch_get_or_raise turns its failures into com_error, and dispatch_get_object moves the
// interface pointer out of the variant. A VARIANT owns its string or reference until VariantClear.
// The apartment count is shared by the whole process, while the error description is kept per
// thread.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IEnumUnknown = {0x00000100, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

bool guid_equal(const GUID& a, const GUID& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// ---- apartment and creation ---------------------------------------------------------------

static int apartment_depth = 0;

HRESULT CoInitialize(void*) {
    // A fault returns before the count moves, so a failed call needs no CoUninitialize. S_OK and
    // S_FALSE both count as success and both need balancing.
    if (apprentice_global_fault(MEMBER_CO_INITIALIZE) != APPRENTICE_FAULT_NONE) return E_FAIL;
    return apartment_depth++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    // Stopping at zero keeps an unmatched call from making the count negative, after which the
    // next CoInitialize would report S_FALSE.
    if (apartment_depth > 0) apartment_depth--;
}

int com_apartment_depth() { return apartment_depth; }

static thread_local std::string last_error_description;

void com_set_error_description(const std::string& text) { last_error_description = text; }

std::string com_take_error_description() {
    std::string text;
    // The swap hands over the text and empties the slot in one step, so an old description cannot
    // attach itself to a later failure.
    text.swap(last_error_description);
    return text;
}

// Made by apprentice_server.cpp: a new server object holding one reference, or null.
IUnknown* apprentice_new_server();

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown*, int, const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The class is checked before the apartment, so an unknown class gives
    // CLASS_E_CLASSNOTAVAILABLE even when CoInitialize was not called.
    if (!guid_equal(clsid, CLSID_ApprenticeServer)) return CLASS_E_CLASSNOTAVAILABLE;
    if (apartment_depth == 0 || apprentice_global_fault(MEMBER_CO_CREATE_INSTANCE) != APPRENTICE_FAULT_NONE)
        return E_FAIL;
    IUnknown* server = apprentice_new_server();
    if (!server) return E_OUTOFMEMORY;
    HRESULT hr = server->QueryInterface(iid, out);
    // Drops the creation reference. After a successful query the reference in *out keeps the
    // server alive; after a failed one nothing else holds it.
    server->Release();
    return hr;
}

// ---- BSTR ---------------------------------------------------------------------------------
// A BSTR points just past a 32-bit length (in characters) and is terminated by a zero.

static void append_utf16(std::u16string& out, uint32_t code) {
    if (code >= 0x10000) {
        // Splits a code above the 16-bit range into a surrogate pair: 0x1F600 leaves 0xF600, whose
        // top bits 0x3D give 0xD83D and low ten bits 0x200 give 0xDE00.
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(code));
    }
}

// UTF-8 to UTF-16; a malformed byte becomes U+FFFD.
static std::u16string utf8_to_utf16(const char* text) {
    std::u16string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t code = 0xFFFD;
        int extra = 0;
        if (*p < 0x80) { code = *p; }
        else if ((*p & 0xE0) == 0xC0) { code = *p & 0x1F; extra = 1; }
        else if ((*p & 0xF0) == 0xE0) { code = *p & 0x0F; extra = 2; }
        else if ((*p & 0xF8) == 0xF0) { code = *p & 0x07; extra = 3; }
        else { extra = -1; }
        p++;
        if (extra < 0) { append_utf16(out, 0xFFFD); continue; }
        int i = 0;
        // Stops at the first byte that is not a continuation, the terminating zero included, so a
        // truncated sequence does not run past the end. The stopping byte is then decoded as a new
        // character. Bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9.
        for (; i < extra && (*p & 0xC0) == 0x80; i++, p++) code = (code << 6) | (*p & 0x3F);
        append_utf16(out, i == extra ? code : 0xFFFD);
    }
    return out;
}

BSTR SysAllocString(const char* text) {
    if (!text) return nullptr;
    std::u16string wide = utf8_to_utf16(text);
    // Room for the length, the characters and the terminator: "ab" takes 4 + 3 * 2 = 10 bytes, and
    // the caller gets the address 4 bytes in.
    char* raw = static_cast<char*>(std::malloc(sizeof(uint32_t) + (wide.size() + 1) * sizeof(char16_t)));
    if (!raw) return nullptr;
    uint32_t length = static_cast<uint32_t>(wide.size());
    std::memcpy(raw, &length, sizeof length);
    BSTR result = reinterpret_cast<BSTR>(raw + sizeof(uint32_t));
    std::memcpy(result, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return result;
}

void SysFreeString(BSTR text) {
    // Steps back over the length to the address malloc returned, so only pointers from
    // SysAllocString may be passed.
    if (text) std::free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

unsigned SysStringLen(BSTR text) {
    if (!text) return 0;
    uint32_t length;
    std::memcpy(&length, reinterpret_cast<char*>(text) - sizeof(uint32_t), sizeof length);
    // Counts UTF-16 units, not characters: a surrogate pair adds two.
    return length;
}

std::string bstr_to_text(BSTR text) {
    std::string out;
    unsigned n = SysStringLen(text);
    for (unsigned i = 0; i < n; i++) {
        uint32_t code = text[i];
        // Joins a pair only if its second half lies within the length; 0xD83D 0xDE00 becomes
        // 0x1F600, and the extra i++ skips the half already used.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

// ---- VARIANT ------------------------------------------------------------------------------

void VariantInit(VARIANT* value) {
    // Overwrites without releasing, so a variant that already owns something must go through
    // VariantClear instead.
    std::memset(value, 0, sizeof *value);
    value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value) {
    if (!value) return E_POINTER;
    // The type tag alone decides what is released. The reset below then makes a second clear
    // harmless.
    if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
    else if (value->vt == VT_DISPATCH && value->pdispVal) value->pdispVal->Release();
    else if (value->vt == VT_UNKNOWN && value->punkVal) value->punkVal->Release();
    VariantInit(value);
    return S_OK;
}

// Seconds per day and the OLE date of 1970-01-01.
static const double SECONDS_PER_DAY = 86400.0;
static const double OLE_DATE_UNIX_EPOCH = 25569.0;

static std::string date_to_text(double date) {
    // Rounds to the nearest second, since day fractions are rarely exact in binary; floor keeps
    // this right for dates before 1970 too. 25569.5 gives 43200, printed as 1970-01-01 12:00:00.
    double seconds = std::floor((date - OLE_DATE_UNIX_EPOCH) * SECONDS_PER_DAY + 0.5);
    time_t t = static_cast<time_t>(seconds);
    struct tm parts;
    char text[64];
    if (!gmtime_r(&t, &parts) || !std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts)) return "";
    return text;
}

HRESULT variant_to_text(const VARIANT* value, std::string* text) {
    char buffer[64];
    text->clear();
    switch (value->vt) {
    case VT_I2: std::snprintf(buffer, sizeof buffer, "%d", value->iVal); break;
    case VT_I4: std::snprintf(buffer, sizeof buffer, "%d", value->lVal); break;
    case VT_I8: std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value->llVal)); break;
    // Seven digits suit a float: 0.1f prints as 0.1, where fifteen would show its binary error.
    case VT_R4: std::snprintf(buffer, sizeof buffer, "%.7g", value->fltVal); break;
    case VT_R8: std::snprintf(buffer, sizeof buffer, "%.15g", value->dblVal); break;
    // The stored integer is scaled by 10000, so 12345 prints as 1.2345.
    case VT_CY: std::snprintf(buffer, sizeof buffer, "%.15g", value->cyVal.int64 / 10000.0); break;
    case VT_BOOL: std::snprintf(buffer, sizeof buffer, "%d", value->boolVal ? -1 : 0); break;
    case VT_DATE: *text = date_to_text(value->date); return text->empty() ? DISP_E_TYPEMISMATCH : S_OK;
    case VT_BSTR: *text = bstr_to_text(value->bstrVal); return S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
    *text = buffer;
    return S_OK;
}

// ---- raising wrappers ---------------------------------------------------------------------

com_error::com_error(HRESULT hr, const char* description) : hr_(hr) {
    if (description) {
        description_ = description;
    } else {
        char text[48];
        // The cast prints the negative result as its usual hex form, so E_FAIL ends in 0x80004005.
        std::snprintf(text, sizeof text, "Unspecified error 0x%08X", static_cast<unsigned>(hr));
        description_ = text;
    }
}

void com_check(HRESULT hr) {
    if (FAILED(hr)) throw com_error(hr);
}

HRESULT dispatch_get(IDispatch* object, DISPID id, VARIANT* value) {
    // Done before the null check so that the caller may clear the value on every path.
    VariantInit(value);
    if (!object) return E_POINTER;
    HRESULT hr = object->Invoke(id, DISPATCH_PROPERTYGET, nullptr, value);
    if (FAILED(hr)) VariantClear(value);
    return hr;
}

VARIANT dispatch_get_or_raise(IDispatch* object, DISPID id) {
    VARIANT value;
    // When this throws, dispatch_get has already cleared the variant, so nothing is left owned.
    com_check(dispatch_get(object, id, &value));
    return value;
}

HRESULT dispatch_get_object(IDispatch* object, DISPID id, IDispatch** out) {
    *out = nullptr;
    VARIANT value;
    HRESULT hr = dispatch_get(object, id, &value);
    if (FAILED(hr)) return hr;
    if (value.vt == VT_DISPATCH && value.pdispVal) {
        *out = value.pdispVal;
        // Moves the reference to the caller without an AddRef; the variant must forget the
        // pointer, or a later clear would release it.
        value.pdispVal = nullptr;
        value.vt = VT_EMPTY;
        return S_OK;
    }
    // The query gives *out its own reference, so the VariantClear below drops only the variant's.
    // A property that holds no object, or a null one, ends as E_POINTER although the get
    // succeeded.
    if (value.vt == VT_UNKNOWN && value.punkVal) hr = value.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
    else hr = E_POINTER;
    VariantClear(&value);
    return hr;
}
