/*
 * Takes one rule element of an import file from XML to a stored rule version. importRule reads the
 * metadata, has the engine compile the rule, settles the GUID, consults the context's callbacks
 * about a rule already stored under it, and ends in storeRule. The GUID has to be settled first,
 * because the lookup, the replace check and the final update all go by it. A rule that cannot be
 * read or compiled is still stored, only marked invalid, while a refused one is not stored.
 * m_targetIds may grow on the way and is what storeRule writes in the end.
 */
#include "web/rules/RuleImporter.h"
#include "web/rules/RuleMessageIds.h"

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include <boost/uuid/random_generator.hpp>

#include "common/errors/LogCaught.h"
#include "common/localization/LocalizedString.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/Rule.h"
#include "db/access/RuleFlags.h"
#include "rules/definitions/RuleInfoReader.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "rules/engine/RuleEngineSyncWrapper.h"
#include "rules/model/RuleMetadata.h"
#include "web/rules/RuleStoreRecord.h"

namespace web
{

namespace
{

// Stands in when the metadata cannot be read, so that the item and the stored record still have a
// name.
constexpr const char* kInvalidRuleName = "<Invalid Rule Name>";

}  // namespace

RuleImporter::RuleImporter(const Context& context, pugi::xml_node rule, const boost::uuids::uuid& creator,
                           const boost::uuids::uuid& givenGuid, std::vector<std::int32_t> targetIds, bool internal)
    : m_context(context),
      m_rule(rule),
      m_creator(creator),
      m_givenGuid(givenGuid),
      m_targetIds(std::move(targetIds)),
      m_internal(internal)
{
}

bool RuleImporter::importRule(Item& item, bool incidentRulesEnabled)
{
    rules::RuleMetadata metadata;
    utils::ErrorInfoList errors;
    // The false is the refuseOldSyntax of RuleTextCheck::readMetadata: an import still accepts the
    // old "body" element.
    const bool readable = rules::loadRuleInfo(metadata, m_rule, errors, false);
    bool valid = false;
    if (readable)
    {
        utils::ErrorInfo error;
        // The engine gets a copy, so nothing it may change there reaches the GUID and name worked
        // out below.
        rules::RuleMetadata scratch = metadata;
        // Without an engine the rule counts as invalid, with no error to say why, and the import
        // goes on.
        valid = m_context.engine.hasEngine() &&
                m_context.engine.addRule(scratch, m_rule, error, true, std::nullopt, std::nullopt, std::nullopt);
        if (!valid && !error.messages.empty())
            item.errors.push_back(std::move(error));
    }
    else
    {
        utils::ErrorInfo merged;
        rulez::combineParseErrors(errors, merged);
        item.errors.push_back(std::move(merged));
        metadata.name = utils::toWideReplacing(kInvalidRuleName);
    }
    item.name = utils::toUtf8(metadata.name);
    // This test comes before any lookup or write, so a refused rule leaves the stored rules
    // untouched. It needs item.name for the log, which is why the name is set above and again
    // after resolveRuleGuid.
    if (!incidentRulesEnabled && (metadata.actions & rule_bits::reportIncident) != 0)
    {
        m_context.reporting.error("Imported rule '{}' contains action 'ReportIncident' which is no longer allowed in "
                                  "new rules",
                                  item.name);
        // assign drops the errors gathered so far: the refusal is the one thing the item reports.
        item.errors.assign(
            1, utils::ErrorInfo{0, utils::makeLocalizedMessageList(rule_messages::incidentRulesEnded, ""), 0});
        return false;
    }
    metadata.creatorUuid = m_creator;
    resolveRuleGuid(metadata);
    // Taken again because resolveRuleGuid may have renamed the rule.
    item.name = utils::toUtf8(metadata.name);
    // A file must not take over a stored rule its importer could not change by hand.
    std::int32_t existingId = 0;
    // existingId stays 0 for a GUID not stored yet, and both checks below are then skipped.
    if (const auto ids = m_context.storedRules.findRuleIdWhereGuid(m_context.reporting, metadata.ruleGuid))
        existingId = ids->ruleId;
    if (existingId > 0 && m_context.mayReplace)
        if (std::optional<utils::LocalizedString> refusal = m_context.mayReplace(existingId))
        {
            item.errors.assign(1, utils::ErrorInfo{0, std::move(*refusal), 0});
            return false;
        }
    if (existingId > 0 && m_context.keptTargets)
    {
        const std::optional<std::set<int>> kept = m_context.keptTargets(existingId);
        // An empty set is fine and adds nothing. No set at all means the targets to keep are
        // unknown, so the rule is refused rather than stored with the file's targets alone.
        if (!kept)
        {
            item.errors.assign(1, utils::ErrorInfo{0,
                                                   utils::makeLocalizedMessageList(rule_messages::cannotCreateRule,
                                                                                   "the stored rule cannot be read"),
                                                   0});
            return false;
        }
        // A union without duplicates: file targets 3 and 5 with kept targets 5 and 8 give 3, 5, 8.
        for (const int group : *kept)
            if (std::find(m_targetIds.begin(), m_targetIds.end(), group) == m_targetIds.end())
                m_targetIds.push_back(group);
    }
    return storeRule(metadata, valid, item);
}

// The first source that yields a GUID wins: the one given for the element, the rule's own, that of
// a stored rule with the same name, and last a random one.
void RuleImporter::resolveRuleGuid(rules::RuleMetadata& metadata)
{
    if (!m_givenGuid.is_nil())
    {
        metadata.ruleGuid = m_givenGuid;
        return;
    }
    if (!metadata.ruleGuid.is_nil())
        return;
    // An internal element skips the search by name, so without a GUID of its own it becomes a new
    // rule.
    const std::optional<std::int32_t> sameName =
        m_internal ? std::nullopt : m_context.rules.checkIfRuleExists(utils::toUtf8(metadata.name));
    const std::optional<da::Rule> stored = sameName ? m_context.rules.getRule(*sameName) : std::nullopt;
    if (!stored)
    {
        metadata.ruleGuid = boost::uuids::random_generator()();
        return;
    }
    const da::Rule& existing = *stored;
    if (!existing.creatorUuid.is_nil())
    {
        // A user rule of that name: the file brings its next version.
        metadata.ruleGuid = existing.guid;
        return;
    }
    // A built-in rule of that name stays as it is; the file's rule goes beside it.
    const std::string modified = existing.name + " (modified)";
    // Importing "Login" beside a built-in "Login" creates "Login (modified)"; importing it again
    // finds that rule here and adds a version to it instead of a third rule.
    const std::optional<std::int32_t> modifiedId = m_context.rules.checkIfRuleExists(modified);
    if (const std::optional<da::Rule> renamed = modifiedId ? m_context.rules.getRule(*modifiedId) : std::nullopt)
        metadata.ruleGuid = renamed->guid;
    else
        metadata.ruleGuid = boost::uuids::random_generator()();
    metadata.name = utils::toWideReplacing(modified);
}

bool RuleImporter::storeRule(const rules::RuleMetadata& metadata, bool valid, Item& item)
{
    std::ostringstream printed;
    m_rule.print(printed, "\t", pugi::format_default);
    da::Rule record;
    copyRuleMetadata(metadata, record);
    // copyRuleMetadata leaves GUID and creator alone, and ruleToStore copies both from the record,
    // so they must be set in between.
    record.guid = metadata.ruleGuid;
    record.creatorUuid = m_creator;
    std::int32_t family = -1;
    try
    {
        // The silent property goes in as a separate flag, 16 or 0, because ruleToStore does not
        // carry it over.
        const sql_common::RuleIds stored = m_context.ruleEdits.updateRuleByGuid(
            ruleToStore(record, metadata, m_context.accessGroupUuid), printed.str(), valid, m_targetIds,
            da::RuleFlags(metadata.isSilent() ? rule_bits::silentRuleFlag : 0), true, m_context.audit, boost::none);
        item.ruleId = stored.ruleId;
        family = stored.ruleFamilyId;
    }
    catch (const std::exception&)
    {
        // This rule is not stored (its transaction was undone); the file's other rules are still imported.
        if (!item.errors.empty())
        {
            utils::ErrorInfo merged;
            rulez::combineParseErrors(item.errors, merged);
            m_context.reporting.error("{}", merged.messages.render());
        }
        utils::logCaughtException(m_context.reporting, fmt::format("Cannot import rule '{}'", item.name));
        return false;
    }
    // Set only after the update returned, so an item whose storing threw keeps imported at false.
    item.imported = true;
    item.valid = valid;
    // The cached targets follow the stored ones, never the reverse, and go by rule family rather
    // than by the id of this version.
    if (m_context.targets)
        m_context.targets->setRuleFamilyTargets(family, m_targetIds);
    return true;
}

}  // namespace web
