// The PLM XML document stand-in: element ids and references, escaping of texts, the
// transform layout and save failures.
#include "platform/plmxml/plmxml.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

TEST(PlmXmlDocument, ElementsReferencesAndEscaping)
{
    plmxml60::Document document;
    document.SetAuthor(plmxml_api::String("me & \"you\""));
    plmxml60::InstanceGraph* graph = document.AddProductDef()->AddInstanceGraph();
    plmxml60::ProductRevisionView* view = document.Create<plmxml60::ProductRevisionView>();
    view->SetName(plmxml_api::String("a<b>"));
    plmxml60::ProductInstance* instance = document.Create<plmxml60::ProductInstance>();
    graph->AddInstance(instance);
    graph->AddStructureRevisionView(view);
    graph->AddRootRef(view);
    view->AddInstanceRef(instance);
    // A part URI made from a handle is written as "#" and the element's id, whereas instanceRefs
    // and rootRefs hold the bare id.
    instance->SetPartURI(plmxml60::Handle(view));
    plmxml60::UserData* data = document.Create<plmxml60::UserData>();
    plmxml60::UserValue* value = document.Create<plmxml60::UserValue>();
    value->SetTitle(plmxml_api::String("T"));
    // The line break has to be written as a character reference, because an XML parser turns a
    // literal one inside an attribute into a space.
    value->SetValue(plmxml_api::String("line\nnext"));
    data->AddUserValue(value);
    view->AddUserData(data);
    std::string text = document.Text();
    EXPECT_NE(std::string::npos, text.find("author=\"me &amp; &quot;you&quot;\""));
    EXPECT_NE(std::string::npos, text.find("name=\"a&lt;b&gt;\""));
    EXPECT_NE(std::string::npos, text.find("partRef=\"#" + view->Id() + "\""));
    EXPECT_NE(std::string::npos, text.find("instanceRefs=\"" + instance->Id() + "\""));
    EXPECT_NE(std::string::npos, text.find("rootRefs=\"" + view->Id() + "\""));
    EXPECT_NE(std::string::npos, text.find("value=\"line&#10;next\""));
    EXPECT_NE(view->Id(), instance->Id());
}

// The written matrix is the transpose of the one given, so the translation moves from entries 3, 7
// and 11 to 12, 13 and 14. Both forms take the point (1, 0, 0) to (1, 3, 3): the row form adds its
// first row (0, 1, 0) to its last (1, 2, 3).
TEST(PlmXmlDocument, TransformWrittenForRowVectors)
{
    // Column-vector matrix: rotation about z by a quarter turn, translation (1, 2, 3).
    const double m[16] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    plmxml_api::Transf transform;
    transform.FromMatrix4x4(m);
    std::istringstream in(transform.text());
    std::vector<double> v;
    // Reading stops at the end or at the first text that is no number; the size check below
    // catches both too few and too many values.
    for (double x; in >> x;) v.push_back(x);
    const double expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    ASSERT_EQ(16u, v.size());
    for (int k = 0; k < 16; ++k) EXPECT_DOUBLE_EQ(expected[k], v[k]) << k;
}

TEST(PlmXmlDocument, SaveToAMissingFolderFails)
{
    plmxml60::Document document;
    plmxml_api::Result result = document.Save("/nonexistent-folder/x.plmxml", plmxml_api::Configuration());
    EXPECT_TRUE(result.IsError());
    EXPECT_FALSE(result.Message().empty());
    // A null path must also come back as an error result.
    EXPECT_TRUE(document.Save(nullptr, plmxml_api::Configuration()).IsError());
}

}  // namespace
