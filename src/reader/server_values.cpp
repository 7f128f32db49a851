// Typed property gets of the read steps over the COM runtime's dispatch calls.
#include "reader/server_values.h"

// The variant is cleared only after a successful get, the mismatch path included, so a fetched
// object or string is not leaked. A BOOL true arrives as VARIANT_TRUE and widens to -1, not 1, so
// callers should test for non-zero.
HRESULT get_int_member(IDispatch* object, DISPID id, int32_t* value) {
    VARIANT v;
    HRESULT hr = dispatch_get(object, id, &v);
    if (FAILED(hr)) return hr;
    switch (v.vt) {
    case VT_I2: *value = v.iVal; break;
    case VT_I4: *value = v.lVal; break;
    case VT_BOOL: *value = v.boolVal; break;
    default: hr = DISP_E_TYPEMISMATCH; break;
    }
    VariantClear(&v);
    return hr;
}

HRESULT get_double_member(IDispatch* object, DISPID id, double* value) {
    VARIANT v;
    HRESULT hr = dispatch_get(object, id, &v);
    if (FAILED(hr)) return hr;
    switch (v.vt) {
    case VT_R4: *value = v.fltVal; break;
    case VT_R8: *value = v.dblVal; break;
    case VT_I2: *value = v.iVal; break;
    case VT_I4: *value = v.lVal; break;
    default: hr = DISP_E_TYPEMISMATCH; break;
    }
    VariantClear(&v);
    return hr;
}

// Goes through the integer get, so -1 from a BOOL and 1 from an I4 both give true; on failure the
// caller's value keeps what it held.
HRESULT get_bool_member(IDispatch* object, DISPID id, bool* value) {
    int32_t number = 0;
    HRESULT hr = get_int_member(object, id, &number);
    if (SUCCEEDED(hr)) *value = number != 0;
    return hr;
}

HRESULT get_text_member(IDispatch* object, DISPID id, std::string* value) {
    VARIANT v;
    HRESULT hr = dispatch_get(object, id, &v);
    if (FAILED(hr)) return hr;
    // The text has to be taken before VariantClear, which frees the BSTR.
    if (v.vt == VT_BSTR) *value = bstr_to_text(v.bstrVal);
    else hr = DISP_E_TYPEMISMATCH;
    VariantClear(&v);
    return hr;
}

// A null object becomes E_POINTER, so it raises through com_check like a failed call.
bool get_bool_member_or_raise(IDispatch* object, DISPID id) {
    bool value = false;
    com_check(object ? get_bool_member(object, id, &value) : E_POINTER);
    return value;
}

std::string get_text_member_or_raise(IDispatch* object, DISPID id) {
    std::string value;
    com_check(object ? get_text_member(object, id, &value) : E_POINTER);
    return value;
}
