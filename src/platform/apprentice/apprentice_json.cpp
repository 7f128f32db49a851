// JSON document descriptions (schema in README.md) turned into apprentice_document records.
// The parser is strict: an unknown key, a wrong value type or a bad count is an error naming
// where it was found, so that a mistyped description never reads as a different document.
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/apprentice_members.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Raised inside the parser only; apprentice_parse_json turns it into -1 and a message.
struct description_error {
    // Holds the finished text, place included, so the catch blocks copy it to the caller's error
    // as it stands.
    std::string message;
};

// Leaves by an exception, so a caller may use a pointer or value directly after the test that
// calls this. `where` is a path into the description such as "document.bodies[0].faces[2]", and
// the text becomes "<where>: <what>".
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw description_error{where + ": " + what};
}

// Most bytes of a description's own text (a key, a name) an error message repeats, and most
// bytes of the parser's message, which repeats the token it failed on.
constexpr std::size_t kMaxEchoedBytes = 64;
// This limit is larger than that of a key because the parser's message carries its own wording and
// position besides the token.
constexpr std::size_t kMaxParserMessageBytes = 256;

// `text` as an error message repeats it: whole when short, else its first `limit` bytes (not
// cutting a UTF-8 character) followed by "... (<n> bytes)".
std::string echoed(const std::string& text, std::size_t limit = kMaxEchoedBytes) {
    // From here on the text is longer than `limit`, so reading text[limit] below stays inside it.
    if (text.size() <= limit) return text;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. When a two-byte character starts at
    // byte 63, byte 64 is such a byte, so the cut moves back to 63 and the character is dropped
    // whole. Plain ASCII of 70 bytes gives its first 64 and "... (70 bytes)".
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes)";
}

// Refuses a value that is no object and a key outside `keys`. It does not ask for a key to be
// there: the callers test for the required ones, and the others take defaults.
void check_object(const json& value, const std::string& where, std::initializer_list<const char*> keys) {
    if (!value.is_object()) fail(where, "an object is expected");
    for (auto it = value.begin(); it != value.end(); ++it) {
        bool known = false;
        for (const char* key : keys) known = known || it.key() == key;
        if (!known) fail(where, "unknown key \"" + echoed(it.key()) + "\"");
    }
}

// Returns a pointer into the tree, valid as long as the parsed root lives, or null for an absent
// key. A key given as JSON null is present, so the type tests of the getters refuse it instead of
// using the fallback.
const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The fallback stands for an absent key only; a value of another type is an error, never
// converted.
std::string get_text(const json& object, const char* key, const std::string& where, const std::string& fallback = "") {
    const json* value = member(object, key);
    if (!value) return fallback;
    if (!value->is_string()) fail(where, std::string("\"") + key + "\" must be a text");
    return value->get<std::string>();
}

bool get_bool(const json& object, const char* key, const std::string& where, bool fallback = false) {
    const json* value = member(object, key);
    if (!value) return fallback;
    if (!value->is_boolean()) fail(where, std::string("\"") + key + "\" must be true or false");
    return value->get<bool>();
}

// Takes integers and fractions alike, since both count as numbers to the JSON library.
double get_number(const json& value, const std::string& where) {
    if (!value.is_number()) fail(where, "a number is expected");
    return value.get<double>();
}

// Adds the key to the place before the type test, so a wrong value is reported as
// "document.sheets[0].width: a number is expected".
double get_number(const json& object, const char* key, const std::string& where, double fallback) {
    const json* value = member(object, key);
    return value ? get_number(*value, where + "." + key) : fallback;
}

int32_t get_int(const json& object, const char* key, const std::string& where, int32_t fallback) {
    const json* value = member(object, key);
    if (!value) return fallback;
    // A number written with a fraction is refused even when it is whole: 2.0 is stored as a
    // floating value, not as an integer.
    if (!value->is_number_integer()) fail(where, std::string("\"") + key + "\" must be an integer");
    // Read at 64 bits so that the range test sees the value before it is narrowed: 3000000000 is
    // reported here, where a direct read as 32 bits would wrap to a negative number.
    int64_t v = value->get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) fail(where, std::string("\"") + key + "\" is out of range");
    return static_cast<int32_t>(v);
}

