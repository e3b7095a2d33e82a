/*
 * Reads the descriptive part of a rule element and checks the outline of its definition without
 * compiling conditions. readRuleBody walks the children of the rule and passes each known one to
 * the reader for descriptions, definitions or actions, storing what comes back in the body. An
 * optional summary travels down through the definition checks and collects the values of simple
 * conditions; with a null summary the structure is still checked and nothing is collected. Errors
 * are thrown as ParsingError from the fail helpers, so the first one ends the reading and the body
 * may be partly filled.
 */
#include "rules/language/RuleBodyReader.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/utils/TextConversion.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/ParsingError.h"
#include "rules/definitions/RuleMessages.h"
#include "rules/definitions/RuleVocabulary.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/model/RuleActions.h"
#include "rules/providers/SignatureTypeNames.h"

namespace rulez
{
namespace
{
// Unity builds put this file beside the other readers: its helpers keep a namespace of their own.
namespace bodyReader
{

namespace bodyMessage
{
// Message ids passed to ParsingError. 265 takes two arguments, the enclosing element and the tag
// found in it; 207, 208, 210, 211, 220, 205 and 233 are thrown without any.
inline constexpr std::int32_t emptyName = 205;
inline constexpr std::int32_t actionNamedTwice = 207;
inline constexpr std::int32_t actionWithTags = 208;
inline constexpr std::int32_t actionWithoutName = 210;
inline constexpr std::int32_t noAction = 211;
inline constexpr std::int32_t emptyDefinition = 220;
inline constexpr std::int32_t operationOutsideOperations = 233;
inline constexpr std::int32_t invalidSeverity = 236;
inline constexpr std::int32_t invalidSignatureType = 237;
inline constexpr std::int32_t multipleSubexpressions = 264;
inline constexpr std::int32_t unknownTag = 265;
inline constexpr std::int32_t innerText = 266;
inline constexpr std::int32_t conditionContent = 267;
}  // namespace bodyMessage

// The body keeps only the first ten actions of the rule language, the ones an exclusion or the
// console's list of rules shows.
constexpr std::size_t bodyActionCount = 10;

using utils::xml::equalsIgnoreCase;
using utils::xml::nameEqualsIgnoreCase;

// Being noreturn, these helpers may end a function that has to return a value, as in
// parseSignatureType and parseSeverity.
[[noreturn]] void fail(std::int32_t messageId)
{
    throw utils::xml::ParsingError(messageId);
}

[[noreturn]] void fail(std::int32_t messageId, std::string argument)
{
    throw utils::xml::ParsingError(messageId, std::move(argument));
}

[[noreturn]] void fail(std::int32_t messageId, std::string first, std::string second)
{
    throw utils::xml::ParsingError(makeLocalizedMessageList(messageId, std::move(first), std::move(second)));
}

bool isComment(const pugi::xml_node& node)
{
    return node.type() == pugi::node_comment;
}

bool hasText(const pugi::xml_node& node)
{
    // Looks at the first text or CDATA child. pugixml returns an empty string and not null when
    // there is none, so the dereference holds for any node.
    return *node.text().get() != '\0';
}

std::string nameOf(const pugi::xml_node& node)
{
    return node.name();
}

// The value of an attribute whose name matches without regard to case; empty when absent.
std::u16string attributeText(const pugi::xml_node& node, std::u16string_view name)
{
    // The first matching attribute wins. Callers cannot tell an absent attribute from one with an
    // empty value.
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
        if (nameEqualsIgnoreCase(attribute.name(), name))
            return utils::toWideReplacing(attribute.value());
    return {};
}

bool isSpace(char16_t unit)
{
    return std::iswspace(static_cast<wint_t>(unit)) != 0;
}

// A decimal number read the way wcstol reads it in base 10: white space and a sign before the
// digits, anything after them. Nothing without a digit or outside 32 bits.
std::optional<std::int32_t> leadingInteger(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    const std::size_t firstDigit = i;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    {
        magnitude = magnitude * 10 + (text[i] - u'0');
        // Stops before the 64-bit value can overflow on long digit runs. The limit is 2147483648,
        // one above the largest positive value, so that -2147483648 can still be read; the same
        // digits without the minus sign are refused by the range check below.
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            return std::nullopt;
    }
    // A sign or white space alone is not a number. By contrast " 12ab" gives 12, as reading stops
    // at the first character that is not a digit.
    if (i == firstDigit)
        return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Names are tried before numbers. A number is taken as it stands, without a look at whether a
// named type has that value, and text after its digits is ignored.
std::int32_t parseSignatureType(const std::u16string& value)
{
    for (const auto& named : rules::kSignatureTypeNames)
        if (equalsIgnoreCase(value, named.name))
            return static_cast<std::int32_t>(named.value);
    if (const auto number = leadingInteger(value))
        return *number;
    fail(bodyMessage::invalidSignatureType, utils::toUtf8(value));
}

std::vector<std::u16string> splitMitreIds(const std::u16string& text)
{
    std::vector<std::u16string> ids;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t comma = text.find(u',', start);
        const std::size_t end = comma == std::u16string::npos ? text.size() : comma;
        // Each piece is trimmed but kept even when empty, so an empty text yields one empty id and
        // "b, a" yields a and b after the sort. Duplicates stay.
        ids.push_back(utils::xml::trimmed(std::u16string_view(text).substr(start, end - start)));
        if (comma == std::u16string::npos)
            break;
        start = comma + 1;
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Refuses a condition with content, then files its value in the summary. The content check comes
// before the null test so that it applies to callers without a summary too; the signature type,
// however, is parsed and can fail only when there is a summary.
void addSimpleCondition(const pugi::xml_node& condition, ExclusionSummary* summary)
{
    if (hasText(condition) || utils::xml::startsWithElement(condition))
        fail(bodyMessage::conditionContent, "condition");
    const std::u16string component = attributeText(condition, u"component");
    const std::u16string property = attributeText(condition, u"property");
    const std::u16string keyword = attributeText(condition, u"condition");
    std::u16string value = attributeText(condition, u"value");
    if (summary == nullptr)
        return;

    // Matched by property alone, whatever the component. There is one slot, so a later signature
    // type condition replaces an earlier one, and the keyword is stored beside it as written.
    if (equalsIgnoreCase(property, u"SignatureType"))
    {
        summary->signatureType = parseSignatureType(value);
        summary->signatureTypeOperator = keyword;
        return;
    }
    // Maps a component and property pair to the summary list that takes its value, through a
    // pointer to member. Supporting another list means adding a row and raising the array size.
    struct Target
    {
        std::u16string_view component;
        std::u16string_view property;
        std::vector<std::u16string> ExclusionSummary::*list;
    };
    static const std::array<Target, 7> targets{{
        {u"FileItem", u"FileName", &ExclusionSummary::fileNames},
        {u"FileItem", u"Path", &ExclusionSummary::filePaths},
        {u"ProcessInfo", u"CommandLine", &ExclusionSummary::commandLines},
        {u"Module", u"SignerName", &ExclusionSummary::signers},
        {u"Module", u"Sha1", &ExclusionSummary::sha1Hashes},
        {u"Module", u"Sha256", &ExclusionSummary::sha256Hashes},
        {u"ProcessInfo", u"ProcessOwner", &ExclusionSummary::users},
    }};
    // Conditions on other properties are dropped without an error. The return after a match
    // matters because the value has been moved into the list and must not be used again.
    for (const auto& target : targets)
    {
        if (equalsIgnoreCase(component, target.component) && equalsIgnoreCase(property, target.property))
        {
            (summary->*target.list).push_back(std::move(value));
            return;
        }
    }
}

// Descends through nested operators and passes their conditions on. The operator's type is not
// read, so values under "and", "or" and "not" all land in the same lists; children with other
// names are passed over.
void checkOperator(const pugi::xml_node& logicalOperator, ExclusionSummary* summary)
{
    if (hasText(logicalOperator))
        fail(bodyMessage::innerText, "operator");
    for (pugi::xml_node child = logicalOperator.first_child(); child; child = child.next_sibling())
    {
        if (nameEqualsIgnoreCase(child.name(), u"operator"))
            checkOperator(child, summary);
        else if (nameEqualsIgnoreCase(child.name(), u"condition"))
            addSimpleCondition(child, summary);
    }
}

void checkProcessLevel(const pugi::xml_node& level, ExclusionSummary* summary)
{
    if (hasText(level))
        fail(bodyMessage::innerText, nameOf(level));
    // Counts operators and conditions alone, so comments and unknown elements between them do not
    // trigger the error. The limit holds for the level itself; inside an operator any number may
    // follow.
    bool seen = false;
    for (pugi::xml_node child = level.first_child(); child; child = child.next_sibling())
    {
        if (isComment(child))
            continue;
        const bool isOperator = nameEqualsIgnoreCase(child.name(), u"operator");
        if (!isOperator && !nameEqualsIgnoreCase(child.name(), u"condition"))
            continue;
        if (seen)
            fail(bodyMessage::multipleSubexpressions, nameOf(level));
        seen = true;
        if (isOperator)
            checkOperator(child, summary);
        else
            addSimpleCondition(child, summary);
    }
}

// Gives bit i for entry i of the action names, so the third name yields 4, and 0 for a name not
// among the first ten. The list must hold at least ten names, since the loop indexes it without a
// size check.
std::uint16_t actionBit(std::u16string_view name)
{
    const auto& names = rules::ruleActionNames();
    for (std::size_t i = 0; i < bodyActionCount; ++i)
        if (equalsIgnoreCase(name, utils::toWideReplacing(names[i])))
            return static_cast<std::uint16_t>(1u << i);
    return 0;
}

}  // namespace bodyReader
}  // namespace

// The caller sets body.rule beforehand. Children may come in any order and unknown ones are
// ignored; when one is repeated, the later one replaces what the earlier one stored. A rule
// without a description keeps the defaults, and the check for an empty name does not run.
void readRuleBody(RuleBody& body, ExclusionSummary* summary)
{
    using namespace bodyReader;
    for (pugi::xml_node child = body.rule.first_child(); child; child = child.next_sibling())
    {
        if (isComment(child))
            continue;
        if (nameEqualsIgnoreCase(child.name(), u"description"))
        {
            // Filled apart from the body and moved in at the end, so a second description starts
            // from the defaults instead of mixing with the first, and a failure leaves the stored
            // one as it was.
            RuleBodyDescription description;
            description.element = child;
            readRuleBodyDescription(description);
            body.description = std::move(description);
        }
        else if (nameEqualsIgnoreCase(child.name(), u"definition"))
        {
            // Checked before it is stored: if the outline is wrong, the exception leaves
            // body.definition unchanged.
            checkDefinitionOutline(child, summary);
            body.definition = child;
        }
        else if (nameEqualsIgnoreCase(child.name(), u"action"))
        {
            // A single action with an unknown name gives 0 here without an error, unlike the list
            // form below.
            body.actions = readActionName(child);
        }
        else if (nameEqualsIgnoreCase(child.name(), u"actions"))
        {
            std::uint16_t collected = 0;
            for (pugi::xml_node action = child.first_child(); action; action = action.next_sibling())
            {
                if (isComment(action))
                    continue;
                if (!nameEqualsIgnoreCase(action.name(), u"action"))
                    fail(bodyMessage::unknownTag, "actions", nameOf(action));
                // Bits are combined, so actions with bits 1 and 4 give 5, and naming an action
                // twice changes nothing. The cast is needed because the operands are promoted to
                // int.
                collected = static_cast<std::uint16_t>(collected | readActionName(action));
            }
            // Reached by an empty list and also by one in which no name was recognized, since
            // unknown names add no bit.
            if (collected == 0)
                fail(bodyMessage::noAction);
            body.actions = collected;
        }
    }
}

// Expects description.element to be set and overwrites just the fields whose elements are present.
// Unlike readRuleBody it refuses unknown children, so a new description element has to be added
// here before documents may use it.
void readRuleBodyDescription(RuleBodyDescription& description)
{
    using namespace bodyReader;
    // Binds an element name to the text field it fills. Elements whose text needs converting, such
    // as "os" and "severity", are handled by the branches after the lookup.
    struct TextField
    {
        std::u16string_view element;
        std::u16string RuleBodyDescription::*field;
    };
    static constexpr std::array<TextField, 6> textFields{{
        {u"name", &RuleBodyDescription::name},
        {u"category", &RuleBodyDescription::category},
        {u"explanation", &RuleBodyDescription::explanation},
        {u"benignCauses", &RuleBodyDescription::benignCauses},
        {u"maliciousCauses", &RuleBodyDescription::maliciousCauses},
        {u"recommendedActions", &RuleBodyDescription::recommendedActions},
    }};

    for (pugi::xml_node child = description.element.first_child(); child; child = child.next_sibling())
    {
        if (isComment(child))
            continue;
        const auto field = std::find_if(textFields.begin(), textFields.end(), [&](const TextField& f) {
            return nameEqualsIgnoreCase(child.name(), f.element);
        });
        if (field != textFields.end())
            description.*(field->field) = utils::xml::wideText(child);
        else if (nameEqualsIgnoreCase(child.name(), u"os"))
            description.targetPlatform = parseOsPlatformName(utils::xml::wideText(child));
        else if (nameEqualsIgnoreCase(child.name(), u"severity"))
            description.severityScore = parseSeverity(child);
        // Rules written by the console's editor name the element "mitreAttackId"; "mitreIds" is
        // the name of the older documents.
        else if (nameEqualsIgnoreCase(child.name(), u"mitreIds") ||
                 nameEqualsIgnoreCase(child.name(), u"mitreAttackId"))
            description.mitreIds = splitMitreIds(utils::xml::wideText(child));
        else
            fail(bodyMessage::unknownTag, "description", nameOf(child));
    }
    // Tested after the loop because the name element may stand anywhere. A missing name and an
    // empty one give the same error.
    if (description.name.empty())
        fail(bodyMessage::emptyName);
}

std::int32_t parseSeverity(const pugi::xml_node& severity)
{
    using namespace bodyReader;
    const std::u16string written = utils::xml::wideText(severity);
    std::u16string text = utils::xml::trimmed(written);
    // Removes trailing null characters along with white space, so that they do not make a number
    // or a name fail to match.
    while (!text.empty() && (text.back() == u'\0' || isSpace(text.back())))
        text.pop_back();

    // Text made of digits must be a score from 1 to 100: "70" gives 70, while "0" and "101" fail.
    // Empty text also enters this branch, as all_of holds for an empty range, and fails because no
    // digit is found. "70x" goes on to the names and fails there.
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
    {
        const auto score = leadingInteger(written);
        if (score && *score >= 1 && *score <= 100)
            return *score;
        fail(bodyMessage::invalidSeverity, utils::toUtf8(written));
    }
    static constexpr std::array<std::pair<std::u16string_view, std::int32_t>, 3> names{{
        {u"Information", 20},
        {u"Warning", 55},
        {u"Threat", 85},
    }};
    for (const auto& [name, score] : names)
        if (equalsIgnoreCase(text, name))
            return score;
    fail(bodyMessage::invalidSeverity, utils::toUtf8(written));
}

// An action is named by its attribute or by its text, not both, and may not start with an element.
// An empty attribute counts as absent, so the text is used then. The result is the action's bit,
// or 0 for a name that actionBit does not find.
std::uint16_t readActionName(const pugi::xml_node& action)
{
    using namespace bodyReader;
    if (utils::xml::startsWithElement(action))
        fail(bodyMessage::actionWithTags);
    const std::u16string attribute = attributeText(action, u"name");
    const std::u16string text = utils::xml::wideText(action);
    if (!attribute.empty() && !text.empty())
        fail(bodyMessage::actionNamedTwice);
    const std::u16string& name = attribute.empty() ? text : attribute;
    if (name.empty())
        fail(bodyMessage::actionWithoutName);
    return actionBit(utils::xml::trimmed(name));
}

void checkDefinitionOutline(const pugi::xml_node& definition, ExclusionSummary* summary)
{
    using namespace bodyReader;
    static constexpr std::array<std::u16string_view, 3> levels{u"process", u"parentprocess", u"ancestor"};
    // Cleared by a process level or an "operations" element, even one without operations in it.
    // Comments and unknown elements do not count, so a definition holding nothing else is reported
    // as empty.
    bool empty = true;
    for (pugi::xml_node child = definition.first_child(); child; child = child.next_sibling())
    {
        if (isComment(child))
            continue;
        const auto level = std::find_if(levels.begin(), levels.end(), [&](std::u16string_view name) {
            return nameEqualsIgnoreCase(child.name(), name);
        });
        if (level != levels.end())
        {
            // The position in levels is the stored number: 0 for process, 1 for parentprocess, 2
            // for ancestor. Reordering the array would change it. With several levels the last one
            // stays, while the condition lists gather values from all of them.
            if (summary != nullptr)
                summary->level = static_cast<std::int32_t>(level - levels.begin());
            checkProcessLevel(child, summary);
            empty = false;
        }
        else if (nameEqualsIgnoreCase(child.name(), u"operation"))
        {
            fail(bodyMessage::operationOutsideOperations);
        }
        else if (nameEqualsIgnoreCase(child.name(), u"operations"))
        {
            // Checks the names of the direct children and goes no deeper: conditions inside an
            // operation are neither checked nor added to the summary.
            for (pugi::xml_node operation = child.first_child(); operation; operation = operation.next_sibling())
                if (!isComment(operation) && !nameEqualsIgnoreCase(operation.name(), u"operation"))
                    fail(bodyMessage::unknownTag, "operations", nameOf(operation));
            empty = false;
        }
    }
    if (empty)
        fail(bodyMessage::emptyDefinition);
}

}  // namespace rulez
