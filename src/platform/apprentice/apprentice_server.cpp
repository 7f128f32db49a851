// Objects of the document-server stand-in over the document descriptions: the server, its
// project manager, documents, property sets, component definitions and occurrences with
// their matrices and mass properties, drawing sheets with their export, surface bodies and
// the enumerators. Each object counts its references and looks up the faults of its members
// (own description, then its document, then process-wide) before answering.
//
// Occurrence transformations are reported in the top document's frame, as the platform's
// occurrence proxies are: a description holds each occurrence's placement in its parent, and
// the stand-in composes them down the tree.
#include "platform/apprentice/apprentice_server.h"

#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/apprentice_members.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

// Where an object's member faults are looked up.
struct fault_scope {
    // Table of the object's own description; stays null for objects that have none of their own,
    // such as a freshly built document scope.
    const apprentice_fault_table* own = nullptr;
    const apprentice_fault_table* document = nullptr;

    // The first table holding an entry for the member decides, so an own entry hides one in the
    // document's table, and either hides the process-wide setting. That holds even for an entry
    // whose value makes enter answer normally, which lets one object be exempted from a wider
    // fault. With both pointers null the process-wide setting alone counts.
    int lookup(DISPID member) const {
        for (const apprentice_fault_table* table : {own, document}) {
            if (!table) continue;
            auto it = table->find(member);
            if (it != table->end()) return it->second;
        }
        return apprentice_global_fault(member);
    }
};

// S_OK to answer normally, S_FALSE to answer with an empty value, or E_FAIL; raises for a
// raising fault.
HRESULT enter(const fault_scope& scope, DISPID member) {
    switch (scope.lookup(member)) {
    case APPRENTICE_FAULT_RAISE: {
        const char* name = apprentice_member_name(member);
        // The name may be null for a member without one, and the text then reads "Injected failure
        // of a member".
        std::string text = std::string("Injected failure of ") + (name ? name : "a member");
        // The raise leaves as a C++ exception through the interface call, not as a returned
        // HRESULT. Code that holds a reference when it calls enter would leak it, which is why the
        // methods here consult the fault before they create or AddRef anything.
        throw com_error(E_FAIL, text.c_str());
    }
    case APPRENTICE_FAULT_FAIL: return E_FAIL;
    // S_FALSE is an internal signal between enter and its callers. Methods with a pointer or
    // VARIANT to leave empty turn it into S_OK, while methods that fill plain numbers have no
    // empty value and turn it into a failure.
    case APPRENTICE_FAULT_NULL: return S_FALSE;
    default: return S_OK;
    }
}

// Applies a member's fault at the top of an early-bound call whose out-argument is already
// cleared: returns from the call with S_OK (empty answer) or the failure.
#define APPLY_FAULT(scope, member)                 \
    do {                                           \
        HRESULT fault_hr_ = enter(scope, member);  \
        if (fault_hr_ == S_FALSE) return S_OK;     \
        if (fault_hr_ != S_OK) return fault_hr_;   \
    } while (0)

// Common base that carries the reference count and the fault scope. A derived class names its
// interfaces in find_interface and leaves the counting to QueryInterface, so find_interface must
// return a pointer without adding a reference.
template <class Interface>
class object_base : public Interface {
public:
    // The scope is held by value, but the tables it points to belong to the descriptions and must
    // outlive the object.
    explicit object_base(fault_scope scope) : scope_(scope) {}
    uint32_t AddRef() override { return ++references_; }
    // The count is copied to a local before the delete, because the member is gone once the object
    // has destroyed itself. It is a plain integer, so calls on one object must not overlap between
    // threads.
    uint32_t Release() override {
        uint32_t left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The fault is looked up before the identifier is examined, so an injected failure hits a
        // request for IUnknown too. An empty answer becomes E_NOINTERFACE, since S_OK with a null
        // pointer would break the contract of QueryInterface.
        HRESULT hr = enter(scope_, MEMBER_QUERY_INTERFACE);
        if (hr != S_OK) return hr == S_FALSE ? E_NOINTERFACE : hr;
        // IUnknown is answered here for the derived classes, from the same base subobject each
        // time, which keeps the pointer usable as the object's identity in comparisons.
        void* found = guid_equal(iid, IID_IUnknown) ? static_cast<IUnknown*>(this) : find_interface(iid);
        if (!found) return E_NOINTERFACE;
        AddRef();
        *out = found;
        return S_OK;
    }

protected:
    // Protected, so outside code cannot delete an object or put one on the stack; the way to end
    // its life is Release.
    virtual ~object_base() = default;
    virtual void* find_interface(const IID&) { return nullptr; }
    fault_scope scope_;

private:
    // A new object starts with one reference, which belongs to whoever called new. Getters can
    // therefore store the new pointer straight into their out-argument without AddRef.
    uint32_t references_ = 1;
};

// Late-bound objects answer Invoke through `get`, after the member's fault.
template <class Interface>
class dispatch_base : public object_base<Interface> {
public:
    using object_base<Interface>::object_base;
    // Checks run in a fixed order: result pointer, clearing, fault, then get. A null result is
    // refused even for a member that returns nothing, such as the export's save. get can rely on a
    // non-null, empty result and may return S_OK without touching it to give an empty answer.
    HRESULT Invoke(DISPID id, uint16_t flags, DISPPARAMS* params, VARIANT* result) override {
        if (!result) return E_POINTER;
        // VariantInit overwrites without freeing, so the caller must pass a variant that owns
        // nothing; an old string or object in it would leak.
        VariantInit(result);
        HRESULT hr = enter(this->scope_, id);
        if (hr == S_FALSE) return S_OK;
        if (hr != S_OK) return hr;
        return get(id, flags, params, result);
    }

protected:
    // Called by Invoke after the fault check, so implementations don't look up the fault of id
    // again. They return DISP_E_MEMBERNOTFOUND for identifiers they don't know.
    virtual HRESULT get(DISPID id, uint16_t flags, DISPPARAMS* params, VARIANT* result) = 0;
    // Overrides that add interfaces should end by calling this one, or the object stops answering
    // IDispatch.
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_IDispatch) ? static_cast<IDispatch*>(this) : nullptr;
    }
};

HRESULT set_i4(VARIANT* v, int32_t value) { v->vt = VT_I4; v->lVal = value; return S_OK; }
HRESULT set_r8(VARIANT* v, double value) { v->vt = VT_R8; v->dblVal = value; return S_OK; }
// VARIANT_TRUE is -1, not 1, so the bool has to be mapped and cannot simply be assigned.
HRESULT set_bool(VARIANT* v, bool value) { v->vt = VT_BOOL; v->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
// The string is allocated for the caller, who frees it by clearing the variant. If allocation
// fails the variant holds a null BSTR, which is still valid to clear.
HRESULT set_text(VARIANT* v, const std::string& text) {
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocString(text.c_str());
    return v->bstrVal ? S_OK : E_OUTOFMEMORY;
}
// Takes over the object's reference.
HRESULT set_object(VARIANT* v, IDispatch* object) { v->vt = VT_DISPATCH; v->pdispVal = object; return S_OK; }

// Enumerator over objects it holds references to.
class enumerator_object : public object_base<IEnumUnknown> {
public:
    // Takes over one reference per item instead of adding its own. Callers pass freshly created
    // objects as they are, but must AddRef an object they share, as loop_object does for edges.
    enumerator_object(fault_scope scope, std::vector<IUnknown*> items) : object_base(scope), items_(std::move(items)) {}
    // Hands out up to count items and moves the position past them. With three items and count 2,
    // the first call gives two and S_OK, the second gives one, a null slot and S_FALSE, and the
    // third gives none and S_FALSE. A count of 0 returns S_OK.
    HRESULT Next(uint32_t count, IUnknown** out, uint32_t* fetched) override {
        if (fetched) *fetched = 0;
        if (!out) return E_POINTER;
        // The slots are cleared before the fault check, so a failed or short call leaves null
        // pointers and not stale ones that the caller might release.
        for (uint32_t i = 0; i < count; i++) out[i] = nullptr;
        HRESULT hr = enter(scope_, MEMBER_ENUM_NEXT);
        // An injected empty answer looks like the end of the list: zero fetched and S_FALSE. The
        // position has not moved, so the same items come again once the fault is lifted.
        if (hr != S_OK) return hr == S_FALSE ? S_FALSE : hr;
        uint32_t n = 0;
        while (n < count && position_ < items_.size()) {
            out[n] = items_[position_++];
            // The caller gets its own reference, and the enumerator keeps the one it holds so that
            // Reset can list the same objects again.
            out[n]->AddRef();
            n++;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }

protected:
    ~enumerator_object() override {
        // Gives back the references taken over in the constructor. Items the caller fetched live
        // on through the references that Next added.
        for (IUnknown* item : items_) item->Release();
    }
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_IEnumUnknown) ? static_cast<IEnumUnknown*>(this) : nullptr;
    }

private:
    std::vector<IUnknown*> items_;
    size_t position_ = 0;
};

// Scope with the document's table alone. Callers that wrap a described part set own afterwards.
// The document must not be null, since its table's address is taken here.
fault_scope document_scope(const apprentice_document* document) {
    fault_scope scope;
    scope.document = &document->faults;
    return scope;
}

// ---- property sets --------------------------------------------------------------------------