// An absent key leaves `out` untouched, so the caller's initial values serve as the default (the
// identity for a transform, zeros for a face's box). A list that is present must hold exactly `n`
// numbers.
void get_numbers(const json& object, const char* key, const std::string& where, double* out, size_t n) {
    const json* value = member(object, key);
    if (!value) return;
    if (!value->is_array() || value->size() != n)
        fail(where, std::string("\"") + key + "\" must hold " + std::to_string(n) + " numbers");
    for (size_t i = 0; i < n; i++) out[i] = get_number((*value)[i], where + "." + key);
}

void get_colour(const json& object, const char* key, const std::string& where, unsigned char* out) {
    // Starts from the present channels, so when the key is absent get_numbers changes nothing and
    // the same colour is written back below.
    double values[3] = {out[0] * 1.0, out[1] * 1.0, out[2] * 1.0};
    get_numbers(object, key, where, values, 3);
    // The test comes before the cast, because converting a double outside the range of unsigned
    // char is undefined. 255.0 passes as well as 255; 127.5 differs from its floor, 127, and is
    // refused.
    for (int i = 0; i < 3; i++) {
        if (values[i] < 0 || values[i] > 255 || values[i] != std::floor(values[i]))
            fail(where, std::string("\"") + key + "\" channels are integers 0..255");
        out[i] = static_cast<unsigned char>(values[i]);
    }
}

// Reads the optional "faults" object, whose keys are member names and whose values name a
// behaviour. The table is keyed by the numeric id that apprentice_member_id gives for the name, so
// a name it does not know is an error.
void parse_faults(const json& object, const std::string& where, apprentice_fault_table* faults) {
    const json* value = member(object, "faults");
    if (!value) return;
    if (!value->is_object()) fail(where, "\"faults\" must be an object");
    for (auto it = value->begin(); it != value->end(); ++it) {
        DISPID id;
        if (apprentice_member_id(it.key().c_str(), &id) != 0) fail(where, "unknown member \"" + echoed(it.key()) + "\"");
        // A value that is not a text becomes an empty one, which matches no behaviour and so ends
        // in the same error as a misspelt word.
        std::string behaviour = it->is_string() ? it->get<std::string>() : "";
        if (behaviour == "fail") (*faults)[id] = APPRENTICE_FAULT_FAIL;
        else if (behaviour == "null") (*faults)[id] = APPRENTICE_FAULT_NULL;
        else if (behaviour == "raise") (*faults)[id] = APPRENTICE_FAULT_RAISE;
        else fail(where, "fault of \"" + echoed(it.key()) + "\" must be \"fail\", \"null\" or \"raise\"");
    }
}

// OLE date of "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (UTC).
double parse_date(const std::string& text, const std::string& where) {
    struct tm parts;
    // The short form fills only year, month and day; the zeros left here make its time midnight.
    std::memset(&parts, 0, sizeof parts);
    // The count of converted fields tells the two forms apart: 3 for a date alone, 6 with a full
    // time. "2020-05-01 10:30" converts 5 fields and is refused.
    int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                        &parts.tm_hour, &parts.tm_min, &parts.tm_sec);
    if (n != 3 && n != 6) fail(where, "a date is \"YYYY-MM-DD\" or \"YYYY-MM-DD HH:MM:SS\"");
    // struct tm counts years from 1900 and months from 0, so 2020-05 becomes 120 and 4.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // timegm reads the fields as UTC; mktime would shift the result by the time zone of the
    // machine.
    time_t seconds = timegm(&parts);
    // 25569 is the number of days from 1899-12-30 to 1970-01-01. "1970-01-02 12:00:00" is 129600
    // seconds, which is 1.5 days, and gives 25570.5.
    return 25569.0 + static_cast<double>(seconds) / 86400.0;
}

