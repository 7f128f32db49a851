// Records of facetted (polygonal) solids: fsol (type 28), a vertex array with planar
// facets holding loops of vertex indices, and fsol2 (type 47), which adds vertex normals
// and groups its facets into faces.
#pragma once

#include <cstdint>

// Colour code of a facet without colour (the bit that marks "no colour").
const int32_t FACET_NO_COLOUR = 0x1000000;

// One facet of an fsol. `loops` holds the loops one after the other, each as its vertex
// count n followed by n indices into the solid's `verts`.
struct fsol_facet {
    double normal[3];
    int32_t nloops;     // outer loop first; below 1 means no loop data
    int32_t* loops;     // owned
    int32_t colour;     // FACET_NO_COLOUR or a packed red, green, blue value
};

// Facetted solid, type 28.
struct fsol {
    int32_t type;        // 28
    int32_t nverts;
    int32_t nfacets;
    double (*verts)[3];  // owned, nverts positions
    fsol_facet* facets;  // owned, nfacets facets
};

// One facet of an fsol2.
struct fsol2_facet {
    int32_t kind;       // -1 on creation; kind 3 has its loop closed by the JT writer
    int32_t nloops;
    int32_t extra[2];   // carried unchanged; -1 on creation
    int32_t* loops;     // owned, as in fsol_facet
    int32_t colour;
};

// One face of an fsol2: the indices of its facets.
struct Face_faces_struct {
    int32_t face;       // the face's number
    int32_t nfacets;
    int32_t* ifacet;    // owned, absent when nfacets is 0
};

// Facetted solid with faces, type 47.
struct fsol2 {
    int32_t type;                     // 47
    int32_t nverts;
    int32_t nfacets;
    double (*verts)[3];               // owned, nverts positions
    double (*normals)[3];             // owned, nverts vertex normals
    fsol2_facet* facets;              // owned, nfacets facets
    int32_t nfaces;
    Face_faces_struct** Face_facets;  // owned array of nfaces owned faces
};

// Create modes.
enum {
    FSOL_ARRAYS = 2851,
    FSOL2_ARRAYS = 2861
};

// create_fsol (mode, nverts, nfacets): 2851 allocates verts (zeroed, for the caller to
// fill) and the facets, each without loops and without colour; 0 and -1 an empty solid.
// Another mode: error 2 and the empty solid. Error 6 and null when out of memory.
fsol* create_fsol(int mode, int nverts, int nfacets);
// Deep copy; error 1 and null when there is no solid or an allocation fails.
fsol* copy_fsol(fsol** address);
// Frees the loops, facets, vertices and the record; error 1 when there is none.
void free_fsol(fsol** address);

// create_fsol2 (mode, nverts, nfacets): 2861 allocates verts and normals (zeroed) and the
// facets (kind -1, no loops, extra -1 -1, no colour); 0 and -1 an empty record; no faces in
// any mode. Another mode: error 2 and the empty record. Error 6 and null when out of memory.
fsol2* create_fsol2(int mode, int nverts, int nfacets);
// Deep copy, faces included; error 1 and null when there is none or an allocation fails.
fsol2* copy_fsol2(fsol2** address);
void free_fsol2(fsol2** address);

// Number of entries of a loop array holding `nloops` loops (each its count n and n
// indices); 0 when nloops is below 1 or there is no array.
int facet_loop_length(const int32_t* loops, int nloops);