class property_object : public object_base<IProperty> {
public:
    // Keeps a pointer into the document description and copies nothing, so the description must
    // outlive the object.
    property_object(fault_scope scope, const apprentice_property* property) : object_base(scope), property_(property) {}
    HRESULT get_Name(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        APPLY_FAULT(scope_, MEMBER_PROPERTY_NAME);
        *name = SysAllocString(property_->name.c_str());
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    // The payload field is chosen by the described variant type: integer feeds the integral types
    // and the boolean, real feeds both floating types and the date, currency and text have their
    // own fields. For example, type VT_BOOL with integer 5 gives VARIANT_TRUE, and VT_R4 with real
    // 0.1 gives the nearest single-precision number.
    HRESULT get_Value(VARIANT* value) override {
        if (!value) return E_POINTER;
        VariantInit(value);
        APPLY_FAULT(scope_, MEMBER_PROPERTY_VALUE);
        const apprentice_property& p = *property_;
        // The type is set ahead of the switch so that the cases need to fill in the payload alone;
        // the text case and the object types in the default branch set it again.
        value->vt = static_cast<VARTYPE>(p.variant_type);
        switch (p.variant_type) {
        case VT_I2: value->iVal = static_cast<int16_t>(p.integer); break;
        case VT_I4: value->lVal = static_cast<int32_t>(p.integer); break;
        case VT_R4: value->fltVal = static_cast<float>(p.real); break;
        case VT_R8: value->dblVal = p.real; break;
        // The integer is passed on unscaled. The platform's currency type counts ten-thousandths,
        // so the description has to hold 125000 for an amount of 12.5.
        case VT_CY: value->cyVal.int64 = p.currency; break;
        case VT_DATE: value->date = p.real; break;
        case VT_BOOL: value->boolVal = p.integer ? VARIANT_TRUE : VARIANT_FALSE; break;
        case VT_BSTR: return set_text(value, p.text);
        default:
            // Types the description cannot hold a value for carry no payload.
            if (p.variant_type == VT_DISPATCH || p.variant_type == VT_UNKNOWN) value->vt = VT_EMPTY;
            else value->llVal = 0;
            break;
        }
        return S_OK;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_Property) ? static_cast<IProperty*>(this) : nullptr;
    }

private:
    const apprentice_property* property_;
};

class property_set_object : public object_base<IPropertySet> {
public:
    property_set_object(fault_scope scope, const apprentice_property_set* set) : object_base(scope), set_(set) {}
    HRESULT get_DisplayName(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        APPLY_FAULT(scope_, MEMBER_PROPERTY_SET_DISPLAY_NAME);
        *name = SysAllocString(set_->display_name.c_str());
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT get_Count(int32_t* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        APPLY_FAULT(scope_, MEMBER_PROPERTY_SET_COUNT);
        *count = static_cast<int32_t>(set_->properties.size());
        return S_OK;
    }
    HRESULT get_Item(int32_t index, IProperty** property) override {
        if (!property) return E_POINTER;
        *property = nullptr;
        APPLY_FAULT(scope_, MEMBER_PROPERTY_SET_ITEM);
        // Property indexes start at 0, unlike the sheet indexes of sheets_object, which start at
        // 1. With three properties the accepted range is 0 to 2. The sign is tested first because
        // a negative index cast to size_t would become a huge number.
        if (index < 0 || static_cast<size_t>(index) >= set_->properties.size()) return DISP_E_BADINDEX;
        const apprentice_property* p = &set_->properties[static_cast<size_t>(index)];
        fault_scope scope = scope_;
        // Replaces the set's own table and keeps the document's. A fault listed on the set
        // therefore does not reach its properties unless it is in the document's table or set
        // process-wide.
        scope.own = &p->faults;
        *property = new property_object(scope, p);
        return S_OK;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_PropertySet) ? static_cast<IPropertySet*>(this) : nullptr;
    }

private:
    const apprentice_property_set* set_;
};

class property_sets_object : public object_base<IPropertySets> {
public:
    property_sets_object(fault_scope scope, const apprentice_document* document)
        : object_base(scope), document_(document) {}
    HRESULT get_Count(int32_t* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        APPLY_FAULT(scope_, MEMBER_PROPERTY_SETS_COUNT);
        *count = static_cast<int32_t>(document_->property_sets.size());
        return S_OK;
    }
    HRESULT get_Item(int32_t index, IPropertySet** set) override {
        if (!set) return E_POINTER;
        *set = nullptr;
        APPLY_FAULT(scope_, MEMBER_PROPERTY_SETS_ITEM);
        // Zero-based as well, with the same order of tests: sign first, then the upper bound, so
        // an empty list refuses index 0.
        if (index < 0 || static_cast<size_t>(index) >= document_->property_sets.size()) return DISP_E_BADINDEX;
        const apprentice_property_set* s = &document_->property_sets[static_cast<size_t>(index)];
        fault_scope scope = scope_;
        // From here on the set's table is the nearest one; whatever table the collection carried
        // as its own is dropped.
        scope.own = &s->faults;
        *set = new property_set_object(scope, s);
        return S_OK;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_PropertySets) ? static_cast<IPropertySets*>(this) : nullptr;
    }

private:
    const apprentice_document* document_;
};

// ---- small late-bound objects -------------------------------------------------------------