// One row of a name table. The property types and the document types share this form, and both are
// searched by exact, case-sensitive comparison.
struct type_name {
    const char* name;
    int code;
};
const type_name VARIANT_TYPE_NAMES[] = {{"EMPTY", 0}, {"I2", 2}, {"I4", 3}, {"R4", 4}, {"R8", 5},
                                        {"CY", 6}, {"DATE", 7}, {"BSTR", 8}, {"BOOL", 11}};

// Reads the type first, since it decides which field of the record receives the value and which
// JSON type the value must have. The other value fields keep their zero or empty defaults.
apprentice_property parse_property(const json& value, const std::string& where) {
    check_object(value, where, {"name", "type", "value", "faults"});
    apprentice_property property;
    property.name = get_text(value, "name", where);
    const json* type = member(value, "type");
    if (!type) fail(where, "\"type\" is missing");
    // A numeric code is taken without a look at the name table, so that a description can give a
    // property of a type the table does not name; such a code ends in the default branch below.
    if (type->is_number_integer()) {
        property.variant_type = type->get<int>();
    } else {
        std::string name = type->is_string() ? type->get<std::string>() : "";
        // The mark for "no row matched" is -1 because 0 is a real code, that of EMPTY.
        property.variant_type = -1;
        for (const type_name& row : VARIANT_TYPE_NAMES)
            if (name == row.name) property.variant_type = row.code;
        if (property.variant_type < 0) fail(where, "unknown property type \"" + echoed(name) + "\"");
    }
    // May be null: "value" is optional at this point, and the cases that need one test for it
    // before they read it.
    const json* v = member(value, "value");
    std::string vwhere = where + ".value";
    switch (property.variant_type) {
    // A value given with the type EMPTY is ignored, not refused.
    case 0: break;
    case 2:
    case 3:
        if (!v || !v->is_number_integer()) fail(vwhere, "an integer is expected");
        // Both integer types are read at 64 bits and then held to the range of their own: 40000
        // passes as I4 and fails as I2.
        property.integer = v->get<int64_t>();
        if (property.variant_type == 2 ? (property.integer < INT16_MIN || property.integer > INT16_MAX)
                                       : (property.integer < INT32_MIN || property.integer > INT32_MAX))
            fail(vwhere, "out of range");
        break;
    case 4:
    case 5:
        if (!v) fail(vwhere, "a number is expected");
        property.real = get_number(*v, vwhere);
        break;
    case 6:
        if (!v) fail(vwhere, "a number is expected");
        // Rounds to the nearest ten-thousandth, since the product may fall just short of a whole
        // number and a plain cast would lose a unit. 12.34 is stored as 123400.
        property.currency = std::llround(get_number(*v, vwhere) * 10000.0);
        break;
    case 7:
        // A date may be a text in one of the two forms of parse_date or a number, which is stored
        // directly as the count of days.
        if (v && v->is_string()) property.real = parse_date(v->get<std::string>(), vwhere);
        else if (v) property.real = get_number(*v, vwhere);
        else fail(vwhere, "a date is expected");
        break;
    case 8:
        if (!v || !v->is_string()) fail(vwhere, "a text is expected");
        property.text = v->get<std::string>();
        break;
    case 11:
        if (!v || !v->is_boolean()) fail(vwhere, "true or false is expected");
        // True is stored as -1, all bits set, which is the VARIANT_BOOL form of true; 1 would be a
        // different value to a reader that compares with it.
        property.integer = v->get<bool>() ? -1 : 0;
        break;
    default:
        break;   // reported with its type and no usable value
    }
    parse_faults(value, where, &property.faults);
    return property;
}

// Lets callers loop over an optional list without a null test: an absent key reads as an empty
// list. A list that is present is returned by reference into the tree, not copied.
const json& get_array(const json& object, const char* key, const std::string& where) {
    // Static because a reference to it is returned; an ordinary local would be gone by the time
    // the caller reads its size.
    static const json empty = json::array();
    const json* value = member(object, key);
    if (!value) return empty;
    if (!value->is_array()) fail(where, std::string("\"") + key + "\" must be a list");
    return *value;
}

