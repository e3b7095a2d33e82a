/*
 * Compiles rule and exclusion XML into shared rule objects and creates the evaluators that run
 * them. Every definition is compiled against one registry, which stores equal conditions once and
 * hands out their ids. Rules end up in an entry list and exclusions in a map, and attachExclusions
 * later links the two, so both must have been added before it is called. An evaluator gets its own
 * clones of the providers and conditions. addRulesFromXml drives the same path through the public
 * interface, making up negative ids as it goes.
 */
#include "rules/engine/RulesEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <boost/container_hash/hash.hpp>
#include <pugixml.hpp>

#include "common/config/ConfigurationManager.h"
#include "rules/conditions/ICondition.h"
#include "rules/definitions/RuleInfoReader.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/engine/DefinitionCompiler.h"
#include "rules/engine/IRuleEvaluator.h"
#include "rules/engine/RuleEntry.h"
#include "rules/engine/RuleEvaluator.h"
#include "rules/engine/RuleEvaluatorWithTargets.h"
#include "rules/language/IExpressionParserSite.h"
#include "rules/providers/IPropertiesProvider.h"
#include "rules/providers/PropertiesProviderSet.h"
#include "rules/sql/RuleSqlBuilder.h"

namespace rules
{

namespace rules_engine_detail
{

// Codes for makeErrorInfo. The first two both report an element that is not a "rule", 99 for
// exclusions and 246 for rules; 246 also covers a node without any rule child, and 247 a rule with
// neither "definition" nor "body".
constexpr std::int32_t missingDefinition = 99;
constexpr std::int32_t missingRuleDefinition = 246;
constexpr std::int32_t emptyRuleDefinition = 247;

struct RuleIdHash
{
    // Hashes only the value held, not which alternative it is. A number and a UUID may therefore
    // collide, and the map's equality check tells them apart.
    std::size_t operator()(const RuleId& id) const
    {
        if (const auto* number = std::get_if<std::int32_t>(&id))
            return std::hash<std::int32_t>{}(*number);
        return boost::hash<boost::uuids::uuid>{}(std::get<boost::uuids::uuid>(id));
    }
};

bool isComment(const pugi::xml_node& node)
{
    return node.type() == pugi::node_comment;
}

// The engine's one condition table: every condition of every rule and exclusion, each stored once.
class ConditionRegistry final : public IExpressionParserSite
{
public:
    explicit ConditionRegistry(const PropertiesProviderSet& providers) : m_providers(providers) {}

    IPropertiesProvider* findPropertiesProvider(std::u16string_view componentName) override
    {
        return m_providers.find(componentName);
    }

    // Looks for an equal condition among those with the same hash and returns its id, in which
    // case the one passed in is destroyed on return. The hash only narrows the search: different
    // conditions may share it, hence the multimap and the call to equals. Callers must use the
    // returned id and not assume that their object was kept.
    ConditionId addCondition(std::unique_ptr<ICondition> condition) override
    {
        const std::size_t hash = condition->hash();
        const auto [first, last] = m_index.equal_range(hash);
        for (auto it = first; it != last; ++it)
            if (m_table[it->second]->equals(*condition))
                return it->second;
        // The id is the table size before the push, so the sixth distinct condition gets id 5. Ids
        // are positions, so removing or reordering table elements would break those already handed
        // out.
        const auto id = static_cast<ConditionId>(m_table.size());
        m_table.push_back(std::move(condition));
        m_index.emplace(hash, id);
        return id;
    }

    const ConditionTable& table() const noexcept { return m_table; }

private:
    const PropertiesProviderSet& m_providers;
    ConditionTable m_table;
    std::unordered_multimap<std::size_t, ConditionId> m_index;
};

class Engine final : public IEngine
{
public:
    Engine(IReporting& reporting, utils::ConfigurationManager& configuration, telemetry::ITelemetryClient& telemetry,
           cloudutils::IModuleInfoCache& moduleInfo, utils::ITimeSource& time,
           std::vector<std::unique_ptr<IPropertiesProvider>> providers)
        : m_reporting(reporting),
          m_configuration(configuration),
          m_telemetry(telemetry),
          m_moduleInfo(moduleInfo),
          m_time(time),
          m_conditions(m_providers)
    {
        // The registry was bound to m_providers while it was still empty. That works because it
        // keeps a reference and looks components up only when a definition is compiled.
        for (auto& provider : providers)
            m_providers.add(std::move(provider));
    }

