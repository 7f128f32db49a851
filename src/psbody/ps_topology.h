// Kernel topology of a closed gco B-rep solid in one CRTOBY call, the kernel list helpers shared
// by the body builder, and the explanation of a refused topology.
#pragma once

#include <utility>
#include <vector>

#include "model/gco_block.h"

// A kernel integer list (CRLIST 10001, PTINLI) / tag list (10003, PTTGLI) holding `count` values.
// 0 with the list's tag, or -1 after the error line.
int create_int_list_ps(const int* values, int count, int* list);
int create_tag_list_ps(const int* values, int count, int* list);

// Appends one entity to the parallel CRTOBY lists: its class, its identifier (its 1-based
// position) and its child list (an int list of `children`, or 0 without a list). 0, or -1 when
// the child list cannot be made (0 is stored then).
int append_topology_entity_ps(std::vector<int>& types, std::vector<int>& ids, std::vector<int>& childs, int type,
                              const std::vector<int>& children, bool list);

// The topology of closed solid `solid_id`: body, shells, faces (solid order), loops, edges (in
// the order the loop pass meets them) and vertices (those of vertex loops first, then those of
// the edges). Hands back the kernel tags in id order, the gco ids of the edges and vertices in
// topology order (arrays the caller frees with free()) and the counts. 0 with the body made; -1
// otherwise (nothing handed back, every kernel list deleted).
int create_brep_topology_ps(gco_data* entries, int solid_id, int** tags, int** edge_ids, int** vertex_ids,
                            int* nfaces, int* nloops, int* nedges, int* nverts);

// A face the topology gets beyond the solid's own: one loop of (gco edge id, fin sign) in its
// shell (an index into the solid's shells).
struct extra_topology_face {
    int shell;
    std::vector<std::pair<int, int>> fins;
};
// The topology of `solid_id` as body `kind` (15201 solid, 15202 sheet) with the extra faces: ids
// in the order body, shells, own faces, extra faces, own loops, extra loops, edges, vertices;
// otherwise as create_brep_topology_ps (the face and loop counts are those of the own faces).
int build_body_topology_ps(gco_data* entries, int solid_id, int kind, const std::vector<extra_topology_face>& extra,
                           int** tags, int** edge_ids, int** vertex_ids, int* nfaces, int* nloops, int* nedges,
                           int* nverts);

// Writes the explanation of a refused CRTOBY; always 0.
int report_topology_fault_ps(int ifail, int state, int failing_id, int vertex_count, const int* vertex_ids,
                             int last_edge_id, gco_data* entries);