void parse_mass(const json& object, const std::string& where, apprentice_mass_properties* mass) {
    const json* value = member(object, "mass");
    if (!value) return;
    std::string mwhere = where + ".mass";
    check_object(*value, mwhere, {"volume", "area", "center_of_mass"});
    // Set as soon as the key is there, even for an empty object, which then stands for a known
    // mass with zero volume and area. Without the key the record stays marked as having none.
    mass->present = true;
    mass->volume = get_number(*value, "volume", mwhere, 0.0);
    mass->area = get_number(*value, "area", mwhere, 0.0);
    get_numbers(*value, "center_of_mass", mwhere, mass->center_of_mass, 3);
}

// Works on the text of the path alone: it neither looks at the disk nor follows symbolic links.
// With the folder "/a/b", the reference "../c/x.json" becomes "/a/c/x.json".
std::string resolve_path(const std::string& reference, const std::filesystem::path& folder) {
    std::filesystem::path path(reference);
    // The folder is empty when the description's own path has no directory part; the reference
    // then stays relative.
    if (path.is_absolute() || folder.empty()) return path.lexically_normal().string();
    return (folder / path).lexically_normal().string();
}

// Levels of `children` below a document's occurrence list. Assemblies nest a few levels deep;
// a description nested deeper is damaged, and each level costs stack in the server and the
// reader that walk the tree.
constexpr size_t kMaxOccurrenceDepth = 256;

// Parses the occurrence at `*where` (its place, extended for the children and restored before
// return, so that the place text is not copied at each level), `depth` levels down.
apprentice_occurrence parse_occurrence(const json& value, std::string* where, const std::filesystem::path& folder,
                                       size_t depth) {
    // The top occurrences come in at depth 1, so level 256 is still read and level 257 fails. The
    // test stands before the recursion goes further, which bounds the stack used here too.
    if (depth > kMaxOccurrenceDepth)
        fail(*where, "occurrences nest more than " + std::to_string(kMaxOccurrenceDepth) + " levels deep");
    check_object(value, *where,
                 {"name", "document", "transform", "excluded", "suppressed", "object_type", "mass", "children",
                  "faults"});
    apprentice_occurrence occurrence;
    occurrence.name = get_text(value, "name", *where);
    std::string document = get_text(value, "document", *where);
    // An empty reference must stay empty: joined to the folder it would become the path of the
    // folder itself and look like a document.
    occurrence.document_path = document.empty() ? "" : resolve_path(document, folder);
    get_numbers(value, "transform", *where, occurrence.transform, 16);
    occurrence.excluded = get_bool(value, "excluded", *where);
    occurrence.suppressed = get_bool(value, "suppressed", *where);
    occurrence.object_type = get_int(value, "object_type", *where, APPRENTICE_OCCURRENCE_OBJECT);
    parse_mass(value, *where, &occurrence.mass);
    const json& children = get_array(value, "children", *where);
    // The length of this occurrence's own place. Cutting back to it after each child turns
    // "document.occurrences[0].children[2]" into "document.occurrences[0]" again, ready for the
    // next index.
    const size_t place = where->size();
    for (size_t i = 0; i < children.size(); i++) {
        *where += ".children[" + std::to_string(i) + "]";
        // The child has restored `*where` to the length it was given by the time this returns.
        // When it throws, the longer text remains, but the whole parse is then abandoned.
        occurrence.children.push_back(parse_occurrence(children[i], where, folder, depth + 1));
        where->resize(place);
    }
    // The place is this occurrence's again after the loop, so a bad fault is reported against it
    // and not against its last child.
    parse_faults(value, *where, &occurrence.faults);
    return occurrence;
}