class value_object : public dispatch_base<IDispatch> {
public:
    // Answers each listed member with its number (I4 members are integral).
    value_object(fault_scope scope, std::vector<std::pair<DISPID, double>> reals, std::vector<std::pair<DISPID, int32_t>> ints)
        : dispatch_base(scope), reals_(std::move(reals)), ints_(std::move(ints)) {}

protected:
    // Searches the reals first and then the integers, so a member listed in both would be answered
    // as VT_R8. The list a member is in thus fixes the variant type the caller sees, which matters
    // to callers that test vt.
    HRESULT get(DISPID id, uint16_t, DISPPARAMS*, VARIANT* result) override {
        for (auto& r : reals_) if (r.first == id) return set_r8(result, r.second);
        for (auto& i : ints_) if (i.first == id) return set_i4(result, i.second);
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::vector<std::pair<DISPID, double>> reals_;
    std::vector<std::pair<DISPID, int32_t>> ints_;
};

// Reads the mass values through a pointer, which may lead to the occurrence's own description or
// to the mass of the document it refers to.
class mass_object : public dispatch_base<IDispatch> {
public:
    mass_object(fault_scope scope, const apprentice_mass_properties* mass) : dispatch_base(scope), mass_(mass) {}

protected:
    HRESULT get(DISPID id, uint16_t, DISPPARAMS*, VARIANT* result) override {
        switch (id) {
        case MEMBER_MASS_VOLUME: return set_r8(result, mass_->volume);
        case MEMBER_MASS_AREA: return set_r8(result, mass_->area);
        case MEMBER_MASS_CENTER_OF_MASS:
            // The centre is a new object with three real members and no integers. It copies the
            // coordinates, but it takes over this object's fault scope, so a fault on a point
            // coordinate can be listed wherever the faults of the mass object are.
            return set_object(result, new value_object(scope_,
                                                       {{MEMBER_POINT_X, mass_->center_of_mass[0]},
                                                        {MEMBER_POINT_Y, mass_->center_of_mass[1]},
                                                        {MEMBER_POINT_Z, mass_->center_of_mass[2]}},
                                                       {}));
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    const apprentice_mass_properties* mass_;
};

class matrix_object : public object_base<IMatrix> {
public:
    matrix_object(fault_scope scope, const double values[16]) : object_base(scope) {
        // The values are copied because the caller's array may be gone before the matrix object
        // is. occurrence_object, for one, passes its own member array and can be released first.
        for (int i = 0; i < 16; i++) values_[i] = values[i];
    }
    HRESULT GetMatrixData(double values[16]) override {
        if (!values) return E_POINTER;
        HRESULT hr = enter(scope_, MEMBER_MATRIX_DATA);
        // A matrix has no empty value to hand back, so the empty answer is reported as E_POINTER.
        // The caller's array is left unchanged on a failure.
        if (hr != S_OK) return hr == S_FALSE ? E_POINTER : hr;
        for (int i = 0; i < 16; i++) values[i] = values_[i];
        return S_OK;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_Matrix) ? static_cast<IMatrix*>(this) : nullptr;
    }

private:
    double values_[16];
};

// ---- drawing sheets -------------------------------------------------------------------------

class export_object : public dispatch_base<IDispatch> {
public:
    export_object(fault_scope scope, const apprentice_sheet* sheet) : dispatch_base(scope), sheet_(sheet) {}

protected:
    // SaveAs(format, file name): writes a small text file standing for the sheet's export.
    HRESULT get(DISPID id, uint16_t, DISPPARAMS* params, VARIANT*) override {
        if (id != MEMBER_EXPORT_SAVE_AS) return DISP_E_MEMBERNOTFOUND;
        // Both arguments must be strings, and exactly two are required. The pointer and the count
        // are tested before the elements, so rgvarg is not read when fewer were passed.
        if (!params || params->cArgs != 2 || params->rgvarg[0].vt != VT_BSTR || params->rgvarg[1].vt != VT_BSTR)
            return E_INVALIDARG;
        // Arguments arrive in reverse order.
        std::string format = bstr_to_text(params->rgvarg[1].bstrVal);
        std::string file_name = bstr_to_text(params->rgvarg[0].bstrVal);
        // Mode "w" empties an existing file of that name. The file is opened before anything is
        // written, so a path that cannot be created fails here with nothing left to close.
        FILE* file = std::fopen(file_name.c_str(), "w");
        if (!file) return E_FAIL;
        // With format "svg" and a sheet named Plan, the file holds the one line: svg export of
        // sheet "Plan".
        std::fprintf(file, "%s export of sheet \"%s\"\n", format.c_str(), sheet_->name.c_str());
        // Writes are buffered, so a full disk may not show until the close; its result decides
        // between success and failure. The result variant stays empty as Invoke left it.
        return std::fclose(file) == 0 ? S_OK : E_FAIL;
    }

private:
    const apprentice_sheet* sheet_;
};

class sheet_object : public dispatch_base<IDispatch> {
public:
    sheet_object(fault_scope scope, const apprentice_sheet* sheet) : dispatch_base(scope), sheet_(sheet) {}

protected:
    HRESULT get(DISPID id, uint16_t, DISPPARAMS*, VARIANT* result) override {
        switch (id) {
        // The export object inherits the sheet's scope, so a sheet's fault table can make its save
        // fail although the save is a member of another object.
        case MEMBER_SHEET_EXPORT_OBJECT: return set_object(result, new export_object(scope_, sheet_));
        case MEMBER_SHEET_SIZE: return set_i4(result, sheet_->paper_size);
        case MEMBER_SHEET_ORIENTATION: return set_i4(result, sheet_->orientation);
        case MEMBER_SHEET_WIDTH: return set_r8(result, sheet_->width);
        case MEMBER_SHEET_HEIGHT: return set_r8(result, sheet_->height);
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    const apprentice_sheet* sheet_;
};

class sheets_object : public dispatch_base<IDispatch> {
public:
    sheets_object(fault_scope scope, const apprentice_document* document) : dispatch_base(scope), document_(document) {}

protected:
    HRESULT get(DISPID id, uint16_t, DISPPARAMS* params, VARIANT* result) override {
        // The count needs no arguments and is answered before the argument checks that the item
        // member goes through.
        if (id == MEMBER_COLLECTION_COUNT) return set_i4(result, static_cast<int32_t>(document_->sheets.size()));
        if (id != MEMBER_COLLECTION_ITEM) return DISP_E_MEMBERNOTFOUND;
        if (!params || params->cArgs != 1) return E_INVALIDARG;
        const VARIANT& arg = params->rgvarg[0];
        // Accepts 16-bit and 32-bit integers. Another type, such as a sheet name as a string,
        // becomes -1 and ends as DISP_E_BADINDEX in the next test.
        int64_t index = arg.vt == VT_I4 ? arg.lVal : arg.vt == VT_I2 ? arg.iVal : -1;
        // Sheet numbers start at 1: with two sheets, 1 and 2 are accepted and 0 and 3 refused. The
        // subtraction of 1 below depends on index being at least 1 here.
        if (index < 1 || static_cast<size_t>(index) > document_->sheets.size()) return DISP_E_BADINDEX;
        const apprentice_sheet* sheet = &document_->sheets[static_cast<size_t>(index - 1)];
        fault_scope scope = scope_;
        scope.own = &sheet->faults;
        return set_object(result, new sheet_object(scope, sheet));
    }

private:
    const apprentice_document* document_;
};

// ---- bodies, definitions, occurrences, documents --------------------------------------------

// ---- render styles --------------------------------------------------------------------------

class render_style_object : public object_base<IRenderStyle> {
public:
    render_style_object(fault_scope scope, const apprentice_render_style* style) : object_base(scope), style_(style) {}
    // The four colour getters share one fault member through colour, so a fault on it hits
    // ambient, diffuse, specular and emissive together; shininess and opacity can fail separately.
    HRESULT GetAmbientColor(uint8_t rgb[3]) override { return colour(style_->ambient, rgb); }
    HRESULT GetDiffuseColor(uint8_t rgb[3]) override { return colour(style_->diffuse, rgb); }
    HRESULT GetSpecularColor(uint8_t rgb[3]) override { return colour(style_->specular, rgb); }
    HRESULT GetEmissiveColor(uint8_t rgb[3]) override { return colour(style_->emissive, rgb); }
    HRESULT get_Shininess(double* value) override { return real(MEMBER_RENDER_STYLE_SHININESS, style_->shininess, value); }
    HRESULT get_Opacity(double* value) override { return real(MEMBER_RENDER_STYLE_OPACITY, style_->opacity, value); }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_RenderStyle) ? static_cast<IRenderStyle*>(this) : nullptr;
    }

private:
    HRESULT colour(const unsigned char* from, uint8_t rgb[3]) {
        if (!rgb) return E_POINTER;
        HRESULT hr = enter(scope_, MEMBER_RENDER_STYLE_COLOUR);
        // Three bytes have no value that means empty, so an injected empty answer turns into
        // E_FAIL and rgb is left as the caller had it.
        if (hr != S_OK) return hr == S_FALSE ? E_FAIL : hr;
        for (int i = 0; i < 3; i++) rgb[i] = from[i];
        return S_OK;
    }
    // Common path of the numeric getters. The member is passed in so that each getter keeps its
    // own fault, and the value is written only after the fault check has passed.
    HRESULT real(DISPID member, double from, double* value) {
        if (!value) return E_POINTER;
        HRESULT hr = enter(scope_, member);
        if (hr != S_OK) return hr == S_FALSE ? E_FAIL : hr;
        *value = from;
        return S_OK;
    }
    const apprentice_render_style* style_;
};

// Returns a pointer into the document's list, owned by the document. The comparison is exact, the
// first style with the name wins, and null means either an empty name or no match; the callers
// turn both into an empty answer.
const apprentice_render_style* find_render_style(const apprentice_document* document, const std::string& name) {
    if (name.empty()) return nullptr;
    for (const apprentice_render_style& style : document->render_styles)
        if (style.name == name) return &style;
    return nullptr;
}

// ---- surface and curve geometry ---------------------------------------------------------------

// Number of values a kind's data list needs at least (-1 for an unknown kind); for the
// B-spline kinds the count depends on the header values and is checked by bspline_*_size.
int geometry_minimum_size(int kind) {
    switch (kind) {
    case 1: return 7;
    case 2: return 6;
    case 3: return 9;
    // Centre and radius are enough; the sphere's reference direction and axis are optional extras.
    case 4: return 4;
    case 5: return 8;
    case 6: return 7;
    case 7: return 10;
    case 100: return 3;
    case 101: return 6;
    case 102: return 7;
    case 103: return 10;
    case 104: return 5;
    default: return -1;
    }
}

// Total size of a B-spline surface list from its header, or -1 when the header is unsound.
long bspline_surface_size(const std::vector<double>& d) {
    if (d.size() < 7) return -1;
    long ou = (long)d[0], ov = (long)d[1], nu = (long)d[2], nv = (long)d[3], ku = (long)d[4], kv = (long)d[5];
    // Each direction needs an order of at least 2 and no fewer poles than the order. The number of
    // knots is not compared with poles plus order, so a description with an inconsistent knot
    // count passes as long as the list is long enough.
    if (ou < 2 || ov < 2 || nu < ou || nv < ov || ku < 2 || kv < 2 || nu > 100000 || nv > 100000 || ku > 200000
        || kv > 200000)
        return -1;
    return 7 + 3 * nu * nv + ku + kv + (d[6] != 0.0 ? nu * nv : 0);
}
// The header has five values: order, pole count, knot count, rational flag and periodic flag.
// Order 2 with 2 poles and 4 knots needs 5 + 6 + 4 = 15 values, or 17 when rational. The periodic
// flag does not change the size.
long bspline_curve_size(const std::vector<double>& d) {
    if (d.size() < 5) return -1;
    long order = (long)d[0], n = (long)d[1], kn = (long)d[2];
    if (order < 2 || n < order || kn < 2 || n > 1000000 || kn > 2000000) return -1;
    return 5 + 3 * n + kn + (d[3] != 0.0 ? n : 0);
}

// Tells whether the list is long enough for its kind; longer lists pass, which leaves room for
// optional directions. The readers index the data without further checks and rely on this test
// having run first.
bool geometry_complete(const apprentice_geometry& g) {
    int minimum = geometry_minimum_size(g.kind);
    // Also guarantees that the header of a B-spline list is present before its size is worked out
    // from it.
    if (minimum < 0 || (long)g.data.size() < minimum) return false;
    if (g.kind == 6) return bspline_surface_size(g.data) >= 0 && (long)g.data.size() >= bspline_surface_size(g.data);
    if (g.kind == 104) return bspline_curve_size(g.data) >= 0 && (long)g.data.size() >= bspline_curve_size(g.data);
    return true;
}

// One object answers the data interface of its kind (the kind identifier as interface id).
class geometry_object : public object_base<IUnknown>,
                        public IPlaneGeometry, public ICylinderGeometry, public IConeGeometry, public ISphereGeometry,
                        public ITorusGeometry, public IBSplineSurfaceGeometry, public IEllipticCylinderGeometry,
                        public IPointGeometry, public ILineGeometry, public ICircleGeometry, public IEllipseGeometry,
                        public IBSplineCurveGeometry {
public:
    geometry_object(fault_scope scope, const apprentice_geometry* geometry) : object_base(scope), g_(geometry) {}
    // These three overrides serve the object_base branch and the interface branches alike, so
    // whichever interface pointer a caller holds, it reaches the same reference count.
    HRESULT QueryInterface(const IID& iid, void** out) override { return object_base::QueryInterface(iid, out); }
    uint32_t AddRef() override { return object_base::AddRef(); }
    uint32_t Release() override { return object_base::Release(); }

    // The data getters share one pattern: begin checks the fault and the length of the list, and
    // then fixed positions are read. They do not check that the object's kind matches the call;
    // that is ensured by find_interface, which hands out the interface of the object's own kind.
    HRESULT GetPlaneData(double root[3], double normal[3]) override {
        HRESULT hr = begin();
        if (hr != S_OK) return hr;
        copy3(0, root); copy3(3, normal);
        return S_OK;
    }
    HRESULT GetCylinderData(double base[3], double axis[3], double* radius) override {
        HRESULT hr = begin();
        if (hr != S_OK) return hr;
        copy3(0, base); copy3(3, axis); *radius = d(6);
        return S_OK;
    }
    HRESULT GetConeData(double base[3], double axis[3], double* radius, double* half_angle, bool* expanding) override {
        HRESULT hr = begin();
        if (hr != S_OK) return hr;
        // Any nonzero flag means expanding; the half angle is given as stored, without a sign
        // applied for the flag.
        copy3(0, base); copy3(3, axis); *radius = d(6); *half_angle = d(7); *expanding = d(8) != 0.0;
        return S_OK;
    }
    HRESULT GetSphereData(double centre[3], double* radius) override {
        HRESULT hr = begin();
        if (hr != S_OK) return hr;
        copy3(0, centre); *radius = d(3);
        return S_OK;
    }
    HRESULT GetTorusData(double centre[3], double axis[3], double* major_radius, double* minor_radius) override {
        HRESULT hr = begin();
        if (hr != S_OK) return hr;
        copy3(0, centre); copy3(3, axis); *major_radius = d(6); *minor_radius = d(7);
        return S_OK;
    }
    // The caller needs these counts to size its arrays before GetBSplineData: 3 * poles_u *
    // poles_v numbers for the poles, one per knot, and poles_u * poles_v weights if rational.
    HRESULT GetBSplineInfo(int32_t* order_u, int32_t* order_v, int32_t* poles_u, int32_t* poles_v, int32_t* knots_u,
                           int32_t* knots_v, bool* rational) override {
        HRESULT hr = begin();
        if (hr != S_OK) return hr;
        *order_u = (int32_t)d(0); *order_v = (int32_t)d(1); *poles_u = (int32_t)d(2); *poles_v = (int32_t)d(3);
        *knots_u = (int32_t)d(4); *knots_v = (int32_t)d(5); *rational = d(6) != 0.0;
        return S_OK;
    }
    HRESULT GetBSplineData(double* poles, double* knots_u, double* knots_v, double* weights) override {
        HRESULT hr = begin();
        if (hr != S_OK) return hr;
        if (!poles || !knots_u || !knots_v) return E_POINTER;
        // at starts behind the seven header values and runs on through the four blocks, so the
        // copy loops must stay in this order: poles, u knots, v knots, weights. For 2 by 2 poles
        // with 4 knots each way the blocks start at 7, 19, 23 and 27.
        size_t n = (size_t)d(2) * (size_t)d(3), ku = (size_t)d(4), kv = (size_t)d(5), at = 7;
        for (size_t i = 0; i < 3 * n; i++) poles[i] = g_->data[at++];
        for (size_t i = 0; i < ku; i++) knots_u[i] = g_->data[at++];
        for (size_t i = 0; i < kv; i++) knots_v[i] = g_->data[at++];
        // The weights array is optional, and for a surface that is not rational it is left
        // untouched; the caller must not read it as if it held ones.
        if (d(6) != 0.0 && weights)
            for (size_t i = 0; i < n; i++) weights[i] = g_->data[at++];
        return S_OK;
    }
    HRESULT GetEllipticCylinderData(double base[3], double axis[3], double major_axis[3], double* ratio) override {
        HRESULT hr = begin();
        if (hr != S_OK) return hr;
        // The third vector carries the length of the major half axis as well as its direction; the
        // ratio gives the minor half axis relative to it.
        copy3(0, base); copy3(3, axis); copy3(6, major_axis); *ratio = d(9);
        return S_OK;
    }
    HRESULT GetPointData(double point[3]) override {
        HRESULT hr = begin();
        if (hr != S_OK) return hr;
        copy3(0, point);
        return S_OK;
    }
    HRESULT GetLineData(double root[3], double direction[3]) override {
        HRESULT hr = begin();
        if (hr != S_OK) return hr;
        copy3(0, root); copy3(3, direction);
        return S_OK;
    }
    HRESULT GetCircleData(double centre[3], double axis[3], double* radius) override {
        HRESULT hr = begin();
        if (hr != S_OK) return hr;
        copy3(0, centre); copy3(3, axis); *radius = d(6);
        return S_OK;
    }
    HRESULT GetEllipseData(double centre[3], double normal[3], double major_axis[3], double* ratio) override {
        HRESULT hr = begin();
        if (hr != S_OK) return hr;
        copy3(0, centre); copy3(3, normal); copy3(6, major_axis); *ratio = d(9);
        return S_OK;
    }
    HRESULT GetBSplineInfo(int32_t* order, int32_t* poles, int32_t* knots, bool* rational, bool* periodic) override {
        HRESULT hr = begin();
        if (hr != S_OK) return hr;
        *order = (int32_t)d(0); *poles = (int32_t)d(1); *knots = (int32_t)d(2);
        *rational = d(3) != 0.0; *periodic = d(4) != 0.0;
        return S_OK;
    }
    HRESULT GetBSplineData(double* poles, double* knots, double* weights) override {
        HRESULT hr = begin();
        if (hr != S_OK) return hr;
        if (!poles || !knots) return E_POINTER;
        // Same scheme as for the surface but with a five-value header: for 2 poles and 4 knots the
        // poles start at 5, the knots at 11 and the weights, if there are any, at 15.
        size_t n = (size_t)d(1), kn = (size_t)d(2), at = 5;
        for (size_t i = 0; i < 3 * n; i++) poles[i] = g_->data[at++];
        for (size_t i = 0; i < kn; i++) knots[i] = g_->data[at++];
        if (d(3) != 0.0 && weights)
            for (size_t i = 0; i < n; i++) weights[i] = g_->data[at++];
        return S_OK;
    }

protected:
    void* find_interface(const IID& iid) override {
        // The object answers just the identifier of its own kind, so asking a plane for cylinder
        // data fails at QueryInterface. The identifier for unknown geometry is refused explicitly,
        // because a kind without an interface may map to it and would otherwise match.
        if (!guid_equal(iid, apprentice_kind_identifier(g_->kind)) || guid_equal(iid, KIND_UNKNOWN_GEOMETRY))
            return nullptr;
        // With many interface bases each cast yields a different address. The right one has to be
        // picked here, since the caller gets the result as a void pointer and cannot adjust it.
        switch (g_->kind) {
        case 1: return static_cast<ICylinderGeometry*>(this);
        case 2: return static_cast<IPlaneGeometry*>(this);
        case 3: return static_cast<IConeGeometry*>(this);
        case 4: return static_cast<ISphereGeometry*>(this);
        case 5: return static_cast<ITorusGeometry*>(this);
        case 6: return static_cast<IBSplineSurfaceGeometry*>(this);
        case 7: return static_cast<IEllipticCylinderGeometry*>(this);
        case 100: return static_cast<IPointGeometry*>(this);
        case 101: return static_cast<ILineGeometry*>(this);
        case 102: return static_cast<ICircleGeometry*>(this);
        case 103: return static_cast<IEllipseGeometry*>(this);
        case 104: return static_cast<IBSplineCurveGeometry*>(this);
        default: return nullptr;
        }
    }

private:
    // Must succeed before d or copy3 is used, as neither checks its index. An injected empty
    // answer and a list that is too short both end as E_FAIL.
    HRESULT begin() {
        HRESULT hr = enter(scope_, MEMBER_GEOMETRY_DATA);
        if (hr != S_OK) return hr == S_FALSE ? E_FAIL : hr;
        return geometry_complete(*g_) ? S_OK : E_FAIL;
    }
    double d(size_t i) const { return g_->data[i]; }
    void copy3(size_t at, double* out) const {
        for (int i = 0; i < 3; i++) out[i] = g_->data[at + (size_t)i];
    }
    const apprentice_geometry* g_;
};

// ---- surface evaluation -----------------------------------------------------------------------

void cross3(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
// Scales v to length 1 in place, so (3, 0, 4) becomes (0.6, 0, 0.8). A vector shorter than 1e-12
// is left as it is and reported with false, which avoids a division by almost zero.
bool unit3(double* v) {
    double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length < 1e-12) return false;
    for (int i = 0; i < 3; i++) v[i] /= length;
    return true;
}

// Frame of an analytic surface: axis A (unit), X (unit, perpendicular to A; the given direction
// made perpendicular, else one chosen), Y = A x X.
bool analytic_frame(const double* axis, const double* given_x, double* a, double* x, double* y) {
    for (int i = 0; i < 3; i++) a[i] = axis[i];
    // The axis has to be normalised before the projection below, which subtracts along * a and is
    // right only for a unit vector.
    if (!unit3(a)) return false;
    // The default direction is the global x axis. When the surface axis lies close to it, the next
    // lines switch to the global y axis, so that the projection does not shrink the trial vector
    // to almost nothing.
    double trial[3] = {1.0, 0.0, 0.0};
    if (given_x) for (int i = 0; i < 3; i++) trial[i] = given_x[i];
    else if (std::fabs(a[0]) > 0.9) trial[0] = 0.0, trial[1] = 1.0;
    double along = trial[0] * a[0] + trial[1] * a[1] + trial[2] * a[2];
    for (int i = 0; i < 3; i++) x[i] = trial[i] - along * a[i];
    if (!unit3(x)) return false;
    cross3(a, x, y);
    return true;
}

// Point and first derivatives of a description's surface at (u, v); -1 for a kind without a
// closed form here (the B-spline surface) or unsound data.
int apprentice_surface_derivs(const apprentice_geometry& g, double u, double v, double* p, double* du, double* dv) {
    // Covers the required values; each case then tests the size of the list for its optional
    // reference direction before it takes that address.
    if (!geometry_complete(g)) return -1;
    const std::vector<double>& d = g.data;
    double a[3], x[3], y[3];
    const double cu = std::cos(u), su = std::sin(u), cv = std::cos(v), sv = std::sin(v);
    switch (g.kind) {
    case 2: {   // plane
        // The optional direction at 6 to 8 sets where u points. u and v are distances along x and
        // y, and du x dv is the plane's unit normal.
        if (!analytic_frame(&d[3], d.size() >= 9 ? &d[6] : nullptr, a, x, y)) return -1;
        for (int i = 0; i < 3; i++) p[i] = d[i] + u * x[i] + v * y[i], du[i] = x[i], dv[i] = y[i];
        return 0;
    }
    case 1: {   // cylinder
        // u is the angle around the axis starting at x, and v the distance along the axis. At u =
        // 0 and v = 0 the point lies at the base plus radius times x.
        if (!analytic_frame(&d[3], d.size() >= 10 ? &d[7] : nullptr, a, x, y)) return -1;
        double r = d[6];
        for (int i = 0; i < 3; i++) {
            p[i] = d[i] + r * (cu * x[i] + su * y[i]) + v * a[i];
            du[i] = r * (-su * x[i] + cu * y[i]);
            dv[i] = a[i];
        }
        return 0;
    }
    case 3: {   // cone
        if (!analytic_frame(&d[3], d.size() >= 12 ? &d[9] : nullptr, a, x, y)) return -1;
        // A cone that narrows along its axis is treated as one with a negative angle. The cosine
        // does not change, so the height does not either, while the sign of the radius change
        // does.
        double angle = d[8] != 0.0 ? d[7] : -d[7];
        // v runs along the slanted side, not along the axis. With radius 2, half angle 30 degrees
        // and v = 2, the radius is 2 + 2 * 0.5 = 3 at a height of about 1.73; with the flag at 0
        // it is 1 at the same height.
        double rho = d[6] + v * std::sin(angle);
        for (int i = 0; i < 3; i++) {
            p[i] = d[i] + rho * (cu * x[i] + su * y[i]) + v * std::cos(angle) * a[i];
            du[i] = rho * (-su * x[i] + cu * y[i]);
            dv[i] = std::sin(angle) * (cu * x[i] + su * y[i]) + std::cos(angle) * a[i];
        }
        return 0;
    }
    case 4: {   // sphere
        static const double z_axis[3] = {0.0, 0.0, 1.0};
        // Optional values come in two steps: a list of 7 or more has the reference direction at 4
        // to 6, and one of 10 or more also has the axis at 7 to 9. Without the axis the poles lie
        // on the global z axis.
        const double* axis = d.size() >= 10 ? &d[7] : z_axis;
        if (!analytic_frame(axis, d.size() >= 7 ? &d[4] : nullptr, a, x, y)) return -1;
        double r = d[3];
        for (int i = 0; i < 3; i++) {
            p[i] = d[i] + r * cv * (cu * x[i] + su * y[i]) + r * sv * a[i];
            // u is the longitude and v the latitude. du carries the factor cos v and shrinks to
            // practically zero at the poles; on a unit sphere at v = pi/2 the cross product in
            // GetNormal is then below the limit of unit3 and the normal fails.
            du[i] = r * cv * (-su * x[i] + cu * y[i]);
            dv[i] = -r * sv * (cu * x[i] + su * y[i]) + r * cv * a[i];
        }
        return 0;
    }
    case 5: {   // torus
        if (!analytic_frame(&d[3], d.size() >= 11 ? &d[8] : nullptr, a, x, y)) return -1;
        // rho is the distance from the axis at tube angle v: with major radius 5 and minor radius
        // 1 it is 6 on the outer side at v = 0 and 4 on the inner side at v = pi.
        double major = d[6], minor = d[7], rho = major + minor * cv;
        for (int i = 0; i < 3; i++) {
            p[i] = d[i] + rho * (cu * x[i] + su * y[i]) + minor * sv * a[i];
            du[i] = rho * (-su * x[i] + cu * y[i]);
            dv[i] = -minor * sv * (cu * x[i] + su * y[i]) + minor * cv * a[i];
        }
        return 0;
    }
    case 7: {   // elliptic cylinder
        double j[3] = {d[6], d[7], d[8]};
        // The length is taken from the vector as described, because the frame's x has been scaled
        // to 1 and no longer carries the major half axis.
        double length = std::sqrt(j[0] * j[0] + j[1] * j[1] + j[2] * j[2]);
        if (!analytic_frame(&d[3], j, a, x, y)) return -1;
        // With a major axis vector of length 4 and a ratio of 0.5 the minor half axis is 2, so at
        // u = pi/2 and v = 0 the point is the base plus 2 * y.
        double minor = length * d[9];
        for (int i = 0; i < 3; i++) {
            // Uses the described vector j and not the frame's x, so j is expected to be
            // perpendicular to the axis. If it is not, the ellipse is tilted along the axis while
            // y stays perpendicular.
            p[i] = d[i] + cu * j[i] + minor * su * y[i] + v * a[i];
            du[i] = -su * j[i] + minor * cu * y[i];
            dv[i] = a[i];
        }
        return 0;
    }
    default: return -1;
    }
}

class evaluator_object : public object_base<ISurfaceEvaluator> {
public:
    evaluator_object(fault_scope scope, const apprentice_face* face) : object_base(scope), face_(face) {}
    HRESULT GetPointAtParam(const double uv[2], double point[3]) override {
        double du[3], dv[3];
        // The derivatives are computed along with the point and dropped, so a point fails under
        // the same conditions as a derivative would.
        return evaluate(MEMBER_EVALUATOR_POINT, uv, point, du, dv);
    }
    HRESULT GetNormal(const double uv[2], double normal[3]) override {
        double p[3], du[3], dv[3];
        HRESULT hr = evaluate(MEMBER_EVALUATOR_NORMAL, uv, p, du, dv);
        if (hr != S_OK) return hr;
        // The direction follows from the parameters: on a cylinder with positive radius du x dv
        // points away from the axis. The face's parameter_reversed flag is not applied here;
        // callers read it from get_IsParamReversed.
        cross3(du, dv, normal);
        return unit3(normal) ? S_OK : E_FAIL;
    }
    // Reads the face's stored box and does not evaluate the surface, so it also answers for a
    // B-spline surface, for which the point and normal calls fail.
    HRESULT GetParamRangeRect(double min_uv[2], double max_uv[2]) override {
        if (!min_uv || !max_uv) return E_POINTER;
        HRESULT hr = enter(scope_, MEMBER_EVALUATOR_RANGE);
        if (hr != S_OK) return hr == S_FALSE ? E_FAIL : hr;
        // The box is stored as lowest u, lowest v, highest u, highest v.
        min_uv[0] = face_->parameter_box[0];
        min_uv[1] = face_->parameter_box[1];
        max_uv[0] = face_->parameter_box[2];
        max_uv[1] = face_->parameter_box[3];
        return S_OK;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_SurfaceEvaluator) ? static_cast<ISurfaceEvaluator*>(this) : nullptr;
    }

private:
    HRESULT evaluate(DISPID member, const double uv[2], double* p, double* du, double* dv) {
        if (!uv || !p) return E_POINTER;
        HRESULT hr = enter(scope_, member);
        if (hr != S_OK) return hr == S_FALSE ? E_FAIL : hr;
        // Any refusal by the evaluation, be it a kind without a closed form, a short list or a
        // degenerate frame, reaches the caller as E_FAIL.
        return apprentice_surface_derivs(face_->surface, uv[0], uv[1], p, du, dv) == 0 ? S_OK : E_FAIL;
    }
    const apprentice_face* face_;
};

// ---- B-rep objects ----------------------------------------------------------------------------

class edge_object;

// What the objects of one body share: the description and the body's edge objects, made on
// first use and kept while any object of the body lives, so that an edge is always the same
// object.
struct body_state {
    const apprentice_document* document = nullptr;
    const apprentice_surface_body* body = nullptr;
    // Either empty or as long as the body's edge list, with null in the slots not asked for yet.
    // Each filled slot owns one reference.
    std::vector<IEdge*> edges;
    ~body_state();
    // Returns a borrowed pointer, or null for an index outside the body. Callers must AddRef
    // before they pass it on, or the reference held by the slot would be released by the client.
    IEdge* edge(int index);
};

// Swaps the own table and keeps the document's, for parts that have faults listed in their own
// description.
fault_scope scope_with(const fault_scope& scope, const apprentice_fault_table* own) {
    fault_scope s = scope;
    s.own = own;
    return s;
}

class vertex_object : public object_base<IVertex> {
public:
    vertex_object(fault_scope scope, const apprentice_vertex* vertex) : object_base(scope), vertex_(vertex) {}
    HRESULT get_Point(double point[3]) override {
        if (!point) return E_POINTER;
        HRESULT hr = enter(scope_, MEMBER_VERTEX_POINT);
        if (hr != S_OK) return hr == S_FALSE ? E_FAIL : hr;
        for (int i = 0; i < 3; i++) point[i] = vertex_->point[i];
        return S_OK;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_Vertex) ? static_cast<IVertex*>(this) : nullptr;
    }

private:
    const apprentice_vertex* vertex_;
};

