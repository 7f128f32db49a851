// The XML reader module: parses a file with Xerces-C's DOM parser and copies the document into
// the plain node records of xml_tree.h, so that no Xerces type crosses the module's border and
// no exception leaves it. Built as a shared object of its own, loaded on demand.
#include "jtout/xml_tree/xml_tree.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace xercesc;

// A malloc'd local-code-page copy of a Xerces text: null for none, empty when it cannot be
// transcoded. False when memory ran out.
static bool xml_tree_transcode(const XMLCh* text, char** result)
{
    *result = nullptr;
    if (!text) return true;
    char* bytes = XMLString::transcode(text);
    *result = strdup(bytes ? bytes : "");
    XMLString::release(&bytes);
    return *result != nullptr;
}

static void xml_tree_free_node(xml_tree_node* node)
{
    for (size_t i = 0; i < node->n_attributes; i++)
        xml_tree_free_node(&node->attributes[i]);
    for (size_t i = 0; i < node->n_children; i++)
        xml_tree_free_node(&node->children[i]);
    std::free(node->attributes);
    std::free(node->children);
    std::free(node->name);
    std::free(node->value);
    std::free(node->text_content);
}

static bool xml_tree_copy_node(const DOMNode* from, xml_tree_node* to);

// Copies the nodes of a Xerces list (attributes or children: both have getLength and item)
// into a new array in `*nodes`, counting the copies made in `*count`. False when memory ran out.
template <class NodeList>
static bool xml_tree_copy_list(const NodeList* list, xml_tree_node** nodes, size_t* count)
{
    const size_t n = list ? list->getLength() : 0;
    if (n == 0) return true;
    *nodes = static_cast<xml_tree_node*>(std::calloc(n, sizeof(xml_tree_node)));
    if (!*nodes) return false;
    for (size_t k = 0; k < n; k++) {
        *count = k + 1;
        if (!xml_tree_copy_node(list->item(k), &(*nodes)[k])) return false;
    }
    return true;
}

// Copies `from` and everything below it into the zeroed record `to`. False when memory ran
// out; what was copied so far stays in `to` for xml_tree_free_node.
static bool xml_tree_copy_node(const DOMNode* from, xml_tree_node* to)
{
    to->type = from->getNodeType();
    if (!xml_tree_transcode(from->getNodeName(), &to->name)) return false;
    if (!xml_tree_transcode(from->getNodeValue(), &to->value)) return false;
    if (to->type != DOMNode::ELEMENT_NODE) return true;
    if (!xml_tree_transcode(from->getTextContent(), &to->text_content)) return false;
    return xml_tree_copy_list(from->getAttributes(), &to->attributes, &to->n_attributes) &&
           xml_tree_copy_list(from->getChildNodes(), &to->children, &to->n_children);
}

// Refuses every external entity and DTD: the document is read from its own bytes only.
class xml_tree_no_external_entities : public EntityResolver {
public:
    InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override
    {
        throw SAXException("external entities are not loaded");
    }
};

// Stores the parser's message of a failure and returns `code`.
static int xml_tree_failure(int code, const XMLCh* text, char** message)
{
    if (text && !xml_tree_transcode(text, message)) return XML_TREE_NO_MEMORY;
    return code;
}

extern "C" __attribute__((visibility("default"))) int xml_tree_read(const char* path, xml_tree_node** root,
                                                                    char** message)
{
    *root = nullptr;
    *message = nullptr;
    static bool initialised = false;
    if (!initialised) {
        try {
            XMLPlatformUtils::Initialize();
            initialised = true;
        } catch (const XMLException& error) {
            return xml_tree_failure(XML_TREE_XML_ERROR, error.getMessage(), message);
        } catch (...) {
            return XML_TREE_OTHER_ERROR;
        }
    }
    try {
        std::unique_ptr<XercesDOMParser> parser(new XercesDOMParser());
        parser->setValidationScheme(XercesDOMParser::Val_Auto);
        parser->setDoNamespaces(true);
        parser->setLoadExternalDTD(false);
        parser->setDisableDefaultEntityResolution(true);
        parser->setCreateEntityReferenceNodes(false);
        xml_tree_no_external_entities no_entities;
        parser->setEntityResolver(&no_entities);
        HandlerBase handler;
        parser->setErrorHandler(&handler);
        parser->parse(path);

        const DOMDocument* document = parser->getDocument();
        const DOMElement* element = document ? document->getDocumentElement() : nullptr;
        if (!element) return XML_TREE_OK;
        xml_tree_node* tree = static_cast<xml_tree_node*>(std::calloc(1, sizeof(xml_tree_node)));
        if (!tree) return XML_TREE_NO_MEMORY;
        if (!xml_tree_copy_node(element, tree)) {
            xml_tree_free(tree);
            return XML_TREE_NO_MEMORY;
        }
        *root = tree;
        return XML_TREE_OK;
    } catch (const XMLException& error) {
        return xml_tree_failure(XML_TREE_XML_ERROR, error.getMessage(), message);
    } catch (const DOMException& error) {
        return xml_tree_failure(XML_TREE_DOM_ERROR, error.getMessage(), message);
    } catch (...) {
        return XML_TREE_OTHER_ERROR;
    }
}

extern "C" __attribute__((visibility("default"))) void xml_tree_free(xml_tree_node* root)
{
    if (!root) return;
    xml_tree_free_node(root);
    std::free(root);
}
