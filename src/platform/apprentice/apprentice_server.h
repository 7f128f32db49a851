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

// ---- B-rep ----------------------------------------------------------------------------------
// A body's shells, a shell's faces, a face's loops, a loop's edges and edge uses, and the edges'
// vertices. One edge of the body is always the same object (edges are compared by identity).
// Surface and curve geometry: get_SurfaceType / get_CurveType give the kind identifier, which is
// also the id of the data interface the geometry object answers (the *Geometry interfaces).
struct IVertex;
struct IEdge;
struct ISurfaceEvaluator;
struct IRenderStyle;

struct ISurfaceBody : IUnknown {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Shells(IEnumUnknown** shells) = 0;
};
struct IShell : IUnknown {
    virtual HRESULT get_IsVoid(bool* is_void) = 0;
    virtual HRESULT get_Faces(IEnumUnknown** faces) = 0;
};
// A face; QueryInterface also answers IID_FaceDispatch (late-bound render style members).
struct IFace : IDispatch {
    virtual HRESULT get_SurfaceType(GUID* kind) = 0;
    virtual HRESULT get_Geometry(IUnknown** geometry) = 0;
    virtual HRESULT get_Evaluator(ISurfaceEvaluator** evaluator) = 0;
    virtual HRESULT get_IsParamReversed(bool* reversed) = 0;
    virtual HRESULT get_EdgeLoops(IEnumUnknown** loops) = 0;
};
struct IEdgeLoop : IUnknown {
    virtual HRESULT get_Edges(IEnumUnknown** edges) = 0;
    virtual HRESULT get_EdgeUses(IEnumUnknown** edge_uses) = 0;
};
struct IEdgeUse : IUnknown {
    virtual HRESULT get_Edge(IEdge** edge) = 0;
    virtual HRESULT get_IsOpposedToEdge(bool* opposed) = 0;
};
struct IEdge : IUnknown {
    virtual HRESULT get_CurveType(GUID* kind) = 0;
    virtual HRESULT get_Geometry(IUnknown** geometry) = 0;
    virtual HRESULT get_StartVertex(IVertex** vertex) = 0;
    virtual HRESULT get_StopVertex(IVertex** vertex) = 0;
    virtual HRESULT get_IsParamReversed(bool* reversed) = 0;
};
struct IVertex : IUnknown {
    virtual HRESULT get_Point(double point[3]) = 0;
};
// Point and normal of the face's surface at a (u, v) pair; the face's parameter box.
struct ISurfaceEvaluator : IUnknown {
    virtual HRESULT GetPointAtParam(const double uv[2], double point[3]) = 0;
    virtual HRESULT GetNormal(const double uv[2], double normal[3]) = 0;
    virtual HRESULT GetParamRangeRect(double min_uv[2], double max_uv[2]) = 0;
};

// Surface data interfaces (ids: the surface kind identifiers).
struct IPlaneGeometry : IUnknown {
    virtual HRESULT GetPlaneData(double root[3], double normal[3]) = 0;
};
struct ICylinderGeometry : IUnknown {
    virtual HRESULT GetCylinderData(double base[3], double axis[3], double* radius) = 0;
};
struct IConeGeometry : IUnknown {
    // `expanding`: the cone's radius grows along the axis (angle +half_angle, else -half_angle).
    virtual HRESULT GetConeData(double base[3], double axis[3], double* radius, double* half_angle,
                                bool* expanding) = 0;
};
struct ISphereGeometry : IUnknown {
    virtual HRESULT GetSphereData(double centre[3], double* radius) = 0;
};
struct ITorusGeometry : IUnknown {
    virtual HRESULT GetTorusData(double centre[3], double axis[3], double* major_radius, double* minor_radius) = 0;
};
struct IBSplineSurfaceGeometry : IUnknown {
    virtual HRESULT GetBSplineInfo(int32_t* order_u, int32_t* order_v, int32_t* poles_u, int32_t* poles_v,
                                   int32_t* knots_u, int32_t* knots_v, bool* rational) = 0;
    // Arrays sized from GetBSplineInfo: poles 3 * nu * nv (pole (i, j) at i * nv + j), the u and v
    // knots, weights nu * nv (ignored when not rational; may be null then).
    virtual HRESULT GetBSplineData(double* poles, double* knots_u, double* knots_v, double* weights) = 0;
};
struct IEllipticCylinderGeometry : IUnknown {
    virtual HRESULT GetEllipticCylinderData(double base[3], double axis[3], double major_axis[3],
                                            double* minor_major_ratio) = 0;
};
// Curve data interfaces (ids: the curve kind identifiers).
struct IPointGeometry : IUnknown {
    virtual HRESULT GetPointData(double point[3]) = 0;
};
struct ILineGeometry : IUnknown {
    virtual HRESULT GetLineData(double root[3], double direction[3]) = 0;
};
struct ICircleGeometry : IUnknown {
    virtual HRESULT GetCircleData(double centre[3], double axis[3], double* radius) = 0;
};
struct IEllipseGeometry : IUnknown {
    virtual HRESULT GetEllipseData(double centre[3], double normal[3], double major_axis[3],
                                   double* minor_major_ratio) = 0;
};
struct IBSplineCurveGeometry : IUnknown {
    virtual HRESULT GetBSplineInfo(int32_t* order, int32_t* poles, int32_t* knots, bool* rational,
                                   bool* periodic) = 0;
    // poles 3n, knots, weights n (ignored when not rational; may be null then).
    virtual HRESULT GetBSplineData(double* poles, double* knots, double* weights) = 0;
};

// Render style of a face or of the document: colours as red, green, blue bytes.
struct IRenderStyle : IUnknown {
    virtual HRESULT GetAmbientColor(uint8_t rgb[3]) = 0;
    virtual HRESULT GetDiffuseColor(uint8_t rgb[3]) = 0;
    virtual HRESULT GetSpecularColor(uint8_t rgb[3]) = 0;
    virtual HRESULT GetEmissiveColor(uint8_t rgb[3]) = 0;
    virtual HRESULT get_Shininess(double* value) = 0;
    virtual HRESULT get_Opacity(double* value) = 0;
};
