// Test support of the face-by-face roads: closed gco B-rep solids made by the primitive
// builders (box, cylinder, cone, sphere, torus), turned open on request, and kernel measures.
#pragma once

#include <string>
#include <vector>

#include "model/gco_block.h"

// A primitive as a gco B-rep solid at entry 0 of its own array (freed with the object).
struct BrepSolid {
    gco_data* items = nullptr;
    int count = 0;
    BrepSolid() = default;
    BrepSolid(const BrepSolid&) = delete;
    BrepSolid& operator=(const BrepSolid&) = delete;
    ~BrepSolid();
};

struct PrimitiveCase {
    std::string name;
    int kind;  // 0 box (p1 corner, p2 lengths), else the psol kind (1 sphere, 3 cylinder, 4 cone, 5 torus)
    double p1[3], p2[3], v1, v2;
    double volume, area;  // closed forms, model units
};

// The table of closed primitives with their volume and area.
std::vector<PrimitiveCase> primitive_cases();
// Builds the case's solid; every entity gets the he_id 1000 + its index. 0 or -1.
int build_primitive_brep(const PrimitiveCase& c, BrepSolid* out);
// Drops face `k` of the solid's face list (the solid becomes open, type 27); the face's area is
// then no longer part of the solid.
void open_solid_by_dropping_face(BrepSolid* solid, int k);
// Area (m^2) and signed volume (m^3) of a kernel body by MASSPR.
void kernel_mass(int body, double* area, double* volume);
// Number of faults of the body check, -1 when the check fails.
int kernel_check_faults(int body);
// The first int of the entity's attribute of the definition, -1 without one.
int kernel_int_attribute(int entity, int attdef);
// The body type (5601 solid, 5602 sheet), 0 when it cannot be asked.
int kernel_body_type(int body);
// Number of faces of the body.
int kernel_face_count(int body);
// A one-face kernel sheet: the square of side `side` mm in the plane z = 0 with its corner at
// (x, y) mm.
int kernel_square_sheet(double x, double y, double side);
// The progress lines written while `body` runs (message switches reset first).
std::string capture_progress(void (*body)(void*), void* data);
