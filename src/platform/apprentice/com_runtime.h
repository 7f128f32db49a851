// COM runtime stand-in: result codes, interface ids, BSTR and VARIANT values, the
// reference-counted interface bases, apartment initialisation, creation of a server by class
// id, and the raising wrappers (com_error) through which the reader makes the calls whose
// failure ends a read. Our own small layer with the shapes the reader relies on; text is
// UTF-16 in BSTRs and UTF-8 ("the system code page") outside.
#pragma once

#include <cstdint>
#include <string>

typedef int32_t HRESULT;
typedef int32_t DISPID;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
typedef char16_t* BSTR;

enum : HRESULT {
    S_OK = 0,
    S_FALSE = 1,
    E_FAIL = static_cast<HRESULT>(0x80004005u),
    E_NOINTERFACE = static_cast<HRESULT>(0x80004002u),
    E_POINTER = static_cast<HRESULT>(0x80004003u),
    E_INVALIDARG = static_cast<HRESULT>(0x80070057u),
    E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu),
    CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u),
    DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u),
    DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u),
    DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu)
};
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

const VARIANT_BOOL VARIANT_TRUE = -1;
const VARIANT_BOOL VARIANT_FALSE = 0;
const DISPID DISPID_VALUE = 0;
const int CLSCTX_INPROC_SERVER = 1;

// Invoke flags.
enum { DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2 };

// Variant types.
enum : VARTYPE {
    VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7,
    VT_BSTR = 8, VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_UNKNOWN = 13, VT_I8 = 20
};

struct GUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
// All 16 bytes compared.
bool guid_equal(const GUID& a, const GUID& b);

struct IUnknown;
struct IDispatch;

struct CY {
    int64_t int64;   // value times 10000
};

struct VARIANT {
    VARTYPE vt;
    union {
        int16_t iVal;
        int32_t lVal;
        int64_t llVal;
        float fltVal;
        double dblVal;
        CY cyVal;
        double date;          // days since 1899-12-30
        BSTR bstrVal;         // owned
        VARIANT_BOOL boolVal;
        IDispatch* pdispVal;  // holds a reference
        IUnknown* punkVal;    // holds a reference
    };
};

struct DISPPARAMS {
    VARIANT* rgvarg;   // arguments in reverse order, as the platform passes them
    int cArgs;
};

// ---- interfaces -------------------------------------------------------------------------

extern const IID IID_IUnknown;
extern const IID IID_IDispatch;

struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
protected:
    virtual ~IUnknown() = default;
};

struct IDispatch : IUnknown {
    // Property get (DISPATCH_PROPERTYGET) or method call (DISPATCH_METHOD) of member `id`.
    // The result variant is initialised by the callee; the caller clears it.
    virtual HRESULT Invoke(DISPID id, uint16_t flags, DISPPARAMS* params, VARIANT* result) = 0;
};

// Enumerator of objects: Next hands out up to `count` items (each holding a reference) and
// stores how many in *fetched; S_OK when all were fetched, S_FALSE (1) at the end, negative on
// failure. Reset starts again.
extern const IID IID_IEnumUnknown;
struct IEnumUnknown : IUnknown {
    virtual HRESULT Next(uint32_t count, IUnknown** items, uint32_t* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

// ---- runtime ------------------------------------------------------------------------------

// Apartment initialisation: S_OK (S_FALSE when already initialised); a negative result when a
// fault is set on member CoInitialize. CoUninitialize balances one successful call (extra
// calls are harmless).
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// Nesting depth of the apartment (tests).
int com_apartment_depth();

// Creates the object of class `clsid` (only the document server is known) and queries it for
// `iid` into *out. CLASS_E_CLASSNOTAVAILABLE for an unknown class, E_FAIL when a fault is set
// on member CoCreateInstance or the apartment is not initialised.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, int context, const IID& iid, void** out);

// The description of the last failure a server call reported on this thread, as the
// platform's error object carries it: the failing call sets it, the caller takes it (which
// clears it). Empty when the failure gave no description.
void com_set_error_description(const std::string& text);
std::string com_take_error_description();

// ---- BSTR and VARIANT -------------------------------------------------------------------

// New BSTR holding the UTF-8 text converted to UTF-16 (null text: null). The caller frees it
// with SysFreeString.
BSTR SysAllocString(const char* text);
void SysFreeString(BSTR text);
unsigned SysStringLen(BSTR text);
// UTF-8 copy of a BSTR (null: empty text).
std::string bstr_to_text(BSTR text);

void VariantInit(VARIANT* value);
// Releases what the variant owns and makes it VT_EMPTY.
HRESULT VariantClear(VARIANT* value);
// Text form of a variant, as the platform's conversion to VT_BSTR: integers in decimal, reals
// shortest round-trip ("%.15g"), currency with up to four decimals, DATE as
// "YYYY-MM-DD HH:MM:SS", BOOL as "-1" / "0", BSTR unchanged. S_OK with the text in *text;
// DISP_E_TYPEMISMATCH (text empty) for empty, object and unknown types.
HRESULT variant_to_text(const VARIANT* value, std::string* text);

// ---- raising wrappers --------------------------------------------------------------------

// The error a raising wrapper throws: the failed call's result and its description.
class com_error {
public:
    explicit com_error(HRESULT hr, const char* description = nullptr);
    HRESULT Error() const { return hr_; }
    const char* ErrorMessage() const { return description_.c_str(); }
private:
    HRESULT hr_;
    std::string description_;
};

// Throws com_error(hr) when hr is negative.
void com_check(HRESULT hr);
// Property get of member `id` through a raising wrapper: the value (the caller clears it),
// or com_error for a failed call or a null dispatch pointer (E_POINTER).
VARIANT dispatch_get_or_raise(IDispatch* object, DISPID id);
// Property get returning the result code: S_OK with *value set, or the failure (value empty).
// A null object gives E_POINTER.
HRESULT dispatch_get(IDispatch* object, DISPID id, VARIANT* value);
// Property get of an object-valued member queried for IDispatch (*out holds a reference).
HRESULT dispatch_get_object(IDispatch* object, DISPID id, IDispatch** out);
// Releases *p when non-null and clears it.
template <class T> void com_release(T** p) {
    if (*p) (*p)->Release();
    *p = nullptr;
}
