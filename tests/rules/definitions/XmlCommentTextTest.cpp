/*
 * Checks that xmlCommentText puts a space after a hyphen that is followed by another hyphen or by
 * the end of the text, and that the result, wrapped in comment marks and parsed, stays a single
 * comment node.
 */
#include "rules/definitions/XmlCommentText.h"

#include <gtest/gtest.h>

#include <string>

#include <pugixml.hpp>

namespace
{

TEST(XmlCommentText, SetsApartEveryHyphenThatWouldCloseOrEndAComment)
{
    // In "-->" only the first hyphen gets a space, as '>' follows the second. In "---" two are
    // followed by a hyphen and the last by the end, so all three get one.
    const struct
    {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", ""},          {"C:\\Program Files\\app", "C:\\Program Files\\app"},
        {"a-b", "a-b"},    {"a--b", "a- -b"},
        {"---", "- - - "}, {"name-", "name- "},
        {"-->", "- ->"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules::xmlCommentText(c.text), c.expected) << c.text;
}

TEST(XmlCommentText, StaysOneCommentHoldingTheWholeTextWhateverTheAgentSent)
{
    for (const std::string text : {"x -- y --> z", "-->", "a--->b"})
    {
        const std::string safe = rules::xmlCommentText(text);
        const std::string xml = "<r><!--" + safe + "--><e/></r>";
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(xml.c_str(), pugi::parse_default | pugi::parse_comments)) << xml;
        const pugi::xml_node comment = document.child("r").first_child();
        ASSERT_EQ(comment.type(), pugi::node_comment) << xml;
        EXPECT_EQ(std::string(comment.value()), safe);
        EXPECT_EQ(std::string(comment.next_sibling().name()), "e") << xml;
        EXPECT_EQ(safe.find("--"), std::string::npos) << safe;
    }
}

}  // namespace
