#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "db/groups/INode.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/engine/EngineStatistics.h"
#include "rules/model/DiagnosticTask.h"
#include "rules/model/RuleActions.h"
#include "rules/model/RuleId.h"
#include "rules/model/RuleMetadata.h"

namespace pugi
{
class xml_node;
}

namespace events
{
class IEventsConsumer;
}

namespace rules
{

class IPropertiesProvider;
class IRuleEvaluator;
class ITargetsForRulesAndExclusionsHandler;

// The GUIDs of the rules whose evaluation is explained in the log.
using ExplainRuleIds = std::set<boost::uuids::uuid>;

// The server's rule engine: the active rules and exclusions compiled into one table of conditions shared
// by all of them. It evaluates nothing itself; it hands out evaluators that own private copies of the
// conditions and providers. Compilation never throws: the first problem is recorded in the error record
// and the operation answers false.
class IEngine
{
public:
    virtual ~IEngine() = default;

    // Compiles the rule element's "definition" (or the old "body") and discards the result.
    virtual bool validateDefinition(RuleMetadata& metadata, const pugi::xml_node& rule, utils::ErrorInfo& error) = 0;
    // Compiles the given "definition" element with default metadata and discards the result.
    virtual bool validateDefinitionWithDefaultContext(const pugi::xml_node& definition, utils::ErrorInfo& error) = 0;
    // Compiles the whole rule (sequence and threshold detections included) with the caller's metadata,
    // which is not read again, and stores nothing.
    virtual bool addRule(RuleMetadata& metadata, const pugi::xml_node& rule, utils::ErrorInfo& error, bool active,
                         std::optional<RuleActionTypes> actionsOverride,
                         const std::optional<DiagnosticTask>& diagnosticTask,
                         std::optional<EdrActionsConfig> actionsConfig) = 0;
    // Reads the rule's metadata into the record, compiles the rule and stores it (one stored rule per
    // detection of a sequence or threshold).
    virtual bool addRuleNode(RuleMetadata& metadata, const pugi::xml_node& rule, const RuleId& ruleId,
                             const RuleId& ruleFamilyId, const ExplainRuleIds& explain, utils::ErrorInfo& error,
                             bool active, std::optional<RuleActionTypes> actionsOverride,
                             const std::optional<DiagnosticTask>& diagnosticTask,
                             std::optional<EdrActionsConfig> actionsConfig) = 0;
    // Compiles and stores an exclusion under its id; an id already stored keeps its first exclusion.
    virtual bool addExclusion(RuleMetadata& metadata, const pugi::xml_node& rule, const RuleId& exclusionId,
                              const RuleId& secondId, utils::ErrorInfo& error, bool active) = 0;
    // Attaches the stored exclusions to the first rule with the id. False when the rule or any of the
    // exclusions is unknown; the known exclusions are attached all the same.
    virtual bool attachExclusions(const RuleId& ruleId, const std::vector<RuleId>& exclusionIds) = 0;
    // An evaluator with its own copies of every provider and condition; it stays usable after the engine
    // is gone. Its first batch is for the given computer, OS and consumer.
    virtual std::unique_ptr<IRuleEvaluator> createEvaluator(groups::INodePtr computer, std::int32_t targetOs,
                                                            events::IEventsConsumer& consumer) = 0;
    // The same, limited in every batch to the rules and exclusions that target the batch's computer.
    virtual std::unique_ptr<IRuleEvaluator> createEvaluatorWithTargets(ITargetsForRulesAndExclusionsHandler& targets,
                                                                       groups::INodePtr computer, std::int32_t targetOs,
                                                                       events::IEventsConsumer& consumer) = 0;
    // In component name order, case ignored.
    virtual void forEachPropertiesProvider(const std::function<void(const IPropertiesProvider&)>& callback) const = 0;
    virtual EngineStatistics getStatistics() const = 0;
};

}  // namespace rules
