// Reading the material-mapping XML file: a walk over the document tree (read by the XML
// reader module, loaded on the first read) that picks the Mapping elements of the wanted
// application.
#include "jtout/structure/gumid_map.h"

#include "jtout/xml_tree/xml_tree.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "platform/os/os_system.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

// These values must stay in step with the list beside current_element in the header. The kind in
// force decides how an attribute is read and whether a text is recorded.
enum { ELEMENT_NONE = 0, ELEMENT_DATABASE = 1, ELEMENT_MATERIAL_MAPPING = 2, ELEMENT_MAPPING = 3 };

// With an application name the flag starts at 0, so no mapping is taken until a matching
// Application attribute has been met.
GumidMap::GumidMap(const char* path, const char* application_name)
    : xml_path(gco_strdup(path)), current_gumid(nullptr), application(gco_strdup(application_name)),
      in_application(application_name ? 0 : 1), current_element(ELEMENT_NONE)
{
}

// The texts are copies made with gco_strdup and released with free, which accepts null. Code that
// replaces one of these public fields must free the old text and store one that free can release.
GumidMap::~GumidMap()
{
    std::free(xml_path);
    std::free(current_gumid);
    std::free(application);
}

// A copy of a node text (empty when there is none).
static std::string node_text(const char* text)
{
    return text ? std::string(text) : std::string();
}

// Only null counts as missing. An empty string passes, so an attribute with an empty value is
// still read.
static bool has_text(const char* text)
{
    return text != nullptr;
}

// Four spaces for each level, so depth 2 gives eight. A negative depth is taken as 0, because the
// conversion to an unsigned size would otherwise ask for an enormous string.
static std::string indent(int depth)
{
    return std::string(static_cast<size_t>(depth > 0 ? depth : 0) * 4, ' ');
}

// Sets the element kind that the attributes and child texts of this node are then judged by. Names
// are compared ignoring ASCII case. An unknown element sets the kind to none, so a text inside an
// unknown child of a Mapping is not taken as a material name.
static int readElementNode(GumidMap* reader, const xml_tree_node* node)
{
    if (!has_text(node->name)) {
        print_debug_msg("readElementNode failed (no key)\n");
        reader->current_element = ELEMENT_NONE;
        return 0;
    }
    const char* text = node->name;
    if (strcasecmp(text, "AdvancedMaterialDB") == 0) reader->current_element = ELEMENT_DATABASE;
    else if (strcasecmp(text, "MaterialMapping") == 0) reader->current_element = ELEMENT_MATERIAL_MAPPING;
    else if (strcasecmp(text, "Mapping") == 0) reader->current_element = ELEMENT_MAPPING;
    else reader->current_element = ELEMENT_NONE;
    return 1;
}

static int readAttributeNode(GumidMap* reader, const xml_tree_node* node, const xml_tree_node* owner)
{
    if (!has_text(node->name) || !has_text(node->value)) {
        print_debug_msg("readAttributeNode (no key/val) !\n");
        return 0;
    }
    std::string key = node->name, text = node->value;
    print_debug_msg("readAttributeNode key %s = %s\n", key.c_str(), text.c_str());
    switch (reader->current_element) {
    case ELEMENT_DATABASE:
        print_debug_msg("XML AdvancedMaterialDB (Key) %s = %s\n", key.c_str(), text.c_str());
        break;
    case ELEMENT_MATERIAL_MAPPING:
        print_debug_msg("XML MaterialMapping (Key) %s = %s\n", key.c_str(), text.c_str());
        // A matching value opens the recording of mappings and a different one closes it. Unlike
        // current_element, the flag is not put back when the element ends; it holds until the next
        // Application attribute.
        if (strcasecmp(key.c_str(), "Application") == 0) {
            if (reader->application && strcasecmp(text.c_str(), reader->application) == 0) {
                reader->in_application = 1;
                print_debug_msg("START XML Mapping\n");
            } else {
                reader->in_application = 0;
                print_debug_msg("END XML Mapping\n");
            }
        }
        break;
    case ELEMENT_MAPPING: {
        // The owner's text goes only into the debug message. The material name that is recorded
        // comes from the text node, in readTextNode.
        std::string content = owner ? node_text(owner->text_content) : std::string();
        print_debug_msg("XML Mapping (Key) %s = %s content %s \n", key.c_str(), text.c_str(), content.c_str());
        // This key is compared with its case, unlike the element names and the Application key.
        // The id is kept in the reader until the text node of the same Mapping arrives to complete
        // the pair.
        if (key == "GUMID") {
            std::free(reader->current_gumid);
            reader->current_gumid = gco_strdup(text.c_str());
        }
        break;
    }
    default:
        print_debug_msg("XML unhandled current element %d\n", reader->current_element);
        break;
    }
    return 1;
}

