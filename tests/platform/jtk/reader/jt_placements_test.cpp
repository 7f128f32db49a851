// The placement walk composes files as a JT reader does: an Instance's transform, then the
// placed node's own, below the parents' (row vectors); references continue in their files;
// unreadable part files count from their ".part" name; a graph that closes a cycle is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "platform/jtk/jt_file_writer.h"
#include "platform/jtk/reader/jt_placements.h"

namespace fs = std::filesystem;

namespace {

// Builds small JT files, walks them back with jt_walk_part_placements and compares the names,
// matrices and file lists found. Each test makes a temporary folder, fills a builder with nodes,
// writes top.jt and then walks from that file. Matrices keep their translation in elements 12 to
// 14. The walk's list argument asks for the placements themselves, while the count is expected
// with or without it.
const double kMoveX10[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
const double kMoveY20[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 20, 0, 1};
// A quarter turn about z: (1,0,0) goes to (0,1,0).
const double kQuarterTurn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The process id keeps test programs running side by side apart. Tests within one process share
// the path, so the destructor empties it for the next one, also when an ASSERT leaves a test
// early.
struct Folder {
  fs::path path = fs::temp_directory_path() / ("qn_jt_placements_" + std::to_string(getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() { fs::remove_all(path); }
};

// ASSERT_EQ returns from this helper only, so after a failed write the calling test still runs on.
void write(JtFileBuilder& b, const fs::path& path) {
  long long size = 0;
  std::string error;
  ASSERT_EQ(0, b.write(path.string(), &size, &error)) << error;
}

// The name is the file's own for the root partition, or a path such as "./parts/bolt.jt" for a
// reference to another file.
int partition(JtFileBuilder& b, const std::string& file_name) {
  int id = b.add_node(kJtPartition);
  b.set_partition(id, file_name, JtBox(), 0, 0, 0);
  return id;
}

}  // namespace

TEST(JtPlacements, InstanceTransformComesBeforeThePlacedNodesOwn) {
  // top > asm [quarter turn] > { bolt [x 10], Instance [y 20] -> bolt }: the instance's use is
  // y 20 then x 10 then the turn: (10,20,0) turned = (-20,10,0); the direct use (0,10,0).
  Folder folder;
  JtFileBuilder b("top");
  int root = partition(b, "top.jt");
  int assembly = b.add_node(kJtMetaData);
  b.add_attribute(assembly, b.add_transform(kQuarterTurn));
  int bolt = b.add_node(kJtPart);
  // The walk reports only the "bolt" before ".part".
  b.add_property(bolt, "JT_PROP_NAME", JtValue::str("bolt.part;0;0:"));
  b.add_attribute(bolt, b.add_transform(kMoveX10));
  int use = b.add_node(kJtInstance);
  b.add_attribute(use, b.add_transform(kMoveY20));
  // The bolt now has two uses, as a direct child and as the instance's target, and each must give
  // a placement.
  b.set_instance_target(use, bolt);
  b.add_child(root, assembly);
  b.add_child(assembly, bolt);
  b.add_child(assembly, use);
  write(b, folder.path / "top.jt");

  JtPlacementWalk walk;
  std::string error;
  ASSERT_EQ(0, jt_walk_part_placements((folder.path / "top.jt").string(), true, walk, &error)) << error;
  ASSERT_EQ(2u, walk.placements.size());
  // Placements follow child order, so the direct use comes before the instance.
  const double expected[2][3] = {{0, 10, 0}, {-20, 10, 0}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ("bolt", walk.placements[i].name);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(expected[i][k], walk.placements[i].matrix[12 + k]) << i << k;
    // Both moves are pure translations, so the first twelve elements stay exactly those of the
    // turn.
    for (int k = 0; k < 12; ++k) EXPECT_EQ(kQuarterTurn[k], walk.placements[i].matrix[k]) << i << k;
  }
  EXPECT_EQ(2, walk.n_placements);
}

TEST(JtPlacements, ReferencesAreFollowedAndUnreadablePartFilesCountByName) {
  // top > { Instance [x 10] -> ref(./parts/bolt.jt), ref(./parts/missing.jt) named as a part,
  //         ref(./parts/gone.jt) named as an assembly }.
  Folder folder;
  JtFileBuilder part_file("bolt");
  int part_root = partition(part_file, "bolt.jt");
  int bolt = part_file.add_node(kJtPart);
  part_file.add_property(bolt, "JT_PROP_NAME", JtValue::str("bolt.part;0;0:"));
  part_file.add_child(part_root, bolt);
  fs::create_directories(folder.path / "parts");
  write(part_file, folder.path / "parts" / "bolt.jt");

  JtFileBuilder b("top");
  int root = partition(b, "top.jt");
  int reference = partition(b, "./parts/bolt.jt");
  int use = b.add_node(kJtInstance);
  b.add_attribute(use, b.add_transform(kMoveX10));
  b.set_instance_target(use, reference);
  // This file is never written, nor is gone.jt; only the names given to the references tell a part
  // from an assembly.
  int missing = partition(b, "./parts/missing.jt");
  b.add_property(missing, "JT_PROP_NAME", JtValue::str("nut.part;0;0:"));
  b.add_attribute(missing, b.add_transform(kMoveY20));
  int gone = partition(b, "./parts/gone.jt");
  b.add_property(gone, "JT_PROP_NAME", JtValue::str("sub.asm;0;0:"));
  for (int child : {use, missing, gone}) b.add_child(root, child);
  write(b, folder.path / "top.jt");

  for (bool list : {true, false}) {
    JtPlacementWalk walk;
    std::string error;
    ASSERT_EQ(0, jt_walk_part_placements((folder.path / "top.jt").string(), list, walk, &error)) << error;
    // One bolt through the instance and one nut by name; the unreadable assembly adds nothing.
    EXPECT_EQ(2, walk.n_placements);
    // Lists files that were read, starting with top.jt. The two that could not be read are in
    // unreadable, whether or not they counted as a part.
    ASSERT_EQ(2u, walk.files.size());
    EXPECT_EQ((folder.path / "parts" / "bolt.jt").string(), walk.files[1]);
    ASSERT_EQ(2u, walk.unreadable.size());
    if (!list) continue;
    ASSERT_EQ(2u, walk.placements.size());
    EXPECT_EQ("bolt", walk.placements[0].name);
    // The move set on the instance in top.jt carries over into the placement found in bolt.jt.
    EXPECT_EQ(10.0, walk.placements[0].matrix[12]);
    EXPECT_EQ("nut", walk.placements[1].name);
    EXPECT_EQ(20.0, walk.placements[1].matrix[13]);
  }
}

TEST(JtPlacements, AGraphThatReachesItselfIsRefused) {
  Folder folder;
  JtFileBuilder b("top");
  int root = partition(b, "top.jt");
  int assembly = b.add_node(kJtMetaData);
  int back = b.add_node(kJtInstance);
  // The instance lies below the assembly it places, so a walk without a check would go round for
  // ever.
  b.set_instance_target(back, assembly);
  b.add_child(root, assembly);
  b.add_child(assembly, back);
  write(b, folder.path / "top.jt");
  // The refusal must not depend on listing, since counting alone follows the same graph.
  for (bool list : {true, false}) {
    JtPlacementWalk walk;
    std::string error;
    EXPECT_EQ(-1, jt_walk_part_placements((folder.path / "top.jt").string(), list, walk, &error));
    EXPECT_NE(std::string::npos, error.find("lies below itself")) << error;
  }
  JtPlacementWalk walk;
  std::string error;
  // A missing top file fails the walk, unlike a missing referenced file, which is only recorded.
  EXPECT_EQ(-1, jt_walk_part_placements((folder.path / "none.jt").string(), false, walk, &error));
  EXPECT_FALSE(error.empty());
}
