// Transform matrix arithmetic shared by every geometric block operation.
#include "blockops/transform_matrix.h"

#include "model/assembly_records.h"
#include "model/curve_records.h"

#include "geom/eval/base/vector_ops.h"

#include <cmath>
#include <cstring>

// Splits, chains and applies the block transforms, with points as row vectors. The scale is a
// column length and so has no sign; a mirror shows in the determinant and stays in the scale-free
// part as well. The functions keep no state and work on storage of the caller.
void derive_transform_parts(const double* m, transform_parts* parts)
{
    parts->f = std::sqrt(m[0] * m[0] + m[3] * m[3] + m[6] * m[6]);
    for (int k = 0; k < 12; ++k) parts->n[k] = 0.0;
    if (parts->f > 0.0)
        for (int k = 0; k < 9; ++k) parts->n[k] = m[k] / parts->f;
    calc_matrix3_determinant(m, &parts->d);
}

int compose_transforms(const double* m, const double* a, double* out)
{
    // The product is built in a local array so that out may share storage with either input.
    double r[12];
    // Row 3 is the translation of a, turned and scaled by m here; m's own translation is added to
    // that row alone afterwards.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a[3 * i] * m[j] + a[3 * i + 1] * m[3 + j] + a[3 * i + 2] * m[6 + j];
    for (int j = 0; j < 3; ++j) r[9 + j] += m[9 + j];
    std::memcpy(out, r, sizeof r);
    return 0;
}

void ditto_instance_matrix(const ditto* d, double* m)
{
    // The scale applies to the rotation rows and not to the translation, which is already in the
    // units of the target.
    for (int k = 0; k < 9; ++k) m[k] = d->scale * d->transform[k];
    for (int k = 9; k < 12; ++k) m[k] = d->transform[k];
}

void calc_matrix3_determinant(const double* m, double* out)
{
    *out = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

void add_vectors_3d(const double* a, const double* b, double* out)
{
    for (int k = 0; k < 3; ++k) out[k] = a[k] + b[k];
}

int rotate_point_entity(const double* a, point** address)
{
    if (!address || !*address) return -1;
    point* p = *address;
    double v[3] = {p->x, p->y, p->z};
    rotate_vector_in_place(v, a);
    p->x = v[0];
    p->y = v[1];
    p->z = v[2];
    return 0;
}
