// B-rep solids built in a real gco block for the tests of solid-face validation and face
// deletion: entries appended with their own headers, edges whose vertices are made at their
// curve's ends, and a solid whose back links (face solid, edge faces, vertex edges and solid)
// are filled from its faces' loops.
#pragma once

#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/topology_records.h"

#include <vector>

struct loop_use {
    int id;
    int direction;
};

class SolidBlock {
public:
    gco_block block{nullptr, 0, 0, 32};
    SolidBlock() = default;
    SolidBlock(const SolidBlock&) = delete;
    SolidBlock& operator=(const SolidBlock&) = delete;
    ~SolidBlock() { free_gco_block(&block); }

    gco_data* entries() { return block.items; }
    int add(int type, void* record);
    int add_vertex(double x, double y, double z);
    // An edge on the curve entity (taken over), with new vertices at the curve's ends, or
    // with the given vertices.
    int add_edge(int curve_type, void* curve);
    int add_edge(int curve_type, void* curve, int v0, int v1);
    int add_face(int surface, const std::vector<std::vector<loop_use>>& loops);
    // An empty entry (no header, no record) kept for a record added later with add_solid.
    int reserve();
    // A closed solid of one shell holding the faces; fills every back link. With slot >= 0 the
    // solid goes into that reserved entry (a work copy keeps its solid at entry 0).
    int add_solid(const std::vector<int>& faces, int slot = -1);

    face* face_of(int id) { return (face*)block.items[id].data; }
    edge* edge_of(int id) { return (edge*)block.items[id].data; }
    vertex* vertex_of(int id) { return (vertex*)block.items[id].data; }
    brep* solid_of(int id) { return (brep*)block.items[id].data; }
    int type_of(int id) { return block.items[id].header ? block.items[id].header->type : 0; }
    bool live(int id) { return block.items[id].he_id >= 0 && block.items[id].data != nullptr; }
};
