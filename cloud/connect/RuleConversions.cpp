#include "cloud/connect/RuleConversions.h"

#include <memory>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "quillet/incident_management/v2/types.pb.h"

namespace vq::server::connect_integration
{

namespace
{

namespace v2 = korvan::quillet::incident_management::v2;

utils::JsonValuePtr requiredMember(const utils::JsonValuePtr& object, const char* name)
{
    return utils::JsonObject::get(object, name);
}

std::string requiredStringMember(const utils::JsonValuePtr& object, const char* name)
{
    return requiredMember(object, name)->asString();
}

void addScopes(const utils::JsonValuePtr& entry, const char* name, bool groups, v2::EdrRule& rule)
{
    const utils::JsonValuePtr list = entry->asObject().find(name);
    if (!list || list->isNull())
        return;
    for (const utils::JsonValuePtr& target : list->asArray().elements())
    {
        const std::string uuid = requiredStringMember(target, "targetUuid");
        v2::EdrRuleScope* scope = rule.add_scopes();
        if (groups)
            scope->set_device_group_uuid(uuid);
        else
            scope->set_device_uuid(uuid);
    }
}

}  // namespace

int severityLevelFromScore(std::int64_t score) noexcept
{
    if (score <= 0 || score > 100)
        return 0;
    if (score <= 20)
        return 20;
    if (score <= 39)
        return 30;
    if (score <= 55)
        return 40;
    if (score <= 69)
        return 50;
    return 60;
}

std::optional<SeverityRange> severityRangeOfLevel(int level) noexcept
{
    switch (level)
    {
    case 20:
        return SeverityRange{0, 20};
    case 30:
        return SeverityRange{20, 39};
    case 40:
        return SeverityRange{39, 55};
    case 50:
        return SeverityRange{55, 69};
    case 60:
        return SeverityRange{69, 100};
    default:
        return std::nullopt;
    }
}

void edrRuleFromJson(const utils::JsonValuePtr& entry, v2::EdrRule& rule)
{
    rule.set_uuid(requiredStringMember(entry, "uuid"));
    rule.set_display_name(requiredStringMember(entry, "name"));
    const std::int64_t score = requiredMember(entry, "severityScore")->asInt();
    rule.set_severity_score(static_cast<std::uint32_t>(score));
    rule.set_severity_level(
        static_cast<korvan::quillet::well_known_types::v1::SeverityLevel>(severityLevelFromScore(score)));
    rule.set_author_uuid(requiredStringMember(entry, "authorUuid"));
    const utils::JsonValuePtr enabled = requiredMember(entry, "enabled");
    if (enabled->kind() != utils::JsonValue::True && enabled->kind() != utils::JsonValue::False)
        throw utils::JsonParserError(0, "The value can not be converted to bool type");
    rule.set_enabled(enabled->kind() == utils::JsonValue::True);
    rule.set_xml_definition(requiredStringMember(entry, "ruleBody"));
    addScopes(entry, "targetGroups", true, rule);
    addScopes(entry, "targetMachines", false, rule);
}

RuleListPage edrRulesFromListReply(const utils::JsonValuePtr& reply)
{
    RuleListPage page;
    for (const utils::JsonValuePtr& entry : requiredMember(reply, "value")->asArray().elements())
    {
        const std::int64_t id = requiredMember(entry, "id")->asInt();
        page.lastFamilyId = std::max(page.lastFamilyId, id);
        edrRuleFromJson(entry, page.rules.emplace_back());
    }
    return page;
}

std::string makeRuleBodyJson(const std::string& xml, const std::vector<const v2::EdrRuleScope*>& scopes)
{
    auto body = std::make_shared<utils::JsonObject>();
    body->set("body", utils::JsonValue::makeString(xml));
    if (!scopes.empty())
    {
        auto targets = std::make_shared<utils::JsonArray>();
        for (const v2::EdrRuleScope* scope : scopes)
            targets->elements().push_back(utils::JsonValue::makeString(
                scope->has_device_uuid() ? scope->device_uuid() : scope->device_group_uuid()));
        body->set("targetUuids", targets);
    }
    return utils::JsonValue::writeShared(body);
}

}  // namespace vq::server::connect_integration
