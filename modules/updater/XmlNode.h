#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace xmlstore
{
enum XmlNodeType : std::int32_t
{
    XML_NODE_ELEMENT = 5,
    XML_NODE_ATTRIBUTE = 6,
    XML_NODE_CONTENT = 9,
};

// Where a node's text range lies: in the text being parsed, or in the document's own edit buffer.
enum XmlTextSource : std::int32_t
{
    kTextInput = 0,
    kTextEdit = 1,
};

// One node of a document's tree. Values are not copied into nodes: an attribute or a content node refers to a
// half-open byte range of still escaped text. The children of an element form one list holding its attributes,
// its content runs and its child elements in the order they were read or added.
struct XmlNode
{
    static constexpr std::size_t kMaxNameUnits = 49;

    std::int32_t type = 0;
    std::u16string name;
    std::int32_t textSource = kTextInput;
    std::uint64_t textStart = 0;
    std::uint64_t textEnd = 0;
    XmlNode* firstChild = nullptr;
    XmlNode* nextSibling = nullptr;
    XmlNode* parent = nullptr;
};

}  // namespace xmlstore
