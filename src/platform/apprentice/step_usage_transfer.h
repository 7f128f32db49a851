// The shapes of a STEP file's next assembly usages, bound before the toolkit transfers the
// file's roots. The toolkit finds a usage's representation and product by walking every user
// of the part's and the assembly's representations, and looks up its placement's axes among every
// item of the assembly's representation, once per usage: quadratic in the number of times a part
// is placed and in the number of components of one assembly. Here each representation is
// looked at once.
// Internal to the stand-in: only its .cpp files include it.
#pragma once

#include <STEPControl_Reader.hxx>

// Transfers the products the file `reader` has read places in assemblies, children first, and
// binds every next assembly usage with one representation relationship to its product's shape
// placed as the toolkit would place it. Usages it cannot resolve so (no product shape, several
// relationships, a product that contains itself) are left to the toolkit's own transfer.
void step_bind_assembly_usages(STEPControl_Reader& reader);
