// STEP files of assemblies that place parts many times, written by the tests that need them: a
// part placed n times, the same with each relationship naming the assembly first, with the
// placements listed in the assembly's representation (as CAD systems write them), and listed with
// each transformation naming its two placements the wrong way round; a solid listed n times in its
// part's representation, and n levels of sub-assemblies each placing the level below four times.
// The part is a ball of radius 5 mm.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Spacing of the placed parts along x (mm).
inline constexpr double kSpacingMm = 20.0;

enum hostile_kind {
  MANY_USES,            // one part placed n times in the top assembly
  MANY_USES_REVERSED,   // the same, each relationship naming the assembly's representation first
  MANY_USES_LISTED,     // the same, each usage's placement an item of the assembly's representation
  MANY_USES_SWAPPED,    // listed, each transformation naming the assembly's placement first
  LISTED_SOLID,         // one solid listed n times in the part's representation
  NESTED,               // n levels of sub-assemblies, each placing the level below 4 times
};

// A STEP file of the kind: a ball of radius 5 mm as the part; the shape definition
// representations written last, after the usages, as some writers do.
inline std::string hostile_step_text(hostile_kind kind, int n) {
  std::ostringstream data;
  int id = 0;
  auto add = [&](const std::string& entity) {
    data << "#" << ++id << "=" << entity << ";\n";
    return "#" + std::to_string(id);
  };
  const std::string app = add("APPLICATION_CONTEXT('automotive design')");
  add("APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000," + app + ")");
  const std::string product_context = add("PRODUCT_CONTEXT(''," + app + ",'mechanical')");
  const std::string definition_context = add("PRODUCT_DEFINITION_CONTEXT('part definition'," + app + ",'design')");
  const std::string mm = add("(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.))");
  const std::string rad = add("(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.))");
  const std::string sr = add("(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT())");
  const std::string accuracy =
      add("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07)," + mm + ",'distance_accuracy_value','')");
  const std::string context = add("(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((" +
                                  accuracy + "))GLOBAL_UNIT_ASSIGNED_CONTEXT((" + mm + "," + rad + "," + sr +
                                  "))REPRESENTATION_CONTEXT('',''))");
  const std::string origin = add("CARTESIAN_POINT('',(0.,0.,0.))");
  const std::string z = add("DIRECTION('',(0.,0.,1.))");
  const std::string x = add("DIRECTION('',(1.,0.,0.))");
  const std::string frame = add("AXIS2_PLACEMENT_3D(''," + origin + "," + z + "," + x + ")");
  std::vector<std::pair<std::string, std::string>> definitions;   // (product definition shape, representation)
  auto product = [&](const std::string& name, std::string* shape) {
    const std::string p = add("PRODUCT('" + name + "','" + name + "','',(" + product_context + "))");
    const std::string formation = add("PRODUCT_DEFINITION_FORMATION('',''," + p + ")");
    const std::string definition = add("PRODUCT_DEFINITION('design',''," + formation + "," + definition_context + ")");
    *shape = add("PRODUCT_DEFINITION_SHAPE('',''," + definition + ")");
    return definition;
  };
  std::string part_shape;
  const std::string part = product("PART", &part_shape);
  const std::string pole = add("VERTEX_POINT('',"  + add("CARTESIAN_POINT('',(0.,0.,5.))") + ")");
  const std::string sphere = add("SPHERICAL_SURFACE(''," + frame + ",5.)");
  const std::string face =
      add("ADVANCED_FACE('',(" + add("FACE_BOUND(''," + add("VERTEX_LOOP(''," + pole + ")") + ",.T.)") + ")," +
          sphere + ",.T.)");
  const std::string ball = add("MANIFOLD_SOLID_BREP('ball'," + add("CLOSED_SHELL('',(" + face + "))") + ")");
  std::string items = ball;
  for (int k = 1; kind == LISTED_SOLID && k < n; ++k) items += "," + ball;
  const std::string part_rep = add("ADVANCED_BREP_SHAPE_REPRESENTATION('',(" + items + "," + frame + ")," + context + ")");
  definitions.emplace_back(part_shape, part_rep);

  // An assembly whose representation lists `placements` (each after a comma) besides its frame.
  auto assembly = [&](const std::string& name, std::string* rep, const std::string& placements) {
    std::string shape;
    const std::string definition = product(name, &shape);
    *rep = add("SHAPE_REPRESENTATION('',(" + frame + placements + ")," + context + ")");
    definitions.emplace_back(shape, *rep);
    return definition;
  };
  auto placement_at = [&](double x_mm) {
    std::ostringstream point;
    point.precision(1);
    point << std::fixed << "CARTESIAN_POINT('',(" << x_mm << ",0.,0.))";
    return add("AXIS2_PLACEMENT_3D(''," + add(point.str()) + "," + z + "," + x + ")");
  };
  int usage_number = 0;
  // Swapped: the transformation names the placement in the assembly first, which the reader
  // takes the right way round when each placement is listed in the other's representation.
  auto use = [&](const std::string& parent, const std::string& parent_rep, const std::string& child,
                 const std::string& child_rep, const std::string& placed, bool reversed, bool swapped) {
    const std::string number = std::to_string(++usage_number);
    const std::string usage =
        add("NEXT_ASSEMBLY_USAGE_OCCURRENCE('" + number + "','u" + number + "',''," + parent + "," + child + ",$)");
    const std::string usage_shape = add("PRODUCT_DEFINITION_SHAPE('',''," + usage + ")");
    // Reversed: the assembly's representation first, the transformation from the part's frame
    // taken the other way round, so that the part lands at the same place.
    const std::string transformation = add("ITEM_DEFINED_TRANSFORMATION(''," + std::string("''") + "," +
                                           (reversed != swapped ? placed + "," + frame : frame + "," + placed) + ")");
    const std::string relation =
        add("(REPRESENTATION_RELATIONSHIP(''," + std::string("''") + "," +
            (reversed ? parent_rep + "," + child_rep : child_rep + "," + parent_rep) +
            ")REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" + transformation +
            ")SHAPE_REPRESENTATION_RELATIONSHIP())");
    add("CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + relation + "," + usage_shape + ")");
  };
  if (kind == MANY_USES || kind == MANY_USES_REVERSED || kind == MANY_USES_LISTED || kind == MANY_USES_SWAPPED) {
    const bool listed = kind == MANY_USES_LISTED || kind == MANY_USES_SWAPPED;
    std::vector<std::string> placed;
    std::string placements;
    for (int k = 0; listed && k < n; ++k) {
      placed.push_back(placement_at(kSpacingMm * k));
      placements += "," + placed.back();
    }
    std::string top_rep;
    const std::string top = assembly("TOP", &top_rep, placements);
    for (int k = 0; k < n; ++k)
      use(top, top_rep, part, part_rep, listed ? placed[(size_t)k] : placement_at(kSpacingMm * k),
          kind == MANY_USES_REVERSED, kind == MANY_USES_SWAPPED);
  } else if (kind == NESTED) {
    std::string child = part, child_rep = part_rep;
    double spacing = kSpacingMm;
    for (int level = 0; level < n; ++level) {
      std::string rep;
      const std::string parent = assembly("ASM" + std::to_string(level), &rep, "");
      for (int k = 0; k < 4; ++k) use(parent, rep, child, child_rep, placement_at(spacing * k), false, false);
      child = parent;
      child_rep = rep;
      spacing *= 5.0;
    }
  }
  for (const auto& definition : definitions)
    add("SHAPE_DEFINITION_REPRESENTATION(" + definition.first + "," + definition.second + ")");
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
         "FILE_NAME('hostile','2026-01-01T00:00:00',(''),(''),'','','');\n"
         "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n" +
         data.str() + "ENDSEC;\nEND-ISO-10303-21;\n";
}

