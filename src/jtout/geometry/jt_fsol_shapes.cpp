// Facetted solids as JT polygon and tristrip sets: chunks of facets per shape, facet and solid
// colours, materials, texture images found beside the input file, and the face groups of fsol2
// solids with the processor time of each phase.
#include "jtout/geometry/jt_fsol_shapes.h"

#include "facets/face_facets.h"
#include "jtout/geometry/jt_brep_writer.h"
#include "jtout/geometry/structure_services.h"
#include "model/attributes.h"
#include "model/colours.h"
#include "model/fsol_records.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/polygon_triangulation.h"
#include "model/run_state.h"
#include "model/topology_records.h"
#include "model/settings.h"
#include "platform/jtk/jtk_attrib.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_shape.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Chord tolerance (model units) given to facet_tol when a plain fsol is triangulated unset.
static const double FSOL_FACET_TOL = .001;
// Attribute naming a texture image file (and optionally its map type).
static const int TEXTURE_IMAGE_KEY = 46240;
// Packed colours are read in colour system 100.
static const int PACKED_RGB_SYSTEM = 100;

namespace {

// Colour changes along a solid's facets: the number of changes to a set colour that differs
// from the previous set one, and the last set colour (-1 for none).
struct facet_colour_count {
    int changes = 0;
    int last = -1;
};

bool colour_is_set(int colour)
{
    return colour != FACET_NO_COLOUR && colour != 0;
}

template <class Facet>
facet_colour_count count_facet_colours(const Facet* facets, int n)
{
    facet_colour_count count;
    for (int i = 0; i < n; ++i) {
        const int c = facets[i].colour;
        if (!colour_is_set(c) || c == count.last) continue;
        ++count.changes;
        count.last = c;
    }
    return count;
}

// RGB of a packed colour; false when colour_to_rgb refuses it.
bool packed_rgb(int packed, float* rgb)
{
    double r = 0, g = 0, b = 0;
    if (packed < 0 || colour_to_rgb(PACKED_RGB_SYSTEM, packed, &r, &g, &b) < 0) return false;
    rgb[0] = (float)r;
    rgb[1] = (float)g;
    rgb[2] = (float)b;
    return true;
}

// The colour of each facet in turn when facets carry their own colours: a facet without one
// or with the solid's value takes the solid colour (none without one), another its own; a
// colour that cannot be read keeps the setting of the facet before. The setting starts black,
// so that every primitive of a coloured shape has a colour.
struct facet_colour_state {
    bool solid_coloured = false;
    float solid[3] = {0, 0, 0};
    int solid_value = -1;
    float current[3] = {0, 0, 0};

