// Assemblies that place parts many times: the usages' placements against OpenCASCADE's own
// transfer of the same file, reading time that grows linearly with the number of usages, a solid
// listed many times read as one body, and files expanding to too many placements refused.
#include "platform/apprentice/step_document.h"
#include "platform/apprentice/step_test_folder.h"

#include <STEPControl_Reader.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Trsf.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::unique_ptr<apprentice_document>> document_list;

// Placements are written to one decimal of a millimetre and read back in cm.
constexpr double kPlacementTolerance = 1e-9;
// Spacing of the placed parts along x (mm).
constexpr double kSpacingMm = 20.0;

enum hostile_kind {
  MANY_USES,            // one part placed n times in the top assembly
  MANY_USES_REVERSED,   // the same, each relationship naming the assembly's representation first
  LISTED_SOLID,         // one solid listed n times in the part's representation
  NESTED,               // n levels of sub-assemblies, each placing the level below 4 times
};

// A STEP file of the kind: a ball of radius 5 mm as the part; the shape definition
// representations written last, after the usages, as some writers do.
std::string hostile_step_text(hostile_kind kind, int n) {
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

  auto assembly = [&](const std::string& name, std::string* rep) {
    std::string shape;
    const std::string definition = product(name, &shape);
    *rep = add("SHAPE_REPRESENTATION('',(" + frame + ")," + context + ")");
    definitions.emplace_back(shape, *rep);
    return definition;
  };
  int usage_number = 0;
  auto use = [&](const std::string& parent, const std::string& parent_rep, const std::string& child,
                 const std::string& child_rep, double x_mm, bool reversed) {
    std::ostringstream point;
    point.precision(1);
    point << std::fixed << "CARTESIAN_POINT('',(" << x_mm << ",0.,0.))";
    const std::string placed = add("AXIS2_PLACEMENT_3D(''," + add(point.str()) + "," + z + "," + x + ")");
    const std::string number = std::to_string(++usage_number);
    const std::string usage =
        add("NEXT_ASSEMBLY_USAGE_OCCURRENCE('" + number + "','u" + number + "',''," + parent + "," + child + ",$)");
    const std::string usage_shape = add("PRODUCT_DEFINITION_SHAPE('',''," + usage + ")");
    // Reversed: the assembly's representation first, the transformation from the part's frame
    // taken the other way round, so that the part lands at the same place.
    const std::string transformation = add("ITEM_DEFINED_TRANSFORMATION(''," + std::string("''") + "," +
                                           (reversed ? placed + "," + frame : frame + "," + placed) + ")");
    const std::string relation =
        add("(REPRESENTATION_RELATIONSHIP(''," + std::string("''") + "," +
            (reversed ? parent_rep + "," + child_rep : child_rep + "," + parent_rep) +
            ")REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" + transformation +
            ")SHAPE_REPRESENTATION_RELATIONSHIP())");
    add("CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + relation + "," + usage_shape + ")");
  };
  if (kind == MANY_USES || kind == MANY_USES_REVERSED) {
    std::string top_rep;
    const std::string top = assembly("TOP", &top_rep);
    for (int k = 0; k < n; ++k) use(top, top_rep, part, part_rep, kSpacingMm * k, kind == MANY_USES_REVERSED);
  } else if (kind == NESTED) {
    std::string child = part, child_rep = part_rep;
    double spacing = kSpacingMm;
    for (int level = 0; level < n; ++level) {
      std::string rep;
      const std::string parent = assembly("ASM" + std::to_string(level), &rep);
      for (int k = 0; k < 4; ++k) use(parent, rep, child, child_rep, spacing * k, false);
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

std::string write_hostile(const step_test_folder& folder, const std::string& name, hostile_kind kind, int n) {
  const std::string path = folder.file(name);
  std::ofstream(path) << hostile_step_text(kind, n);
  return path;
}

// The translations (cm) of the components of the toolkit's own transfer of the file's root.
std::vector<double> toolkit_x_offsets_cm(const std::string& path) {
  STEPControl_Reader reader;
  std::vector<double> offsets;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || reader.TransferRoots() <= 0) return offsets;
  for (TopoDS_Iterator it(reader.OneShape(), Standard_False, Standard_True); it.More(); it.Next()) {
    const gp_XYZ t = it.Value().Location().Transformation().TranslationPart();
    offsets.push_back(t.X() / 10.0);
  }
  std::sort(offsets.begin(), offsets.end());
  return offsets;
}

double load_seconds(const std::string& path, document_list* documents, std::string* error) {
  const auto start = std::chrono::steady_clock::now();
  const int result = step_load_documents(path.c_str(), documents, error);
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  return result == 0 ? spent.count() : -1.0;
}

}  // namespace

// Usages bound ahead of the toolkit's transfer place the part where the toolkit itself does,
// whichever way round the relationship names the representations.
TEST(StepUsageTransfer, PlacementsMatchTheToolkitsOwnTransfer) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  const int kUses = 5;
  for (hostile_kind kind : {MANY_USES, MANY_USES_REVERSED}) {
    SCOPED_TRACE(kind);
    const std::string path = write_hostile(folder, "uses.stp", kind, kUses);
    document_list documents;
    std::string error;
    ASSERT_EQ(step_load_documents(path.c_str(), &documents, &error), 0) << error;
    ASSERT_EQ(documents[0]->occurrences.size(), (size_t)kUses);
    std::vector<double> ours;
    for (const apprentice_occurrence& occ : documents[0]->occurrences) {
      EXPECT_NEAR(occ.transform[7], 0.0, kPlacementTolerance);
      EXPECT_NEAR(occ.transform[11], 0.0, kPlacementTolerance);
      ours.push_back(occ.transform[3]);
    }
    std::sort(ours.begin(), ours.end());
    const std::vector<double> toolkit = toolkit_x_offsets_cm(path);
    ASSERT_EQ(toolkit.size(), ours.size());
    for (size_t k = 0; k < ours.size(); ++k) {
      EXPECT_NEAR(ours[k], toolkit[k], kPlacementTolerance);
      EXPECT_NEAR(ours[k], kSpacingMm * (double)k / 10.0, kPlacementTolerance);
    }
  }
}