    // Compiles into a scratch table that is dropped on return, so no rule is stored, though
    // conditions registered on the way stay in the shared registry. Unlike the methods that add
    // rules, it also accepts a "body" element when there is no "definition".
    bool validateDefinition(RuleMetadata& metadata, const pugi::xml_node& rule, utils::ErrorInfo& error) override
    {
        pugi::xml_node definition = utils::xml::findChildIgnoreCase(rule, u"definition");
        if (!definition)
            definition = utils::xml::findChildIgnoreCase(rule, u"body");
        if (!definition)
        {
            error = rulez::makeErrorInfo(rule, emptyRuleDefinition, std::string("definition"));
            return false;
        }
        OperationConditionTable scratch;
        return DefinitionCompiler::compile(m_conditions, metadata, definition, scratch, error);
    }

    // Takes the definition element itself, not the rule around it, and compiles it with
    // default-constructed metadata.
    bool validateDefinitionWithDefaultContext(const pugi::xml_node& definition, utils::ErrorInfo& error) override
    {
        const RuleMetadata metadata;
        OperationConditionTable scratch;
        return DefinitionCompiler::compile(m_conditions, metadata, definition, scratch, error);
    }

    // Compiles without storing: the metadata is used as passed in and not loaded from the XML, and
    // the compiled rules are dropped on return. The ids of 0 therefore never reach an entry. Use
    // addRuleNode for a rule that evaluators should run.
    bool addRule(RuleMetadata& metadata, const pugi::xml_node& rule, utils::ErrorInfo& error, bool active,
                 std::optional<RuleActionTypes> actionsOverride, const std::optional<DiagnosticTask>& diagnosticTask,
                 std::optional<EdrActionsConfig> actionsConfig) override
    {
        return compileRuleNode(metadata, rule, RuleId{0}, RuleId{0}, ExplainRuleIds{}, error, active, actionsOverride,
                               diagnosticTask, actionsConfig, false);
    }

    bool addRuleNode(RuleMetadata& metadata, const pugi::xml_node& rule, const RuleId& ruleId,
                     const RuleId& ruleFamilyId, const ExplainRuleIds& explain, utils::ErrorInfo& error, bool active,
                     std::optional<RuleActionTypes> actionsOverride,
                     const std::optional<DiagnosticTask>& diagnosticTask,
                     std::optional<EdrActionsConfig> actionsConfig) override
    {
        if (!utils::xml::equalsIgnoreCase(utils::xml::wideName(rule), u"rule"))
        {
            error = rulez::makeErrorInfo(rule, missingRuleDefinition);
            return false;
        }
        return compileRuleNode(metadata, rule, ruleId, ruleFamilyId, explain, error, active, actionsOverride,
                               diagnosticTask, actionsConfig, true);
    }

    bool addExclusion(RuleMetadata& metadata, const pugi::xml_node& rule, const RuleId& exclusionId,
                      const RuleId& secondId, utils::ErrorInfo& error, bool active) override
    {
        if (!utils::xml::equalsIgnoreCase(utils::xml::wideName(rule), u"rule"))
        {
            error = rulez::makeErrorInfo(rule, missingDefinition);
            return false;
        }
        std::lock_guard lock(m_mutex);
        if (!loadRuleMetadata(metadata, rule, error))
            return false;
        const pugi::xml_node definition = utils::xml::findChildIgnoreCase(rule, u"definition");
        if (!definition)
            return false;
        OperationConditionTable table;
        if (!DefinitionCompiler::compile(m_conditions, metadata, definition, table, error))
            return false;
        // Explain level 0, and the last argument is the inverse of active, as for rules.
        auto exclusion = std::make_shared<const Rule>(exclusionId, secondId, metadata, std::move(table), 0, !active);
        // For an id that is already present, emplace keeps the earlier exclusion, and the call
        // still returns true.
        m_exclusions.emplace(exclusionId, std::move(exclusion));
        return true;
    }

    // Links exclusions stored by addExclusion to a stored rule. Unknown ids are skipped and the
    // rest still attached: for 7, 8 and 9 with 8 unknown, 7 and 9 are attached and the result is
    // false. The result is also false when no entry has the rule id, and then nothing changes.
    // Repeating a call appends the same exclusions again.
    bool attachExclusions(const RuleId& ruleId, const std::vector<RuleId>& exclusionIds) override
    {
        std::lock_guard lock(m_mutex);
        RuleEntry* entry = nullptr;
        for (auto& candidate : m_entries)
            if (candidate.rule->key() == ruleId)
            {
                entry = &candidate;
                break;
            }
        if (entry == nullptr)
            return false;
        bool all = true;
        for (const auto& id : exclusionIds)
        {
            const auto found = m_exclusions.find(id);
            if (found == m_exclusions.end())
                all = false;
            else
                entry->exclusions.push_back(found->second);
        }
        return all;
    }

