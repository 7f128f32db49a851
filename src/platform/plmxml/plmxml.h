// PLM XML stand-in: the document objects the translator builds for an assembly structure
// file (product definition, instance graph, product revision views, product instances with
// transforms, representations and user data), written as a well-formed PLM XML 6 file.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plmxml_api {

// A text in UTF-8. Set takes the bytes and their count; encoding 2 marks text that is UTF-8
// beyond ASCII (kept, the file is UTF-8 either way).
class String {
public:
    String() = default;
    explicit String(const char* text) { if (text) text_ = text; }
    void Set(const char* text, size_t length, int encoding = 0)
    {
        text_.assign(text ? text : "", text ? length : 0);
        encoding_ = encoding;
    }
    const std::string& str() const { return text_; }
    int encoding() const { return encoding_; }

private:
    std::string text_;
    int encoding_ = 0;
};

// A 4 x 4 transform; FromMatrix4x4 takes 16 values row by row, rotation in the upper 3 x 3
// block and the translation in column 4 (a column-vector transform).
class Transf {
public:
    void FromMatrix4x4(const double* matrix);
    // The 16 values as PLM XML writes them: the transform for row vectors, row by row
    // (rotation transposed, translation in elements 12 to 14).
    std::string text() const;
    const double* matrix() const { return m_; }

private:
    double m_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class Configuration {};

class Result {
public:
    Result() = default;
    explicit Result(std::string message) : message_(std::move(message)), error_(true) {}
    bool IsError() const { return error_; }
    const std::string& Message() const { return message_; }

private:
    std::string message_;
    bool error_ = false;
};

void Initialize();

}  // namespace plmxml_api

namespace plmxml60 {

class Document;
class Element;

// A reference to an element of the document (its id).
class Handle {
public:
    explicit Handle(const Element* element = nullptr) : element_(element) {}
    const Element* element() const { return element_; }

private:
    const Element* element_;
};

// Every object of the document: an element with an id, a name, attributes and children.
class Element {
public:
    Element(Document* document, const char* tag);
    virtual ~Element() = default;
    const std::string& Id() const { return id_; }
    const std::string& Tag() const { return tag_; }
    void SetName(const plmxml_api::String& name) { name_ = name.str(); }
    const std::string& Name() const { return name_; }

protected:
    friend class Document;
    void write(std::string& out, int depth) const;
    virtual void write_attributes(std::string& out) const;
    virtual void write_content(std::string& out, int depth) const;
    std::vector<Element*> children_;   // owned by the document
    Document* document_;

private:
    std::string tag_, id_, name_;
};

class UserValue : public Element {
public:
    explicit UserValue(Document* document) : Element(document, "UserValue") {}
    void SetTitle(const plmxml_api::String& title) { title_ = title.str(); }
    void SetValue(const plmxml_api::String& value) { value_ = value.str(); }
    const std::string& Title() const { return title_; }
    const std::string& Value() const { return value_; }

protected:
    void write_attributes(std::string& out) const override;

private:
    std::string title_, value_;
};

class UserData : public Element {
public:
    explicit UserData(Document* document) : Element(document, "UserData") {}
    void AddUserValue(UserValue* value) { children_.push_back(value); }
    int NumUserValues() const { return (int)children_.size(); }
};

class Representation : public Element {
public:
    explicit Representation(Document* document) : Element(document, "Representation") {}
    void SetExternalRefURI(const plmxml_api::String& uri) { location_ = uri.str(); }
    void SetFormat(const plmxml_api::String& format) { format_ = format.str(); }
    const std::string& ExternalRefURI() const { return location_; }
    const std::string& Format() const { return format_; }

protected:
    void write_attributes(std::string& out) const override;

private:
    std::string location_, format_;
};

class ProductRevisionView : public Element {
public:
    explicit ProductRevisionView(Document* document) : Element(document, "ProductRevisionView") {}
    void AddRepresentation(Representation* representation) { children_.push_back(representation); }
    void AddUserData(UserData* data) { children_.push_back(data); }
    void AddInstanceRef(const Element* instance) { instance_refs_.push_back(instance); }

protected:
    void write_attributes(std::string& out) const override;

private:
    std::vector<const Element*> instance_refs_;
};

class ProductInstance : public Element {
public:
    explicit ProductInstance(Document* document) : Element(document, "ProductInstance") {}
    void AddTransform(const plmxml_api::Transf& transform)
    {
        transform_ = transform;
        has_transform_ = true;
    }
    void SetPartURI(const Handle& part) { part_ = part.element(); }

protected:
    void write_attributes(std::string& out) const override;
    void write_content(std::string& out, int depth) const override;

private:
    plmxml_api::Transf transform_;
    bool has_transform_ = false;
    const Element* part_ = nullptr;
};

class InstanceGraph : public Element {
public:
    explicit InstanceGraph(Document* document) : Element(document, "InstanceGraph") {}
    void AddInstance(ProductInstance* instance) { children_.push_back(instance); }
    void AddStructureRevisionView(ProductRevisionView* view) { children_.push_back(view); }
    void AddRootRef(const Element* view) { root_refs_.push_back(view); }

protected:
    void write_attributes(std::string& out) const override;

private:
    std::vector<const Element*> root_refs_;
};

class ProductDef : public Element {
public:
    explicit ProductDef(Document* document) : Element(document, "ProductDef") {}
    InstanceGraph* AddInstanceGraph();
};

// The document owns every element made for it (Create).
class Document {
public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    template <class T> T* Create()
    {
        std::unique_ptr<T> element(new T(this));
        T* raw = element.get();
        owned_.push_back(std::move(element));
        return raw;
    }
    void SetAuthor(const plmxml_api::String& author) { author_ = author.str(); }
    void SetDate(const plmxml_api::String& date) { date_ = date.str(); }
    void SetTime(const plmxml_api::String& time) { time_ = time.str(); }
    ProductDef* AddProductDef();
    // The whole file as text.
    std::string Text() const;
    // Writes the file. A result with the reason when it cannot be written.
    plmxml_api::Result Save(const char* path, const plmxml_api::Configuration& configuration) const;

    std::string next_id() { return "id" + std::to_string(++last_id_); }

private:
    std::vector<std::unique_ptr<Element>> owned_;
    std::vector<ProductDef*> product_defs_;
    std::string author_, date_, time_;
    int last_id_ = 0;
};

}  // namespace plmxml60
