/*
 * Moves stored rules and exclusions from the database into a rule engine. loadActiveRules picks
 * the rules through the loading filter, collects the exclusions of the enabled ones and passes
 * both to loadRules, which adds rules, adds exclusions and finally links them. Each body is parsed
 * from XML and offered to the engine on its own, and a std::runtime_error there is logged and
 * costs only that one rule or exclusion.
 */
#include "rules/loading/RulesLoading.h"

#include <chrono>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "db/access/IStoredRulesData.h"
#include "rules/loading/RuleLoadingFilter.h"

namespace rules
{

namespace rules_loading_detail
{

// The administrator's switch that turns every rule into a detection: the rule reader then drops the
// response actions.
constexpr RuleActionTypes detectOnlyActions = 1;

// The returned document owns the tree, and pugixml nodes are mere handles into it, so callers keep
// it alive while the engine and the callback read it. An empty body is an error too, because it
// has no document element.
pugi::xml_document parseBody(const std::string& body)
{
    pugi::xml_document document;
    const auto result = document.load_string(body.c_str());
    if (!result)
        throw std::runtime_error(fmt::format("({}) - xml error: {}", result.offset, result.description()));
    return document;
}

// Turns the engine's refusal, a false result with details in error, into the std::runtime_error
// that the loaders catch. The messages are rendered only on refusal.
void throwOnRefusal(bool added, const utils::ErrorInfo& error)
{
    throwOnFalse(added, [&] {
        return fmt::format("error while parsing body on position {}: {}", error.offset, error.messages.render());
    });
}

std::optional<DiagnosticTask> diagnosticTaskOf(da::IStoredRulesData& dataAccess, std::int32_t ruleId)
{
    const std::optional<da::RuleDiagnosticTask> stored = dataAccess.getDiagnosticTaskByRule(ruleId);
    // A stopped task stays linked for its report; the rule loads without it.
    if (!stored || !stored->isActive)
        return std::nullopt;
    return DiagnosticTask{stored->taskId, stored->analysisUuid, true};
}

// Returns true only when the engine accepted the rule, which is what loadRules counts. Only
// std::runtime_error is handled; another kind of exception leaves the function and ends the whole
// load.
bool loadOneRule(IReporting& reporting, da::IStoredRulesData& dataAccess,
                 const utils::ConfigurationManager* configuration, IEngine& engine, std::int32_t ruleId,
                 const ExplainRuleIds& explain, bool enabled, const RuleDocumentCallback& onDocument)
{
    try
    {
        std::optional<da::RuleInfoForRulesEngine> found = dataAccess.getRuleInfoForRulesEngine(ruleId);
        throwOnFalse(found.has_value(), [] { return "Cannot load rule body"; });
        da::RuleInfoForRulesEngine& info = *found;
        // This must come before addRuleNode, which receives the override. It replaces whatever
        // override the database record carried. Without a configuration the stored value is kept.
        if (configuration && configuration->getBoolAtPath("Server.DetectOnlyMode", false))
            info.actionsOverride = detectOnlyActions;
        const auto diagnosticTask = diagnosticTaskOf(dataAccess, ruleId);
        const auto document = parseBody(info.body);
        RuleMetadata metadata;
        utils::ErrorInfo error;
        const bool added =
            engine.addRuleNode(metadata, document.document_element(), RuleId(ruleId), RuleId(info.familyId), explain,
                               error, enabled, info.actionsOverride, diagnosticTask, std::nullopt);
        throwOnRefusal(added, error);
        // Reached only after the engine took the rule, so the callback does not see a document
        // that was refused.
        onDocument(document);
        return true;
    }
    catch (const std::runtime_error& e)
    {
        reporting.errorWithException(e, "An error occurred while loading rule {}.", ruleId);
        return false;
    }
}

// Follows the same steps as loadOneRule but reports no result, so exclusions do not enter the
// count that loadRules returns.
void loadOneExclusion(IReporting& reporting, da::IStoredRulesData& dataAccess, IEngine& engine,
                      std::int32_t exclusionId, const RuleDocumentCallback& onDocument)
{
    try
    {
        const auto stored = dataAccess.getExclusion(exclusionId);
        throwOnFalse(stored.has_value(), [] { return "Cannot load exclusion body"; });
        const da::Exclusion& exclusion = stored->exclusion;
        const std::string& body = stored->xml;
        const auto document = parseBody(body);
        RuleMetadata metadata;
        utils::ErrorInfo error;
        const bool added = engine.addExclusion(metadata, document.document_element(), RuleId(exclusionId),
                                               RuleId(std::int32_t{-1}), error, exclusion.enabled);
        throwOnRefusal(added, error);
        onDocument(document);
    }
    catch (const std::runtime_error& e)
    {
        reporting.errorWithException(e, "An error occurred while loading exclusion {}", exclusionId);
    }
}

// Each id is followed by a comma, the last one too: 3 and 7 give "3,7,", and an empty list gives
// an empty text.
std::string idsWithCommas(const std::vector<std::int32_t>& ids)
{
    std::string text;
    for (const auto id : ids)
        fmt::format_to(std::back_inserter(text), "{},", id);
    return text;
}

}  // namespace rules_loading_detail

std::uint64_t loadActiveRules(IReporting& reporting, da::IStoredRulesData& dataAccess,
                              const utils::ConfigurationManager& configuration, IEngine& engine,
                              utils::ITimeSource& time)
{
    const std::vector<da::RuleStatusAndFlags> active = dataAccess.getActiveRulesStatus();

    // Creating the filter checks the setting and throws on an unsupported value, so this has to
    // happen before the engine is touched.
    const auto filter = createRuleLoadingFilter(configuration);
    std::vector<std::int32_t> toLoad;
    std::vector<std::int32_t> filteredOut;
    // With the setting at 0, an enabled rule with mask 0x1001 is loaded, while an enabled rule
    // with exactly 0x1000 and a disabled rule with 0x1001 are filtered out.
    for (const auto& rule : active)
    {
        if (filter->shouldLoad(static_cast<std::uint32_t>(rule.actions), rule.enabled))
            toLoad.push_back(rule.ruleId);
        else
            filteredOut.push_back(rule.ruleId);
    }
    const auto mode = RuleLoadingFilter::modeName(configuration.getUIntAtPath("Server.filterOutDatabaseEvents", 0));
    if (reporting.passes(Debug))
        reporting.debug("Loading {} of {} active rules in {} mode. Filtered out: {}", toLoad.size(), active.size(),
                        mode, rules_loading_detail::idsWithCommas(filteredOut));

    // The list drives the exclusion queries in database order; the set gives loadRules a quick
    // lookup of the flag to pass for each rule.
    std::vector<std::int32_t> enabledList;
    std::unordered_set<std::int32_t> enabledIds;
    for (const auto& rule : active)
        if (rule.enabled)
        {
            enabledList.push_back(rule.ruleId);
            enabledIds.insert(rule.ruleId);
        }
    // Disabled rules that are loaded only store events: an exclusion has nothing to suppress there.
    const auto exclusions = loadRuleExclusions(reporting, dataAccess, enabledList);
    return loadRules(reporting, dataAccess, &configuration, engine, time, toLoad, enabledIds, exclusions, {});
}

// Makes one query per rule. A rule id given twice keeps its first entry, because emplace does not
// overwrite.
ExclusionsByRule loadRuleExclusions(IReporting&, da::IStoredRulesData& dataAccess,
                                    const std::vector<std::int32_t>& ruleIds)
{
    ExclusionsByRule byRule;
    for (const auto ruleId : ruleIds)
    {
        const std::vector<int> ids = dataAccess.getExclusionsIdsForRule(ruleId);
        if (!ids.empty())
            byRule.emplace(ruleId, std::vector<std::int32_t>(ids.begin(), ids.end()));
    }
    return byRule;
}

ExplainRuleIds readExplainRuleIds(IReporting& reporting, const utils::ConfigurationManager* configuration)
{
    ExplainRuleIds explain;
    if (!configuration)
        return explain;
    const auto value = configuration->findStringAtPath("Server.Explain");
    if (!value)
        return explain;
    // The loop cuts views out of the setting's text, so value has to stay alive until it ends. For
    // "A,,B" the pieces are "A", an empty one that is skipped, and "B"; after "B" no comma is
    // found, rest becomes empty and the loop ends.
    std::string_view rest(*value);
    while (!rest.empty())
    {
        const auto comma = rest.find(',');
        const auto piece = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        // "a,,b" or a trailing comma names no rule; an empty entry must not stop the list.
        if (piece.empty())
            continue;
        try
        {
            explain.insert(utils::parseUuid(piece));
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(reporting, "Cannot parse Server.Explain entry");
            // Ids read before the bad entry stay in the result; the ones after it are not looked
            // at.
            break;
        }
    }
    return explain;
}

std::uint64_t loadRules(IReporting& reporting, da::IStoredRulesData& dataAccess,
                        const utils::ConfigurationManager* configuration, IEngine& engine, utils::ITimeSource& time,
                        const std::vector<std::int32_t>& ruleIds, const std::unordered_set<std::int32_t>& enabledIds,
                        const ExclusionsByRule& exclusionsByRule, const RuleDocumentCallback& onDocument)
{
    const auto started = time.steadyNow();
    const auto explain = readExplainRuleIds(reporting, configuration);
    const RuleDocumentCallback callback = onDocument ? onDocument : [](const pugi::xml_document&) {};

    std::uint64_t added = 0;
    // A rule missing from enabledIds is still added, but as disabled.
    for (const auto ruleId : ruleIds)
        if (rules_loading_detail::loadOneRule(reporting, dataAccess, configuration, engine, ruleId, explain,
                                              enabledIds.contains(ruleId), callback))
            ++added;

    // Rules can share exclusions, so the ids are merged first. With rule 4 linked to 10 and 11 and
    // rule 9 linked to 10, the set holds 10 and 11, and exclusion 10 is added once.
    std::unordered_set<std::int32_t> exclusionIds;
    for (const auto& [ruleId, ids] : exclusionsByRule)
        exclusionIds.insert(ids.begin(), ids.end());
    for (const auto exclusionId : exclusionIds)
        rules_loading_detail::loadOneExclusion(reporting, dataAccess, engine, exclusionId, callback);

    // Linking passes ids only, so it comes after both kinds have been added. A failure is logged
    // for its rule and the remaining rules are still linked.
    for (const auto& [ruleId, ids] : exclusionsByRule)
    {
        const std::vector<RuleId> attached(ids.begin(), ids.end());
        if (!engine.attachExclusions(RuleId(ruleId), attached))
            reporting.error("Failed adding some exclusion to rule {}", ruleId);
    }

    const auto statistics = engine.getStatistics();
    if (reporting.passes(Debug))
    {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(time.steadyNow() - started);
        reporting.debug("{} rules ({}/{} conditions) loaded in {}ms. ", added, statistics.comparators,
                        statistics.conditions, elapsed.count());
    }
    return added;
}

}  // namespace rules
