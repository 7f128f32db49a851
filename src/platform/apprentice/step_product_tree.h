// The product structure of a STEP file and of the files it references, read with the toolkit's
// plain STEP translator: a numbered list of shapes (parts, assemblies, placed shapes), the
// components that place shapes in assemblies, the sub-shapes that carry their own colour,
// product and instance names and surface colours.
//
// Shapes are numbered in the order they are met, the files a file references before the file
// itself, its roots in order and each product before the assemblies using it; the number is the
// last field of a shape's entry "0:1:1:<number>", the key the stand-in's document paths carry.
// Internal to the stand-in: only its .cpp files include it.
#pragma once

#include <Quantity_ColorRGBA.hxx>
#include <STEPControl_Reader.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>

#include <string>
#include <vector>

// What shapes of the tree and their children have alike: a reference to another shape with its
// placement, a name and a surface colour.
struct step_tree_label {
  int referred = -1;             // the shape this one places; -1: none
  TopLoc_Location location;      // where it places it
  bool has_name = false;
  TCollection_ExtendedString name;
  int colour = -1;               // surface colour: index into step_product_tree::colours; -1: none
};

// A component of an assembly (`referred` set), or a sub-shape of a simple shape.
struct step_tree_child : step_tree_label {
  TopoDS_Shape shape;            // a sub-shape: the shape, placed in its simple shape
  // A component placed by a next assembly usage of the file (an instance of a product), not one
  // the tree made of a piece of a product's shape. The file's usage names do not tell the two
  // apart: a writer may name a usage "=>[<entry>]" as the tree names its own components.
  bool product_usage = false;
};

// A shape of the tree: a simple shape (a part's B-rep), an assembly of components, or a shape
// placed by a location (`referred` set).
struct step_tree_shape : step_tree_label {
  TopoDS_Shape shape;            // simple shape or the assembly's compound; null for a placed shape
  bool assembly = false;
  std::vector<step_tree_child> children;
  // The places referring to this shape (components and placed shapes) in the order made, as
  // (shape, child) pairs; child -1 is a placed shape.
  std::vector<std::pair<int, int>> users;
  TopTools_IndexedMapOfShape sub_shapes;   // a simple shape: every shape below it, placed
};

struct step_product_tree {
  std::vector<step_tree_shape> shapes;
  std::vector<Quantity_ColorRGBA> colours;   // distinct colours in the order first used
  double metres_per_unit = 0.0;              // the shapes' length unit; 0 until a transfer
};

// Transfers the roots of the file `reader` has read, and the files it references, into `tree`.
// 0, or -1 when the file has no root or no shape.
int step_transfer_product_tree(STEPControl_Reader& reader, step_product_tree* tree);

// "0:1:1:<number>" of a shape.
std::string step_tree_entry(int shape);

// The shape of a tree shape (child -1) or of one of its children, placed where it stands.
TopoDS_Shape step_tree_shape_of(const step_product_tree& tree, int shape, int child = -1);

// The shapes no component places, in order.
std::vector<int> step_tree_free_shapes(const step_product_tree& tree);

// The child of a simple shape that is the sub-shape `sub`; -1 when none.
int step_tree_find_sub_shape(const step_product_tree& tree, int shape, const TopoDS_Shape& sub);
