// Measures of JT meshes: the volume their triangles enclose and their area, per mesh and over
// every mesh of a file, and the millimetres per unit a file states.
#include "platform/jtk/reader/jt_mesh_measures.h"

#include <cmath>
#include <utility>

// Sums triangle area and signed volume over the meshes of a file and looks up the millimetre
// factor of its unit name. The totals are added to, so several meshes can share one result, and
// they stay in file units because the factor is not applied here.
double jt_file_mm_per_unit(const JtReadFile& file)
{
    const std::pair<const char*, double> units[] = {
        {"Millimeters", 1.0}, {"Centimeters", 10.0}, {"Meters", 1000.0}, {"Inches", 25.4}, {"Feet", 304.8}};
    for (const JtReadElement& element : file.elements) {
        const JtValue* value = element.property("JT_PROP_MEASUREMENT_UNITS");
        if (!value) continue;
        for (const auto& unit : units)
            if (value->text == unit.first) return unit.second;
        // The first element that states units decides; an unknown name ends the search.
        return 0;
    }
    return 0;
}

void jt_add_mesh_measures(const JtTriangleMesh& mesh, JtMeshMeasures* m)
{
    const std::vector<float>& xyz = mesh.xyz;
    // Nine floats make a triangle. Adding to t instead of subtracting from the unsigned size keeps
    // short lists from wrapping, and an incomplete tail is skipped.
    for (size_t t = 0; t + 9 <= xyz.size(); t += 9) {
        double p[3][3];
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) p[k][j] = xyz[t + 3 * k + j];
        double u[3], v[3];
        for (int j = 0; j < 3; ++j) {
            u[j] = p[1][j] - p[0][j];
            v[j] = p[2][j] - p[0][j];
        }
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        // The cross product is as long as twice the triangle's area.
        m->area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        double c[3] = {p[1][1] * p[2][2] - p[1][2] * p[2][1], p[1][2] * p[2][0] - p[1][0] * p[2][2],
                       p[1][0] * p[2][1] - p[1][1] * p[2][0]};
        // Signed volume of the tetrahedron from the origin: corners (1,0,0), (0,1,0), (0,0,1) give
        // 1/6, and swapping two gives -1/6. The sum is the enclosed volume only for a closed,
        // consistently wound mesh.
        m->volume += (p[0][0] * c[0] + p[0][1] * c[1] + p[0][2] * c[2]) / 6.0;
    }
    m->triangles += mesh.numTriangles();
}

JtMeshMeasures jt_measure_meshes(const JtReadFile& file)
{
    JtMeshMeasures m;
    for (const JtReadElement& element : file.elements)
        if (element.has_mesh) jt_add_mesh_measures(element.mesh, &m);
    return m;
}
