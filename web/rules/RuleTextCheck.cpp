/*
 * Checks one rule text in steps that share the parsed document, the metadata and a growing list of
 * errors. parse must come first, since reading, compiling and the search for duplicates return
 * false without a document. readMetadata comes next, as compile and checkReferences work on what
 * it read. The steps after parse can only lower m_passed, so a later success does not hide an
 * earlier failure, and a step that was not run does not count.
 */
#include "web/rules/RuleTextCheck.h"
#include "web/rules/RuleMessageIds.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

#include <boost/uuid/uuid_io.hpp>

#include "common/localization/LocalizedString.h"
#include "common/utils/TextConversion.h"
#include "db/access/IStoredRulesData.h"
#include "rules/definitions/RuleInfoReader.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/engine/RuleEngineSyncWrapper.h"

namespace web
{

namespace
{}  // namespace

// Neither m_errors nor m_passed is reset here, so use a new object for each text.
bool RuleTextCheck::parse(std::string_view text)
{
    // parse_default alone drops comments, and printedDocument would then lose them from the stored
    // text.
    m_parse = m_document.load_buffer(text.data(), text.size(),
                                     pugi::parse_default | pugi::parse_comments | pugi::parse_cdata);
    m_parsed = static_cast<bool>(m_parse);
    if (!m_parsed)
    {
        // The console shows where the text stops being XML.
        utils::ErrorInfo error;
        // The parser counts bytes while the error counts UTF-16 units, so the text before the
        // error is widened and measured. With one "é" (two bytes, one unit) ahead of it, byte
        // offset 12 becomes 11.
        error.offset = static_cast<std::int64_t>(
            utils::toWideReplacing(text.substr(0, std::min<std::size_t>(text.size(), m_parse.offset))).size());
        error.messages = utils::makeLocalizedMessageList(rule_messages::invalidSyntax, m_parse.description());
        m_errors.push_back(std::move(error));
    }
    return m_parsed;
}

std::string RuleTextCheck::printedDocument()
{
    // Works on the parsed document itself, so this method is not const. rule() is not disturbed by
    // a declaration because it looks for an element.
    utils::xml::ensureUtf8Declaration(m_document);
    std::ostringstream printed;
    m_document.save(printed, "", pugi::format_raw);
    return printed.str();
}

pugi::xml_node RuleTextCheck::rule() const
{
    // Skips a declaration or comments ahead of the root; without any element the result is an
    // empty node.
    return m_document.find_child([](const pugi::xml_node& node) { return node.type() == pugi::node_element; });
}

bool RuleTextCheck::readMetadata(bool refuseOldSyntax)
{
    if (!m_parsed)
        return false;
    const bool read = rules::loadRuleInfo(m_metadata, rule(), m_errors, refuseOldSyntax);
    m_passed = m_passed && read;
    return read;
}

bool RuleTextCheck::compile(rules::RuleEngineSyncWrapper& engine)
{
    if (!m_parsed)
        return false;
    utils::ErrorInfo error;
    // A copy keeps m_metadata as it was read, for checkReferences and for the caller.
    rules::RuleMetadata scratch = m_metadata;
    // The whole rule is compiled, so that the detections of a sequence or threshold count as its definition.
    const bool compiled =
        engine.hasEngine() && engine.addRule(scratch, rule(), error, true, std::nullopt, std::nullopt, std::nullopt);
    // A missing engine fails the step without adding an error, so valid() can be false while
    // errors() is empty.
    if (!compiled && !error.messages.empty())
        m_errors.push_back(std::move(error));
    m_passed = m_passed && compiled;
    return compiled;
}

bool RuleTextCheck::checkDuplicateDescriptions()
{
    if (!m_parsed)
        return false;
    bool unique = true;
    for (const pugi::xpath_node& description : m_document.select_nodes("//rule/description"))
        for (const char* name : {"explanation", "benignCauses", "maliciousCauses"})
        {
            // The bare name selects direct children of this description only.
            const pugi::xpath_node_set found = description.node().select_nodes(name);
            if (found.size() < 2)
                continue;
            unique = false;
            // One error for each repeated name, placed at the second occurrence: three
            // "explanation" elements still give one error.
            const pugi::xml_node second = found[1].node();
            utils::ErrorInfo error;
            error.offset = second.offset_debug();
            error.messages = utils::makeLocalizedMessageList(rule_messages::duplicateDescription, name);
            m_errors.push_back(std::move(error));
        }
    m_passed = m_passed && unique;
    return unique;
}

bool RuleTextCheck::checkReferences(da::IStoredRulesData& data, IReporting& reporting)
{
    std::string missing;
    for (const boost::uuids::uuid& reference : m_metadata.ruleRefs)
    {
        const auto ids = data.findRuleIdWhereGuid(reporting, reference);
        // Ids 0 and -1 count as not found, just like no result. All missing references are
        // collected into one error.
        if (ids && ids->ruleId != 0 && ids->ruleId != -1)
            continue;
        missing += (missing.empty() ? "" : ", ") + boost::uuids::to_string(reference);
    }
    if (missing.empty())
        return true;
    utils::ErrorInfo error;
    // A missing reference has no place in the text; lineOfOffset takes a negative offset as the
    // end of the text.
    error.offset = -1;
    error.messages = utils::makeLocalizedMessageList(rule_messages::referencesMissing, missing);
    m_errors.push_back(std::move(error));
    m_passed = false;
    return false;
}

std::string RuleTextCheck::renderedErrors(std::int32_t language) const
{
    utils::ErrorInfo merged;
    if (m_errors.empty() || rulez::combineParseErrors(m_errors, merged))
        return {};
    return merged.messages.renderIn(language);
}

std::int64_t RuleTextCheck::reportedOffset() const
{
    utils::ErrorInfo merged;
    // 0 is also the answer when there is nothing to report, so it does not prove an error at the
    // start.
    if (m_errors.empty() || rulez::combineParseErrors(m_errors, merged))
        return 0;
    return merged.offset;
}

std::int64_t lineOfOffset(std::string_view text, std::int64_t offset)
{
    const std::u16string wide = utils::toWideReplacing(text);
    const std::size_t end = offset < 0 ? wide.size() : std::min<std::size_t>(wide.size(), offset);
    return 1 + std::count(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(end), u'\n');
}

}  // namespace web
