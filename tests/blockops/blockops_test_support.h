// Test support of the block operations: a block that frees itself, appending entries, the
// transform matrices of the tests and the closed form of a transformed point.
#pragma once

#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"

#include <cmath>
#include <vector>

struct TestBlock {
    gco_block block{nullptr, 0, 0, 32};
    TestBlock() = default;
    TestBlock(const TestBlock&) = delete;
    TestBlock& operator=(const TestBlock&) = delete;
    ~TestBlock() { free_gco_block(&block); }
    gco_data* items() { return block.items; }
    template <typename T>
    T* rec(int id) { return static_cast<T*>(block.items[id].data); }

    // Appends an entity with a fresh header; returns its gco_id.
    int add(int type, void* record, char state = 'n')
    {
        if (block.capacity <= block.count) increase_gco_block_size(&block, 16);
        int id = block.count++;
        gco_data& e = block.items[id];
        e.he_id = id;
        e.mark = -1;
        e.header = create_entity_header(600, type, 0, 'm', 'y', 'y', state);
        e.data = record;
        return id;
    }
};

// Rotation by `degrees` about the unit axis, scaled by s, then moved by t (row convention).
inline std::vector<double> rotation_matrix(const double* axis, double degrees, double s, const double* t)
{
    double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), sn = std::sin(a);
    double x = axis[0], y = axis[1], z = axis[2];
    // Column-convention rotation Q; the row convention stores its transpose.
    double q[3][3] = {{c + x * x * (1 - c), x * y * (1 - c) - z * sn, x * z * (1 - c) + y * sn},
                      {y * x * (1 - c) + z * sn, c + y * y * (1 - c), y * z * (1 - c) - x * sn},
                      {z * x * (1 - c) - y * sn, z * y * (1 - c) + x * sn, c + z * z * (1 - c)}};
    std::vector<double> m(12, 0.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[3 * i + j] = s * q[j][i];
    for (int k = 0; k < 3; ++k) m[9 + k] = t[k];
    return m;
}

// p R + t
inline void map_point(const std::vector<double>& m, const double* p, double* out)
{
    for (int j = 0; j < 3; ++j) out[j] = p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j] + m[9 + j];
}