class edge_object : public object_base<IEdge> {
public:
    // Takes the plain description pointers and not the shared body_state. The state holds
    // references to its edges, so an edge that held the state in turn would form a cycle that is
    // not freed.
    edge_object(fault_scope scope, const apprentice_surface_body* body, const apprentice_edge* edge)
        : object_base(scope), body_(body), edge_(edge) {}
    HRESULT get_CurveType(GUID* kind) override {
        if (!kind) return E_POINTER;
        HRESULT hr = enter(scope_, MEMBER_EDGE_CURVE_TYPE);
        if (hr != S_OK) return hr == S_FALSE ? E_FAIL : hr;
        *kind = apprentice_kind_identifier(edge_->curve.kind);
        return S_OK;
    }
    // The geometry object inherits from many interfaces, so the cast names the object_base branch
    // as the one whose IUnknown is handed out. The geometry uses this edge's scope, and a fault on
    // the geometry data can thus be listed on the edge.
    HRESULT get_Geometry(IUnknown** geometry) override {
        if (!geometry) return E_POINTER;
        *geometry = nullptr;
        APPLY_FAULT(scope_, MEMBER_EDGE_GEOMETRY);
        *geometry = static_cast<object_base<IUnknown>*>(new geometry_object(scope_, &edge_->curve));
        return S_OK;
    }
    HRESULT get_StartVertex(IVertex** vertex) override { return vertex_at(MEMBER_EDGE_START_VERTEX, edge_->start_vertex, vertex); }
    HRESULT get_StopVertex(IVertex** vertex) override { return vertex_at(MEMBER_EDGE_STOP_VERTEX, edge_->stop_vertex, vertex); }
    HRESULT get_IsParamReversed(bool* reversed) override {
        if (!reversed) return E_POINTER;
        HRESULT hr = enter(scope_, MEMBER_EDGE_PARAM_REVERSED);
        if (hr != S_OK) return hr == S_FALSE ? E_FAIL : hr;
        *reversed = edge_->parameter_reversed;
        return S_OK;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_Edge) ? static_cast<IEdge*>(this) : nullptr;
    }

