// PLM XML stand-in: element ids, XML escaping and the file layout.
#include "platform/plmxml/plmxml.h"

#include <cstdio>
#include <fstream>

namespace plmxml_api {

// Turns a tree of elements into PLM XML text. Document::Save calls Text, which writes each product
// definition; Element::write then goes down through children_, and the virtual write_attributes
// and write_content add what is particular to a type. Elements live as long as their Document, and
// children and references are plain pointers to them. An element that hangs under no product
// definition is not written, even if another one refers to its id.
void Initialize() {}

void Transf::FromMatrix4x4(const double* matrix)
{
    if (!matrix) return;
    for (int k = 0; k < 16; ++k) m_[k] = matrix[k];
}

std::string Transf::text() const
{
    std::string out;
    char number[40];
    // Column by column of the column-vector matrix: the row-vector form PLM XML uses.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            // 17 significant digits let a double be read back exactly. The translation at m_[3],
            // m_[7] and m_[11] comes out as elements 12 to 14.
            std::snprintf(number, sizeof number, "%.17g", m_[row * 4 + column]);
            if (!out.empty()) out += ' ';
            out += number;
        }
    return out;
}

}  // namespace plmxml_api

namespace plmxml60 {

static std::string escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // A parser turns raw line breaks and tabs in an attribute value into spaces; character
        // references survive.
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        // Bytes of UTF-8 beyond ASCII can be negative as char, so without the unsigned cast they
        // would be blanked as control characters.
        default:
            // Other control characters cannot appear in XML 1.0 text.
            if (static_cast<unsigned char>(c) < 0x20) out += ' ';
            else out += c;
        }
    }
    return out;
}

static void attribute(std::string& out, const char* name, const std::string& value)
{
    out += ' ';
    out += name;
    out += "=\"";
    out += escape(value);
    out += '"';
}

// Null entries are skipped. Elements id3 and id7 give "id3 id7", or "#id3 #id7" with hash.
static std::string refs(const std::vector<const Element*>& elements, bool hash)
{
    std::string out;
    for (const Element* element : elements) {
        if (!element) continue;
        if (!out.empty()) out += ' ';
        if (hash) out += '#';
        out += element->Id();
    }
    return out;
}

// The id is taken here, so the order of creation numbers the elements, and document must not be
// null.
Element::Element(Document* document, const char* tag) : document_(document), tag_(tag), id_(document->next_id()) {}

void Element::write_attributes(std::string&) const {}

void Element::write_content(std::string& out, int depth) const
{
    for (const Element* child : children_) child->write(out, depth + 1);
}

void Element::write(std::string& out, int depth) const
{
    std::string indent(static_cast<size_t>(depth) * 2, ' ');
    out += indent + "<" + tag_;
    attribute(out, "id", id_);
    if (!name_.empty()) attribute(out, "name", name_);
    write_attributes(out);
    // Built apart first, because the tag can be closed with "/>" only once the content is known to
    // be empty.
    std::string inner;
    write_content(inner, depth);
    if (inner.empty()) {
        out += "/>\n";
        return;
    }
    out += ">\n" + inner + indent + "</" + tag_ + ">\n";
}

void UserValue::write_attributes(std::string& out) const
{
    attribute(out, "title", title_);
    attribute(out, "value", value_);
}

void Representation::write_attributes(std::string& out) const
{
    attribute(out, "format", format_);
    attribute(out, "location", location_);
}

void ProductRevisionView::write_attributes(std::string& out) const
{
    if (!instance_refs_.empty()) attribute(out, "instanceRefs", refs(instance_refs_, false));
}

void ProductInstance::write_attributes(std::string& out) const
{
    if (part_) attribute(out, "partRef", "#" + part_->Id());
}

void ProductInstance::write_content(std::string& out, int depth) const
{
    if (!has_transform_) return;
    std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
    // The id is the instance's with a "t" added, as id5t for id5. It cannot meet one from next_id,
    // since those end in a digit.
    out += indent + "<Transform id=\"" + Id() + "t\">" + transform_.text() + "</Transform>\n";
}

void InstanceGraph::write_attributes(std::string& out) const
{
    if (!root_refs_.empty()) attribute(out, "rootRefs", refs(root_refs_, false));
}

InstanceGraph* ProductDef::AddInstanceGraph()
{
    InstanceGraph* graph = document_->Create<InstanceGraph>();
    // The document owns the graph; this pointer only gives it a place in the tree.
    children_.push_back(graph);
    return graph;
}

ProductDef* Document::AddProductDef()
{
    ProductDef* def = Create<ProductDef>();
    product_defs_.push_back(def);
    return def;
}

std::string Document::Text() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    out += "<PLMXML xmlns=\"http://www.plmxml.org/Schemas/PLMXMLSchema\" schemaVersion=\"6\"";
    attribute(out, "author", author_);
    attribute(out, "date", date_);
    attribute(out, "time", time_);
    out += ">\n";
    for (const ProductDef* def : product_defs_) def->write(out, 1);
    out += "</PLMXML>\n";
    return out;
}

plmxml_api::Result Document::Save(const char* path, const plmxml_api::Configuration&) const
{
    if (!path || !*path) return plmxml_api::Result("no file name given");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return plmxml_api::Result(std::string("cannot open ") + path + " for writing");
    std::string text = Text();
    file.write(text.data(), (std::streamsize)text.size());
    // Closing flushes the buffer, so the check below also sees an error in the last write, such as
    // a full disk.
    file.close();
    if (!file) return plmxml_api::Result(std::string("cannot write ") + path);
    return plmxml_api::Result();
}

}  // namespace plmxml60