    std::unique_ptr<IRuleEvaluator> createEvaluator(groups::INodePtr computer, std::int32_t targetOs,
                                                    events::IEventsConsumer& consumer) override
    {
        return createRuleEvaluator(std::move(computer), targetOs, consumer);
    }

    std::unique_ptr<IRuleEvaluator> createEvaluatorWithTargets(ITargetsForRulesAndExclusionsHandler& targets,
                                                               groups::INodePtr computer, std::int32_t targetOs,
                                                               events::IEventsConsumer& consumer) override
    {
        // The wrapper keeps a reference to the target handler, so the caller must keep that
        // handler alive as long as the evaluator.
        return std::make_unique<RuleEvaluatorWithTargets>(createRuleEvaluator(std::move(computer), targetOs, consumer),
                                                          targets);
    }

    void forEachPropertiesProvider(const std::function<void(const IPropertiesProvider&)>& callback) const override
    {
        m_providers.forEach([&](IPropertiesProvider& provider) { callback(provider); });
    }

    EngineStatistics getStatistics() const override
    {
        std::lock_guard lock(m_mutex);
        EngineStatistics statistics;
        statistics.conditions = m_conditions.table().size();
        // Comparators are a subset of the conditions, and a comparison used by many rules counts
        // once because the registry merges equal ones.
        for (const auto& condition : m_conditions.table())
            if (condition->isPropertyComparison())
                ++statistics.comparators;
        return statistics;
    }

    // Without the engine's lock: the wrapper that holds the engine serialises this with every other call.
    RuleSqlBuild buildSqlStatements(ISqlTranslationContext& context) override
    {
        return buildRuleSqlStatements(m_entries, m_conditions.table(), context, m_reporting);
    }

private:
    // Returns the concrete type because the targets wrapper needs a RuleEvaluator, not just the
    // interface.
    std::unique_ptr<RuleEvaluator> createRuleEvaluator(groups::INodePtr computer, std::int32_t targetOs,
                                                       events::IEventsConsumer& consumer)
    {
        std::lock_guard lock(m_mutex);
        // The providers are cloned first because the conditions are then cloned against that new
        // set. Only afterwards may the set be moved into the evaluator. The lock keeps rules from
        // being added between the copying of the conditions and the reading of the entries.
        PropertiesProviderSet providers = m_providers.clone();
        ConditionTable conditions;
        // Every condition was registered against these very components, so none can be missing.
        providers.cloneConditions(m_conditions.table(), conditions);
        return std::make_unique<RuleEvaluator>(m_reporting, m_configuration, m_entries, std::move(conditions),
                                               std::move(providers), std::move(computer), targetOs, consumer,
                                               m_telemetry, m_moduleInfo, m_time);
    }

    bool compileRuleNode(RuleMetadata& metadata, pugi::xml_node rule, const RuleId& ruleId, const RuleId& familyId,
                         const ExplainRuleIds& explain, utils::ErrorInfo& error, bool active,
                         std::optional<RuleActionTypes> actionsOverride,
                         const std::optional<DiagnosticTask>& diagnosticTask,
                         std::optional<EdrActionsConfig> actionsConfig, bool storing)
    {
        std::lock_guard lock(m_mutex);
        // The node is passed by value, so stepping past leading comments does not move the
        // caller's node. If nothing but comments follows, the node becomes null and no definition
        // is found below.
        while (rule && isComment(rule))
            rule = rule.next_sibling();
        // Has to come before the explain lookup, which reads the rule GUID from the metadata.
        // Without storing, the caller's metadata is taken as it is.
        if (storing && !loadRuleMetadata(metadata, rule, error, false, actionsOverride, actionsConfig))
            return false;
        const pugi::xml_node definition = utils::xml::findChildIgnoreCase(rule, u"definition");
        if (!definition)
            return false;

        // Level 1 also makes RuleSelection list the rule for every kind of event.
        const std::int32_t explainLevel = explain.contains(metadata.ruleGuid) ? 1 : 0;
        std::vector<std::shared_ptr<Rule>> compiled;
        bool ok = true;

        // A "sequence" wins over a "threshold" when both are present; with neither, the whole
        // definition compiles into a single rule.
        pugi::xml_node container = utils::xml::findChildIgnoreCase(definition, u"sequence");
        if (!container)
            container = utils::xml::findChildIgnoreCase(definition, u"threshold");
        if (container)
        {
            // Detections are collected before any is compiled because each step needs the total
            // count. Three detections get step indexes 0, 1 and 2, each with a step count of 3.
            std::vector<pugi::xml_node> detections;
            for (const pugi::xml_node& child : container.children())
                if (child.type() == pugi::node_element &&
                    utils::xml::equalsIgnoreCase(utils::xml::wideName(child), u"detection"))
                    detections.push_back(child);
            for (std::size_t step = 0; step < detections.size(); ++step)
            {
                // Each step numbers its own copy, so neither the caller's metadata nor another
                // step sees its index.
                RuleMetadata detectionMetadata = metadata;
                if (auto* sequence = std::get_if<vqr::sequence::SequenceRuleDefinition>(&detectionMetadata.parameters))
                {
                    sequence->stepIndex = static_cast<std::int32_t>(step);
                    sequence->stepCount = static_cast<std::int32_t>(detections.size());
                }
                OperationConditionTable table;
                utils::ErrorInfo detectionError;
                if (!DefinitionCompiler::compile(m_conditions, detectionMetadata, detections[step], table,
                                                 detectionError))
                {
                    // Only the first failure is reported, but later steps are still compiled. If
                    // steps 1 and 2 of 0 to 2 fail, the caller gets the error of step 1.
                    if (ok)
                        error = std::move(detectionError);
                    ok = false;
                    continue;
                }
                compiled.push_back(std::make_shared<Rule>(ruleId, familyId, detectionMetadata, std::move(table),
                                                          explainLevel, !active));
            }
        }
        else
        {
            OperationConditionTable table;
            ok = DefinitionCompiler::compile(m_conditions, metadata, definition, table, error);
            if (ok)
                compiled.push_back(
                    std::make_shared<Rule>(ruleId, familyId, metadata, std::move(table), explainLevel, !active));
        }
        // Nothing has been stored yet, so a rule with one bad step leaves no partial set of
        // entries behind.
        if (!ok)
            return false;

        // Set while the rules are still held as non-const and before any entry refers to them.
        if (diagnosticTask)
            for (auto& rule : compiled)
                rule->setExplainState(diagnosticTask);
        // The steps of one rule go in next to each other in document order, since the lock is held
        // throughout. Their exclusion lists start empty.
        if (storing)
            for (auto& rule : compiled)
                m_entries.push_back({std::move(rule), {}});
        return true;
    }