private:
    // Makes a new vertex object on each call, so two edges that meet in one vertex hand out
    // different objects; unlike edges, vertices cannot be matched by pointer. An index outside the
    // body's vertices is E_FAIL.
    HRESULT vertex_at(DISPID member, int index, IVertex** vertex) {
        if (!vertex) return E_POINTER;
        *vertex = nullptr;
        APPLY_FAULT(scope_, member);
        if (index < 0 || (size_t)index >= body_->vertices.size()) return E_FAIL;
        *vertex = new vertex_object(scope_, &body_->vertices[(size_t)index]);
        return S_OK;
    }
    const apprentice_surface_body* body_;
    const apprentice_edge* edge_;
};

body_state::~body_state() {
    for (IEdge* e : edges)
        if (e) e->Release();
}

IEdge* body_state::edge(int index) {
    if (index < 0 || (size_t)index >= body->edges.size()) return nullptr;
    // Sized once to the full list, so the reference to a slot taken below stays valid. The index
    // check above has already ruled out an empty body.
    if (edges.empty()) edges.assign(body->edges.size(), nullptr);
    IEdge*& slot = edges[(size_t)index];
    if (!slot) {
        const apprentice_edge* e = &body->edges[(size_t)index];
        // The scope is built from the document and the edge, not from the loop or edge use that
        // asked. The object is shared, so its faults must not depend on who came first.
        slot = new edge_object(scope_with(document_scope(document), &e->faults), body, e);
    }
    return slot;
}