// Five times the usages take no more than about five times as long (quadratic growth would take
// twenty-five): the fixed cost of a read is measured on one usage, after a first read that sets the
// toolkit up, and taken off.
TEST(StepUsageTransfer, ReadingGrowsLinearlyWithTheUsages) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  const int kSmall = 200, kLarge = 1000;
  const double kGenerousFactor = 10.0;   // linear is 5, quadratic 25
  document_list documents;
  std::string error;
  const std::string one = write_hostile(folder, "one.stp", MANY_USES, 1);
  ASSERT_GE(load_seconds(one, &documents, &error), 0.0) << error;
  const double base = load_seconds(one, &documents, &error);
  ASSERT_GE(base, 0.0) << error;
  const double small = load_seconds(write_hostile(folder, "small.stp", MANY_USES, kSmall), &documents, &error);
  ASSERT_GE(small, 0.0) << error;
  ASSERT_EQ(documents[0]->occurrences.size(), (size_t)kSmall);
  const double large = load_seconds(write_hostile(folder, "large.stp", MANY_USES, kLarge), &documents, &error);
  ASSERT_GE(large, 0.0) << error;
  ASSERT_EQ(documents[0]->occurrences.size(), (size_t)kLarge);
  // A floor of a millisecond keeps timer noise from deciding on a fast machine.
  const double small_work = std::max(small - base, 1e-3), large_work = std::max(large - base, 0.0);
  EXPECT_LT(large_work, kGenerousFactor * small_work) << "one use " << base << " s, " << kSmall << " uses " << small
                                                      << " s, " << kLarge << " uses " << large << " s";
}

// One solid listed many times in a representation is one body, however often it is listed.
TEST(StepUsageTransfer, ARepeatedListingIsOneBody) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  for (int listings : {1, 2, 300}) {
    SCOPED_TRACE(listings);
    document_list documents;
    std::string error;
    ASSERT_EQ(step_load_documents(write_hostile(folder, "listed.stp", LISTED_SOLID, listings).c_str(), &documents,
                                  &error),
              0)
        << error;
    ASSERT_EQ(documents[0]->document_type, APPRENTICE_DOCUMENT_PART);
    EXPECT_EQ(documents[0]->bodies.size(), 1u);
  }
}

// Nested sub-assemblies multiply their placements: a file expanding to more than the limit is
// refused at once with the count; one below it reads.
TEST(StepUsageTransfer, FilesExpandingToTooManyPlacementsAreRefused) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  const struct {
    int levels;
    const char* count;   // placements below the top: 4 + 16 + ... + 4^levels; null: reads
  } cases[] = {{3, nullptr}, {9, "349524"}, {11, "5592404"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    const std::string path = write_hostile(folder, "nested.stp", NESTED, c.levels);
    document_list documents;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const int result = step_load_documents(path.c_str(), &documents, &error);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (!c.count) {
      EXPECT_EQ(result, 0) << error;
      continue;
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, "STEP file " + path + ": " + c.count +
                         " placements of parts and sub-assemblies, more than the 200000 one file may hold");
    EXPECT_LT(spent.count(), 10.0);
  }
}
