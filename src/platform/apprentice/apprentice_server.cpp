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

#include <cstdio>
#include <new>
#include <vector>

namespace {

// Where an object's member faults are looked up.
struct fault_scope {
    const apprentice_fault_table* own = nullptr;
    const apprentice_fault_table* document = nullptr;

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
        std::string text = std::string("Injected failure of ") + (name ? name : "a member");
        throw com_error(E_FAIL, text.c_str());
    }
    case APPRENTICE_FAULT_FAIL: return E_FAIL;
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

template <class Interface>
class object_base : public Interface {
public:
    explicit object_base(fault_scope scope) : scope_(scope) {}
    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override {
        uint32_t left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        HRESULT hr = enter(scope_, MEMBER_QUERY_INTERFACE);
        if (hr != S_OK) return hr == S_FALSE ? E_NOINTERFACE : hr;
        void* found = guid_equal(iid, IID_IUnknown) ? static_cast<IUnknown*>(this) : find_interface(iid);
        if (!found) return E_NOINTERFACE;
        AddRef();
        *out = found;
        return S_OK;
    }

protected:
    virtual ~object_base() = default;
    virtual void* find_interface(const IID&) { return nullptr; }
    fault_scope scope_;

private:
    uint32_t references_ = 1;
};

// Late-bound objects answer Invoke through `get`, after the member's fault.
template <class Interface>
class dispatch_base : public object_base<Interface> {
public:
    using object_base<Interface>::object_base;
    HRESULT Invoke(DISPID id, uint16_t flags, DISPPARAMS* params, VARIANT* result) override {
        if (!result) return E_POINTER;
        VariantInit(result);
        HRESULT hr = enter(this->scope_, id);
        if (hr == S_FALSE) return S_OK;
        if (hr != S_OK) return hr;
        return get(id, flags, params, result);
    }

protected:
    virtual HRESULT get(DISPID id, uint16_t flags, DISPPARAMS* params, VARIANT* result) = 0;
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_IDispatch) ? static_cast<IDispatch*>(this) : nullptr;
    }
};

HRESULT set_i4(VARIANT* v, int32_t value) { v->vt = VT_I4; v->lVal = value; return S_OK; }
HRESULT set_r8(VARIANT* v, double value) { v->vt = VT_R8; v->dblVal = value; return S_OK; }
HRESULT set_bool(VARIANT* v, bool value) { v->vt = VT_BOOL; v->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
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
    enumerator_object(fault_scope scope, std::vector<IUnknown*> items) : object_base(scope), items_(std::move(items)) {}
    HRESULT Next(uint32_t count, IUnknown** out, uint32_t* fetched) override {
        if (fetched) *fetched = 0;
        if (!out) return E_POINTER;
        for (uint32_t i = 0; i < count; i++) out[i] = nullptr;
        HRESULT hr = enter(scope_, MEMBER_ENUM_NEXT);
        if (hr != S_OK) return hr == S_FALSE ? S_FALSE : hr;
        uint32_t n = 0;
        while (n < count && position_ < items_.size()) {
            out[n] = items_[position_++];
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
        for (IUnknown* item : items_) item->Release();
    }
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_IEnumUnknown) ? static_cast<IEnumUnknown*>(this) : nullptr;
    }

private:
    std::vector<IUnknown*> items_;
    size_t position_ = 0;
};

fault_scope document_scope(const apprentice_document* document) {
    fault_scope scope;
    scope.document = &document->faults;
    return scope;
}

// ---- property sets --------------------------------------------------------------------------