class edge_use_object : public object_base<IEdgeUse> {
public:
    // The shared state keeps the body's edge objects alive for as long as this use exists, even
    // after the client has released the body.
    edge_use_object(fault_scope scope, std::shared_ptr<body_state> state, const apprentice_edge_use* use)
        : object_base(scope), state_(std::move(state)), use_(use) {}
    HRESULT get_Edge(IEdge** edge) override {
        if (!edge) return E_POINTER;
        *edge = nullptr;
        APPLY_FAULT(scope_, MEMBER_EDGE_USE_EDGE);
        IEdge* found = state_->edge(use_->edge);
        if (!found) return E_FAIL;
        // The slot keeps its own reference, so the client needs a second one.
        found->AddRef();
        *edge = found;
        return S_OK;
    }
    HRESULT get_IsOpposedToEdge(bool* opposed) override {
        if (!opposed) return E_POINTER;
        HRESULT hr = enter(scope_, MEMBER_EDGE_USE_OPPOSED);
        if (hr != S_OK) return hr == S_FALSE ? E_FAIL : hr;
        *opposed = use_->opposed_to_edge;
        return S_OK;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_EdgeUse) ? static_cast<IEdgeUse*>(this) : nullptr;
    }

private:
    std::shared_ptr<body_state> state_;
    const apprentice_edge_use* use_;
};

class loop_object : public object_base<IEdgeLoop> {
public:
    loop_object(fault_scope scope, std::shared_ptr<body_state> state, const apprentice_loop* loop)
        : object_base(scope), state_(std::move(state)), loop_(loop) {}
    // The loop's edges in use order (an edge used twice is listed twice).
    HRESULT get_Edges(IEnumUnknown** edges) override {
        if (!edges) return E_POINTER;
        *edges = nullptr;
        APPLY_FAULT(scope_, MEMBER_LOOP_EDGES);
        std::vector<IUnknown*> items;
        for (const apprentice_edge_use& use : loop_->edge_uses) {
            IEdge* e = state_->edge(use.edge);
            // An edge index outside the body is skipped here, whereas get_EdgeUses still lists the
            // use and lets its get_Edge fail. The two lists can then differ in length.
            if (!e) continue;
            e->AddRef();
            items.push_back(e);
        }
        *edges = new enumerator_object(scope_, std::move(items));
        return S_OK;
    }
    HRESULT get_EdgeUses(IEnumUnknown** edge_uses) override {
        if (!edge_uses) return E_POINTER;
        *edge_uses = nullptr;
        APPLY_FAULT(scope_, MEMBER_LOOP_EDGE_USES);
        std::vector<IUnknown*> items;
        // use refers to the element in the description, not to a copy, so its address stays good
        // after the loop. Iterating by value would leave the objects with dangling pointers; the
        // same goes for the other loops that pass the address of their element.
        for (const apprentice_edge_use& use : loop_->edge_uses) items.push_back(new edge_use_object(scope_, state_, &use));
        *edge_uses = new enumerator_object(scope_, std::move(items));
        return S_OK;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_EdgeLoop) ? static_cast<IEdgeLoop*>(this) : nullptr;
    }

private:
    std::shared_ptr<body_state> state_;
    const apprentice_loop* loop_;
};