// Checks only that the data are numbers. Neither the kind nor the length of the list that the kind
// calls for is tested here, so a description can hold a kind outside the tables or a list that is
// too short.
apprentice_geometry parse_geometry(const json& value, const std::string& where) {
    check_object(value, where, {"kind", "data"});
    apprentice_geometry geometry;
    geometry.kind = get_int(value, "kind", where, 0);
    const json& data = get_array(value, "data", where);
    for (size_t i = 0; i < data.size(); i++) geometry.data.push_back(get_number(data[i], where + ".data"));
    return geometry;
}

// Accepts 0 to limit - 1, where `limit` is the number of items read so far in the table referred
// to; with an empty table no index passes. The type is tested first, as reading an integer out of
// a text would raise a library error without the place.
int get_index(const json& value, const std::string& where, size_t limit) {
    if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() >= static_cast<int64_t>(limit))
        fail(where, "index out of range");
    return value.get<int>();
}

// The order of the sections matters: edges are checked against the vertices already read, loops
// against the edges, and shells against the faces. Reading a section earlier would find its table
// empty and refuse valid indices.
apprentice_surface_body parse_body(const json& value, const std::string& where) {
    check_object(value, where, {"name", "vertices", "edges", "faces", "shells"});
    apprentice_surface_body body;
    body.name = get_text(value, "name", where);
    const json& vertices = get_array(value, "vertices", where);
    for (size_t i = 0; i < vertices.size(); i++) {
        std::string w = where + ".vertices[" + std::to_string(i) + "]";
        if (!vertices[i].is_array() || vertices[i].size() != 3) fail(w, "a vertex is three numbers");
        apprentice_vertex vertex;
        for (int k = 0; k < 3; k++) vertex.point[k] = get_number(vertices[i][k], w);
        body.vertices.push_back(vertex);
    }
    const json& edges = get_array(value, "edges", where);
    for (size_t i = 0; i < edges.size(); i++) {
        std::string w = where + ".edges[" + std::to_string(i) + "]";
        check_object(edges[i], w, {"curve", "start", "stop", "reversed", "faults"});
        apprentice_edge edge;
        if (const json* curve = member(edges[i], "curve")) edge.curve = parse_geometry(*curve, w + ".curve");
        // An edge without "start" or "stop" keeps -1, the mark for no vertex; -1 written out in
        // the description is refused by get_index.
        if (const json* start = member(edges[i], "start")) edge.start_vertex = get_index(*start, w + ".start", body.vertices.size());
        if (const json* stop = member(edges[i], "stop")) edge.stop_vertex = get_index(*stop, w + ".stop", body.vertices.size());
        edge.parameter_reversed = get_bool(edges[i], "reversed", w);
        parse_faults(edges[i], w, &edge.faults);
        body.edges.push_back(edge);
    }
    const json& faces = get_array(value, "faces", where);
    for (size_t i = 0; i < faces.size(); i++) {
        std::string w = where + ".faces[" + std::to_string(i) + "]";
        check_object(faces[i], w, {"surface", "box", "reversed", "loops", "render_style", "style_source", "faults"});
        apprentice_face face;
        if (const json* surface = member(faces[i], "surface")) face.surface = parse_geometry(*surface, w + ".surface");
        get_numbers(faces[i], "box", w, face.parameter_box, 4);
        face.parameter_reversed = get_bool(faces[i], "reversed", w);
        face.render_style = get_text(faces[i], "render_style", w);
        face.style_source = get_int(faces[i], "style_source", w, 0);
        parse_faults(faces[i], w, &face.faults);
        const json& loops = get_array(faces[i], "loops", w);
        for (size_t l = 0; l < loops.size(); l++) {
            std::string lw = w + ".loops[" + std::to_string(l) + "]";
            if (!loops[l].is_array()) fail(lw, "a loop is a list of edge uses");
            apprentice_loop loop;
            for (size_t u = 0; u < loops[l].size(); u++) {
                std::string uw = lw + "[" + std::to_string(u) + "]";
                check_object(loops[l][u], uw, {"edge", "opposed"});
                apprentice_edge_use use;
                const json* edge = member(loops[l][u], "edge");
                // Unlike the ends of an edge, this index has no meaningful default: a loop entry
                // without its edge would describe nothing.
                if (!edge) fail(uw, "\"edge\" is missing");
                use.edge = get_index(*edge, uw + ".edge", body.edges.size());
                use.opposed_to_edge = get_bool(loops[l][u], "opposed", uw);
                loop.edge_uses.push_back(use);
            }
            face.loops.push_back(loop);
        }
        body.faces.push_back(face);
    }
    const json& shells = get_array(value, "shells", where);
    for (size_t i = 0; i < shells.size(); i++) {
        std::string w = where + ".shells[" + std::to_string(i) + "]";
        check_object(shells[i], w, {"void", "faces"});
        apprentice_shell shell;
        shell.is_void = get_bool(shells[i], "void", w);
        const json& shell_faces = get_array(shells[i], "faces", w);
        // These indices refer to the faces of this body, which are complete by now; the same face
        // is not refused when it is listed twice.
        for (size_t f = 0; f < shell_faces.size(); f++)
            shell.faces.push_back(get_index(shell_faces[f], w + ".faces", body.faces.size()));
        body.shells.push_back(shell);
    }
    return body;
}