static int readTextNode(GumidMap* reader, const xml_tree_node* node)
{
    if (!has_text(node->value)) {
        print_debug_msg("readTextNode (no value) !\n");
        return 0;
    }
    // A text counts only when it stands directly in a Mapping element, whose kind is still in
    // force when its children are visited.
    if (reader->current_element != ELEMENT_MAPPING) return 1;
    std::string name = node_text(node->name), text = node->value;
    print_debug_msg("XML Mapping (Key) %s = %s content %s \n", name.c_str(), text.c_str(), text.c_str());
    // Both halves must be ready: the application flag from an enclosing element and the id from
    // the attribute. A Mapping with GUMID "g7" and text "Steel" is recorded as g7 to Steel.
    if (reader->in_application && reader->current_gumid) reader->gumids.addToHash(reader->current_gumid, text.c_str());
    return 1;
}

// Depth first in document order; the element kind in force before a node comes back after it.
static void walk_node(GumidMap* reader, const xml_tree_node* node, int depth)
{
    std::string prefix = indent(depth);
    int type = node->type;
    // The kind is saved before readElementNode overwrites it and restored at the end. Without
    // this, a text following a child element would be judged by the child's kind instead of its
    // parent's.
    int kind_before = reader->current_element;
    print_debug_msg("%sProcess Node at depth %d Type %d\n", prefix.c_str(), depth, type);
    if (type == XML_TREE_ELEMENT) {
        print_debug_msg("%sType ELEMENT node\n", prefix.c_str());
        readElementNode(reader, node);
        print_debug_msg("%sType ELEMENT node num attributes %d\n", prefix.c_str(), (int)node->n_attributes);
        // Attributes must be read before the children, because they set the application flag and
        // the id that the text nodes below depend on.
        for (size_t k = 0; k < node->n_attributes; ++k) {
            print_debug_msg("%sAttribute %d\n", prefix.c_str(), (int)k);
            const xml_tree_node* attr = &node->attributes[k];
            std::string attr_prefix = indent(depth + 1);
            print_debug_msg("%sProcess Node at depth %d Type %d\n", attr_prefix.c_str(), depth + 1, attr->type);
            print_debug_msg("%sType ATTRIBUTE node\n", attr_prefix.c_str());
            readAttributeNode(reader, attr, node);
            print_debug_msg("%s END Process Node at depth %d Type %d\n", attr_prefix.c_str(), depth + 1, attr->type);
        }
        print_debug_msg("%sNode num children %d\n", prefix.c_str(), (int)node->n_children);
        for (size_t k = 0; k < node->n_children; ++k) {
            print_debug_msg("%sChild  %d\n", prefix.c_str(), (int)k);
            walk_node(reader, &node->children[k], depth + 1);
        }
    } else if (type == XML_TREE_TEXT) {
        print_debug_msg("%sType TEXT node\n", prefix.c_str());
        readTextNode(reader, node);
    } else {
        print_debug_msg("%sUNEXPECTED NODE TYPE (%d)\n", prefix.c_str(), type);
    }
    print_debug_msg("%s END Process Node at depth %d Type %d\n", prefix.c_str(), depth, type);
    reader->current_element = kind_before;
}

