// Sample cache of a pcurve and the refinement of a parameter between two samples. The cache
// (pcurve_aux, owned by the pcurve and released only by free_pcurve_aux) holds the distinct
// knots with their multiplicities and a polyline of samples (point with origin and first
// derivative by the native parameter) at the knots, on both sides of every break of
// continuity and inside spans where the curve turns; the point projection starts from it.
// The cache also keeps the denser samples of the projection's nearest-foot check.
#pragma once

#include <vector>

struct pcurve;
struct pcurve_aux;

// Drops any cache of the pcurve and builds a new one. 0, or -1 (the curve then has no cache)
// when an allocation or the evaluation of the samples fails. A failed evaluation of the
// extra samples inside turning spans keeps the cache without them (0).
int build_pcurve_sample_cache(pcurve* c);

// Refines the foot of x inside the sample interval between samples a - 1 and a of the cache
// (which must exist, 1 <= a < number of samples) by at most four safeguarded Newton / regula
// falsi steps. *dist is the best distance known on entry; foot, param and *dist change only
// when the refined point is at least as close (param is the parameter of that point). 0, or
// -1 (outputs unchanged) when an evaluation fails.
int refine_pcurve_param_in_span(pcurve* c, const double* x, int a, double* foot, double* param,
                                double* dist);

// Parameters of dense samples over [start, end] of a pcurve: equal steps in every knot span
// (knots told apart at 1e-7 of the range), 16 per span, fewer for a curve of many spans so
// that the whole stays near 512 samples, but never fewer than 2 per span; start and end
// included.
std::vector<double> dense_pcurve_sample_params(const pcurve* c, double start, double end);

// Adds the dense samples (dense_pcurve_sample_params over the range of the cache's samples,
// point with origin and first derivative) to the pcurve's cache, building the cache when
// missing; nothing when they are there already. 0, or -1 (no dense samples kept) when the
// cache cannot be built, an evaluation or an allocation fails.
int build_pcurve_dense_samples(pcurve* c);

// Releases the dense samples of a cache (they are rebuilt on demand), e.g. when the curve's
// parameter is reversed in place; a null cache does nothing.
void drop_pcurve_dense_samples(pcurve_aux* aux);
