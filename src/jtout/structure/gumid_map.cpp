// Reading the material-mapping XML file with Xerces-C: a DOM walk that picks the Mapping
// elements of the wanted application.
#include "jtout/structure/gumid_map.h"

#include "model/gco_alloc.h"
#include "model/message_printers.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

using namespace xercesc;

enum { ELEMENT_NONE = 0, ELEMENT_DATABASE = 1, ELEMENT_MATERIAL_MAPPING = 2, ELEMENT_MAPPING = 3 };

GumidMap::GumidMap(const char* path, const char* application_name)
    : xml_path(gco_strdup(path)), current_gumid(nullptr), application(gco_strdup(application_name)),
      in_application(application_name ? 0 : 1), current_element(ELEMENT_NONE)
{
}

GumidMap::~GumidMap()
{
    std::free(xml_path);
    std::free(current_gumid);
    std::free(application);
}

// A transcoded copy of a Xerces text (empty when there is none).
static std::string transcode(const XMLCh* text)
{
    if (!text) return std::string();
    char* bytes = XMLString::transcode(text);
    std::string result = bytes ? bytes : "";
    XMLString::release(&bytes);
    return result;
}

static bool has_text(const XMLCh* text)
{
    return text != nullptr;
}

static std::string indent(int depth)
{
    return std::string(static_cast<size_t>(depth > 0 ? depth : 0) * 4, ' ');
}

static int readElementNode(GumidMap* reader, const DOMNode* node)
{
    const XMLCh* name = node->getNodeName();
    if (!has_text(name)) {
        print_debug_msg("readElementNode failed (no key)\n");
        reader->current_element = ELEMENT_NONE;
        return 0;
    }
    std::string text = transcode(name);
    if (strcasecmp(text.c_str(), "AdvancedMaterialDB") == 0) reader->current_element = ELEMENT_DATABASE;
    else if (strcasecmp(text.c_str(), "MaterialMapping") == 0) reader->current_element = ELEMENT_MATERIAL_MAPPING;
    else if (strcasecmp(text.c_str(), "Mapping") == 0) reader->current_element = ELEMENT_MAPPING;
    else reader->current_element = ELEMENT_NONE;
    return 1;
}

