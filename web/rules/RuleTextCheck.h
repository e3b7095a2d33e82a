#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "rules/definitions/ErrorInfo.h"
#include "rules/model/RuleMetadata.h"

class IReporting;

namespace da
{
class IStoredRulesData;
}  // namespace da
namespace rules
{
class RuleEngineSyncWrapper;
}

namespace web
{

// One rule text the console sent, checked step by step: it parses, its description and actions read, it
// compiles, its description names each text once, and the rules it refers to exist. Every problem found is
// kept in `errors`; the rule is valid only when every step that ran passed.
class RuleTextCheck
{
public:
    // Parses the text (comments and CDATA kept). False, with the parser's result kept, when it is no XML.
    bool parse(std::string_view text);
    // Reads the rule's metadata; refuseOldSyntax refuses the old "body" element.
    bool readMetadata(bool refuseOldSyntax);
    // Compiles the rule with the engine, which keeps nothing of it.
    bool compile(rules::RuleEngineSyncWrapper& engine);
    // "explanation", "benignCauses" and "maliciousCauses" may each occur once in the description.
    bool checkDuplicateDescriptions();
    // Every rule reference must name a stored rule.
    bool checkReferences(da::IStoredRulesData& data, IReporting& reporting);

    bool parsed() const noexcept { return m_parsed; }
    bool valid() const noexcept { return m_parsed && m_passed; }
    const pugi::xml_parse_result& parseResult() const noexcept { return m_parse; }
    pugi::xml_document& document() noexcept { return m_document; }
    // The document with its UTF-8 declaration, printed without indentation: the text stored for a rule
    // that parsed.
    std::string printedDocument();
    // The rule element: the document's first element.
    pugi::xml_node rule() const;
    rules::RuleMetadata& metadata() noexcept { return m_metadata; }
    const utils::ErrorInfoList& errors() const noexcept { return m_errors; }
    // The errors as one text in the language; empty without errors.
    std::string renderedErrors(std::int32_t language) const;
    // The offset (in UTF-16 units of the text) of the error the merged message reports.
    std::int64_t reportedOffset() const;

private:
    pugi::xml_document m_document;
    pugi::xml_parse_result m_parse;
    bool m_parsed = false;
    bool m_passed = true;
    rules::RuleMetadata m_metadata;
    utils::ErrorInfoList m_errors;
};

// 1 plus the line feeds before the offset (UTF-16 units) of the text; the whole text's when it lies beyond.
std::int64_t lineOfOffset(std::string_view text, std::int64_t offset);

}  // namespace web