    IReporting& m_reporting;
    utils::ConfigurationManager& m_configuration;
    telemetry::ITelemetryClient& m_telemetry;
    cloudutils::IModuleInfoCache& m_moduleInfo;
    utils::ITimeSource& m_time;

    // Mutable so that the const getStatistics can take it.
    mutable std::recursive_mutex m_mutex;
    // Declared before the registry, which refers to it, and therefore destroyed after the registry
    // and its conditions.
    PropertiesProviderSet m_providers;
    ConditionRegistry m_conditions;
    RuleEntries m_entries;
    // Exclusions by id, kept for attachExclusions. Entries share ownership of the ones attached to
    // them.
    std::unordered_map<RuleId, RulePtr, RuleIdHash> m_exclusions;
};

}  // namespace rules_engine_detail

std::unique_ptr<IEngine> RulesEngine::create(IReporting& reporting, utils::ConfigurationManager& configuration,
                                             telemetry::ITelemetryClient& telemetry,
                                             cloudutils::IModuleInfoCache& moduleInfo, utils::ITimeSource& time,
                                             std::vector<std::unique_ptr<IPropertiesProvider>> providers)
{
    return std::make_unique<rules_engine_detail::Engine>(reporting, configuration, telemetry, moduleInfo, time,
                                                         std::move(providers));
}

bool RulesEngine::addRulesFromXml(IEngine& engine, const pugi::xml_node& node, utils::ErrorInfo& error)
{
    RuleMetadata metadata;
    const ExplainRuleIds noExplain;
    if (utils::xml::equalsIgnoreCase(utils::xml::wideName(node), u"rule"))
        return engine.addRuleNode(metadata, node, RuleId{-1}, RuleId{-1}, noExplain, error, true, std::nullopt,
                                  std::nullopt, std::nullopt);
    // Decremented only after a rule is added, so it doubles as the test for an empty node: two
    // rules take -1 and -2 and leave it at -3.
    std::int32_t next = -1;
    for (const pugi::xml_node& child : node.children())
    {
        if (child.type() != pugi::node_element || !utils::xml::equalsIgnoreCase(utils::xml::wideName(child), u"rule"))
            continue;
        // Starts each rule from blank metadata so that nothing carries over from its predecessor.
        metadata = RuleMetadata{};
        // On failure the rules added before this one stay in the engine.
        if (!engine.addRuleNode(metadata, child, RuleId{next}, RuleId{next}, noExplain, error, true, std::nullopt,
                                std::nullopt, std::nullopt))
            return false;
        --next;
    }
    if (next == -1)
    {
        error = rulez::makeErrorInfo(node, rules_engine_detail::missingRuleDefinition);
        return false;
    }
    return true;
}

}  // namespace rules
