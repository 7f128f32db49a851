/*
 * Walks a solid's shells, faces and edge uses once and keeps the largest id met, without changing
 * any entry. An id counts before its entry is checked, so a reference to an unusable entry still
 * raises the result.
 */
#include "brep/validate/solid_entity_index.h"

#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cstdlib>

int get_solid_max_entity_index(gco_data* entries, int solid_id)
{
    if (solid_id < 0 || !entries[solid_id].header || !entries[solid_id].data) return -1;
    int type = entries[solid_id].header->type;
    if (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) return -1;
    const brep* s = static_cast<const brep*>(entries[solid_id].data);
    int top = solid_id;
    int i = 0;
    for (int sh = 0; sh < s->nshells; ++sh) {
        for (int k = 0; k < s->nfaces[sh]; ++k, ++i) {
            // faceid is one flat list over all shells, so i keeps running while k restarts with
            // each shell.
            int f = s->faceid[i];
            top = std::max(top, f);
            if (f < 0 || !entries[f].header || entries[f].header->type != GCO_FACE || !entries[f].data) continue;
            const face* fc = static_cast<const face*>(entries[f].data);
            top = std::max(top, fc->surfid);
            int total = 0;
            for (int l = 0; l < fc->ndom; ++l) total += fc->nedges[l];
            for (int u = 0; u < total; ++u) {
                int e = fc->edgeptr[u];
                // A negative use counts by its magnitude but is not followed: -12 raises the
                // result to at least 12.
                top = std::max(top, std::abs(e));
                if (e <= 0 || !entries[e].header || entries[e].header->type != GCO_EDGE || !entries[e].data) continue;
                const edge* ed = static_cast<const edge*>(entries[e].data);
                top = std::max({top, ed->curvid, ed->vertid[0], ed->vertid[1]});
            }
        }
    }
    return top;
}
