// JSON document descriptions: what each schema field becomes, and the errors that name
// where a description is wrong.
#include "platform/apprentice/apprentice_document.h"

#include <gtest/gtest.h>

TEST(ApprenticeJson, ReadsDocumentTypeAndMigrationFields) {
    apprentice_document document;
    std::string error;
    ASSERT_EQ(apprentice_parse_json(R"({"type": "assembly", "needs_migration": true, "saved_revision": 16})",
                                    "/m/top.iam", &document, &error),
              0)
        << error;
    EXPECT_EQ(document.document_type, APPRENTICE_DOCUMENT_ASSEMBLY);
    EXPECT_TRUE(document.needs_migration);
    EXPECT_EQ(document.saved_revision, 16);
    EXPECT_EQ(document.path, "/m/top.iam");
}
