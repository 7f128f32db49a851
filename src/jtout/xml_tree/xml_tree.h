// An XML document as a plain tree of nodes, read by the XML reader module (Xerces-C behind a
// C interface). The module is a separate shared object that the translator loads only when it
// reads an XML file, so that a run without one never loads Xerces and the network, TLS and
// Unicode libraries it pulls in. Both sides share only the records and functions below.
#pragma once

#include <cstddef>

extern "C" {

// Node kinds, numbered as the DOM numbers them (the walkers print them).
enum {
    XML_TREE_ELEMENT = 1,
    XML_TREE_ATTRIBUTE = 2,
    XML_TREE_TEXT = 3
};

// One node. Texts are in the local code page, malloc'd by the module; a text is null where
// the document has none. An element has its attributes (ATTRIBUTE nodes with a name and a
// value) and its children in document order; other nodes have neither.
struct xml_tree_node {
    int type;                       // XML_TREE_* or another DOM node type number
    char* name;                     // the node's name ("#text" for text)
    char* value;                    // attribute value or text; null for an element
    char* text_content;             // an element's text: its descendants' texts joined
    size_t n_attributes;
    xml_tree_node* attributes;      // n_attributes nodes
    size_t n_children;
    xml_tree_node* children;        // n_children nodes
};

// Why a read failed, with the parser's own message where it has one.
enum {
    XML_TREE_OK = 0,
    XML_TREE_XML_ERROR = 1,         // the parser could not start or read the file (XMLException)
    XML_TREE_DOM_ERROR = 2,         // the document could not be built (DOMException)
    XML_TREE_OTHER_ERROR = 3,       // any other failure, a malformed document among them
    XML_TREE_NO_MEMORY = 4
};

// Reads the XML file at `path`. The document is read from its own bytes only: no external
// entity or DTD is loaded. On XML_TREE_OK stores the root element (null for a document
// without one) in `*root`, to be freed with xml_tree_free. Otherwise leaves `*root` null and
// stores the parser's message, if any, in `*message` (malloc'd, the caller frees; null when
// there is none).
typedef int (*xml_tree_read_fn)(const char* path, xml_tree_node** root, char** message);

// Frees a tree from xml_tree_read (null is allowed).
typedef void (*xml_tree_free_fn)(xml_tree_node* root);

// The functions the module exports, by these names.
#define XML_TREE_READ_SYMBOL "xml_tree_read"
#define XML_TREE_FREE_SYMBOL "xml_tree_free"

int xml_tree_read(const char* path, xml_tree_node** root, char** message);
void xml_tree_free(xml_tree_node* root);
}
