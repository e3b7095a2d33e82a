#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <pugixml.hpp>

#include "rules/definitions/ErrorInfo.h"

class IReporting;

namespace audit_log
{
class IAuditContext;
}
namespace da
{
class IConsoleRulesData;
class IRulesEditingData;
class IStoredRulesData;
}  // namespace da
namespace rules
{
class ITargetsForRulesAndExclusionsHandler;
class RuleEngineSyncWrapper;
struct RuleMetadata;
}  // namespace rules

namespace web
{

// Imports one "rule" element of an import file: decides under which GUID it is stored (the file's, the
// rule's own, or that of a stored rule with its name), checks it with the validation engine, and stores
// it as a new rule or a new version of the rule with that GUID, with the given targets.
class RuleImporter
{
public:
    // What the route learns of one element.
    struct Item
    {
        bool imported = false;
        bool valid = false;
        std::string name;
        std::int32_t ruleId = -1;
        utils::ErrorInfoList errors;
    };

    // Asked before a stored rule gets a new version from the file: the message that refuses it, or nothing.
    using ReplaceCheck = std::function<std::optional<utils::LocalizedString>(std::int32_t storedRuleId)>;
    // The stored rule's targets that stay whatever the file names (those its importer may not manage);
    // nothing when the stored rule has no family to read them from.
    using KeptTargets = std::function<std::optional<std::set<int>>(std::int32_t storedRuleId)>;

    struct Context
    {
        rules::RuleEngineSyncWrapper& engine;
        // The console's rules by name and id; the stored versions of rules by GUID, and their new versions.
        da::IConsoleRulesData& rules;
        da::IStoredRulesData& storedRules;
        da::IRulesEditingData& ruleEdits;
        // May be null: the targets are then only stored, not cached.
        rules::ITargetsForRulesAndExclusionsHandler* targets;
        IReporting& reporting;
        audit_log::IAuditContext* audit;
        boost::uuids::uuid accessGroupUuid;
        ReplaceCheck mayReplace;
        KeptTargets keptTargets;
    };

    // creator: nil for an element the file marks internal; givenGuid: the file's GUID, nil for none.
    RuleImporter(const Context& context, pugi::xml_node rule, const boost::uuids::uuid& creator,
                 const boost::uuids::uuid& givenGuid, std::vector<std::int32_t> targetIds, bool internal);

    // True when the element was stored; the item tells how.
    bool importRule(Item& item, bool incidentRulesEnabled);

private:
    void resolveRuleGuid(rules::RuleMetadata& metadata);
    bool storeRule(const rules::RuleMetadata& metadata, bool valid, Item& item);

    Context m_context;
    pugi::xml_node m_rule;
    boost::uuids::uuid m_creator;
    boost::uuids::uuid m_givenGuid;
    std::vector<std::int32_t> m_targetIds;
    bool m_internal;
};

}  // namespace web
