#include "rules/definitions/ExclusionRequest.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/utils/TextConversion.h"
#include "rules/conditions/EComparisonOperator.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/language/OperatorKeywords.h"
#include "rules/model/EOperationType.h"

namespace rulez
{

namespace exclusion_request_detail
{

constexpr std::int32_t kMessageText = 298;

using Op = rules::EOperationType;

// What each event type of the simple editor stands for.
const std::vector<Op>& operationsOfEventType(std::int64_t eventType)
{
    static const std::array<std::vector<Op>, 5> table = {{
        {Op::WriteFile, Op::DeleteFile, Op::RenameFile, Op::TruncateFile, Op::ReadFile, Op::CreateNamedPipe},
        {Op::TcpIpConnect, Op::TcpIpAccept, Op::TcpIpProtocolIdentified},
        {Op::RegSetValue, Op::RegDeleteKey, Op::RegDeleteValue, Op::RegRenameKey},
        {Op::HttpRequest},
        {Op::DnsRequest},
    }};
    static const std::vector<Op> none;
    return eventType >= 0 && eventType < static_cast<std::int64_t>(table.size())
               ? table[static_cast<std::size_t>(eventType)]
               : none;
}

std::string trim(std::string_view text)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

void complain(utils::LocalizedString& errors, const char* text)
{
    utils::addLocalizedMessageWithArgument(errors, kMessageText, text);
}

utils::JsonValuePtr member(const utils::JsonValuePtr& object, const char* name)
{
    if (!object || !object->isObject())
        return {};
    return object->asObject().find(name);
}

// The keyword, lower-cased, when the rule language knows it as a condition; empty otherwise.
std::string conditionKeyword(const std::string& text)
{
    std::string lowered = trim(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (int op = 0; op <= static_cast<int>(rules::EComparisonOperator::In); ++op)
    {
        const auto& pair = rules::operatorKeywordPair(static_cast<rules::EComparisonOperator>(op));
        if (lowered == utils::toUtf8(pair.positive) || lowered == utils::toUtf8(pair.negative))
            return lowered;
    }
    return {};
}

// The one "definition" element of an advanced text, printed again: whatever else the text holds (a
// second element, text, a declaration or a processing instruction) would otherwise go into the stored
// rule unchecked. Empty when the text is not exactly that.
std::optional<std::string> normalisedAdvancedDefinition(const std::string& text)
{
    pugi::xml_document fragment;
    const auto parsed =
        fragment.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8);
    if (!parsed)
        return std::nullopt;
    pugi::xml_node definition;
    for (const pugi::xml_node child : fragment.children())
    {
        if (child.type() == pugi::node_comment)
            continue;
        if (child.type() != pugi::node_element || definition)
            return std::nullopt;
        definition = child;
    }
    if (!definition || !utils::xml::nameEqualsIgnoreCase(definition.name(), u"definition"))
        return std::nullopt;
    return utils::xml::nodeToString(definition, "", pugi::format_raw);
}

}  // namespace exclusion_request_detail

std::vector<std::string> readTextList(const utils::JsonValuePtr& object, const char* key)
{
    std::vector<std::string> texts;
    const utils::JsonValuePtr list = exclusion_request_detail::member(object, key);
    if (!list || !list->isArray())
        return texts;
    for (const utils::JsonValuePtr& item : list->asArray().elements())
        texts.push_back(exclusion_request_detail::trim(item->asString()));
    return texts;
}

da::ExclusionConditionGroup readConditionGroup(const utils::JsonValuePtr& group)
{
    using exclusion_request_detail::member;
    da::ExclusionConditionGroup read;
    if (const auto signType = member(group, "signType"); signType && signType->kind() == utils::JsonValue::Int)
        read.signType = static_cast<std::int32_t>(signType->intValue());
    if (const auto op = member(group, "signTypeOperator"))
        read.signTypeOperator = op->asString();
    read.fileNames = readTextList(group, "fileNames");
    read.filePaths = readTextList(group, "filePaths");
    read.cmdLines = readTextList(group, "cmdLines");
    read.signers = readTextList(group, "signers");
    read.sha1Hashes = readTextList(group, "sha1Hashes");
    read.sha256Hashes = readTextList(group, "sha256Hashes");
    read.users = readTextList(group, "users");
    return read;
}

da::ExclusionSimpleDefinition readSimpleDefinition(const utils::JsonValuePtr& simple)
{
    using exclusion_request_detail::member;
    da::ExclusionSimpleDefinition read;
    da::ExclusionConditionGroup* groups[] = {&read.process, &read.parentProcess, &read.ancestor};
    const char* names[] = {"0", "1", "2"};
    for (int n = 0; n < 3; ++n)
        if (const auto group = member(simple, names[n]))
            *groups[n] = readConditionGroup(group);
    if (const auto eventTypes = member(simple, "eventTypes"); eventTypes && eventTypes->isArray())
        for (const utils::JsonValuePtr& item : eventTypes->asArray().elements())
            for (const rules::EOperationType operation : exclusion_request_detail::operationsOfEventType(item->asInt()))
                read.operations.push_back(static_cast<std::uint8_t>(operation));
    return read;
}

std::optional<da::ExclusionDefinition> readExclusionDefinition(const utils::JsonValuePtr& request,
                                                               utils::LocalizedString& errors)
{
    using namespace exclusion_request_detail;
    const utils::JsonValuePtr definition = member(request, "definition");
    if (!definition)
    {
        complain(errors, "Definition parameter is missing.");
        return std::nullopt;
    }
    const utils::JsonValuePtr name = member(definition, "name");
    if (!name)
    {
        complain(errors, "Name parameter is missing.");
        return std::nullopt;
    }
    da::ExclusionDefinition read;
    read.name = trim(name->asString());
    if (read.name.empty())
    {
        complain(errors, "Name parameter cannot be empty.");
        return std::nullopt;
    }
    if (const auto comment = member(definition, "comment"))
        read.comment = comment->asString();
    if (const auto advanced = member(definition, "isAdvanced"))
        read.isAdvanced = advanced->asBool();
    if (read.isAdvanced)
    {
        if (const auto text = member(definition, "advancedDefinition"))
        {
            const std::string given = text->asString();
            if (!trim(given).empty())
            {
                const auto normalised = normalisedAdvancedDefinition(given);
                if (!normalised)
                {
                    complain(errors, "Advanced definition must be exactly one definition element.");
                    return std::nullopt;
                }
                read.advancedDefinition = *normalised;
            }
        }
        return read;
    }
    const utils::JsonValuePtr simple = member(definition, "simpleDefinition");
    if (!simple)
    {
        complain(errors, "Simple definition is obligatory when not using advanced editor.");
        return std::nullopt;
    }
    read.simpleDefinition = readSimpleDefinition(simple);
    for (da::ExclusionConditionGroup* group :
         {&read.simpleDefinition.process, &read.simpleDefinition.parentProcess, &read.simpleDefinition.ancestor})
    {
        if (!group->signType)
            continue;
        // Written into the rule's XML: only a condition keyword of the language may stand there.
        const std::string keyword = conditionKeyword(group->signTypeOperator.empty() ? "is" : group->signTypeOperator);
        if (keyword.empty())
        {
            complain(errors, "Signature type operator is not valid.");
            return std::nullopt;
        }
        group->signTypeOperator = keyword;
    }
    return read;
}

bool readExclusionRequest(const utils::JsonValuePtr& request, da::Exclusion& exclusion, utils::LocalizedString& errors)
{
    using exclusion_request_detail::member;
    auto definition = readExclusionDefinition(request, errors);
    if (!definition)
        return false;
    exclusion.definition = std::move(*definition);
    exclusion.definition.category = "Exclusion";
    const auto id = member(request, "id");
    exclusion.id = id ? static_cast<std::int32_t>(id->asInt()) : -1;
    const auto enabled = member(request, "enabled");
    exclusion.enabled = enabled ? enabled->asBool() : true;
    if (const auto families = member(request, "ruleFamilyIds"); families && families->isArray())
        for (const utils::JsonValuePtr& item : families->asArray().elements())
            exclusion.ruleFamilyIds.push_back(static_cast<std::int32_t>(item->asInt()));
    return !exclusion.ruleFamilyIds.empty();
}

bool readTargetIds(const utils::JsonValuePtr& request, std::set<int>& targets)
{
    const auto list = exclusion_request_detail::member(request, "targets");
    if (!list || !list->isArray())
        return false;
    for (const utils::JsonValuePtr& item : list->asArray().elements())
        targets.insert(static_cast<int>(item->asInt()));
    return true;
}

}  // namespace rulez