    void next(int colour)
    {
        if (!colour_is_set(colour) || colour == solid_value) {
            if (solid_coloured) std::copy(solid, solid + 3, current);
            return;
        }
        float rgb[3];
        if (packed_rgb(colour, rgb)) std::copy(rgb, rgb + 3, current);
    }
};

// The first loop of a facet: its vertex indices.
std::vector<int> first_loop(const int32_t* loops, int nloops)
{
    if (!loops || nloops < 1 || loops[0] < 1) return {};
    return std::vector<int>(loops + 1, loops + 1 + loops[0]);
}

int entity_colour_value(gco_data* entries, int gco_id)
{
    int system = 0, value = 0;
    return get_colour_attribute(entries, gco_id, &system, &value) == 0 ? value : -1;
}

JtkMaterial* entity_material(gco_data* entries, int gco_id)
{
    return jt_structure().entity_material ? jt_structure().entity_material(entries, gco_id, nullptr) : nullptr;
}

bool file_exists(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The image file of a texture attribute: the path as given, else its file name beside the
// input file, else inside the folder named after the input file without its extension.
// Empty when none exists.
std::string find_texture_file(const char* given)
{
    const fs::path path(given);
    if (file_exists(path)) {
        if (pdn24_images) {
            print_info_msg("Convert PDN-24 : %s\n", given);
            if (jt_structure().normalise_png_image) jt_structure().normalise_png_image(given);
        }
        return path.string();
    }
    const fs::path input(input_file_name ? input_file_name : "");
    const fs::path beside = input.has_parent_path() ? input.parent_path() / path.filename() : path.filename();
    if (file_exists(beside)) return beside.string();
    fs::path folder = input;
    folder.replace_extension();
    const fs::path inside = folder / path.filename();
    if (!folder.empty() && file_exists(inside)) return inside.string();
    return std::string();
}

struct texture_map {
    const char* name;
    int type;
    int code;
};

const texture_map TEXTURE_MAPS[] = {
    {"diffuse", 2, 2}, {"transparency", 2, 6}, {"normal", 4, 6}, {"emissive", 2, 6}, {"ambient", 2, 6}, {"specular", 13, 5},
};

// Adds the texture image of one attribute to the shape; *number counts the images added.
void add_texture_image(const attribute& attr, JtkShape* shape, int* number)
{
    if (attr.value_type != 't' || attr.nvalues < 1 || !attr.values[0].t) return;
    const std::string path = find_texture_file(attr.values[0].t);
    if (path.empty()) return;
    print_info_msg("Adding Texture Image File : %s\n", path.c_str());
    const char* map = attr.nvalues >= 2 && attr.values[1].t ? attr.values[1].t : "diffuse";
    const texture_map* kind = nullptr;
    for (const texture_map& m : TEXTURE_MAPS)
        if (std::strcmp(m.name, map) == 0) kind = &m;
    if (!kind) {
        print_info_msg("Text Map of unexpected type - %s\n", map);
        return;
    }
    JtkTexImage* image = JtkEntityFactory::createTexImage(kind->type);
    if (!image) return;
    print_info_msg("Generate Image Description for [%s]\n", path.c_str());
    JtkTexImageDescription* description = JtkEntityFactory::createTexImageDescription(JtkString(path));
    if (!description) {
        print_error_msg("Unable to add image \"%s\" to JT Shape\n", path.c_str());
        const fs::path p(path);
        if (p.has_parent_path()) {
            const fs::path stem = p.parent_path() / p.stem();
            fs::path jpg = stem, png = stem;
            jpg += ".jpg";
            png += ".png";
            const fs::path other = file_exists(jpg) ? jpg : png;
            if (file_exists(other)) {
                description = JtkEntityFactory::createTexImageDescription(JtkString(other.string()));
                if (!description) {
                    print_error_msg("Create the Image Description as default !\n");
                    description = JtkEntityFactory::createTexImageDescription();
                }
                if (!description) print_error_msg("Unable to add image \"%s\" to JT Shape\n", path.c_str());
            }
        }
    }
    if (!description) {
        abandon_jt_entity(image);
        return;
    }
    image->setImageNumber(*number);
    image->setDescription(description);
    image->setCode(kind->code);
    shape->addTexImage(image);
    ++*number;
}

}  // namespace

void write_fsol_shapes(gco_data* entries, int gco_id, int solid_colour, JtkPart* part, JtkMaterial* material)
{
    fsol* solid = (fsol*)entries[gco_id].data;
    if (!solid || !part || solid->type != GCO_FSOL) return;
    const int chunk = max_shape_size > 0 ? max_shape_size : DEFAULT_MAX_SHAPE_SIZE;
    const int layout = get_fsol_data_layout(&entries[gco_id]);
    if (layout == 0) {
        // Every plain solid is triangulated, also one of more facets than a shape holds: its
        // shapes take three corners per facet, so a polygon left whole would lose its rest.
        if (facet_tol == -1) facet_tol = FSOL_FACET_TOL;
        print_debug_msg("Processing Type 0 Fsol GCO Id %d\n", gco_id);
        if (triangulate_polygon(solid) != 0)
            print_warn_msg("triangulating FCETSOL GCO Id %d, face may be omitted\n", gco_id);
    }
    facet_colour_state colours;
    colours.solid_value = solid_colour;
    colours.solid_coloured = packed_rgb(solid_colour, colours.solid);
    facet_colour_count count = count_facet_colours(solid->facets, solid->nfacets);
    print_debug_msg("Fsol No. of Facet Colours %d Facet Colour %d Solid Colour %d\n", count.changes, count.last,
                    solid_colour);
    if (count.changes == 1 && count.last >= 0 && !material) {
        colours.solid_coloured = packed_rgb(count.last, colours.solid) || colours.solid_coloured;
        colours.solid_value = count.last;
    }
    if (count.changes == 1 && material) count.changes = 0;
    const bool per_facet = count.changes != 0;
    if (colours.solid_coloured) std::copy(colours.solid, colours.solid + 3, colours.current);

    int textures = 0;
    const attributes* list = entries[gco_id].attributes;
    for (int a = 0; layout == 2 && list && a < list->count; ++a)
        if (list->items[a].key == TEXTURE_IMAGE_KEY) ++textures;

    const int nverts = solid->nverts;
    const int block = layout == 1 ? nverts / 2 : layout == 2 ? nverts / 3 : nverts;
    const int nshapes = std::max(1, (solid->nfacets + chunk - 1) / chunk);
    int calls = 0;
    for (int c = 0; c < nshapes; ++c) {
        const int first = c * chunk, end = std::min(solid->nfacets, first + chunk);
        JtkShape* shape = nullptr;
        if (layout == 0) {
            print_info_msg("Processing Type 0 Fsol GCO Id %d Triangles %d to %d as PolygonSet Shape\n", gco_id, first, end - 1);
            shape = JtkEntityFactory::createPolygonSet(2, per_facet ? 2 : 0, 0);
        } else if (layout == 1) {
            print_info_msg("Processing Type 1 Fsol GCO Id %d Triangles %d to %d as TriStripSet Shape\n", gco_id, first, end - 1);
            shape = per_facet ? JtkEntityFactory::createTriStripSet(1, 1, 1, 0) : JtkEntityFactory::createTriStripSet(1, 0, 0);
        } else {
            print_info_msg("Processing Type 2 Fsol GCO Id %d Triangles %d to %d as TriStripSet Shape\n", gco_id, first, end - 1);
            if (textures >= 1)
                shape = JtkEntityFactory::createTriStripSet(1, 0, 1);
            else
                shape = per_facet ? JtkEntityFactory::createTriStripSet(1, 1, 1, 1) : JtkEntityFactory::createTriStripSet(1, 0, 1);
        }
        if (!shape) continue;
        const bool coloured_shape = shape->hasColourBinding();
        for (int i = first; i < end; ++i) {
            const fsol_facet& facet = solid->facets[i];
            if (per_facet) colours.next(facet.colour);
            const float* colour = coloured_shape ? colours.current : nullptr;
            const std::vector<int> loop = first_loop(facet.loops, facet.nloops);
            std::vector<float> xyz, normals, uv;
            bool inside = true;
            for (int v : loop) inside = inside && v >= 0 && v < block;
            if (!inside || loop.size() < 3) continue;
            if (layout == 0) {
                for (int k = 0; k < 3; ++k) xyz.insert(xyz.end(), solid->verts[loop[k]], solid->verts[loop[k]] + 3);
                const float normal[3] = {(float)facet.normal[0], (float)facet.normal[1], (float)facet.normal[2]};
                shape->addPrimitive(xyz.data(), 3, normal, 1, colour, colour ? 1 : 0);
                ++calls;
                continue;
            }
            for (int v : loop) {
                xyz.insert(xyz.end(), solid->verts[v], solid->verts[v] + 3);
                normals.insert(normals.end(), solid->verts[v + block], solid->verts[v + block] + 3);
                if (layout == 2) uv.insert(uv.end(), solid->verts[v + 2 * block], solid->verts[v + 2 * block] + 2);
            }
            const int n = (int)loop.size();
            const std::vector<int> zeros((size_t)n, 0);
            const int added = shape->addPrimitive(xyz.data(), n, normals.data(), n, colour, colour ? 1 : 0,
                                                  uv.empty() ? nullptr : uv.data(), uv.empty() ? 0 : n,
                                                  per_facet ? zeros.data() : nullptr);
            if (added != 1) print_error_msg("ERROR : Adding primitive for Fsol GCO Id %d\n", gco_id);
            ++calls;
        }
        part->addPolyShape(shape, 0);
        if (material) shape->setMaterial(material);
        int number = 0;
        for (int a = 0; layout == 2 && list && a < list->count; ++a)
            if (list->items[a].key == TEXTURE_IMAGE_KEY) add_texture_image(list->items[a], shape, &number);
    }
    print_info_msg("Completed Fsol GCO Id %d Calls %d\n", gco_id, calls);
}

// True when the entry's record is a B-rep solid's (type 26 with the open flag 0 or 1): a solid
// that a tessellated-output run hands to this writer under the facetted solid's type.
static bool holds_brep_record(const gco_data& entry)
{
    const brep* record = (const brep*)entry.data;
    return record && record->type == GCO_BREP_CLOSED && (record->complet == 0 || record->complet == 1);
}

JtkPolygonSet* write_brep_as_facets(gco_data* entries, int gco_id, int solid_colour)
{
    const brep* solid = (const brep*)entries[gco_id].data;
    if (!holds_brep_record(entries[gco_id])) return nullptr;
    entries[gco_id].header->type = solid->complet ? GCO_BREP_OPEN : GCO_BREP_CLOSED;
    if (facet_tol < 1e-8 / units_factor) facet_tol = units_factor > 0 ? .1 / units_factor : .1;
    print_debug_msg("Processing Brep GCO Id %d as a Facetted Solid\n", gco_id);
    float solid_rgb[3] = {1, 1, 1};
    packed_rgb(solid_colour, solid_rgb);
    // Normals per vertex (each triangle keeps the surface normals at its corners), one colour
    // per triangle.
    JtkPolygonSet* set = JtkEntityFactory::createPolygonSet(JtkShape::PER_VERTEX, JtkShape::PER_PRIMITIVE, 0);
    if (!set) return nullptr;

    int nfaces = 0;
    for (int k = 0; k < solid->nshells; ++k) nfaces += solid->nfaces[k];
    for (int c = 0; c < nfaces; ++c) {
        const int face = solid->faceid[c];
        float rgb[3] = {solid_rgb[0], solid_rgb[1], solid_rgb[2]};
        packed_rgb(entity_colour_value(entries, face), rgb);
        ogl_fsurf record;
        init_ogl_fsurf(&record);
        if (create_face_ogl_fsurf(entries, face, &record) != 0) {
            free_ogl_fsurf(&record);
            print_error_msg("Error in processing face %d of solid %d\n", face, gco_id);
            break;
        }
        print_debug_msg("Created %d facets for GCO Face %d\n", record.nfacets, face);
        for (int f = 0; f < record.nfacets; ++f) {
            const ogl_facet& facet = record.facets[f];
            // Facets of the facet generator are triangles: one loop of three point indices.
            if (facet.nloops < 1 || !facet.loops || facet.loops[0] != 3) continue;
            const int32_t* corner = facet.loops + 1;
            float xyz[9], normals[9];
            bool inside = true;
            for (int i = 0; i < 3; ++i) {
                inside = inside && corner[i] >= 0 && corner[i] < record.npoints;
                if (!inside) break;
                for (int k = 0; k < 3; ++k) {
                    xyz[3 * i + k] = (float)record.points[3 * corner[i] + k];
                    normals[3 * i + k] =
                        (float)(facet.vertex_normals ? facet.vertex_normals[3 * i + k] : facet.normal[k]);
                }
            }
            if (inside) set->addPrimitive(xyz, 3, normals, 3, rgb, 1);
        }
        free_ogl_fsurf(&record);
    }
    print_debug_msg("Completed Brep GCO Id %d\n", gco_id);
    return set;
}

void WR_Fsol_to_JT(gco_data* entries, int gco_id, int* status, JtkPart* part)
{
    if (status) *status = 0;
    const int colour = entity_colour_value(entries, gco_id);
    if (holds_brep_record(entries[gco_id])) {
        // A B-rep solid of a tessellated-output run is facetted face by face; without that
        // option such an entry is no facetted solid and is never read as one.
        JtkPolygonSet* set = tess_output ? write_brep_as_facets(entries, gco_id, colour) : nullptr;
        if (set && part) part->addPolyShape(set, 0);
        else if (set) abandon_jt_entity(set);
        else print_warn_msg("Brep GCO Id %d of tessellated output not written as a Facetted Solid\n", gco_id);
        return;
    }
    write_fsol_shapes(entries, gco_id, colour, part, entity_material(entries, gco_id));
}

static long ticks_since(std::clock_t* mark)
{
    const std::clock_t now = std::clock();
    const long ticks = (long)(now - *mark);
    *mark = now;
    return ticks;
}

void write_fsol2_shapes(gco_data* entries, int gco_id, int solid_colour, JtkPart* part, JtkMaterial* material)
{
    fsol2* solid = (fsol2*)entries[gco_id].data;
    if (!solid || !part || solid->type != GCO_FSOL2) return;
    const std::clock_t start = std::clock();
    const std::time_t wall_start = std::time(nullptr);
    std::clock_t mark = start;
    long phase[6] = {0, 0, 0, 0, 0, 0};

    facet_colour_state colours;
    colours.solid_value = solid_colour;
    facet_colour_count count = count_facet_colours(solid->facets, solid->nfacets);
    print_debug_msg("Fsol No. of Facet Colours %d Facet Colour %d Solid Colour %d\n", count.changes, count.last,
                    solid_colour);
    if (count.changes == 1 && count.last >= 0) {
        if (packed_rgb(count.last, colours.solid)) {
            colours.solid_coloured = true;
            colours.solid_value = count.last;
        }
    } else if (packed_rgb(solid_colour, colours.solid)) {
        colours.solid_coloured = true;
        if (count.changes == 0) count.changes = 1;
    }
    if (colours.solid_coloured) std::copy(colours.solid, colours.solid + 3, colours.current);
    const bool coloured = count.changes != 0;

    // The pool serves only a coloured shape made on it; strips without any colour are added
    // whole to a shape of their own bindings.
    JtkVertexPool* pool = nullptr;
    if (vertex_pool && coloured) {
        const int no_textures[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        pool = JtkEntityFactory::createVertexPool(1, 0, no_textures);
    }
    print_info_msg("Processing Fsol2 GCO Id %d as %d Faces and %d Facets \n", gco_id, solid->nfaces, solid->nfacets);
    JtkTessAssociation* association = JtkEntityFactory::createTessAssociation();
    JtkTriStripSet* shape = nullptr;
    // Without any colour the strips carry none: a colour binding would ask every strip for a
    // colour it does not have.
    if (!coloured)
        shape = JtkEntityFactory::createTriStripSet(1, 0, 0, 0);
    else if (pool)
        shape = JtkEntityFactory::createTriStripSet(pool);
    else if (vertex_flag)
        shape = JtkEntityFactory::createTriStripSet(1, 1, 1, 0);
    else
        shape = JtkEntityFactory::createTriStripSet(1, 2, 0);
    if (!shape) {
        abandon_jt_entity(pool);
        abandon_jt_entity(association);
        return;
    }
    phase[0] = ticks_since(&mark);

    std::vector<int> first_primitive;
    int calls = 0;
    for (int f = 0; f < solid->nfaces; ++f) {
        first_primitive.push_back(shape->numPrimitives());
        const Face_faces_struct* group = solid->Face_facets ? solid->Face_facets[f] : nullptr;
        for (int j = 0; group && j < group->nfacets; ++j) {
            const int index = group->ifacet[j];
            if (index < 0 || index >= solid->nfacets) continue;
            const fsol2_facet& facet = solid->facets[index];
            if (coloured) {
                colours.next(facet.colour);
                if (colour_is_set(facet.colour) && facet.colour != colours.solid_value)
                    print_debug_msg("Facet Colour R=%f G=%f B=%f \n", colours.current[0], colours.current[1],
                                    colours.current[2]);
            }
            std::vector<int> loop = first_loop(facet.loops, facet.nloops);
            bool inside = loop.size() >= 3;
            for (int v : loop) inside = inside && v >= 0 && v < solid->nverts;
            if (!inside) continue;
            if (facet.kind == 3) {
                // A fan as a strip: back to the first vertex after every further one.
                std::vector<int> strip;
                for (size_t k = 1; k < loop.size(); ++k) {
                    strip.push_back(loop[0]);
                    strip.push_back(loop[k]);
                }
                loop.swap(strip);
            }
            const int n = (int)loop.size();
            std::vector<float> xyz, normals;
            for (int v : loop) {
                xyz.insert(xyz.end(), solid->verts[v], solid->verts[v] + 3);
                normals.insert(normals.end(), solid->normals[v], solid->normals[v] + 3);
            }
            phase[1] += ticks_since(&mark);
            if (pool) {
                std::vector<int> indices;
                for (int k = 0; k < n; ++k) indices.push_back(pool->addVertex(&xyz[3 * k], &normals[3 * k], colours.current));
                phase[2] += ticks_since(&mark);
                shape->addPrimitiveByIndices(indices.data(), n);
            } else if (coloured && vertex_flag) {
                const std::vector<int> zeros((size_t)n, 0);
                shape->addPrimitive(xyz.data(), n, normals.data(), n, colours.current, 1, nullptr, 0, zeros.data());
            } else {
                shape->addPrimitive(xyz.data(), n, normals.data(), n, coloured ? colours.current : nullptr, coloured ? 1 : 0);
            }
            phase[3] += ticks_since(&mark);
            ++calls;
        }
        if (fsol_faces) {
            shape->numPrimitives();
            phase[4] += ticks_since(&mark);
        }
    }
    first_primitive.push_back(shape->numPrimitives());
    if (material) shape->setMaterial(material);
    part->addPolyShape(shape, 0);
    if (fsol_faces && association) {
        for (int f = 0; f < solid->nfaces; ++f) {
            JtkTessGroup* group = JtkEntityFactory::createTessGroup();
            if (!group) continue;
            group->setShape(shape);
            for (int p = first_primitive[f]; p < first_primitive[f + 1]; ++p) group->addPrimitiveIndex(p);
            association->addGroup(group);
        }
        if (association->applyToPart(part) != 1) print_error_msg("ERROR : Applying associations for Fsol2 GCO Id %d\n", gco_id);
        phase[5] = ticks_since(&mark);
    } else {
        abandon_jt_entity(association);
    }
    const long total = (long)(std::clock() - start);
    print_info_msg("Completed Fsol2 GCO Id %d FT %ld PT %ld VP %ld AP %ld NT %ld AS %ld (Total %ld (%ld)) Calls %d \n",
                   gco_id, phase[0], phase[1], phase[2], phase[3], phase[4], phase[5], total,
                   (long)(std::time(nullptr) - wall_start) * (long)CLOCKS_PER_SEC, calls);
}

void WR_Fsol2_to_JT(gco_data* entries, int gco_id, int* status, JtkPart* part)
{
    if (status) *status = 0;
    write_fsol2_shapes(entries, gco_id, entity_colour_value(entries, gco_id), part, entity_material(entries, gco_id));
}
