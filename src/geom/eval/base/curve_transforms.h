// Rigid transforms of curve records in place: rotation by a 3x3 matrix in the row-vector
// convention (point := point M; the first nine doubles of a transform matrix are its rotation
// rows) and translation; the pcurve operations drop the sample cache. Also the 3x3 product.
#pragma once

struct string;
struct pcurve;

// Every point of every section := point M. 0, or -1 for a null string.
int rotate_string_points(const double* m, string* s);
// Every point of every section := point + v. 0, or -1 for a null string.
int translate_string_points(const double* v, string* s);
// x, y, z of every pole := (x, y, z) M (weights unchanged), origin := origin M. 0 or -1.
int rotate_pcurve_poles(const double* m, pcurve* c);
// x, y, z of every pole := + v (origin unchanged). 0 or -1.
int translate_pcurve_poles(const double* v, pcurve* c);
// result = a b (3x3, row by row); result may be a or b.
void mult_matrix_3x3(const double* a, const double* b, double* result);
