#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace rulez
{

// A rule or exclusion document whose element names are lower case, so that readers and
// converters can match them exactly. An empty one (no document) is valid input everywhere.
struct RuleDocument
{
    std::unique_ptr<pugi::xml_document> document;
    pugi::xml_node node;                        // the document node: paths start above the root element
    std::shared_ptr<const std::string> source;  // keeps error positions exact

    bool empty() const noexcept { return !document; }
    void clear() noexcept
    {
        node = pugi::xml_node();
        document.reset();
        source.reset();
    }
};

// Lower-cases the name of every element (towlower per UTF-16 unit) and leaves other nodes alone.
class XmlToLowerConverter : public pugi::xml_tree_walker
{
public:
    bool for_each(pugi::xml_node& node) override;
};

// Parses a stored text (as bytes; the encoding is detected) with comments and declarations kept,
// and lower-cases its element names. Without parse the result is empty and the text is not read.
// Throws utils::xml::ParsingError for a null text or one that is not well-formed.
RuleDocument loadRuleDocument(std::string_view text, bool parse);

}  // namespace rulez
