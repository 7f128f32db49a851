// The repair work tables of one solid of a test model (face, edge and vertex tables built and
// linked as the solid fix builds them), released on every exit.
#pragma once

#include "brep/fitting/fix_tables.h"
#include "brep/fitting/repair_trace.h"
#include "model/message_printers.h"
#include "brep/repair/repair_solid_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

struct FixTables {
    int nfaces = 0, nedges = 0, nverts = 0;
    int32_t* edge_list = nullptr;
    int32_t* vertex_list = nullptr;
    face_data* faces = nullptr;
    std::vector<edge_data> edges;
    std::vector<vertex_data> vertices;
    int build = -9, edge_result = -9, vertex_result = -9;   // the three builds' results

    FixTables(RepairModel& m, int solid)
    {
        build = build_solid_entity_lists(&m.block, solid, &nfaces, &nedges, &nverts, &edge_list, &vertex_list, &faces);
        edges.resize(std::max(nedges, 1));
        vertices.resize(std::max(nverts, 1));
        if (build != 0) return;
        edge_result = build_edge_data(&m.block, nedges, edge_list, edges.data());
        vertex_result = build_vertex_data(&m.block, nverts, vertex_list, vertices.data());
        link_vertex_edge_data(&m.block, nverts, nedges, vertices.data(), edges.data());
    }
    ~FixTables()
    {
        release_vertex_data(vertices.data(), nverts);
        free_face_data_list(&faces, nfaces);
        std::free(edge_list);
        std::free(vertex_list);
    }
    FixTables(const FixTables&) = delete;
    FixTables& operator=(const FixTables&) = delete;
    int vertex_index(int id) const
    {
        for (int i = 0; i < nverts; ++i)
            if (vertex_list[i] == id) return i;
        return -1;
    }
    int edge_index(int id) const
    {
        for (int i = 0; i < nedges; ++i)
            if (edge_list[i] == id) return i;
        return -1;
    }
};

// Sets the solid fix trace flag (and switches the debug printer on) for a scope.
struct FixTraceScope {
    int saved_flag = fix_solid_trace, saved_debug = debug_on;
    explicit FixTraceScope(int on)
    {
        fix_solid_trace = on;
        debug_on = 1;
    }
    ~FixTraceScope()
    {
        fix_solid_trace = saved_flag;
        debug_on = saved_debug;
    }
    FixTraceScope(const FixTraceScope&) = delete;
    FixTraceScope& operator=(const FixTraceScope&) = delete;
};
