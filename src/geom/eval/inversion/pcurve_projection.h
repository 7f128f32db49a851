// Point projection onto a pcurve: the nearest curve point (foot) of a 3-D point, its native
// parameter and the distance. A start estimate from the pcurve's sample cache names the
// sample interval that holds the foot (or answers at once near a sample or beyond an end);
// a safeguarded Newton / regula falsi iteration on that bracket finds the foot.
// Results go through caller pointers: foot (3 doubles), param, dist = |P - foot|.
#pragma once

struct pcurve;

// Nearest point of the pcurve to p with the caller's tolerance (a length in model units).
// The sample cache is built when missing. A foot found is checked against the cache's dense
// samples (built once per curve, when the foot lies farther than tol): a foot nearer by more
// than tol in another basin replaces it. A foot beyond an end of the curve stands only while
// it is no farther than the nearer end; else the result is that of
// project_point_to_pcurve_in_range. 0, or -1 when the cache cannot be built, a needed
// evaluation fails, no bracket is found (also beyond the start of an open curve) or the
// iteration does not converge; on -1 the outputs hold the start estimate.
int project_point_to_pcurve(pcurve* c, const double* p, double tol, double* foot,
                            double* param, double* dist);

// As project_point_to_pcurve, but the result is always a point of the curve within its
// parameter range: a foot beyond an end (or a projection that finds none) gives way to the
// nearer end or to a nearer foot inside the range. 0, or -1 when an end cannot be evaluated.
int project_point_to_pcurve_in_range(pcurve* c, const double* p, double tol, double* foot,
                                     double* param, double* dist);

// Start estimate from the sample cache alone (built when missing). *span receives 0 or the
// number of samples n when the estimate is final (near a sample or beyond an end), 1 .. n - 1
// for the sample interval in which the foot is to be found, -1 when nothing was found
// (foot and param then unset, dist the square root of the largest double). 0, or -1 when the
// cache cannot be built.
int guess_pcurve_parameter_of_point(pcurve* c, const double* p, double tol, double* foot,
                                    double* param, double* dist, int* span);

// Maps a parameter found below the trimmed start of a closed pcurve into the trimmed range
// by one period of the untrimmed curve, when it then falls inside (within 1e-4 of the trimmed
// range). Anything else leaves *param unchanged.
void wrap_pcurve_parameter(pcurve* c, double* param);