// The XML reader module's two functions, looked up on the first read. Null when the module
// cannot be loaded; the reason is reported at every read that needs it.
struct gumid_xml_reader {
    xml_tree_read_fn read;
    xml_tree_free_fn free;
};

// The load is tried once for the whole process, and its outcome stays in the static variables. A
// failed load is not repeated, but the stored reason is printed again at each call. The module is
// left open because the function pointers kept here point into it.
static const gumid_xml_reader* load_xml_reader()
{
    static gumid_xml_reader functions = {nullptr, nullptr};
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        char* error = nullptr;
        void* module = os_open_program_module(QN_XML_TREE_MODULE, &error);
        if (module) {
            functions.read = reinterpret_cast<xml_tree_read_fn>(os_module_function(module, XML_TREE_READ_SYMBOL));
            functions.free = reinterpret_cast<xml_tree_free_fn>(os_module_function(module, XML_TREE_FREE_SYMBOL));
            // Both functions are needed, since a tree read by the module has to be freed by it
            // too, so a module offering only one of them counts as failed.
            if (!functions.read || !functions.free) failure = "its functions are missing";
        } else {
            failure = error ? error : "it cannot be opened";
        }
        std::free(error);
    }
    if (functions.read && functions.free) return &functions;
    print_error_msg("Cannot load the XML reader module %s - %s\n", QN_XML_TREE_MODULE, failure.c_str());
    return nullptr;
}

// The map is not cleared first, so parsing again with the same reader adds to what it already
// holds. A document that reads well but contains no wanted mapping still gives 1.
int ParseGumidXml(GumidMap* reader)
{
    if (!reader || !reader->xml_path) {
        print_debug_msg("ParseGumidXml : XML file pointer is NULL !\n");
        return 0;
    }
    const gumid_xml_reader* xml = load_xml_reader();
    if (!xml) return 0;
    xml_tree_node* root = nullptr;
    char* message = nullptr;
    const int status = xml->read(reader->xml_path, &root, &message);
    if (status == XML_TREE_XML_ERROR) print_error_msg("XMLException - %s\n", message ? message : "");
    else if (status == XML_TREE_DOM_ERROR) print_error_msg("DOMException - %s\n", message ? message : "");
    else if (status != XML_TREE_OK) print_error_msg("XML Parse Unexpected Exception !\n");
    // The message is released only after the branches above have printed it, and before the early
    // return so that a failed read does not leak it.
    std::free(message);
    if (status != XML_TREE_OK) return 0;
    if (root) walk_node(reader, root, 0);
    // The tree can go now because the walk left no pointers into it; current_gumid, for one, is a
    // separate copy.
    xml->free(root);

    // This listing only feeds the debug output and does not affect the result.
    Generic_Char_List keys;
    reader->gumids.listKeys(&keys);
    for (int k = 0; k < keys.getCount(); ++k) {
        const char* key = keys.getItem(k);
        print_debug_msg("DIAGNOSTIC : GUMID [%s]\n", key);
        print_debug_msg("DIAGNOSTIC : Material Name [%s]\n", reader->gumids.getValue(key));
    }
    return 1;
}

// The map runs from GUMID to name, so finding a GUMID by name means scanning the keys one by one.
// The caller owns the returned text and frees it. A null reader or name gives null without the
// error message.
char* lookup_gumid(GumidMap* reader, const char* material_name)
{
    if (!reader || !material_name) return nullptr;
    Generic_Char_List keys;
    reader->gumids.listKeys(&keys);
    for (int k = 0; k < keys.getCount(); ++k) {
        const char* key = keys.getItem(k);
        const char* name = reader->gumids.getValue(key);
        print_debug_msg("DIAGNOSTIC : GUMID [%s]\n", key);
        print_debug_msg("DIAGNOSTIC : Material Name [%s]\n", name ? name : "");
        if (name && strcasecmp(name, material_name) == 0) {
            print_debug_msg("Found GUMID \"%s\" for Material \"%s\"\n", key, material_name);
            return gco_strdup(key);
        }
    }
    print_error_msg("Failed to find GUMID for Material \"%s\"\n", material_name);
    return nullptr;
}
