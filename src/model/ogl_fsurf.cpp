// Initialisation and release of facet blocks, and the facet tolerance setting with the
// scope that restores it.
#include "model/ogl_fsurf.h"

#include "model/gco_alloc.h"
#include "model/message_printers.h"

#include <cstdlib>
#include <cstring>

double facet_tol = 0.0;

Facet_Tol_Scope::Facet_Tol_Scope() : saved_(facet_tol) {}

Facet_Tol_Scope::Facet_Tol_Scope(double tolerance) : saved_(facet_tol)
{
    facet_tol = tolerance;
}

Facet_Tol_Scope::~Facet_Tol_Scope()
{
    facet_tol = saved_;
}

void init_ogl_fsurf(ogl_fsurf* block)
{
    block->npoints = 0;
    block->nfacets = 0;
    block->points = nullptr;
    block->uv = nullptr;
    block->facets = nullptr;
    block->max_points = 0;
    block->max_facets = 0;
}

void free_ogl_fsurf(ogl_fsurf* block)
{
    if (!block) return;
    if (block->facets) {
        for (int32_t i = 0; i < block->nfacets; ++i) {
            std::free(block->facets[i].loops);
            std::free(block->facets[i].vertex_normals);
        }
    }
    std::free(block->facets);
    std::free(block->points);
    std::free(block->uv);
    block->facets = nullptr;
    block->points = nullptr;
    block->uv = nullptr;
}

int grow_ogl_fsurf(ogl_fsurf* block, int extra_points, int extra_facets)
{
    if (extra_points > 0) {
        const int cap = block->max_points + extra_points;
        double* p = static_cast<double*>(gco_realloc(block->points, sizeof(double) * 3 * static_cast<size_t>(cap)));
        if (p) block->points = p;
        double* uv = p ? static_cast<double*>(gco_realloc(block->uv, sizeof(double) * 2 * static_cast<size_t>(cap))) : nullptr;
        if (uv) block->uv = uv;
        if (p && uv) block->max_points = cap;
        else {
            print_error_msg("Memory allocation error - cannot allocate additional memory");
            print_error_msg(" for ogl facetted surface points update\n");
            return -1;
        }
    }
    if (extra_facets > 0) {
        const int cap = block->max_facets + extra_facets;
        ogl_facet* f = static_cast<ogl_facet*>(gco_realloc(block->facets, sizeof(ogl_facet) * static_cast<size_t>(cap)));
        if (!f) {
            print_error_msg("Memory allocation error - cannot allocate additional memory");
            print_error_msg(" for ogl facetted surface points update\n");
            return -1;
        }
        block->facets = f;
        block->max_facets = cap;
    }
    if (!block->points || !block->uv || !block->facets) {
        print_error_msg("Memory allocation error - cannot allocate additional memory");
        print_error_msg(" for ogl facetted surface points update\n");
        return -1;
    }
    return 0;
}

int append_ogl_fsurf(ogl_fsurf* from, ogl_fsurf* to)
{
    if (from->nfacets <= 0) return 0;
    const bool need_points = to->npoints + from->npoints > to->max_points;
    const bool need_facets = to->nfacets + from->nfacets > to->max_facets;
    if ((need_points || need_facets) &&
        grow_ogl_fsurf(to, need_points ? from->npoints : 0, need_facets ? from->nfacets : 0) != 0)
        return -1;
    if (from->npoints > 0) {
        std::memcpy(to->points + 3 * static_cast<size_t>(to->npoints), from->points, sizeof(double) * 3 * static_cast<size_t>(from->npoints));
        if (from->uv)
            std::memcpy(to->uv + 2 * static_cast<size_t>(to->npoints), from->uv, sizeof(double) * 2 * static_cast<size_t>(from->npoints));
        else
            std::memset(to->uv + 2 * static_cast<size_t>(to->npoints), 0, sizeof(double) * 2 * static_cast<size_t>(from->npoints));
    }
    const int shift = to->npoints;
    for (int f = 0; f < from->nfacets; ++f) {
        ogl_facet& src = from->facets[f];
        ogl_facet& dst = to->facets[to->nfacets + f];
        dst = src;
        for (int l = 0, pos = 0; l < src.nloops && src.loops; ++l) {
            const int n = src.loops[pos];
            for (int k = 1; k <= n; ++k) src.loops[pos + k] += shift;
            pos += n + 1;
        }
        src.loops = nullptr;
        src.vertex_normals = nullptr;
    }
    to->npoints += from->npoints;
    to->nfacets += from->nfacets;
    return 0;
}