const type_name DOCUMENT_TYPE_NAMES[] = {{"part", APPRENTICE_DOCUMENT_PART},
                                         {"assembly", APPRENTICE_DOCUMENT_ASSEMBLY},
                                         {"drawing", APPRENTICE_DOCUMENT_DRAWING}};

// Fills `out`, which the caller has just reset, so a key left out keeps the default of the record.
// The sections are read whatever the document type is: sheets in a part are stored, not refused.
void parse_document(const json& root, const std::filesystem::path& folder, apprentice_document* out) {
    const std::string where = "document";
    check_object(root, where,
                 {"type", "needs_migration", "saved_revision", "property_sets", "render_styles",
                  "active_render_style", "occurrences", "bodies", "length_units", "sheets", "mass", "faults"});
    const json* type = member(root, "type");
    if (!type) fail(where, "\"type\" is missing");
    // A number is stored as given, which allows a type code without a name; only a text has to
    // match the table.
    if (type->is_number_integer()) {
        out->document_type = get_int(root, "type", where, 0);
    } else {
        std::string name = type->is_string() ? type->get<std::string>() : "";
        // None of the named types has the code 0, so it can mark a name that was not found.
        out->document_type = 0;
        for (const type_name& row : DOCUMENT_TYPE_NAMES)
            if (name == row.name) out->document_type = row.code;
        if (out->document_type == 0) fail(where, "\"type\" must be \"part\", \"assembly\", \"drawing\" or a number");
    }
    out->needs_migration = get_bool(root, "needs_migration", where);
    out->saved_revision = get_int(root, "saved_revision", where, 0);
    const json& sets = get_array(root, "property_sets", where);
    for (size_t i = 0; i < sets.size(); i++) {
        std::string w = where + ".property_sets[" + std::to_string(i) + "]";
        check_object(sets[i], w, {"name", "properties", "faults"});
        apprentice_property_set set;
        set.display_name = get_text(sets[i], "name", w);
        const json& properties = get_array(sets[i], "properties", w);
        for (size_t j = 0; j < properties.size(); j++)
            set.properties.push_back(parse_property(properties[j], w + ".properties[" + std::to_string(j) + "]"));
        parse_faults(sets[i], w, &set.faults);
        out->property_sets.push_back(set);
    }
    const json& styles = get_array(root, "render_styles", where);
    for (size_t i = 0; i < styles.size(); i++) {
        std::string w = where + ".render_styles[" + std::to_string(i) + "]";
        check_object(styles[i], w, {"name", "ambient", "diffuse", "specular", "emissive", "shininess", "opacity"});
        apprentice_render_style style;
        style.name = get_text(styles[i], "name", w);
        // A colour left out stays black, the initial value of the new style.
        get_colour(styles[i], "ambient", w, style.ambient);
        get_colour(styles[i], "diffuse", w, style.diffuse);
        get_colour(styles[i], "specular", w, style.specular);
        get_colour(styles[i], "emissive", w, style.emissive);
        style.shininess = get_number(styles[i], "shininess", w, 0.0);
        style.opacity = get_number(styles[i], "opacity", w, 1.0);
        out->render_styles.push_back(style);
    }
    out->active_render_style = get_text(root, "active_render_style", where);
    const json& occurrences = get_array(root, "occurrences", where);
    for (size_t i = 0; i < occurrences.size(); i++) {
        // A fresh text for each top occurrence, since parse_occurrence extends and cuts it in
        // place while it walks the children.
        std::string place = where + ".occurrences[" + std::to_string(i) + "]";
        out->occurrences.push_back(parse_occurrence(occurrences[i], &place, folder, 1));
    }
    const json& bodies = get_array(root, "bodies", where);
    for (size_t i = 0; i < bodies.size(); i++)
        out->bodies.push_back(parse_body(bodies[i], where + ".bodies[" + std::to_string(i) + "]"));
    // The fallback is the value already in the record, so its default is stated in one place, the
    // struct. The paper size and orientation of a sheet below work in the same way.
    out->length_units = get_int(root, "length_units", where, out->length_units);
    const json& sheets = get_array(root, "sheets", where);
    for (size_t i = 0; i < sheets.size(); i++) {
        std::string w = where + ".sheets[" + std::to_string(i) + "]";
        check_object(sheets[i], w, {"name", "paper_size", "orientation", "width", "height", "faults"});
        apprentice_sheet sheet;
        sheet.name = get_text(sheets[i], "name", w);
        sheet.paper_size = get_int(sheets[i], "paper_size", w, sheet.paper_size);
        sheet.orientation = get_int(sheets[i], "orientation", w, sheet.orientation);
        sheet.width = get_number(sheets[i], "width", w, 0.0);
        sheet.height = get_number(sheets[i], "height", w, 0.0);
        parse_faults(sheets[i], w, &sheet.faults);
        out->sheets.push_back(sheet);
    }
    parse_mass(root, where, &out->mass);
    parse_faults(root, where, &out->faults);
}

}  // namespace

