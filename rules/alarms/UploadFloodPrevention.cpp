/*
 * Builds the alarm flood prevention for one computer's upload as a single heap object that owns a
 * worker, the notifier and exclusion creator it calls, and the data areas behind them. The
 * function turns away nodes and areas it can't work with, describes the computer, then fills the
 * object in order of dependency: the creator needs the areas, and the worker needs the creator and
 * the notifier. The caller receives a pointer to the worker that keeps the whole object alive.
 * Everything taken from parts is only borrowed and has to outlive that pointer.
 */
#include "rules/alarms/UploadFloodPrevention.h"

#include <string>
#include <utility>
#include <vector>

#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricTypes.h"
#include "common/utils/TextConversion.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "db/notifications/NotificationHandler.h"
#include "rules/alarms/AlarmsFloodPreventionWorker.h"
#include "rules/alarms/FloodPreventionExclusionCreator.h"
#include "rules/alarms/IDetectionsMuteNotifier.h"
#include "rules/engine/IRuleEngineReloader.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"

namespace rules
{

namespace
{

// Adapts the notification handler to the interface the worker reports mutes through; arguments are
// passed on unchanged. It holds only a reference, so the handler must outlive it.
class NotificationMuteNotifier final : public rules::IDetectionsMuteNotifier
{
public:
    explicit NotificationMuteNotifier(da::NotificationHandler& notifications) : m_notifications(notifications) {}

    void onDetectionsMute(int objectId, int secondaryObjectId, std::int64_t muteKey, const std::string& text,
                          const std::chrono::system_clock::time_point& muteEnd) override
    {
        m_notifications.onDetectionsMute(objectId, secondaryObjectId, muteKey, text, muteEnd);
    }

private:
    da::NotificationHandler& m_notifications;
};

// The worker borrows its notifier and exclusion creator: they live beside it, as long as the writer holds
// the worker.
struct UploadFloodPrevention
{
    UploadFloodPrevention(da::NotificationHandler& notifications, UploadFloodPreventionAreas areas)
        : notifier(notifications), data(std::move(areas))
    {
    }

    // The order of these members matters: they are destroyed in reverse, so the worker goes first,
    // then the exclusion creator, and only then the areas and the notifier they were given.
    NotificationMuteNotifier notifier;
    UploadFloodPreventionAreas data;
    std::unique_ptr<rules::FloodPreventionExclusionCreator> exclusions;
    std::unique_ptr<rules::AlarmsFloodPreventionWorker> worker;
};

}  // namespace

std::shared_ptr<rules::AlarmsFloodPrevention> createUploadFloodPrevention(const UploadFloodPreventionParts& parts,
                                                                          UploadFloodPreventionAreas data,
                                                                          const std::shared_ptr<groups::INode>& node)
{
    // A writer for no computer (the periodic matchers' fallback to the root) has no upload to judge.
    if (!node || node->isGroup())
        return nullptr;
    // The areas are dereferenced below without another test, so this has to come first. A single
    // missing area turns flood prevention off for the upload as a whole.
    if (!data.floods || !data.autoExclusions || !data.alarms || !data.exclusions || !data.exclusionTargets ||
        !data.ruleLinks || !data.targets)
        return nullptr;
    const groups::INodePtr root = parts.groups.getRoot();
    const groups::INodePtr group = groups::nearestGroupOrRoot(parts.groups, node);
    rules::AlarmsFloodComputer computer;
    computer.nodeId = node->getId();
    computer.name = utils::toUtf8(node->name().name);
    // Falls back to 0 without a root. The group id on the next line falls back to this value in
    // turn, so it must be set first.
    computer.rootNodeId = root ? root->getId() : 0;
    computer.groupId = group ? group->getId() : computer.rootNodeId;

    auto upload = std::make_shared<UploadFloodPrevention>(parts.notifications, std::move(data));
    // The parameter was moved from above and its pointers are now null, so the areas have to be
    // read from the new object.
    const UploadFloodPreventionAreas& areas = upload->data;
    upload->exclusions = std::make_unique<rules::FloodPreventionExclusionCreator>(
        parts.reporting, parts.handler, parts.notifications, parts.rulesDataChange, parts.targets,
        FloodExclusionAreas{*areas.alarms, *areas.exclusions, *areas.exclusionTargets, *areas.ruleLinks,
                            *areas.targets},
        *areas.autoExclusions, computer.groupId);

    groups::IGroupsManager& tree = parts.groups;
    // Looks the group up again on each call, so the ids follow the tree as it is at that moment.
    // The lambda refers to the manager itself and not to parts, which may be gone by then.
    auto groupNodes = [&tree](std::int32_t groupId) {
        std::vector<std::int32_t> ids;
        for (const groups::INodePtr& below : groups::collectSubtree(tree.findById(groupId), true))
            ids.push_back(below->getId());
        return ids;
    };
    // Stays default-constructed when there is no telemetry client, and is handed to the worker in
    // that state.
    rules::AlarmsFloodPreventionWorker::SampleSink samples;
    if (telemetry::ITelemetryClient* client = parts.telemetry)
        samples = [client](std::string_view metric, std::int64_t value) {
            client->addMetric(metric, telemetry::MetricSampled(telemetry::Sample<long long>::ofValue(value)));
        };
    // New exclusions change what the rules match: the engine rebuilds before its next evaluation and the
    // agents hear of the new rules data.
    auto exclusionsCreated = [engine = parts.ruleEngine, &rulesDataChange = parts.rulesDataChange] {
        // Only the engine is optional here: the data change is announced even when there is no
        // engine to mark.
        if (engine)
            engine->markForReload();
        rulesDataChange.rulesEvaluationDataChanged();
    };
    upload->worker = std::make_unique<rules::AlarmsFloodPreventionWorker>(
        rules::AlarmsFloodPreventionWorker::Collaborators{.reporting = parts.reporting,
                                                          .handler = parts.handler,
                                                          .notifier = upload->notifier,
                                                          .exclusionCreator = upload->exclusions.get(),
                                                          .dataAccess = areas.floods,
                                                          .groupNodes = std::move(groupNodes),
                                                          .samples = std::move(samples),
                                                          .exclusionsCreated = std::move(exclusionsCreated)},
        std::move(computer), parts.time);
    rules::AlarmsFloodPreventionWorker* worker = upload->worker.get();
    // The result points at the worker but shares ownership of the enclosing object, so releasing
    // the last copy destroys the worker together with all it borrows from there.
    return std::shared_ptr<rules::AlarmsFloodPrevention>(std::move(upload), worker);
}

}  // namespace rules
