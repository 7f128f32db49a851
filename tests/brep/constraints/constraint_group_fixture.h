// Constraint groups built by hand for the ordering, fillet-block and annulus tests: face
// constraint sets on surfaces of a TestBlock, linked by face constraints in classification
// order, and the surfaces those tests put under them.
#pragma once

#include "brep/fitting/constraint_records.h"
#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/geom_test_support.h"

#include <cstdlib>
#include <vector>

// Sets over surfaces of a TestBlock, freed with the fixture.
struct Group {
    TestBlock block;
    std::vector<face_constraint_set> sets;
    ~Group()
    {
        for (face_constraint_set& s : sets) {
            std::free(s.constraints);
            std::free(s.beforelist);
            std::free(s.afterlist);
        }
    }
    // A set on a new surface entity (type, record taken over); its index.
    int add_face(int type, void* record)
    {
        face_constraint_set s{};
        s.surf_gco_id = block.add(type, record);
        alloc_constraint_set_arrays(&s, 2);
        sets.push_back(s);
        return (int)sets.size() - 1;
    }
    // A face constraint of face f to face g (classification order: before any type 9).
    void link(int f, int g, unsigned type, unsigned iso = 0, double value1 = 0)
    {
        surface_constraint c{};
        c.type = type;
        c.face_id = g;
        c.surf_gco_id = sets[g].surf_gco_id;
        c.iso_type = iso;
        c.value1 = value1;
        insert_face_constraint(&sets[f], &c);
    }
    void vertex_constraint(int f, int vertex_index, int vertex_id)
    {
        surface_constraint c{};
        c.type = CONSTRAINT_VERTEX;
        c.face_id = vertex_index;
        c.surf_gco_id = vertex_id;
        append_surface_constraint(&sets[f], &c);
        sets[f].pconstraint++;
    }
    face_constraint_set* data() { return sets.data(); }
};

// A face on the plane z = const with the x and y axes as its frame.
int plane_face(Group& g, double z = 0);

// A torus-like surface of revolution about z: the arc of the given radius centred (5, 0, z)
// from -pi/2 to 0, turned a full turn.
srevolution* arc_srev(double radius, double z);