namespace {

// A reader of the text's events that only keeps the offset at which the parser fails:
// json::parse reports a number too large for a double without its place, and the event
// interface is given it.
struct json_failure_offset : nlohmann::json_sax<json> {
    std::size_t offset = 0;
    bool failed = false;
    // Returning true tells the parser to go on; the value itself is dropped, so this second pass
    // builds no tree.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Called with the count of bytes read when the parser gives up, also for a number out of
    // range. Returning false ends the parse without an exception.
    bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception&) override {
        offset = at;
        failed = true;
        return false;
    }
};

// Watches the parser's events for a key given twice in one object, which the parser would
// take silently, the last value winning (a part's "type" given again as "assembly" would turn
// it into an empty assembly). Keeps the place of each open object and array to name it, as
// the description's own checks do ("document.occurrences[1]").
struct json_duplicate_keys {
    // One open object or array. An object uses `keys` and `key`, an array uses `index`; `object`
    // tells which of them where() may read.
    struct level {
        bool object = false;
        std::set<std::string> keys;      // the object's keys so far
        std::string key;                 // the key being read
        // Starts one below the first index because next_item counts an item when it begins: the
        // first one moves it to 0.
        long index = -1;                 // the array's item being read
    };
    // The containers open at this point of the text, outermost first. Each start event adds one
    // and each end event removes it, so the last is the one being read.
    std::vector<level> levels;

