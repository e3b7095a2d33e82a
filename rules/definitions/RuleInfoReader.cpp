/*
 * Turns the XML of a rule into a RuleMetadata record and collects the problems found on the way.
 * loadRuleInfo reads the description, the actions, the malicious target, the definition and the
 * old body in a fixed order, because later steps use earlier results: the actions depend on the
 * silent flag, and the sequence or threshold depends on the actions. For many fields an absent
 * element leaves the value the record held on entry, which so acts as a default. loadRuleMetadata
 * does the same reading with an error list of its own. The smaller readers can be called alone for
 * a single value.
 */
#include "rules/definitions/RuleInfoReader.h"

#include <algorithm>
#include <cwctype>

#include "common/utils/RuleText.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "rules/definitions/RuleActionsReader.h"
#include "rules/definitions/RuleAttributes.h"
#include "rules/definitions/RuleMessages.h"
#include "rules/definitions/RuleParametersReader.h"
#include "rules/definitions/RuleVocabulary.h"
#include "rules/definitions/XmlHelpers.h"

namespace rulez
{

namespace
{

constexpr std::size_t maxNameLength = 256;
constexpr std::size_t maxCategoryLength = 255;
constexpr std::size_t maxMessageLength = 1024;

// Returns the element, or a null handle that callers test as false. Calls can be nested without a
// check in between, as in readMitreAttackIds.
pugi::xml_node child(const pugi::xml_node& node, ElementBit element)
{
    pugi::xml_node found;
    findChildElement(node, element, found);
    return found;
}

// Line feeds become spaces so that a name stays on one line wherever it is shown.
std::u16string readName(const pugi::xml_node& name)
{
    std::u16string text = utils::xml::wideText(name);
    std::replace(text.begin(), text.end(), u'\n', u' ');
    return utils::xml::trimmed(text);
}

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// An empty text counts as numeric too, since all_of holds for an empty range; readSeverity handles
// that case with its own length check.
bool isNumeric(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return std::iswdigit(static_cast<wint_t>(c)) != 0; });
}

}  // namespace

std::optional<std::int32_t> readSeverity(const pugi::xml_node& node, utils::ErrorInfoList& errors)
{
    const pugi::xml_node severity = child(node, element::severity);
    if (!severity)
        return std::nullopt;
    const std::u16string text = utils::xml::trimmed(utils::xml::wideText(severity));
    if (isNumeric(text))
    {
        // The value stays 0, which the range check refuses, for an empty text and for one of ten
        // or more digits. Nine digits fit even a 32-bit long, so stol cannot overflow. "007" gives
        // 7, while "101" is reported as an error.
        long value = 0;
        if (!text.empty() && text.size() <= 9)
            value = std::stol(utils::toUtf8(text));
        if (value >= 1 && value <= 100)
            return static_cast<std::int32_t>(value);
    }
    else
    {
        // A text that mixes digits with other characters, such as "50%", lands here, matches no
        // name and ends as an error.
        static constexpr std::array<std::pair<std::u16string_view, std::int32_t>, 3> names{
            {{u"Information", 20}, {u"Warning", 55}, {u"Threat", 85}}};
        for (const auto& [name, score] : names)
            if (utils::xml::equalsIgnoreCase(text, name))
                return score;
    }
    errors.push_back(makeErrorInfo(severity, msg::invalidSeverity, utils::toUtf8(text)));
    return std::nullopt;
}

std::vector<boost::uuids::uuid> readRuleRefs(const pugi::xml_node& ruleRefs, utils::ErrorInfoList& errors)
{
    std::vector<boost::uuids::uuid> guids;
    pugi::xml_node ruleRef;
    while (nextChildElement(ruleRefs, ruleRef, element::ruleRef))
    {
        const std::string text = ruleRef.first_child().value();
        if (const auto guid = utils::tryParseUuid(text, false))
            guids.push_back(*guid);
        else
            errors.push_back(makeErrorInfo(ruleRef, msg::invalidRuleReference, text));
    }
    return guids;
}

boost::uuids::uuid parseGuidText(std::u16string_view text, const std::function<void()>& onError)
{
    std::u16string guid = text.empty() ? std::u16string() : utils::xml::trimmed(text);
    for (char16_t& unit : guid)
        unit = static_cast<char16_t>(std::towupper(static_cast<wint_t>(unit)));
    // The length is tested first, which keeps the four index reads in range. Only the plain
    // hyphenated form passes: 32 digits without hyphens fail on the length, and so does a GUID in
    // braces, which has 38 characters.
    const bool hyphenated =
        guid.size() == 36 && guid[8] == u'-' && guid[13] == u'-' && guid[18] == u'-' && guid[23] == u'-';
    if (hyphenated)
        if (const auto parsed = utils::tryParseUuid(utils::toUtf8(guid), true))
            return *parsed;
    // parseGuidOrNil passes an empty function, which would throw std::bad_function_call if it were
    // called.
    if (onError)
        onError();
    return boost::uuids::uuid{};
}

