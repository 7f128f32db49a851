// A check of a STEP file's text before the toolkit reads it. The toolkit's translation follows
// entity references without guarding them: a reference to an entity the file does not define,
// a reference that leads back to its own entity, or an entity number beyond the toolkit's
// integer range makes it dereference a null entity or recurse until the stack is gone; a number
// too large for its squares and cubes makes its geometry loop without end. Its
// parser also takes time growing with the square of a list's length. The check finds these in
// one pass over the text (linear time) and names the entity and the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The longest list (items of one parenthesised parameter list) a file may hold. The toolkit's
// parser reads a list of n items in time growing with n^2 (measured on a list of references:
// 25,000 items 1.6 s, 50,000 items 5.6 s, 100,000 items 23 s), so that a longer list is
// refused rather than read for minutes.
constexpr size_t kStepMaxListItems = 50000;

// Checks a STEP file's text: no control characters but tabs and line ends; every entity number
// is in 1..2^31-1 and defined once, every reference names a defined entity, no entity refers
// back to itself through its references, no number is beyond 1e100 in magnitude (the toolkit's
// geometry overflows on such values and loops), and no list holds more than kStepMaxListItems items. 0, or -1 with
// a message in *error (may be null) naming the line and the entity, e.g.
//     "line 59: #45 refers to #99999, which the file does not define".
int step_check_file_text(const std::string& text, std::string* error);

// An assembly usage of a product definition in itself (its relating and related definitions are
// one): a product listed as its own component.
struct step_self_usage {
    uint32_t id = 0;          // the usage's entity number
    std::string name;         // the usage's name (its second parameter), quotes removed
    bool of_root = false;     // no other usage places the definition: it is a top product
};

// Finds the self usages among the simple NEXT_ASSEMBLY_USAGE_OCCURRENCE records of a checked
// text (step_check_file_text) and rewrites each in place as a PRODUCT_DEFINITION_RELATIONSHIP
// with the same first five parameters, which the toolkit's assembly reading passes by (it
// would otherwise lose the product's structure). Appends one record per usage to *usages.
void step_take_self_usages(std::string* text, std::vector<step_self_usage>* usages);