static int readAttributeNode(GumidMap* reader, const DOMNode* node, const DOMNode* owner)
{
    const XMLCh* name = node->getNodeName();
    const XMLCh* value = node->getNodeValue();
    if (!has_text(name) || !has_text(value)) {
        print_debug_msg("readAttributeNode (no key/val) !\n");
        return 0;
    }
    std::string key = transcode(name), text = transcode(value);
    print_debug_msg("readAttributeNode key %s = %s\n", key.c_str(), text.c_str());
    switch (reader->current_element) {
    case ELEMENT_DATABASE:
        print_debug_msg("XML AdvancedMaterialDB (Key) %s = %s\n", key.c_str(), text.c_str());
        break;
    case ELEMENT_MATERIAL_MAPPING:
        print_debug_msg("XML MaterialMapping (Key) %s = %s\n", key.c_str(), text.c_str());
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
        std::string content = owner ? transcode(owner->getTextContent()) : std::string();
        print_debug_msg("XML Mapping (Key) %s = %s content %s \n", key.c_str(), text.c_str(), content.c_str());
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

static int readTextNode(GumidMap* reader, const DOMNode* node)
{
    const XMLCh* value = node->getNodeValue();
    if (!has_text(value)) {
        print_debug_msg("readTextNode (no value) !\n");
        return 0;
    }
    if (reader->current_element != ELEMENT_MAPPING) return 1;
    std::string name = transcode(node->getNodeName()), text = transcode(value);
    print_debug_msg("XML Mapping (Key) %s = %s content %s \n", name.c_str(), text.c_str(), text.c_str());
    if (reader->in_application && reader->current_gumid) reader->gumids.addToHash(reader->current_gumid, text.c_str());
    return 1;
}

// Depth first in document order; the element kind in force before a node comes back after it.
static void walk_node(GumidMap* reader, const DOMNode* node, int depth)
{
    std::string prefix = indent(depth);
    int type = node->getNodeType();
    int kind_before = reader->current_element;
    print_debug_msg("%sProcess Node at depth %d Type %d\n", prefix.c_str(), depth, type);
    if (type == DOMNode::ELEMENT_NODE) {
        print_debug_msg("%sType ELEMENT node\n", prefix.c_str());
        readElementNode(reader, node);
        DOMNamedNodeMap* attributes = node->getAttributes();
        XMLSize_t n_attributes = attributes ? attributes->getLength() : 0;
        print_debug_msg("%sType ELEMENT node num attributes %d\n", prefix.c_str(), (int)n_attributes);
        for (XMLSize_t k = 0; k < n_attributes; ++k) {
            print_debug_msg("%sAttribute %d\n", prefix.c_str(), (int)k);
            const DOMNode* attr = attributes->item(k);
            std::string attr_prefix = indent(depth + 1);
            print_debug_msg("%sProcess Node at depth %d Type %d\n", attr_prefix.c_str(), depth + 1,
                            (int)attr->getNodeType());
            print_debug_msg("%sType ATTRIBUTE node\n", attr_prefix.c_str());
            readAttributeNode(reader, attr, node);
            print_debug_msg("%s END Process Node at depth %d Type %d\n", attr_prefix.c_str(), depth + 1,
                            (int)attr->getNodeType());
        }
        DOMNodeList* children = node->getChildNodes();
        XMLSize_t n_children = children ? children->getLength() : 0;
        print_debug_msg("%sNode num children %d\n", prefix.c_str(), (int)n_children);
        for (XMLSize_t k = 0; k < n_children; ++k) {
            print_debug_msg("%sChild  %d\n", prefix.c_str(), (int)k);
            walk_node(reader, children->item(k), depth + 1);
        }
    } else if (type == DOMNode::TEXT_NODE) {
        print_debug_msg("%sType TEXT node\n", prefix.c_str());
        readTextNode(reader, node);
    } else {
        print_debug_msg("%sUNEXPECTED NODE TYPE (%d)\n", prefix.c_str(), type);
    }
    print_debug_msg("%s END Process Node at depth %d Type %d\n", prefix.c_str(), depth, type);
    reader->current_element = kind_before;
}

// Refuses every external entity and DTD: the document is read from its own bytes only.
class NoExternalEntities : public EntityResolver {
public:
    InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override
    {
        throw SAXException("external entities are not loaded");
    }
};

int ParseGumidXml(GumidMap* reader)
{
    if (!reader || !reader->xml_path) {
        print_debug_msg("ParseGumidXml : XML file pointer is NULL !\n");
        return 0;
    }
    static bool initialised = false;
    if (!initialised) {
        try {
            XMLPlatformUtils::Initialize();
            initialised = true;
        } catch (const XMLException& error) {
            print_error_msg("XMLException - %s\n", transcode(error.getMessage()).c_str());
            return 0;
        }
    }
    int result = 1;
    {
        std::unique_ptr<XercesDOMParser> parser(new XercesDOMParser());
        parser->setValidationScheme(XercesDOMParser::Val_Auto);
        parser->setDoNamespaces(true);
        parser->setLoadExternalDTD(false);
        parser->setDisableDefaultEntityResolution(true);
        parser->setCreateEntityReferenceNodes(false);
        NoExternalEntities no_entities;
        parser->setEntityResolver(&no_entities);
        HandlerBase handler;
        parser->setErrorHandler(&handler);
        try {
            parser->parse(reader->xml_path);
        } catch (const XMLException& error) {
            print_error_msg("XMLException - %s\n", transcode(error.getMessage()).c_str());
            result = 0;
        } catch (const DOMException& error) {
            print_error_msg("DOMException - %s\n", transcode(error.getMessage()).c_str());
            result = 0;
        } catch (...) {
            print_error_msg("XML Parse Unexpected Exception !\n");
            result = 0;
        }
        if (result == 1) {
            DOMDocument* document = parser->getDocument();
            DOMElement* root = document ? document->getDocumentElement() : nullptr;
            if (root) walk_node(reader, root, 0);
        }
    }
    if (result == 1) {
        Generic_Char_List keys;
        reader->gumids.listKeys(&keys);
        for (int k = 0; k < keys.getCount(); ++k) {
            const char* key = keys.getItem(k);
            print_debug_msg("DIAGNOSTIC : GUMID [%s]\n", key);
            print_debug_msg("DIAGNOSTIC : Material Name [%s]\n", reader->gumids.getValue(key));
        }
    }
    return result;
}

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
