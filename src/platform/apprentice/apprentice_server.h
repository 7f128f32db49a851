// Early-bound interfaces of the document-server stand-in. The server is created with
// CoCreateInstance(CLSID_ApprenticeServer, ..., IID_ApprenticeServer); it opens documents by
// path (apprentice_find_document) and hands out reference-counted objects over their
// descriptions. Members listed in apprentice_members.h are read late-bound through
// IDispatch::Invoke; the calls below are the early-bound ones. Every call returns a result
// code: S_OK, or a negative code with the out-argument null; a fault set for the member
// (apprentice_members.h) turns into that failure, a null result or a raised com_error.
#pragma once

#include "platform/apprentice/com_runtime.h"

struct IApprenticeDocument;

// Project manager: SetActiveProject takes the project file's path.
struct IDesignProjectManager : IUnknown {
    virtual HRESULT SetActiveProject(BSTR project_path) = 0;
};

struct IApprenticeServer : IUnknown {
    // The design-project manager (*manager holds a reference).
    virtual HRESULT get_DesignProjectManager(IDesignProjectManager** manager) = 0;
    // Opens the document of the full path. E_FAIL (document null) when it cannot be found or
    // described.
    virtual HRESULT Open(BSTR full_path, IApprenticeDocument** document) = 0;
};

// The document: its late-bound members through Invoke; QueryInterface answers
// IID_IRxApprenticeServerDocument (this object as IDispatch) and, for drawings only,
// IID_DrawingDocument.
struct IApprenticeDocument : IDispatch {
    // Enumerator of the component definitions (one: the document's own).
    virtual HRESULT get_ComponentDefinitions(IEnumUnknown** definitions) = 0;
};

// Property sets, a set and a property (early-bound, indices 0-based).
struct IPropertySets : IUnknown {
    virtual HRESULT get_Count(int32_t* count) = 0;
    virtual HRESULT get_Item(int32_t index, struct IPropertySet** set) = 0;
};
struct IPropertySet : IUnknown {
    virtual HRESULT get_DisplayName(BSTR* name) = 0;   // the caller frees the text
    virtual HRESULT get_Count(int32_t* count) = 0;
    virtual HRESULT get_Item(int32_t index, struct IProperty** property) = 0;
};
struct IProperty : IUnknown {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Value(VARIANT* value) = 0;   // the caller clears the value
};

// Component definition: enumerators of its occurrences and surface bodies, and its document.
struct IComponentDefinition : IUnknown {
    virtual HRESULT get_Occurrences(IEnumUnknown** occurrences) = 0;
    virtual HRESULT get_SurfaceBodies(IEnumUnknown** bodies) = 0;
    virtual HRESULT get_Document(IUnknown** document) = 0;
};

// Transformation matrix: 16 values, four rows of four (see apprentice_occurrence).
struct IMatrix : IUnknown {
    virtual HRESULT GetMatrixData(double values[16]) = 0;
};

// Component occurrence; reached by querying an enumerated item for
// IID_ComponentOccurrenceDispatch. Late-bound members through Invoke.
struct IComponentOccurrence : IDispatch {
    virtual HRESULT get_Definition(IComponentDefinition** definition) = 0;
    virtual HRESULT get_Transformation(IMatrix** matrix) = 0;
    virtual HRESULT get_SubOccurrences(IEnumUnknown** occurrences) = 0;
};

// A surface body (its B-rep interfaces are added with the body reader).
struct ISurfaceBody : IUnknown {
    virtual HRESULT get_Name(BSTR* name) = 0;
};