class face_object : public dispatch_base<IFace> {
public:
    face_object(fault_scope scope, std::shared_ptr<body_state> state, const apprentice_face* face)
        : dispatch_base(scope), state_(std::move(state)), face_(face) {}
    HRESULT get_SurfaceType(GUID* kind) override {
        if (!kind) return E_POINTER;
        HRESULT hr = enter(scope_, MEMBER_FACE_SURFACE_TYPE);
        if (hr != S_OK) return hr == S_FALSE ? E_FAIL : hr;
        *kind = apprentice_kind_identifier(face_->surface.kind);
        return S_OK;
    }
    HRESULT get_Geometry(IUnknown** geometry) override {
        if (!geometry) return E_POINTER;
        *geometry = nullptr;
        APPLY_FAULT(scope_, MEMBER_FACE_GEOMETRY);
        *geometry = static_cast<object_base<IUnknown>*>(new geometry_object(scope_, &face_->surface));
        return S_OK;
    }
    HRESULT get_Evaluator(ISurfaceEvaluator** evaluator) override {
        if (!evaluator) return E_POINTER;
        *evaluator = nullptr;
        APPLY_FAULT(scope_, MEMBER_FACE_EVALUATOR);
        *evaluator = new evaluator_object(scope_, face_);
        return S_OK;
    }
    HRESULT get_IsParamReversed(bool* reversed) override {
        if (!reversed) return E_POINTER;
        HRESULT hr = enter(scope_, MEMBER_FACE_PARAM_REVERSED);
        if (hr != S_OK) return hr == S_FALSE ? E_FAIL : hr;
        *reversed = face_->parameter_reversed;
        return S_OK;
    }
    HRESULT get_EdgeLoops(IEnumUnknown** loops) override {
        if (!loops) return E_POINTER;
        *loops = nullptr;
        APPLY_FAULT(scope_, MEMBER_FACE_EDGE_LOOPS);
        std::vector<IUnknown*> items;
        // Loops have no fault table of their own here; they carry the face's scope, and so do
        // their edge uses. A fault on a loop member can therefore be limited to one face.
        for (const apprentice_loop& loop : face_->loops) items.push_back(new loop_object(scope_, state_, &loop));
        *loops = new enumerator_object(scope_, std::move(items));
        return S_OK;
    }

protected:
    HRESULT get(DISPID id, uint16_t, DISPPARAMS*, VARIANT* result) override {
        switch (id) {
        case MEMBER_FACE_RENDER_STYLE: {
            const apprentice_render_style* style = find_render_style(state_->document, face_->render_style);
            // A style name that is not in the document's list is treated like no name at all, so
            // the caller sees an empty variant in both cases.
            if (!style) return S_OK;   // no style of its own: an empty answer
            result->vt = VT_UNKNOWN;
            result->punkVal = new render_style_object(scope_, style);
            return S_OK;
        }
        case MEMBER_FACE_STYLE_SOURCE: return set_i4(result, face_->style_source);
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }
    void* find_interface(const IID& iid) override {
        // The face's own interface and its late-bound side have separate identifiers. The casts
        // matter because the result leaves as a void pointer, and IDispatch itself is left to the
        // base class.
        if (guid_equal(iid, IID_Face)) return static_cast<IFace*>(this);
        if (guid_equal(iid, IID_FaceDispatch)) return static_cast<IDispatch*>(this);
        return dispatch_base::find_interface(iid);
    }

private:
    std::shared_ptr<body_state> state_;
    const apprentice_face* face_;
};

class shell_object : public object_base<IShell> {
public:
    shell_object(fault_scope scope, std::shared_ptr<body_state> state, const apprentice_shell* shell)
        : object_base(scope), state_(std::move(state)), shell_(shell) {}
    HRESULT get_IsVoid(bool* is_void) override {
        if (!is_void) return E_POINTER;
        HRESULT hr = enter(scope_, MEMBER_SHELL_IS_VOID);
        if (hr != S_OK) return hr == S_FALSE ? E_FAIL : hr;
        *is_void = shell_->is_void;
        return S_OK;
    }
    HRESULT get_Faces(IEnumUnknown** faces) override {
        if (!faces) return E_POINTER;
        *faces = nullptr;
        APPLY_FAULT(scope_, MEMBER_SHELL_FACES);
        std::vector<IUnknown*> items;
        for (int index : shell_->faces) {
            // Faces are listed by index into the body. An index out of range is skipped, so the
            // enumerator may hold fewer faces than the shell names.
            if (index < 0 || (size_t)index >= state_->body->faces.size()) continue;
            const apprentice_face* f = &state_->body->faces[(size_t)index];
            // The face's own faults replace the shell's scope here, and everything reached through
            // the face except the shared edges inherits them.
            items.push_back(static_cast<IFace*>(new face_object(scope_with(scope_, &f->faults), state_, f)));
        }
        *faces = new enumerator_object(scope_, std::move(items));
        return S_OK;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_Shell) ? static_cast<IShell*>(this) : nullptr;
    }

private:
    std::shared_ptr<body_state> state_;
    const apprentice_shell* shell_;
};

class body_object : public object_base<ISurfaceBody> {
public:
    // Each body object starts a state of its own. Edges can be matched by pointer among the
    // objects reached from one body object, but not between two body objects made for the same
    // description.
    body_object(fault_scope scope, const apprentice_document* document, const apprentice_surface_body* body)
        : object_base(scope), state_(std::make_shared<body_state>()) {
        state_->document = document;
        state_->body = body;
    }
    // Answers without a fault lookup, unlike the shells below.
    HRESULT get_Name(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = SysAllocString(state_->body->name.c_str());
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT get_Shells(IEnumUnknown** shells) override {
        if (!shells) return E_POINTER;
        *shells = nullptr;
        APPLY_FAULT(scope_, MEMBER_BODY_SHELLS);
        std::vector<IUnknown*> items;
        for (const apprentice_shell& shell : state_->body->shells) items.push_back(new shell_object(scope_, state_, &shell));
        *shells = new enumerator_object(scope_, std::move(items));
        return S_OK;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_SurfaceBody) ? static_cast<ISurfaceBody*>(this) : nullptr;
    }

private:
    std::shared_ptr<body_state> state_;
};

// Declared ahead because the objects refer to each other in a circle: a definition hands out its
// document, a document its definitions, and an occurrence enumerates further occurrences.
IApprenticeDocument* new_document_object(const apprentice_document* document);
IEnumUnknown* new_occurrence_enumerator(fault_scope scope, const apprentice_document* owner,
                                        const std::vector<apprentice_occurrence>* occurrences, const double parent[16]);

// Row-major 4x4 product a * b (column-vector matrices: b acts first).
void multiply_4x4(const double a[16], const double b[16], double out[16]) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            double sum = 0.0;
            for (int k = 0; k < 4; k++) sum += a[4 * r + k] * b[4 * k + c];
            out[4 * r + c] = sum;
        }
}

const double IDENTITY_4X4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The component definition of a document: its top occurrences and its bodies.
class definition_object : public object_base<IComponentDefinition> {
public:
    definition_object(fault_scope scope, const apprentice_document* document) : object_base(scope), document_(document) {}
    // Starts from the identity, so this document counts as the top. Occurrences reached through a
    // component's definition are placed in the component's frame, while those from
    // get_SubOccurrences keep the frame of the assembly they were reached from.
    HRESULT get_Occurrences(IEnumUnknown** occurrences) override {
        if (!occurrences) return E_POINTER;
        *occurrences = nullptr;
        APPLY_FAULT(scope_, MEMBER_DEFINITION_OCCURRENCES);
        *occurrences = new_occurrence_enumerator(scope_, document_, &document_->occurrences, IDENTITY_4X4);
        return S_OK;
    }
    HRESULT get_SurfaceBodies(IEnumUnknown** bodies) override {
        if (!bodies) return E_POINTER;
        *bodies = nullptr;
        APPLY_FAULT(scope_, MEMBER_DEFINITION_SURFACE_BODIES);
        std::vector<IUnknown*> items;
        for (const apprentice_surface_body& body : document_->bodies) items.push_back(new body_object(scope_, document_, &body));
        *bodies = new enumerator_object(scope_, std::move(items));
        return S_OK;
    }
    // Gives a new document object on every call, so its pointer cannot be compared with that of
    // the document first opened. The new object has the document's table alone and drops the own
    // table of this definition.
    HRESULT get_Document(IUnknown** document) override {
        if (!document) return E_POINTER;
        *document = nullptr;
        APPLY_FAULT(scope_, MEMBER_DEFINITION_DOCUMENT);
        *document = new_document_object(document_);
        return S_OK;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_ComponentDefinition) ? static_cast<IComponentDefinition*>(this) : nullptr;
    }

private:
    const apprentice_document* document_;
};

