#include "tasks/webhooks/WebhooksSyncTask.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/config/SettingsAccessors.h"
#include "common/http/HttpsClientSession.h"
#include "common/reporting/IReporting.h"
#include "common/threads/ThreadWorker.h"
#include "common/utils/DurationText.h"
#include "common/utils/ExponentialBackoff.h"
#include "common/utils/ITimeSource.h"
#include "common/vocabulary/units/WebhookAddress.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IWebhooksData.h"
#include "tasks/webhooks/IWebhookSender.h"
#include "tasks/webhooks/WebhookHttpsSender.h"
#include "tasks/webhooks/WebhookPayloadBuilder.h"
#include "tasks/webhooks/WebhooksReceiver.h"

using webhooks::WebhooksReceiver;

// Named: the unity build shares one translation unit between several task files.
namespace whsync
{

constexpr std::uint32_t kEventsPerRead = 1000;
constexpr std::int64_t kBackoffCapSeconds = 1800;
constexpr float kBackoffJitter = 0.1f;
constexpr float kBackoffFactor = 2.0f;
constexpr std::int64_t kIntroductionRetrySeconds = 1800;

constexpr const char* kMachineLearningInsertedKey = "MLWebhooksInserted";

utils::Ticks seconds(std::int64_t count)
{
    return utils::Ticks(count * utils::kTicksPerSecond);
}

// What differs between the four event streams: the id that marks progress, where its events are read,
// the event's time and where a stream of old events continues. Each stream names its three places and
// StreamOf reads them.
template <typename Record, auto idMember, auto readBatch, auto nextNewerThan>
struct StreamOf
{
    using Id = std::remove_cvref_t<decltype(std::declval<const Record&>().*idMember)>;