boost::uuids::uuid parseGuidOrNil(std::u16string_view text)
{
    return parseGuidText(text, {});
}

void readDescriptionTexts(std::string& explanation, std::string& maliciousCauses, std::string& benignCauses,
                          std::string* recommendedActions, const pugi::xml_node& rule)
{
    const pugi::xml_node description = child(rule, element::description);
    if (!description)
        return;
    const auto text = [&](ElementBit element) {
        return utils::toUtf8(utils::xml::trimmed(utils::xml::wideText(child(description, element))));
    };
    explanation = text(element::explanation);
    maliciousCauses = text(element::maliciousCauses);
    benignCauses = text(element::benignCauses);
    if (recommendedActions != nullptr)
        *recommendedActions = text(element::recommendedActions);
}

std::vector<std::string> readMitreAttackIds(const pugi::xml_node& rule)
{
    const pugi::xml_node ids = child(child(rule, element::description), element::mitreAttackId);
    if (!ids)
        return {};
    return utils::splitSortedList(ids);
}

// An element without its attribute is treated like a missing element here, whereas loadRuleInfo
// picks the element first and then requires its attribute.
std::u16string getMaliciousProcess(const pugi::xml_node& rule)
{
    std::u16string kind = utils::xml::wideAttribute(child(rule, element::maliciousTarget), "name");
    if (kind.empty())
        kind = utils::xml::wideAttribute(child(rule, element::maliciousProcess), "process");
    if (kind.empty())
        return u"current";
    utils::toLowerInPlace(kind);
    return kind;
}

}  // namespace rulez