class occurrence_object : public dispatch_base<IComponentOccurrence> {
public:
    // `world` is the occurrence's transformation in the top document's frame.
    occurrence_object(fault_scope scope, const apprentice_document* owner, const apprentice_occurrence* occurrence,
                      const double world[16])
        : dispatch_base(scope), owner_(owner), occurrence_(occurrence) {
        // Copied because the caller's matrix is a local that ends with its loop pass.
        for (int i = 0; i < 16; i++) world_[i] = world[i];
    }
    HRESULT get_Definition(IComponentDefinition** definition) override {
        if (!definition) return E_POINTER;
        *definition = nullptr;
        APPLY_FAULT(scope_, MEMBER_OCCURRENCE_DEFINITION);
        // Removes the text of an earlier failure, so that the refusal of a suppressed occurrence
        // below is not reported with a message that belongs to another call.
        com_set_error_description(std::string());
        if (occurrence_->suppressed) return E_FAIL;
        // A document that cannot be read: its reader's message is the failure's description,
        // naming the document where the message does not.
        std::string error;
        const std::string& path = occurrence_->document_path;
        // An occurrence without a path is not looked up at all. It then fails with an empty
        // description, since error has not been filled.
        const apprentice_document* component = path.empty() ? nullptr : apprentice_find_document(path.c_str(), &error);
        if (!component) {
            // For path "frame1" and the message "bad header" the description becomes "frame1: bad
            // header"; a message that already contains the path is left alone so that it does not
            // appear twice.
            if (!error.empty() && error.find(path) == std::string::npos) error = path + ": " + error;
            com_set_error_description(error);
            return E_FAIL;
        }
        // The occurrence's own faults reach what is got through it.
        fault_scope scope = document_scope(component);
        scope.own = &occurrence_->faults;
        *definition = new definition_object(scope, component);
        return S_OK;
    }
    // Hands out the composed matrix in world_, not the placement stored in the description.
    HRESULT get_Transformation(IMatrix** matrix) override {
        if (!matrix) return E_POINTER;
        *matrix = nullptr;
        APPLY_FAULT(scope_, MEMBER_OCCURRENCE_TRANSFORMATION);
        *matrix = new matrix_object(scope_, world_);
        return S_OK;
    }
    HRESULT get_SubOccurrences(IEnumUnknown** occurrences) override {
        if (!occurrences) return E_POINTER;
        *occurrences = nullptr;
        APPLY_FAULT(scope_, MEMBER_OCCURRENCE_SUB_OCCURRENCES);
        // Children listed in the description take precedence over the occurrences of the
        // referenced document, and that document is not looked up then. The owner stays the same,
        // so the children use the same document's faults.
        if (!occurrence_->children.empty()) {
            *occurrences = new_occurrence_enumerator(scope_, owner_, &occurrence_->children, world_);
            return S_OK;
        }
        // A suppressed occurrence, one without a path and one whose document cannot be read all
        // give an empty enumerator and S_OK. get_Definition reports the same cases as failures.
        const apprentice_document* component = occurrence_->suppressed ? nullptr : referenced();
        static const std::vector<apprentice_occurrence> none;
        // The component becomes the owner, so the faults of its document apply to the nested
        // occurrences, while world_ keeps their placement in the top frame. One level is built per
        // call, as deeper ones are made when asked for.
        if (component)
            *occurrences = new_occurrence_enumerator(document_scope(component), component, &component->occurrences, world_);
        else
            *occurrences = new_occurrence_enumerator(scope_, owner_, &none, world_);
        return S_OK;
    }

protected:
    HRESULT get(DISPID id, uint16_t, DISPPARAMS*, VARIANT* result) override {
        switch (id) {
        case MEMBER_OCCURRENCE_NAME: return set_text(result, occurrence_->name);
        case MEMBER_OBJECT_TYPE: return set_i4(result, occurrence_->object_type);
        case MEMBER_OCCURRENCE_EXCLUDED: return set_bool(result, occurrence_->excluded);
        case MEMBER_OCCURRENCE_MASS_PROPERTIES: {
            const apprentice_mass_properties* mass = &occurrence_->mass;
            const apprentice_document* component = referenced();
            // The occurrence's own mass comes first and the mass of the referenced document is the
            // fallback. If that is not present either, the call fails and no zero values are given
            // out.
            if (!mass->present && component) mass = &apprentice_document_mass(*component);
            if (!mass->present) return E_FAIL;
            return set_object(result, new mass_object(scope_, mass));
        }
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }
    void* find_interface(const IID& iid) override {
        if (guid_equal(iid, IID_ComponentOccurrenceDispatch)) return static_cast<IComponentOccurrence*>(this);
        return dispatch_base::find_interface(iid);
    }

private:
    // Passes no place for an error text, because the callers treat an unreadable document as
    // absent and have nowhere to report the reason.
    const apprentice_document* referenced() const {
        return occurrence_->document_path.empty() ? nullptr
                                                  : apprentice_find_document(occurrence_->document_path.c_str(), nullptr);
    }
    const apprentice_document* owner_;
    const apprentice_occurrence* occurrence_;
    double world_[16];
};

IEnumUnknown* new_occurrence_enumerator(fault_scope scope, const apprentice_document* owner,
                                        const std::vector<apprentice_occurrence>* occurrences, const double parent[16]) {
    std::vector<IUnknown*> items;
    for (const apprentice_occurrence& occurrence : *occurrences) {
        double world[16];
        // The parent goes on the left, so a point is first placed by the occurrence and then by
        // its parent. Swapping the two would go unnoticed for pure shifts but misplace parts under
        // a rotated parent.
        multiply_4x4(parent, occurrence.transform, world);
        // The items do not inherit the scope argument, which is for the enumerator alone. They get
        // the owner's document table and their own, so a fault listed on a parent occurrence stops
        // at the enumerator.
        fault_scope item_scope = document_scope(owner);
        item_scope.own = &occurrence.faults;
        items.push_back(static_cast<IComponentOccurrence*>(new occurrence_object(item_scope, owner, &occurrence, world)));
    }
    return new enumerator_object(scope, std::move(items));
}

class document_object : public dispatch_base<IApprenticeDocument> {
public:
    explicit document_object(const apprentice_document* document)
        : dispatch_base(document_scope(document)), document_(document) {}
    HRESULT get_ComponentDefinitions(IEnumUnknown** definitions) override {
        if (!definitions) return E_POINTER;
        *definitions = nullptr;
        APPLY_FAULT(scope_, MEMBER_DOCUMENT_COMPONENT_DEFINITIONS);
        std::vector<IUnknown*> items;
        // A drawing has no component definition and answers with an empty enumerator; other
        // document types give exactly one.
        if (document_->document_type != APPRENTICE_DOCUMENT_DRAWING)
            items.push_back(new definition_object(scope_, document_));
        *definitions = new enumerator_object(scope_, std::move(items));
        return S_OK;
    }

protected:
    HRESULT get(DISPID id, uint16_t, DISPPARAMS*, VARIANT* result) override {
        const apprentice_document& d = *document_;
        switch (id) {
        case MEMBER_DOCUMENT_NEEDS_MIGRATION: return set_bool(result, d.needs_migration);
        case MEMBER_DOCUMENT_SOFTWARE_VERSION_SAVED:
            // The version is an object with a single integer member, so a caller needs a second
            // late-bound call to read the number.
            return set_object(result, new value_object(scope_, {}, {{MEMBER_SOFTWARE_VERSION_MAJOR, d.saved_revision}}));
        case MEMBER_DOCUMENT_TYPE: return set_i4(result, d.document_type);
        case MEMBER_DOCUMENT_FULL_FILE_NAME: return set_text(result, d.path);
        case MEMBER_DOCUMENT_PROPERTY_SETS:
            // The property sets have no IDispatch, so they go out as VT_UNKNOWN, and the caller
            // has to query for the interface it wants. The variant takes over the new object's
            // reference.
            result->vt = VT_UNKNOWN;
            result->punkVal = new property_sets_object(scope_, document_);
            return S_OK;
        case MEMBER_DOCUMENT_UNITS_OF_MEASURE:
            return set_object(result, new value_object(scope_, {}, {{MEMBER_UNITS_LENGTH_UNITS, d.length_units}}));
        case MEMBER_DOCUMENT_ACTIVE_RENDER_STYLE: {
            const apprentice_render_style* style = find_render_style(document_, d.active_render_style);
            if (!style) return S_OK;   // none: an empty answer
            result->vt = VT_UNKNOWN;
            result->punkVal = new render_style_object(scope_, style);
            return S_OK;
        }
        case MEMBER_DRAWING_SHEETS:
            // For other document types the member does not exist, which differs from a drawing
            // with no sheets, where the collection is returned with a count of 0.
            if (d.document_type != APPRENTICE_DOCUMENT_DRAWING) return DISP_E_MEMBERNOTFOUND;
            return set_object(result, new sheets_object(scope_, document_));
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }
    void* find_interface(const IID& iid) override {
        if (guid_equal(iid, IID_ApprenticeDocument)) return static_cast<IApprenticeDocument*>(this);
        if (guid_equal(iid, IID_IRxApprenticeServerDocument)) return static_cast<IDispatch*>(this);
        // Answered for drawings alone, so callers can use QueryInterface to tell a drawing from
        // other documents.
        if (guid_equal(iid, IID_DrawingDocument) && document_->document_type == APPRENTICE_DOCUMENT_DRAWING)
            return static_cast<IDispatch*>(this);
        return dispatch_base::find_interface(iid);
    }

private:
    const apprentice_document* document_;
};

IApprenticeDocument* new_document_object(const apprentice_document* document) { return new document_object(document); }

// ---- server ----------------------------------------------------------------------------------

class project_manager_object : public object_base<IDesignProjectManager> {
public:
    // With an empty scope, only process-wide faults can affect this object; the same applies to
    // the server.
    project_manager_object() : object_base(fault_scope()) {}
    HRESULT SetActiveProject(BSTR project_path) override {
        APPLY_FAULT(scope_, MEMBER_PROJECT_SET_ACTIVE);
        // The path is checked for null and otherwise ignored, so setting a project has no effect
        // on which documents are found.
        return project_path ? S_OK : E_INVALIDARG;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_DesignProjectManager) ? static_cast<IDesignProjectManager*>(this) : nullptr;
    }
};

class server_object : public object_base<IApprenticeServer> {
public:
    server_object() : object_base(fault_scope()) {}
    HRESULT get_DesignProjectManager(IDesignProjectManager** manager) override {
        if (!manager) return E_POINTER;
        *manager = nullptr;
        APPLY_FAULT(scope_, MEMBER_SERVER_DESIGN_PROJECT_MANAGER);
        *manager = new project_manager_object();
        return S_OK;
    }
    HRESULT Open(BSTR full_path, IApprenticeDocument** document) override {
        if (!document) return E_POINTER;
        *document = nullptr;
        // Cleared ahead of the fault check, so an injected E_FAIL comes without a description and
        // is not explained by the text of an earlier failure.
        com_set_error_description(std::string());
        APPLY_FAULT(scope_, MEMBER_SERVER_OPEN);
        std::string error;
        // error is filled by the lookup and passed on below as the failure's description, where a
        // caller can fetch it after E_FAIL.
        const apprentice_document* found = apprentice_find_document(bstr_to_text(full_path).c_str(), &error);
        if (!found) {
            com_set_error_description(error);
            return E_FAIL;
        }
        *document = new document_object(found);
        // Opening the same path twice gives two document objects with separate reference counts,
        // since a new one is made around the description found.
        return S_OK;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_ApprenticeServer) ? static_cast<IApprenticeServer*>(this) : nullptr;
    }
};

}  // namespace

// Uses the non-throwing new, so a lack of memory gives a null pointer that the caller has to test.
// Otherwise the caller owns the one reference and ends it with Release.
IUnknown* apprentice_new_server() { return new (std::nothrow) server_object(); }
