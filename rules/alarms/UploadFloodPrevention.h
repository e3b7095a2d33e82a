#pragma once

#include <memory>

class IReporting;
namespace da
{
class NotificationHandler;
}  // namespace da

namespace da
{
class IDataAccess;
}
namespace groups
{
class IGroupsManager;
class INode;
}  // namespace groups
namespace telemetry
{
class ITelemetryClient;
}
namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}
namespace rules
{

class AlarmsFloodPrevention;
class FloodPreventionHandler;
class IRuleEngineReloader;
class ITargetsForRulesAndExclusionsHandler;

// What every upload's alarm flood prevention is built from; all borrowed from the application.
struct UploadFloodPreventionParts
{
    IReporting& reporting;
    rules::FloodPreventionHandler& handler;
    da::NotificationHandler& notifications;
    control_channel::IRulesEvaluationDataChangeHandler& rulesDataChange;
    groups::IGroupsManager& groups;
    // May be null: exclusions' targets are then read from the database, no metrics are sent, no engine is
    // told of new exclusions.
    rules::ITargetsForRulesAndExclusionsHandler* targets = nullptr;
    telemetry::ITelemetryClient* telemetry = nullptr;
    rules::IRuleEngineReloader* ruleEngine = nullptr;
};

// The flood prevention of one upload of the computer `node`, with its own automatic-exclusion creator,
// over `dataAccess`. Null without a computer.
std::shared_ptr<rules::AlarmsFloodPrevention> createUploadFloodPrevention(const UploadFloodPreventionParts& parts,
                                                                          std::shared_ptr<da::IDataAccess> dataAccess,
                                                                          const std::shared_ptr<groups::INode>& node);

}  // namespace rules