namespace rules
{

using namespace rulez;

bool loadRuleInfo(RuleMetadata& record, pugi::xml_node rule, utils::ErrorInfoList& errors, bool refuseOldSyntax,
                  std::optional<RuleActionTypes> actionsOverride, std::optional<EdrActionsConfig> actionsConfig)
{
    // A null node for the errors that are not tied to one element.
    const pugi::xml_node none;
    // A comment in front of the rule may be passed in; the loop ends at the first other node, or
    // at a null one when only comments are left.
    while (rule.type() == pugi::node_comment)
        rule = rule.next_sibling();

    if (const pugi::xml_node ruleRefs = child(rule, element::ruleRefs))
        record.ruleRefs = readRuleRefs(ruleRefs, errors);

    // Set once a name element was found, even an empty one, so that the check near the end does
    // not report the same problem twice.
    bool nameSeen = false;
    const pugi::xml_node description = child(rule, element::description);
    if (!description)
    {
        errors.push_back(makeErrorInfo(none, msg::missingTag, std::string("description")));
    }
    else
    {
        if (const pugi::xml_node category = child(description, element::category); !category)
        {
            errors.push_back(makeErrorInfo(none, msg::missingTag, std::string("category")));
        }
        else
        {
            record.category = utils::xml::trimmed(utils::xml::wideText(category));
            if (record.category.empty())
                errors.push_back(makeErrorInfo(category, msg::emptyTag, std::string("category")));
            else if (record.category.size() > maxCategoryLength)
                errors.push_back(makeErrorInfoWithNumber(category, msg::tagTooLong, "category", maxCategoryLength));
        }

        if (const pugi::xml_node name = child(description, element::name))
        {
            nameSeen = true;
            // A long name is cut without an error here, unlike a name in the old body. If the unit
            // at index 255 is the first half of a pair, the name ends up with 255 units, otherwise
            // with 256.
            std::u16string text = readName(name);
            if (text.empty())
            {
                errors.push_back(makeErrorInfo(name, msg::emptyTag, std::string("name")));
            }
            else if (text.size() > maxNameLength)
            {
                // A cut never leaves half of a surrogate pair behind.
                text.resize(isHighSurrogate(text[maxNameLength - 1]) ? maxNameLength - 1 : maxNameLength);
            }
            record.name = std::move(text);
        }

        if (const pugi::xml_node explanation = child(description, element::explanation))
            record.details = utils::xml::trimmed(utils::xml::wideText(explanation));

        if (const pugi::xml_node guid = child(description, element::guid))
            record.ruleGuid = parseGuidText(utils::xml::wideText(guid), [&] {
                errors.push_back(makeErrorInfo(guid, msg::invalidGuid, std::string("guid")));
            });

        if (const pugi::xml_node ids = child(description, element::mitreAttackId))
            for (std::string& id : utils::splitSortedList(ids))
                record.list.push_back(utils::toWideReplacing(id));

        // Nothing comes back for a missing or invalid severity, and then the record keeps its
        // former value.
        if (const auto score = readSeverity(description, errors))
            record.severity = *score;

        if (const pugi::xml_node os = child(description, element::os))
        {
            const std::u16string text = utils::xml::trimmed(utils::xml::wideText(os));
            record.os = rulez::parseOsPlatformName(text);
            if (record.os == -1)
                errors.push_back(makeErrorInfo(os, msg::unknownTargetOs, utils::toUtf8(text)));
        }

        // Text other than "true", in upper or lower case, clears the flag; without the element it
        // keeps its value. The flag must be settled before the actions are adjusted below.
        if (const pugi::xml_node silent = child(description, element::isSilent))
            record.flag = utils::xml::equalsIgnoreCase(utils::xml::trimmed(utils::xml::wideText(silent)), u"true");
    }

    utils::ErrorInfo actionError;
    std::uint32_t actions = 0;
    if (readActions(rule, actionError, actions, record.actionParameters))
        record.actions = adjustRuleActions(actions, record.flag, actionsOverride, actionsConfig);
    else
        errors.push_back(std::move(actionError));

    // maliciousTarget wins over maliciousProcess when both are present, and the attribute to read
    // changes with the element.
    pugi::xml_node target = child(rule, element::maliciousTarget);
    const char* targetAttribute = "name";
    if (!target)
    {
        target = child(rule, element::maliciousProcess);
        targetAttribute = "process";
    }
    if (!target)
    {
        record.maliciousTarget = 0;
    }
    else
    {
        std::u16string kind;
        utils::ErrorInfo attributeError;
        if (!readRequiredAttribute(kind, target, targetAttribute, attributeError))
        {
            errors.push_back(std::move(attributeError));
        }
        else
        {
            record.maliciousTarget = parseMaliciousTargetKind(kind);
            if (record.maliciousTarget == 4)
                errors.push_back(makeErrorInfo(target, msg::unknownMaliciousTarget, utils::toUtf8(kind)));
        }
    }

    const pugi::xml_node definition = child(rule, element::definition);
    if (definition)
    {
        if (const pugi::xml_node message = child(definition, element::message))
        {
            // The message is kept untrimmed. 1024 units pass; 1025 are reported, and the record's
            // message stays as it was.
            std::u16string text = utils::xml::wideText(message);
            if (text.size() <= maxMessageLength)
                record.message = std::move(text);
            else
                errors.push_back(makeErrorInfoFromNumber(message, msg::messageTooLong, maxMessageLength));
        }
        for (const ElementBit misplaced : {element::name, element::severity})
            if (const pugi::xml_node node = child(definition, misplaced))
                errors.push_back(makeErrorInfo(node, msg::invalidMarkup, std::string(elementName(misplaced)),
                                               std::string("definition")));
    }

    // Comes after the actions, since a sequence or threshold is accepted only with the incident
    // action set in record.actions.
    record.parameters = readRuleParameters(definition, record.actions, errors);

    const pugi::xml_node body = child(rule, element::body);
    if (body)
    {
        // The refusal is only an error entry: the body is still read, so its other problems are
        // reported too.
        if (refuseOldSyntax)
            errors.push_back(makeErrorInfo(none, msg::oldSyntax));
        // A severity in the body replaces the one from the description.
        if (const auto score = readSeverity(body, errors))
            record.severity = *score;
        if (const pugi::xml_node name = child(body, element::name))
        {
            nameSeen = true;
            record.name = readName(name);
            if (record.name.empty())
                errors.push_back(makeErrorInfo(none, msg::emptyTag, std::string("name")));
            else if (record.name.size() > maxNameLength)
                errors.push_back(makeErrorInfoWithNumber(none, msg::tagTooLong, "name", maxNameLength));
        }
    }
    // A name the record held on entry is enough here, so a rule without a name element can still
    // pass.
    if (!nameSeen && record.name.empty())
        errors.push_back(makeErrorInfo(none, msg::emptyTag, std::string("name")));

    if (body && definition)
        errors.push_back(makeErrorInfo(none, msg::tagsTogether, std::string("body"), std::string("definition")));

    return errors.empty();
}

bool loadRuleMetadata(RuleMetadata& record, const pugi::xml_node& rule, utils::ErrorInfo& error, bool refuseOldSyntax,
                      std::optional<RuleActionTypes> actionsOverride, std::optional<EdrActionsConfig> actionsConfig)
{
    utils::ErrorInfoList errors;
    // The result can be ignored because combineParseErrors works from the list. The list starts
    // empty here, so errors from earlier calls do not count.
    loadRuleInfo(record, rule, errors, refuseOldSyntax, actionsOverride, actionsConfig);
    return combineParseErrors(errors, error);
}

}  // namespace rules
