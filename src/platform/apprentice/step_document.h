// STEP files (AP203, AP214, AP242) as documents of the document-server stand-in. A file is read
// with its external references into a product tree (step_product_tree.h); each distinct part
// or sub-assembly becomes a document of its own whose occurrences carry their placements in it
// (centimetres; the server composes them down the tree and takes sub-occurrences from the
// referenced documents), an occurrence of a product whose file is missing has no definition,
// product and instance names become file and display names, surface colours become render
// styles and the B-rep becomes surface bodies (topology, vertices, parameter boxes; surface and
// curve kinds are left unknown).
//
// Document paths: the file's own path names its top product (or, when the file holds several
// root products, an assembly of them). Every other product is named
//     "<absolute file path>#<entry>/<product name>.ipt"   (a part)
//     "<absolute file path>#<entry>/<product name>.iam"   (a sub-assembly)
// so that the file-name part of the path is the product's name with the extension the reader
// expects of a part or an assembly, and the entry ("0:1:1:<n>", the tree's numbering) picks
// the product inside the file.
#pragma once

#include "platform/apprentice/apprentice_document.h"

#include <memory>
#include <string>
#include <vector>

// Reads the STEP file at `path` and builds its documents: documents[0] is the file's top
// document (its `path` is `path` as given), the others are its parts and sub-assemblies under
// their entry paths, each once. 0, or -1 with a message in *error (may be null) when the file
// cannot be read or holds no shape; `documents` is then left empty.
int step_load_documents(const char* path, std::vector<std::unique_ptr<apprentice_document>>* documents,
                        std::string* error);

// Loader for the stand-in's registry (apprentice_set_step_loader). For a file path it fills
// `out` with the top document and registers the file's other documents under their entry
// paths; for an entry path it fills `out` with that product's document (the others are
// registered too). 0, or -1 with a message in *error.
int step_document_loader(const char* path, apprentice_document* out, std::string* error);

// Splits an entry path into the STEP file's path and the entry ("0:1:1:3"). 0, or -1
// when `path` is not an entry path (a plain file path, for one).
int step_split_entry_path(const std::string& path, std::string* file, std::string* entry);
