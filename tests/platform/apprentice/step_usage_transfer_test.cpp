// Assemblies that place parts many times: the usages' placements against OpenCASCADE's own
// transfer of the same file, reading time that grows linearly with the number of usages, a solid
// listed many times read as one body, and files expanding to too many placements refused.
#include "platform/apprentice/step_document.h"
#include "platform/apprentice/step_hostile_text.h"
#include "platform/apprentice/step_test_folder.h"

#include <STEPControl_Reader.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Trsf.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::unique_ptr<apprentice_document>> document_list;

// Placements are written to one decimal of a millimetre and read back in cm.
constexpr double kPlacementTolerance = 1e-9;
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

// CPU seconds of the process (all its threads), so that a loaded machine does not decide a
// growth check the way wall time would.
double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

double load_seconds(const std::string& path, document_list* documents, std::string* error) {
  const double start = process_cpu_seconds();
  const int result = step_load_documents(path.c_str(), documents, error);
  const double spent = process_cpu_seconds() - start;
  return result == 0 ? spent : -1.0;
}

}  // namespace

// Usages bound ahead of the toolkit's transfer place the part where the toolkit itself does,
// whichever way round the relationship names the representations, with the placements listed in
// the assembly's representation or not, and with a transformation naming its placements the wrong
// way round (which the toolkit corrects).
TEST(StepUsageTransfer, PlacementsMatchTheToolkitsOwnTransfer) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  const int kUses = 5;
  for (hostile_kind kind : {MANY_USES, MANY_USES_REVERSED, MANY_USES_LISTED, MANY_USES_SWAPPED}) {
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
