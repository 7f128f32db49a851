// Initialisation and release of facet blocks, and the facet tolerance setting with the
// scope that restores it.
#include "model/ogl_fsurf.h"

#include <cstdlib>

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