    static Id id(const Record& event) { return event.*idMember; }
    static std::vector<Record> read(da::IWebhooksData& data, Id after, std::uint32_t count)
    {
        return (data.*readBatch)(after, count);
    }
    static std::optional<Id> skipAhead(da::IWebhooksData& data, Id after, utils::TimePoint since)
    {
        return (data.*nextNewerThan)(after, since);
    }
};

template <typename Record>
struct Stream;

template <>
struct Stream<da::IncidentId>
    : StreamOf<da::IncidentId, &da::IncidentId::incidentId, &da::IWebhooksData::getWebhooksIncidentsBatch,
               &da::IWebhooksData::getNextIncidentIdNewerThan>
{
};

template <>
struct Stream<da::IncidentUpdated>
    : StreamOf<da::IncidentUpdated, &da::IncidentUpdated::actionHistoryId,
               &da::IWebhooksData::getWebhooksIncidentChangesBatch, &da::IWebhooksData::getNextActionHistoryIdNewerThan>
{
};

template <>
struct Stream<da::AlarmId> : StreamOf<da::AlarmId, &da::AlarmId::alarmId, &da::IWebhooksData::getWebhooksAlarmsBatch,
                                      &da::IWebhooksData::getNextAlarmIdNewerThan>
{
};

template <>
struct Stream<da::AlarmModificationInfo>
    : StreamOf<da::AlarmModificationInfo, &da::AlarmModificationInfo::actionHistoryId,
               &da::IWebhooksData::getWebhooksAlarmChangesBatch, &da::IWebhooksData::getNextActionHistoryIdNewerThan>
{
};

template <typename Record>
void dropOlderThan(std::vector<Record>& events, utils::TimePoint cutoff)
{
    events.erase(
        std::remove_if(events.begin(), events.end(), [cutoff](const Record& event) { return event.time < cutoff; }),
        events.end());
}

// A decimal integer and nothing else (blanks around it allowed).
std::optional<std::int64_t> parseWholeInteger(std::string text)
{
    boost::algorithm::trim(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

}  // namespace whsync

namespace webhooks
{

WebhooksSyncTask::WebhooksSyncTask(IReporting& reporting, std::string name, utils::ConfigurationManager* configuration,
                                   groups::IGroupsManager* groupsManager, Data data, utils::ITimeSource& time)
    : WebhooksSyncTask(reporting, std::move(name), configuration, groupsManager, std::move(data), time, {})
{
}

WebhooksSyncTask::WebhooksSyncTask(IReporting& reporting, std::string name, utils::ConfigurationManager* configuration,
                                   groups::IGroupsManager* groupsManager, Data data, utils::ITimeSource& time,
                                   WebhooksSyncTaskSeams seams)
    : utils::PeriodicTask([this] { run(); }, reporting, std::move(name), {}, whsync::seconds(300), time),
      m_configuration(configuration),
      m_groupsManager(groupsManager),
      m_data(std::move(data)),
      m_reporting(reporting),
      m_seams(std::move(seams))
{
    setInterval(m_configuration->getDurationAtPath("Server.WebhooksTaskInterval", whsync::seconds(300)));
    if (!m_seams.sender)
        m_seams.sender = std::make_unique<webhooks::WebhookHttpsSender>(
            m_reporting, webhooks::WebhookHttpsSender::ClientFactory{},
            http::readReplyLimits(*m_configuration, "Server.WebhooksReplyHeadMaxSize",
                                  "Server.WebhooksReplyBodyMaxSize",
                                  webhooks::WebhookHttpsSender::kDefaultReplyLimits));

    m_pool = std::make_unique<Pool>("Webhooks Pool", clock(), Pool::defaultQueueSizeLimitCbk(),
                                    Pool::defaultConcurrentTasksLimitPerTagCbk(), 0);
    m_running = true;
    m_serverIdentity = utils::getServerIdentity(m_configuration);
    m_consoleServerUuid = utils::getConsoleServerUuid(m_configuration);
    m_payloads = std::make_unique<webhooks::WebhookPayloadBuilder>(m_reporting, m_groupsManager, m_serverIdentity,
                                                                   m_consoleServerUuid, clock());

    // A database that cannot be read now leaves the receivers as they are; the periodic runs try again.
    try
    {
        insertMachineLearningReceivers();
        webhooksData()->initNewWebhooksReceivers();
    }
    catch (const std::exception&)
    {
        m_reporting.info("Webhooks: error during reading database");
    }

    const int workers = m_configuration->getIntAtPath("Server.WebhooksThreadPoolSize", 32);
    m_pool->start(utils::threadWorkersReportingTo(m_reporting), static_cast<std::size_t>(std::max(1, workers)));
    buildHandlers(m_configuration->getBoolAtPath("KelvoIncidentManagement.Enabled", false));
}

WebhooksSyncTask::~WebhooksSyncTask()
{
    waitForRun();
    {
        // Both locks: a loop that has just seen running set is then already waiting and gets the wake-up.
        std::scoped_lock lock(m_backoffMutex, m_introductionMutex);
        m_running = false;
    }
    m_backoffWait.notify_all();
    m_introductionWait.notify_all();
    m_pool->stop();
    m_handlers.clear();
    m_payloads.reset();
    m_pool.reset();
}

bool WebhooksSyncTask::isEnabled(const utils::ConfigurationManager& configuration)
{
    return configuration.getBoolAtPath("Server.WebhooksSyncTaskEnabled", true);
}

bool WebhooksSyncTask::incidentCreationEnabled() const
{
    return m_configuration->getBoolAtPath("Server.AutoIncidentCreationEnable", true);
}

utils::TimePoint WebhooksSyncTask::now() const
{
    return clock().now();
}

std::chrono::steady_clock::duration WebhooksSyncTask::realWait(utils::Ticks intended) const
{
    if (m_seams.waitLength)
        return m_seams.waitLength(intended);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(intended);
}

template <class Predicate>
void WebhooksSyncTask::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                               std::chrono::steady_clock::duration length, Predicate done)
{
    utils::ITimeSource& time = clock();
    const auto deadline = time.steadyNow() + length;
    while (!done())
    {
        const auto now = time.steadyNow();
        if (now >= deadline)
            return;
        time.wait(lock, condition, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    }
}

void WebhooksSyncTask::insertMachineLearningReceivers()
{
    if (!m_configuration->getBoolAtPath("Server.MachineLearningWebhookEnabled", false))
        return;
    const auto [data, settings] = m_data();
    if (const std::optional<std::string> inserted = settings->getConfigValue(whsync::kMachineLearningInsertedKey))
    {
        const auto flag = whsync::parseWholeInteger(*inserted);
        if (!flag)
        {
            m_reporting.error("Couldn't parse machine learning webhooks");
            return;
        }
        if (*flag != 0)
            return;
    }

    std::vector<std::string> items;
    const std::string list = m_configuration->getStringAtPath("Server.MachineLearningWebhooksAddrs", "");
    if (list.empty())
        return;
    boost::algorithm::split(items, list, [](char c) { return c == ','; });
    // A list that does not come in fours is malformed as a whole: half a receiver is not guessed at.
    if (items.size() % 4 != 0)
    {
        m_reporting.error("Couldn't parse machine learning webhooks");
        return;
    }
    std::vector<da::WebhookAddressesData> receivers;
    for (std::size_t at = 0; at < items.size(); at += 4)
    {
        const auto port = whsync::parseWholeInteger(items[at + 1]);
        const auto secondPort = whsync::parseWholeInteger(items[at + 3]);
        if (!port || !secondPort || *port < 0 || *port > 65535 || *secondPort < 0 || *secondPort > 65535)
        {
            m_reporting.error("Couldn't parse machine learning webhooks");
            return;
        }
        da::WebhookAddressesData receiver;
        receiver.host = boost::algorithm::trim_copy(items[at]);
        receiver.port = static_cast<std::int32_t>(*port);
        receiver.secondHost = boost::algorithm::trim_copy(items[at + 2]);
        receiver.secondPort = static_cast<std::int32_t>(*secondPort);
        receivers.push_back(std::move(receiver));
    }
    data->insertWebhookReceivers(receivers);
    settings->setConfigValue(whsync::kMachineLearningInsertedKey, "1");
}

void WebhooksSyncTask::buildHandlers(bool incidentsManagedElsewhere)
{
    // Incidents kept by the cloud incident service are its to announce.
    if (!incidentsManagedElsewhere)
    {
        m_handlers.push_back(makeHandler<da::IncidentId>(&WebhooksReceiver::lastIncidentId));
        m_handlers.push_back(makeHandler<da::IncidentUpdated>(&WebhooksReceiver::lastIncidentActionId));
    }
    m_handlers.push_back(makeHandler<da::AlarmId>(&WebhooksReceiver::lastAlarmId));
    m_handlers.push_back(makeHandler<da::AlarmModificationInfo>(&WebhooksReceiver::lastAlarmActionId));
}

template <typename Record, typename Id>
WebhooksSyncTask::Handler WebhooksSyncTask::makeHandler(Id WebhooksReceiver::*progress)
{
    return [this, progress](WebhooksReceiver& receiver) { return handle<Record>(receiver, progress); };
}

template <typename Record, typename Id>
std::optional<std::uint64_t> WebhooksSyncTask::handle(WebhooksReceiver& receiver, Id WebhooksReceiver::*progress)
{
    const std::shared_ptr<da::IWebhooksData> data = webhooksData();
    const utils::TimePoint cutoff =
        now() - m_configuration->getDurationAtPath("Server.WebhooksMaxAgeOfEventsSentDays", whsync::seconds(7 * 86400));
    std::vector<Record> events = whsync::Stream<Record>::read(*data, receiver.*progress, whsync::kEventsPerRead);
    const bool readAny = !events.empty();
    whsync::dropOlderThan(events, cutoff);
    if (readAny && events.empty())
    {
        // A receiver that was away long is not sent what is too old to matter: continue at the first
        // event that is new enough.
        if (const auto next = whsync::Stream<Record>::skipAhead(*data, receiver.*progress, cutoff))
            receiver.*progress = static_cast<Id>(*next);
        const Id after = receiver.*progress > 0 ? receiver.*progress - 1 : 0;
        events = whsync::Stream<Record>::read(*data, after, whsync::kEventsPerRead);
        whsync::dropOlderThan(events, cutoff);
    }
    if (!deliver(receiver, progress, events))
        return std::nullopt;
    return events.size();
}

template <typename Record, typename Id>
bool WebhooksSyncTask::deliver(WebhooksReceiver& receiver, Id WebhooksReceiver::*progress,
                               const std::vector<Record>& events)
{
    if (events.empty())
        return true;
    const std::shared_ptr<da::IWebhooksData> data = webhooksData();
    const std::size_t chunkSize = receiver.eventsPerRequest();
    bool delivered = true;
    for (std::size_t first = 0; first < events.size(); first += chunkSize)
    {
        const std::size_t count = std::min(chunkSize, events.size() - first);
        const std::span<const Record> chunk(events.data() + first, count);
        if (!m_seams.sender->sendEvent(receiver, m_payloads->build(chunk)))
        {
            delivered = false;
            break;
        }
        // A chunk delivered while the task stops is not recorded: it goes again after the restart,
        // rather than a change being lost.
        if (!m_running)
            break;
        receiver.*progress = static_cast<Id>(whsync::Stream<Record>::id(chunk.back()));
        data->updateSingleWebhooksProgress(receiver.progressRecord());
    }
    if (delivered)
    {
        if (receiver.failsCounter != 0)
        {
            data->updateWebhooksFailsCounter(receiver.id, 0);
            data->updateWebhooksUnavailableTimestamp(receiver.id, std::nullopt);
        }
    }
    else
    {
        data->updateWebhooksFailsCounter(receiver.id, receiver.failsCounter + 1);
        if (receiver.failsCounter == 0)
            data->updateWebhooksUnavailableTimestamp(receiver.id, now());
    }
    return delivered;
}

void WebhooksSyncTask::run()
{
    try
    {
        const std::shared_ptr<da::IWebhooksData> data = webhooksData();
        std::lock_guard lock(m_activeReceiversLock);
        const utils::Ticks expiration =
            m_configuration->getDurationAtPath("Server.WebhooksExpirationInterval", whsync::seconds(31'556'952));
        data->disableExpiredReceivers(now() - expiration);
        if (incidentCreationEnabled())
        {
            // Merged into a copy: a read that fails half-way must not leave addresses listed without a loop.
            std::vector<std::string> receivers = m_activeReceivers;
            const std::size_t firstNew = receivers.size();
            const std::size_t added =
                data->syncActiveWebhooksReceivers(static_cast<std::uint64_t>(m_pool->workerCount()), receivers);
            m_activeReceivers = std::move(receivers);
            if (added > 0)
                runTasksForNewReceivers(firstNew);
        }
        else
        {
            // Sleeping loops look at the switch again and end.
            std::lock_guard wake(m_backoffMutex);
            m_backoffWait.notify_all();
        }
    }
    catch (const std::exception&)
    {
        m_reporting.info("Webhooks: error during reading database");
    }
}

void WebhooksSyncTask::runTasksForNewReceivers(std::size_t firstNew)
{
    std::size_t count = m_pool->pendingTaskCount();
    for (std::size_t at = firstNew; at < m_activeReceivers.size();)
    {
        const std::string address = m_activeReceivers[at];
        ++count;
        m_reporting.info("Webhooks: new receiver: '{}'. Sending to: {} receivers", utils::webhookLogForm(address),
                         count);
        auto task = m_pool->newTask([this, address] { receiverLoop(address); }, 0);
        if (m_pool->push(Pool::Priority::Normal, task) != Pool::PushResult::Queued)
        {
            // No loop will end for it, so the next run must be free to start one.
            m_activeReceivers.erase(m_activeReceivers.begin() + static_cast<std::ptrdiff_t>(at));
            continue;
        }
        ++at;
    }
}

std::shared_ptr<da::IWebhooksData> WebhooksSyncTask::webhooksData() const
{
    return std::get<0>(m_data());
}

void WebhooksSyncTask::removeActiveReceiver(const std::string& address)
{
    std::lock_guard lock(m_activeReceiversLock);
    auto found = std::find(m_activeReceivers.begin(), m_activeReceivers.end(), address);
    if (found != m_activeReceivers.end())
        m_activeReceivers.erase(found);
}

std::optional<bool> WebhooksSyncTask::introduce(WebhooksReceiver& receiver)
{
    while (m_running)
    {
        const bool reported = incidentCreationEnabled();
        const std::string body = webhooks::WebhookPayloadBuilder::buildInformation(*m_configuration, reported);
        if (m_seams.sender->sendInformation(receiver, body))
            return reported;
        m_reporting.debug("Incorrect response got from webhook. Next try will be executed in 30 minutes.");
        std::unique_lock lock(m_introductionMutex);
        waitFor(lock, m_introductionWait, realWait(whsync::seconds(whsync::kIntroductionRetrySeconds)),
                [this] { return !m_running; });
        lock.unlock();
        // A receiver switched off or removed meanwhile is not contacted again; the loop then sees it gone.
        if (m_running && !webhooksData()->isWebhooksReceiverEnabled(receiver.address))
            break;
    }
    return std::nullopt;
}

void WebhooksSyncTask::sleepWithBackoff(const WebhooksReceiver& receiver, utils::ExponentialBackoff& backoff)
{
    if (!m_running)
        return;
    if (!webhooksData()->isWebhooksReceiverEnabled(receiver.address))
        return;
    std::unique_lock lock(m_backoffMutex);
    // Whole seconds, halves to the even second.
    const double exact = static_cast<double>(backoff.nextDelay()) / utils::kTicksPerSecond;
    const auto delay = whsync::seconds(static_cast<std::int64_t>(std::nearbyint(exact)));
    if (receiver.failsCounter != 0)
        m_reporting.debug("Webhooks: '{}' thread sleeps for {}", utils::webhookLogForm(receiver.address),
                          utils::toDurationString(delay));
    if (delay.count() == 0)
        return;
    waitFor(lock, m_backoffWait, realWait(delay), [this] { return !m_running || !incidentCreationEnabled(); });
}

void WebhooksSyncTask::receiverLoop(const std::string& address)
{
    WebhooksReceiver receiver;
    try
    {
        const utils::Ticks start =
            m_configuration->getDurationAtPath("Server.WebhookTaskBackoffStartInterval", whsync::seconds(60));
        auto freshBackoff = [start] {
            return std::make_unique<utils::ExponentialBackoff>(start.count(),
                                                               whsync::seconds(whsync::kBackoffCapSeconds).count(),
                                                               whsync::kBackoffJitter, whsync::kBackoffFactor);
        };
        auto backoff = freshBackoff();
        const std::shared_ptr<da::IWebhooksData> data = webhooksData();

        bool enabled = false;
        std::optional<bool> reported;
        if (const auto record = data->getSingleEnabledWebhooksReceiver(address); !record)
        {
            m_reporting.error("Couldn't retrieve receiver ({}) info from database!", utils::webhookLogForm(address));
        }
        else
        {
            enabled = true;
            receiver.assign(*record);
            reported = introduce(receiver);
        }

        while (enabled)
        {
            if (!m_running || !incidentCreationEnabled())
                break;
            const auto record = data->getSingleEnabledWebhooksReceiver(address);
            if (!record)
            {
                m_reporting.info("Webhooks: disabling webhooks receiver: '{}'", utils::webhookLogForm(address));
                enabled = false;
                break;
            }
            receiver.assign(*record);
            if (receiver.failsCounter == 0 || !receiver.unavailableSince)
                backoff = freshBackoff();

            bool failed = false;
            bool backlog = false;
            for (const auto& handler : m_handlers)
            {
                // Stopping: what is not sent yet waits for the next start.
                if (!m_running)
                    break;
                const auto count = handler(receiver);
                if (!count)
                {
                    sleepWithBackoff(receiver, *backoff);
                    failed = true;
                    break;
                }
                backlog = backlog || *count >= whsync::kEventsPerRead;
            }
            if (failed)
                continue;
            backoff = freshBackoff();
            if (!backlog)
                sleepWithBackoff(receiver, *backoff);
        }

        // The receiver learns that the switch it was told of has changed.
        if (enabled && reported && incidentCreationEnabled() != *reported)
            introduce(receiver);
    }
    catch (const std::exception&)
    {
        m_reporting.info("Webhooks: unknown error occurred for receiver: {}. Unsuccessful delivery attempts: {}",
                         utils::webhookLogForm(address), receiver.failsCounter);
    }
    catch (...)
    {
        m_reporting.info("Webhooks: unknown error occurred for receiver: {}. Unsuccessful delivery attempts: {}",
                         utils::webhookLogForm(address), receiver.failsCounter);
    }

    removeActiveReceiver(address);
    if (receiver.httpsClient)
    {
        receiver.httpsClient->close();
        receiver.httpsClient.reset();
    }
}

}  // namespace webhooks
