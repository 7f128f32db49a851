// Typed property gets on the document server's late-bound objects, as the read steps use
// them: each returns the call's result code (S_OK with the value, or the failure with the
// output untouched), and the _or_raise forms throw com_error where a failed read ends the read.
// Also the conversion of server text to the 8-bit texts of the gco model.
#pragma once

#include "platform/apprentice/com_runtime.h"

#include <string>

// Integer member (I2, I4 or BOOL variants).
HRESULT get_int_member(IDispatch* object, DISPID id, int32_t* value);
// Double member (R4, R8, I2 or I4 variants).
HRESULT get_double_member(IDispatch* object, DISPID id, double* value);
// Boolean member: true for VARIANT_TRUE (BOOL) or any non-zero integer.
HRESULT get_bool_member(IDispatch* object, DISPID id, bool* value);
// Text member (BSTR), converted to 8-bit text.
HRESULT get_text_member(IDispatch* object, DISPID id, std::string* value);

bool get_bool_member_or_raise(IDispatch* object, DISPID id);
std::string get_text_member_or_raise(IDispatch* object, DISPID id);

// Queries `object` for `iid` and returns the interface (a new reference) or null.
template <class T> T* query_interface(IUnknown* object, const IID& iid) {
    void* out = nullptr;
    if (!object || FAILED(object->QueryInterface(iid, &out))) return nullptr;
    return static_cast<T*>(out);
}

// Holds one interface reference and releases it when it goes out of scope, a raised failure
// included.
template <class T> struct com_holder {
    T* p = nullptr;
    com_holder() = default;
    explicit com_holder(T* taken) : p(taken) {}
    com_holder(const com_holder&) = delete;
    com_holder& operator=(const com_holder&) = delete;
    ~com_holder() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
    T** out() {
        if (p) p->Release();
        p = nullptr;
        return &p;
    }
};
