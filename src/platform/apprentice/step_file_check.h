// A check of a STEP file's text before the toolkit reads it. The toolkit's translation follows
// entity references without guarding them: a reference to an entity the file does not define,
// a reference that leads back to its own entity, or an entity number beyond the toolkit's
// integer range makes it dereference a null entity or recurse until the stack is gone; a number
// too large for its squares and cubes makes its geometry loop without end. Its
// parser also takes time growing with the square of a list's length. The check finds these in
// one pass over the text (linear time) and names the entity and the line; reference cycles are
// looked for once the toolkit has read the file, among the entities its translation follows.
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

// The longest text or binary (quotes included) the toolkit's parser can take: its scanner keeps
// a token in a buffer of 16 KB that it cannot enlarge, and fails on a longer one with the
// buffer's message and no line (measured: a text of 16,380 characters reads, one of 16,381 not).
constexpr size_t kStepMaxTextBytes = 16382;

// The entity definitions of a STEP text and the references between them, as the text check
// collects them: definition k is entity ids[k], defined at line lines[k]; once the check has
// passed, its references are the definition indices references[first_reference[k] ..
// first_reference[k + 1]).
struct step_reference_table {
    std::vector<uint32_t> ids;
    std::vector<uint32_t> lines;
    std::vector<size_t> first_reference;
    std::vector<uint32_t> references;
    std::vector<uint32_t> reference_lines;
};

// Reads the file at `path` whole into *text. 0, or -1 when it cannot be read.
int step_read_text_file(const std::string& path, std::string* text);

// Checks a STEP file's text: no control characters but tabs and line ends; every entity number
// is in 1..2^31-1 and defined once, every reference names a defined entity, no number is beyond
// 1e100 in magnitude (the toolkit's geometry overflows on such values and loops), no list
// holds more than kStepMaxListItems items and no text more than kStepMaxTextBytes bytes. Fills *table (may be null) with the definitions and
// their resolved references, for step_find_reference_cycle once the toolkit has read the file.
// 0, or -1 with a message in *error (may be null) naming the line and the entity, e.g.
//     "line 59: #45 refers to #99999, which the file does not define".
int step_check_file_text(const std::string& text, step_reference_table* table, std::string* error);

// Finds a reference cycle among the entities whose numbers are in `followed` (sorted): the
// entities the toolkit's translation follows, which would recurse along such a cycle until the
// stack is gone. A cycle through any other entity (a representation listing itself that no
// shape uses) is passed by. 0, or -1 with a message in *error (may be null) naming the line
// and the cycle, e.g. "line 7: #131 refers to itself".
int step_find_reference_cycle(const step_reference_table& table, const std::vector<uint32_t>& followed,
                              std::string* error);

// Writes every byte of 0x80 or more in `text` that is not part of a well-formed UTF-8 sequence
// as the UTF-8 sequence of the Latin-1 character it is. The toolkit's parser takes texts as
// UTF-8 and turns a raw 8-bit byte (a Latin-1 name) into another character or drops it; a text
// of well-formed UTF-8 and the file's own encodings (\X\, \X2\, \S\), which the parser
// decodes, stay as they are. Line and entity numbers do not change. 1 when the text changed.
bool step_latin1_bytes_to_utf8(std::string* text);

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

// A usage of one product definition in another (an assembly usage): the usage's entity number,
// the assembly's definition (relating) and the component's (related).
struct step_usage_link {
    uint32_t id = 0;
    uint32_t relating = 0;
    uint32_t related = 0;
};

// Finds a cycle among the usages: an assembly that uses, directly or through its components,
// itself (A uses B and B uses A). The toolkit's transfer of such a file follows the usages
// without end or finds no top product. 0 when there is none; -1 with the usages of one cycle
// in *cycle (may be null), in order from the usage of the lowest entity number, each usage's
// component the next one's assembly. A usage of a definition in itself is a cycle of one.
int step_find_usage_cycle(const std::vector<step_usage_link>& usages, std::vector<step_usage_link>* cycle);