    // The place of the innermost object or array.
    std::string where() const {
        // The innermost level is left out, since the place is that of the container itself and not
        // of something in it. With the root at key "occurrences", its array at index 1 and an
        // object open inside, the result is "document.occurrences[1]".
        std::string place = "document";
        for (size_t k = 0; k + 1 < levels.size(); ++k)
            place += levels[k].object ? "." + levels[k].key : "[" + std::to_string(levels[k].index) + "]";
        return place;
    }
    // An item begins inside the innermost array.
    void next_item() {
        // Does nothing for the root value, which has no container around it, nor inside an object,
        // where the key event marks the place.
        if (!levels.empty() && !levels.back().object) ++levels.back().index;
    }
    bool operator()(int, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
            // Must come before the push: the new container is itself an item of the array around
            // it, and afterwards the innermost level would be the new one.
            next_item();
            levels.push_back(level());
            levels.back().object = event == json::parse_event_t::object_start;
            break;
        case json::parse_event_t::key:
            // At a key event `parsed` holds the key as a JSON text. It is kept for the places of
            // whatever the key's value contains.
            levels.back().key = parsed.get<std::string>();
            if (!levels.back().keys.insert(levels.back().key).second)
                fail(where(), "the key \"" + levels.back().key + "\" is given twice");
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            levels.pop_back();
            break;
        case json::parse_event_t::value:
            next_item();
            break;
        }
        // True keeps the value in the tree, so watching for duplicates does not change what is
        // parsed.
        return true;
    }
};

// " at line L, column C" (as the parser's own syntax messages count them) of the place where
// parsing `text` fails; empty when it does not fail.
std::string json_failure_position(const std::string& text) {
    // Parses the text a second time, which is paid only after a failure whose message has no
    // position.
    json_failure_offset events;
    json::sax_parse(text, &events);
    if (!events.failed) return "";
    // The offset may lie past the last byte when the failure is at the end of the text, so it is
    // held to the size before it is used as a bound.
    const std::size_t end = std::min(events.offset, text.size());
    const std::size_t line_start = end == 0 ? 0 : text.rfind('\n', end - 1);
    const long line = 1 + std::count(text.begin(), text.begin() + long(end), '\n');
    // Without a line break before it the place is on the first line, and the column is the offset
    // itself.
    const std::size_t column = line_start == std::string::npos ? end : end - line_start - 1;
    return " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// Works in two stages, text to tree and tree to record, and turns the failures of both into -1 and
// a message. Running out of memory is not caught here; apprentice_find_document handles that
// around its call.
int apprentice_parse_json(const std::string& text, const char* path, apprentice_document* out, std::string* error) {
    json root;
    try {
        // Kept outside the callback, which holds only a reference, because the parser stores its
        // own copy of the function and the open levels must be one shared state.
        json_duplicate_keys duplicates;
        root = json::parse(text, [&duplicates](int depth, json::parse_event_t event, json& parsed) {
            return duplicates(depth, event, parsed);
        });
    } catch (const description_error& e) {
        // A duplicate key was found by the callback; its exception passes through the parser, and
        // `out` has not been touched yet.
        if (error) *error = e.message;
        return -1;
    } catch (const json::parse_error& e) {
        // A syntax error's own text already names line and column, so nothing is added. This
        // handler must stand before the one for json::exception, its base class, which would
        // otherwise take these errors too.
        if (error) *error = std::string("not a JSON description: ") + echoed(e.what(), kMaxParserMessageBytes);
        return -1;
    } catch (const json::exception& e) {
        // A number beyond the double range: the message lacks its place.
        if (error)
            *error = std::string("not a JSON description: ") + echoed(e.what(), kMaxParserMessageBytes) +
                     json_failure_position(text);
        return -1;
    }
    try {
        *out = apprentice_document();
        // Set after the reset of the record, which would clear it. A null path becomes an empty
        // one, and relative occurrence paths then stay relative.
        out->path = path ? path : "";
        parse_document(root, std::filesystem::path(out->path).parent_path(), out);
        return 0;
    } catch (const json::exception& e) {
        if (error) *error = std::string("not a JSON description: ") + echoed(e.what(), kMaxParserMessageBytes);
    } catch (const description_error& e) {
        if (error) *error = e.message;
    }
    // Reached after either handler. `out` may then hold the sections read before the failure, so a
    // caller should use it only when the result is 0.
    return -1;
}
