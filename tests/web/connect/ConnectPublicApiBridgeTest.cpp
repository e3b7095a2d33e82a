// What the connect API's bridge reads from a rule's XML to describe a detection without a description.
#include <gtest/gtest.h>

#include <string>

#include "web/connect/ConnectPublicApiBridge.h"

namespace
{

TEST(ConnectPublicApiBridge, ARulesExplanationDescribesItsDetections)
{
    // The bridge is built without its peers because ruleExplanation is called here with nothing
    // but the XML text.
    const web::ConnectPublicApiBridge bridge(nullptr, nullptr, {});
    struct Case
    {
        const char* what;
        std::string xml;
        std::string explanation;
    };
    // A declaration and a comment before the root do not hinder the search, and blanks around the
    // explanation are trimmed. A missing element, broken XML and empty text alike give an empty
    // string, not an exception.
    const Case cases[] = {
        {"explained",
         "<?xml version=\"1.0\"?><!-- kept --><rule><description><name>n</name>"
         "<explanation> Started from a mail attachment </explanation></description></rule>",
         "Started from a mail attachment"},
        {"no explanation", "<rule><description><name>n</name></description></rule>", ""},
        {"no description", "<rule><definition/></rule>", ""},
        {"not XML", "<rule><description>", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bridge.ruleExplanation(c.xml), c.explanation) << c.what;
}

}  // namespace
