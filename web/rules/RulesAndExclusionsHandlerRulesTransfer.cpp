/*
 * Carries rules out of the store into a file and back again. Export runs the request's selection
 * through the grid, collects id, text and metadata for each row, and builds the file once every
 * row has been read. Import settles the group and the right first, parses the upload into items,
 * and lets a RuleImporter store each item that passes the internal-rule and target checks. A bad
 * item does not stop the others: its errors join a summary of counts that forms the reply. Both
 * directions share the convention that a nil creator uuid means an internal rule.
 */
#include <cstdint>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <pugixml.hpp>

#include "common/localization/LocalizedMessageText.h"
#include "common/localization/LocalizedString.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IObjectTagsData.h"
#include "db/access/IObjectTargetsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/Rule.h"
#include "db/groups/IGroupsManager.h"
#include "db/statements/SqlStatementId.h"
#include "rules/definitions/RuleContainers.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/HandlerCapabilityRuleHelper.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/http/ErrorReplies.h"
#include "web/rules/ExportFileReply.h"
#include "web/rules/RuleImporter.h"
#include "web/rules/RuleMessageIds.h"
#include "web/rules/RulesAndExclusionsHandler.h"

namespace web
{

namespace
{

// The right comes back by value, so a caller that needs a span over it must first keep it in a
// local, as importRules does with importRight.
taliso::AccessRight importExportRules(std::int32_t type)
{
    return taliso::AccessRight{rights::importExportRules, type};
}

// The import summary: {"success", "totalImportedCount", "validImportedCount", "notImportedCount", "errorInfo"}.
HttpReply importSummaryReply(bool success, std::uint32_t imported, std::uint32_t valid, std::uint32_t notImported,
                             const utils::ErrorInfoList& errors, std::int32_t language)
{
    utils::ErrorInfo merged;
    const bool noErrors = errors.empty() || rulez::combineParseErrors(errors, merged);
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("success").writeRaw(success ? "true" : "false");
    json.writeName("totalImportedCount").writeNumber(imported);
    json.writeName("validImportedCount").writeNumber(valid);
    json.writeName("notImportedCount").writeNumber(notImported);
    json.writeName("errorInfo").beginObject();
    json.writeName("line").writeNumber(noErrors ? 0 : merged.offset);
    json.writeName("message").writeString(noErrors ? std::string() : merged.messages.renderIn(language));
    json.endObject();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace

HttpReply RulesAndExclusionsHandler::exportRules(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("exportRules");
    const utils::JsonValuePtr document = parseJsonBody(body);
    if (!document || !document->isObject())
    {
        m_c.reporting.error("Cannot get filters from the request.");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const auto [consoleRules, storedRules, ruleTargets] =
        m_c.data.createData<da::IConsoleRulesData, da::IStoredRulesData, da::IObjectTargetsData>(token);
    std::vector<std::tuple<std::int64_t, std::string, rulez::MetadataMap>> items;
    std::string fileName;
    bool everyRuleRead = true;
    // The lambda runs for each selected row and cannot end the export by itself, so it records
    // trouble in everyRuleRead and returns. The flag is examined after the selection's own status,
    // since a selection that failed has its own answer.
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = m_c.grid.executeOnSelection(
        document, token, dbc::sqlStatement<"rules">(), importExportRules(taliso::AccessType::Read),
        [&](std::int64_t rowId) {
            const auto ruleId = static_cast<std::int32_t>(rowId);
            const std::optional<da::Rule> stored = consoleRules->getRule(ruleId);
            // Inside the lambda this name hides the request body. The assignment in the condition
            // below loads the text only when the rule's record was found, and either miss marks
            // the export as incomplete.
            std::optional<std::string> body;
            if (!stored || !(body = storedRules->getRuleBody(ruleId)))
            {
                everyRuleRead = false;
                return;
            }
            const da::Rule& rule = *stored;
            std::string& text = *body;
            // The first rule with a non-empty name names the file: for rules called "", "A" and
            // "B" the result is "A". It stays empty when no rule has a name.
            if (fileName.empty())
                fileName = rule.name;
            rulez::MetadataMap metadata;
            // The internal mark is derived from the nil creator rather than stored separately;
            // importRules turns it back into a nil creator when it builds the importer.
            metadata.emplace(u"isInternal", rule.creatorUuid.is_nil() ? u"true" : u"false");
            metadata.emplace(u"guid", utils::toWideReplacing(utils::toUuidString(rule.guid)));
            std::vector<boost::uuids::uuid> targets;
            // Targets belong to the rule family, not to a single version, hence the family id in
            // both branches. Without the ruleTargets service the group ids are translated through
            // the group tree, and ids with no node there are left out.
            if (m_c.ruleTargets)
                targets = m_c.ruleTargets->getRuleFamilyTargetUuids(rule.ruleFamilyId);
            else
            {
                for (const int groupId :
                     ruleTargets->getTargetsForObject(ah::DatabaseObjectType::Rule, rule.ruleFamilyId))
                    if (const groups::INodePtr node = m_c.access.groups.findById(groupId))
                        targets.push_back(node->name().uuid);
            }
            for (const boost::uuids::uuid& target : targets)
                metadata.emplace(u"target", utils::toWideReplacing(utils::toUuidString(target)));
            // The text is moved out of the optional, so this must remain the last use of it in the
            // lambda.
            items.emplace_back(ruleId, std::move(text), std::move(metadata));
        });
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    // A rule left out of the file would look exported to the analyst.
    if (!everyRuleRead)
    {
        m_c.reporting.error("Cannot export rules: a selected rule could not be read");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    return exportFileReply(items, rulez::ruleContainerNames(), fileName, m_c.reporting);
}

HttpReply RulesAndExclusionsHandler::importRules(const HttpRequest& request, HttpRequestBodyView body,
                                                 const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("importRules");
    const std::int32_t language = languageOf(token);
    if (body.empty())
    {
        utils::JsonSerializer json(true);
        json.beginObject();
        json.writeName("message").writeString(utils::localizedMessageText(rule_messages::noBody, language));
        json.endObject();
        return HttpReply::jsonReply(400, json.takeText());
    }
    // Kept in a named local because the span passed to mayAccess points at it.
    const taliso::AccessRight importRight = importExportRules(taliso::AccessType::Write);
    const std::int32_t group = newObjectsGroup(token, importRight);
    if (group == -1)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (!mayAccess(group, token, std::span<const taliso::AccessRight>(&importRight, 1)))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    // The node is resolved up front because its uuid goes into the importer's context; a group
    // that has vanished ends the request before any rule is touched.
    const groups::INodePtr groupNode = m_c.access.groups.findById(group);
    if (!groupNode)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);

    // The copy gives the parser, the search for a rules tag and the error path one stable text.
    // parse_default drops processing instructions, so parse_pi is added to keep them in the tree
    // that readRuleTargetsDocument receives.
    const std::string text(body.text());
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_pi);
    if (!parsed)
    {
        // Tells a damaged export from a hand-written rule. Case is ignored, so "<Rules>" or
        // "<rules version='1'>" counts as an export and is refused with nothing stored, while a
        // text that merely holds "<rule>" does not match and goes on to newRule.
        static const std::regex exportStart("<rules((.*)>|>)", std::regex::icase);
        if (std::regex_search(text, exportStart))
        {
            m_c.reporting.error("Cannot import rule! Parse error: \"{}\", position: {}", parsed.description(),
                                parsed.offset);
            utils::JsonSerializer json(true);
            json.beginObject();
            json.writeName("message").writeString(utils::localizedMessageText(rule_messages::brokenFile, language));
            json.endObject();
            return HttpReply::jsonReply(400, json.takeText());
        }
        // A hand-written rule: kept as an invalid rule for the analyst to mend.
        const HttpReply stored = newRule(request, body, token, audit);
        // newRule makes its own checks, with the create and manage right instead of the import
        // right. Its status becomes the counts: 200 gives one imported and none valid, any other
        // status gives one not imported. Success is false in both cases, because the text did not
        // parse.
        utils::ErrorInfoList errors{utils::ErrorInfo{
            0, utils::makeLocalizedMessageList(rule_messages::invalidSyntax, parsed.description()), 0}};
        return importSummaryReply(false, stored.getStatus() == 200 ? 1 : 0, 0, stored.getStatus() == 200 ? 0 : 1,
                                  errors, language);
    }

    const auto [consoleRules, storedRules, ruleEdits, objectTags] =
        m_c.data.createData<da::IConsoleRulesData, da::IStoredRulesData, da::IRulesEditingData, da::IObjectTagsData>(
            token);
    const rulez::RuleTargetsDocument file = rulez::readRuleTargetsDocument(document);
    std::uint32_t imported = 0;
    std::uint32_t validCount = 0;
    // Counting starts with the entries the reader already gave up on. With an errorCount of 1 and
    // three items of which two are imported, the summary shows 2 imported and 1 + 1 = 2 not
    // imported.
    std::uint32_t notImported = file.errorCount;
    bool success = file.success;
    utils::ErrorInfoList errors = file.errors;
    std::vector<std::int64_t> newRuleIds;
    if (file.items.empty())
        return importSummaryReply(success, imported, validCount, notImported, errors, language);

    // Asked once before the loop, so every item of a file is judged by the same answer.
    const bool internalEdition = internalRuleEditionEnabled();
    const taliso::AccessRight manage{rights::createManageRules, taliso::AccessType::Write};
    // The context refers to the data objects above, and its lambdas capture this function's locals
    // by reference, so neither it nor an importer made from it may outlive this call.
    const RuleImporter::Context context{
        m_validationEngine,
        *consoleRules,
        *storedRules,
        *ruleEdits,
        m_c.ruleTargets,
        m_c.reporting,
        &audit,
        groupNode->name().uuid,
        [&](std::int32_t storedRuleId) -> std::optional<utils::LocalizedString> {
            // Gives the reason why a stored rule must not be overwritten, or nullopt when nothing
            // speaks against it. Holding the import right is not enough here: the user also needs
            // the manage right on the stored rule's own group, and a group of -1 is refused before
            // that question is asked.
            const std::optional<da::Rule> stored = consoleRules->getRule(storedRuleId);
            if (!stored)
                return utils::makeLocalizedMessageList(rule_messages::cannotCreateRule,
                                                       "the stored rule cannot be read");
            if (stored->creatorUuid.is_nil() && !internalEdition)
                return utils::makeLocalizedMessageList(rule_messages::internalRuleNotUpdated, "");
            if (stored->accessGroupId == -1 ||
                !mayAccess(stored->accessGroupId, token, std::span<const taliso::AccessRight>(&manage, 1)))
                return utils::makeLocalizedMessageList(rule_messages::cannotCreateRule,
                                                       "access to the stored rule is denied");
            return std::nullopt;
        },
        [&](std::int32_t storedRuleId) {
            return m_c.access.targetsChecker(m_c.data).ruleTargetGroupsWithoutRight(storedRuleId, token.getUserUuid());
        }};
    for (const auto& [metadata, ruleNode] : file.items)
    {
        // These are declared inside the loop so that the internal mark, guid or targets of one
        // item cannot leak into the next.
        bool internal = false;
        boost::uuids::uuid guid{};
        std::vector<boost::uuids::uuid> targetUuids;
        utils::ErrorInfoList itemErrors;
        rulez::readRuleTargets(metadata, internal, guid, targetUuids, itemErrors);
        std::vector<std::int32_t> targets;
        // Uuids are turned into local group ids, either by the service, which is given the import
        // group as a second argument, or through the group tree, where unknown uuids are dropped.
        if (m_c.ruleTargets)
            targets = m_c.ruleTargets->toTargetIds(targetUuids, {group});
        else
            for (const boost::uuids::uuid& uuid : targetUuids)
                if (const groups::INodePtr node = m_c.access.groups.findByUuid(uuid))
                    targets.push_back(node->getId());
        // A file from another server may name groups that do not exist here. If two uuids are
        // listed and neither is found, the rule is targeted at the import group instead of at
        // nothing.
        if (targets.empty())
            targets.push_back(group);

        // The two refusals come before an importer is built, so an item stopped by them never
        // reaches the store.
        RuleImporter::Item item;
        bool stored = false;
        if (internal && !internalEdition)
            item.errors.push_back(
                utils::ErrorInfo{0, utils::makeLocalizedMessageList(rule_messages::internalRuleNotUpdated, ""), 0});
        else if (!AccessChecker::canUserAccessGroups(m_c.access.rights, m_c.access.groups, group_rights::ruleTargets(),
                                                     token, targets))
            item.errors.push_back(utils::ErrorInfo{
                0, utils::makeLocalizedMessageList(rule_messages::cannotCreateRule, "a target group is not accessible"),
                0});
        else
        {
            // The nil uuid keeps an internal rule internal after import; any other rule becomes
            // the importing user's own, whoever created it originally.
            RuleImporter importer(context, ruleNode, internal ? boost::uuids::uuid{} : token.getUserUuid().uuid(), guid,
                                  targets, internal);
            stored = importer.importRule(item, m_incidentRulesEnabled);
        }
        m_c.grid.invalidateCachedLists();
        // The importer's return value decides about success and tagging, while the counts below
        // use item.imported and item.valid. They are separate, so a rule can count as imported
        // without counting as valid.
        if (stored)
            newRuleIds.push_back(item.ruleId);
        else
        {
            // Guarantees at least one error to merge, so a failed item always leaves a message in
            // the log and in the summary.
            if (item.errors.empty())
                item.errors.push_back(utils::ErrorInfo{
                    0, utils::makeLocalizedMessageList(rule_messages::cannotCreateRule, item.name), 0});
            utils::ErrorInfo merged;
            // All errors of one item shrink to a single entry here, and importSummaryReply later
            // merges those entries once more. The log line comes before the move, which empties
            // merged.
            rulez::combineParseErrors(item.errors, merged);
            m_c.reporting.error("{}", merged.messages.render());
            errors.push_back(std::move(merged));
            success = false;
        }
        imported += item.imported ? 1 : 0;
        validCount += item.valid ? 1 : 0;
        notImported += item.imported ? 0 : 1;
    }
    // The reload and the notice to the agents happen once after the loop instead of per rule, and
    // in that order, so the agents are told after the reload was requested.
    if (m_c.ruleHelper)
        m_c.ruleHelper->reloadRulesAndExclusions(true, true);
    m_c.agents.rulesEvaluationDataChanged();
    // isStaffAccount may be unset and is tested before it is called. Only ids of items that were
    // stored are tagged, and by this time those rules are already in the store.
    if (m_c.isStaffAccount && m_c.isStaffAccount(token) &&
        !m_c.staffTags.createQolTags(ah::DatabaseObjectType::Rule, *objectTags, newRuleIds, &audit))
        return replyForErrorCode(utils::ErrorCode::Internal);
    return importSummaryReply(success, imported, validCount, notImported, errors, language);
}

}  // namespace web
