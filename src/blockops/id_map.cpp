// Reference rewrites through an id map shared by the block copy and the B-rep copy.
#include "blockops/id_map.h"

void remap_id_list(int32_t* ids, int n, const id_map& map)
{
    for (int k = 0; ids && k < n; ++k) ids[k] = map(ids[k]);
}

int remap_loop_use(int use, const id_map& map)
{
    if (use == 0) return 0;
    int mapped = map(use > 0 ? use : -use);
    if (mapped < 0) return 0;
    return use > 0 ? mapped : -mapped;
}

void remap_face_loops(face* f, const id_map& map)
{
    int uses = 0;
    for (int d = 0; f->nedges && d < f->ndom; ++d) uses += f->nedges[d];
    for (int u = 0; f->edgeptr && u < uses; ++u) f->edgeptr[u] = remap_loop_use(f->edgeptr[u], map);
}

int brep_face_total(const brep* solid)
{
    int faces = 0;
    for (int s = 0; solid->nfaces && s < solid->nshells; ++s) faces += solid->nfaces[s];
    return faces;
}
