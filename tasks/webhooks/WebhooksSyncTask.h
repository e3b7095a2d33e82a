#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/scheduler/PeriodicTask.h"
#include "common/threadpool/SimpleTasksQueue.h"
#include "common/threadpool/TaggedThreadPoolTask.h"
#include "common/threadpool/ThreadPool.h"
#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
namespace groups
{
class IGroupsManager;
}  // namespace groups
class IReporting;

namespace da
{
class IConfigurationData;
class IWebhooksData;
}  // namespace da

namespace utils
{
class ExponentialBackoff;
}

namespace webhooks
{
class IWebhookSender;
class WebhookPayloadBuilder;
struct WebhooksReceiver;
}  // namespace webhooks

namespace webhooks
{

// What tests replace: the delivery and the length of the waits between passes (the wall clock is the task's
// time source).
struct WebhooksSyncTaskSeams
{
    // Null: HTTPS to the receivers, trusting the machine's certificate store.
    std::unique_ptr<webhooks::IWebhookSender> sender;
    // How long a wait of the given length really lasts; null: as long as it says. Called with the
    // whole-second back-off delays and the introduction's retry delay.
    std::function<std::chrono::steady_clock::duration(utils::Ticks)> waitLength;
};

// Delivers incident and detection changes to the webhook receivers registered in the database. Each
// periodic run only administers the receivers (expiry, new receivers); every enabled receiver gets a
// loop of its own on the "Webhooks Pool" that introduces the server once, then reads new events after
// the receiver's stored progress and posts them, with a growing back-off after failures.
class WebhooksSyncTask : public utils::PeriodicTask
{
public:
    // The receivers, their progress and their events, and the configuration value that records the
    // machine-learning receivers, of one object per call.
    using Data = da::DataAreasSupplier<da::IWebhooksData, da::IConfigurationData>;

    // `time` serves the runs and the times they store until the scheduler hands over its own.
    WebhooksSyncTask(IReporting& reporting, std::string name, utils::ConfigurationManager* configuration,
                     groups::IGroupsManager* groupsManager, Data data, utils::ITimeSource& time);
    WebhooksSyncTask(IReporting& reporting, std::string name, utils::ConfigurationManager* configuration,
                     groups::IGroupsManager* groupsManager, Data data, utils::ITimeSource& time,
                     WebhooksSyncTaskSeams seams);
    // Stops the receiver loops after their current exchange and waits for them.
    ~WebhooksSyncTask() override;

    // Whether the application creates the task at all (Server.WebhooksSyncTaskEnabled).
    static bool isEnabled(const utils::ConfigurationManager& configuration);

private:
    using Pool = utils::ThreadPool<int, utils::TaggedThreadPoolTask<int>, utils::SimpleTasksQueue>;
    // One event stream: reads, filters and delivers the receiver's new events of its kind; empty when
    // delivery failed, else how many events the pass read.
    using Handler = std::function<std::optional<std::uint64_t>(webhooks::WebhooksReceiver&)>;

    void run();
    void runTasksForNewReceivers(std::size_t firstNew);
    void receiverLoop(const std::string& address);
    // Repeats the first contact until a 200 reply or the task stops; the value reported, when it
    // succeeded.
    std::optional<bool> introduce(webhooks::WebhooksReceiver& receiver);
    void sleepWithBackoff(const webhooks::WebhooksReceiver& receiver, utils::ExponentialBackoff& backoff);
    void insertMachineLearningReceivers();
    void buildHandlers(bool incidentsManagedElsewhere);

    template <typename Record, typename Id>
    Handler makeHandler(Id webhooks::WebhooksReceiver::*progress);
    template <typename Record, typename Id>
    std::optional<std::uint64_t> handle(webhooks::WebhooksReceiver& receiver, Id webhooks::WebhooksReceiver::*progress);
    template <typename Record, typename Id>
    bool deliver(webhooks::WebhooksReceiver& receiver, Id webhooks::WebhooksReceiver::*progress,
                 const std::vector<Record>& events);

    bool incidentCreationEnabled() const;
    utils::TimePoint now() const;
    std::chrono::steady_clock::duration realWait(utils::Ticks intended) const;
    // Waits on the condition through the task's clock until `done` holds or `length` passed on its steady
    // clock.
    template <class Predicate>
    void waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                 std::chrono::steady_clock::duration length, Predicate done);
    void removeActiveReceiver(const std::string& address);
    std::shared_ptr<da::IWebhooksData> webhooksData() const;

    utils::ConfigurationManager* m_configuration;
    groups::IGroupsManager* m_groupsManager;
    Data m_data;
    IReporting& m_reporting;
    WebhooksSyncTaskSeams m_seams;

    std::vector<std::string> m_activeReceivers;
    std::mutex m_activeReceiversLock;
    std::unique_ptr<Pool> m_pool;
    std::atomic<bool> m_running{true};
    std::mutex m_backoffMutex;
    std::condition_variable m_backoffWait;
    std::mutex m_introductionMutex;
    std::condition_variable m_introductionWait;
    std::optional<std::string> m_serverIdentity;
    std::optional<std::string> m_consoleServerUuid;
    std::unique_ptr<webhooks::WebhookPayloadBuilder> m_payloads;
    std::vector<Handler> m_handlers;
};

}  // namespace webhooks