class property_object : public object_base<IProperty> {
public:
    property_object(fault_scope scope, const apprentice_property* property) : object_base(scope), property_(property) {}
    HRESULT get_Name(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        APPLY_FAULT(scope_, MEMBER_PROPERTY_NAME);
        *name = SysAllocString(property_->name.c_str());
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT get_Value(VARIANT* value) override {
        if (!value) return E_POINTER;
        VariantInit(value);
        APPLY_FAULT(scope_, MEMBER_PROPERTY_VALUE);
        const apprentice_property& p = *property_;
        value->vt = static_cast<VARTYPE>(p.variant_type);
        switch (p.variant_type) {
        case VT_I2: value->iVal = static_cast<int16_t>(p.integer); break;
        case VT_I4: value->lVal = static_cast<int32_t>(p.integer); break;
        case VT_R4: value->fltVal = static_cast<float>(p.real); break;
        case VT_R8: value->dblVal = p.real; break;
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
        if (index < 0 || static_cast<size_t>(index) >= set_->properties.size()) return DISP_E_BADINDEX;
        const apprentice_property* p = &set_->properties[static_cast<size_t>(index)];
        fault_scope scope = scope_;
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
        if (index < 0 || static_cast<size_t>(index) >= document_->property_sets.size()) return DISP_E_BADINDEX;
        const apprentice_property_set* s = &document_->property_sets[static_cast<size_t>(index)];
        fault_scope scope = scope_;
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
    HRESULT get(DISPID id, uint16_t, DISPPARAMS*, VARIANT* result) override {
        for (auto& r : reals_) if (r.first == id) return set_r8(result, r.second);
        for (auto& i : ints_) if (i.first == id) return set_i4(result, i.second);
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::vector<std::pair<DISPID, double>> reals_;
    std::vector<std::pair<DISPID, int32_t>> ints_;
};

class mass_object : public dispatch_base<IDispatch> {
public:
    mass_object(fault_scope scope, const apprentice_mass_properties* mass) : dispatch_base(scope), mass_(mass) {}

protected:
    HRESULT get(DISPID id, uint16_t, DISPPARAMS*, VARIANT* result) override {
        switch (id) {
        case MEMBER_MASS_VOLUME: return set_r8(result, mass_->volume);
        case MEMBER_MASS_AREA: return set_r8(result, mass_->area);
        case MEMBER_MASS_CENTER_OF_MASS:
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
        for (int i = 0; i < 16; i++) values_[i] = values[i];
    }
    HRESULT GetMatrixData(double values[16]) override {
        if (!values) return E_POINTER;
        HRESULT hr = enter(scope_, MEMBER_MATRIX_DATA);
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
        if (!params || params->cArgs != 2 || params->rgvarg[0].vt != VT_BSTR || params->rgvarg[1].vt != VT_BSTR)
            return E_INVALIDARG;
        // Arguments arrive in reverse order.
        std::string format = bstr_to_text(params->rgvarg[1].bstrVal);
        std::string file_name = bstr_to_text(params->rgvarg[0].bstrVal);
        FILE* file = std::fopen(file_name.c_str(), "w");
        if (!file) return E_FAIL;
        std::fprintf(file, "%s export of sheet \"%s\"\n", format.c_str(), sheet_->name.c_str());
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
        if (id == MEMBER_COLLECTION_COUNT) return set_i4(result, static_cast<int32_t>(document_->sheets.size()));
        if (id != MEMBER_COLLECTION_ITEM) return DISP_E_MEMBERNOTFOUND;
        if (!params || params->cArgs != 1) return E_INVALIDARG;
        const VARIANT& arg = params->rgvarg[0];
        int64_t index = arg.vt == VT_I4 ? arg.lVal : arg.vt == VT_I2 ? arg.iVal : -1;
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

class body_object : public object_base<ISurfaceBody> {
public:
    body_object(fault_scope scope, const apprentice_surface_body* body) : object_base(scope), body_(body) {}
    HRESULT get_Name(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = SysAllocString(body_->name.c_str());
        return *name ? S_OK : E_OUTOFMEMORY;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_SurfaceBody) ? static_cast<ISurfaceBody*>(this) : nullptr;
    }

private:
    const apprentice_surface_body* body_;
};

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
        for (const apprentice_surface_body& body : document_->bodies) items.push_back(new body_object(scope_, &body));
        *bodies = new enumerator_object(scope_, std::move(items));
        return S_OK;
    }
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
        for (int i = 0; i < 16; i++) world_[i] = world[i];
    }
    HRESULT get_Definition(IComponentDefinition** definition) override {
        if (!definition) return E_POINTER;
        *definition = nullptr;
        APPLY_FAULT(scope_, MEMBER_OCCURRENCE_DEFINITION);
        const apprentice_document* component = referenced();
        if (occurrence_->suppressed || !component) return E_FAIL;
        // The occurrence's own faults reach what is got through it.
        fault_scope scope = document_scope(component);
        scope.own = &occurrence_->faults;
        *definition = new definition_object(scope, component);
        return S_OK;
    }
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
        if (!occurrence_->children.empty()) {
            *occurrences = new_occurrence_enumerator(scope_, owner_, &occurrence_->children, world_);
            return S_OK;
        }
        const apprentice_document* component = occurrence_->suppressed ? nullptr : referenced();
        static const std::vector<apprentice_occurrence> none;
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
            if (!mass->present && component) mass = &component->mass;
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
        multiply_4x4(parent, occurrence.transform, world);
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
            return set_object(result, new value_object(scope_, {}, {{MEMBER_SOFTWARE_VERSION_MAJOR, d.saved_revision}}));
        case MEMBER_DOCUMENT_TYPE: return set_i4(result, d.document_type);
        case MEMBER_DOCUMENT_FULL_FILE_NAME: return set_text(result, d.path);
        case MEMBER_DOCUMENT_PROPERTY_SETS:
            result->vt = VT_UNKNOWN;
            result->punkVal = new property_sets_object(scope_, document_);
            return S_OK;
        case MEMBER_DOCUMENT_UNITS_OF_MEASURE:
            return set_object(result, new value_object(scope_, {}, {{MEMBER_UNITS_LENGTH_UNITS, d.length_units}}));
        case MEMBER_DRAWING_SHEETS:
            if (d.document_type != APPRENTICE_DOCUMENT_DRAWING) return DISP_E_MEMBERNOTFOUND;
            return set_object(result, new sheets_object(scope_, document_));
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }
    void* find_interface(const IID& iid) override {
        if (guid_equal(iid, IID_ApprenticeDocument)) return static_cast<IApprenticeDocument*>(this);
        if (guid_equal(iid, IID_IRxApprenticeServerDocument)) return static_cast<IDispatch*>(this);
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
    project_manager_object() : object_base(fault_scope()) {}
    HRESULT SetActiveProject(BSTR project_path) override {
        APPLY_FAULT(scope_, MEMBER_PROJECT_SET_ACTIVE);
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
        APPLY_FAULT(scope_, MEMBER_SERVER_OPEN);
        const apprentice_document* found = apprentice_find_document(bstr_to_text(full_path).c_str(), nullptr);
        if (!found) return E_FAIL;
        *document = new document_object(found);
        return S_OK;
    }

protected:
    void* find_interface(const IID& iid) override {
        return guid_equal(iid, IID_ApprenticeServer) ? static_cast<IApprenticeServer*>(this) : nullptr;
    }
};

}  // namespace

IUnknown* apprentice_new_server() { return new (std::nothrow) server_object(); }
