#pragma once

#include <memory>

class IReporting;
namespace da
{
class NotificationHandler;
}  // namespace da

namespace da
{
class IAlarmExclusionPropertiesData;
class IAlarmFloodData;
class IAutoExclusionsData;
class IHashBlockingData;
class INotificationsData;
class IObjectTargetsData;
class IRulesEditingData;
}  // namespace da
namespace groups
{
class IGroupsManager;
class INode;
}  // namespace groups
namespace utils
{
class ITimeSource;
}  // namespace utils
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
    // Dates each upload's alarm counts and the mutes they lead to.
    utils::ITimeSource& time;
    // May be null: exclusions' targets are then read from the database, no metrics are sent, no engine is
    // told of new exclusions.
    rules::ITargetsForRulesAndExclusionsHandler* targets = nullptr;
    telemetry::ITelemetryClient* telemetry = nullptr;
    rules::IRuleEngineReloader* ruleEngine = nullptr;
};

// The data-access areas one upload's flood prevention works through, views of one object: the alarm counts
// it judges, and what its automatic exclusions read and write.
struct UploadFloodPreventionAreas
{
    std::shared_ptr<da::IAlarmFloodData> floods;
    std::shared_ptr<da::IAutoExclusionsData> autoExclusions;
    std::shared_ptr<da::IAlarmExclusionPropertiesData> alarms;
    std::shared_ptr<da::IRulesEditingData> exclusions;
    std::shared_ptr<da::IObjectTargetsData> exclusionTargets;
    std::shared_ptr<da::INotificationsData> ruleLinks;
    std::shared_ptr<da::IHashBlockingData> targets;
};

// The flood prevention of one upload of the computer `node`, with its own automatic-exclusion creator,
// over the areas, which it keeps. Null without a computer or without any of the areas.
std::shared_ptr<rules::AlarmsFloodPrevention> createUploadFloodPrevention(const UploadFloodPreventionParts& parts,
                                                                          UploadFloodPreventionAreas data,
                                                                          const std::shared_ptr<groups::INode>& node);

}  // namespace rules
