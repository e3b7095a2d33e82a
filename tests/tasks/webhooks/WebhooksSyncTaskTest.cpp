/*
 * Runs WebhooksSyncTask against a real HTTPS receiver process and an in-memory store, and checks
 * what is sent, which progress is recorded and when a loop ends. make() builds the task, whose
 * constructor prepares the receivers; body()() then starts loops for the receivers that get a
 * place. A loop introduces itself at the receiver's second address, sends events to the first one
 * and writes its progress to the store, where the tests read it. Loops and test run at the same
 * time, so results are awaited with eventually, and store, settings and recorded waits have a
 * mutex each.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "WebhookReceiverPeer.h"
#include "common/config/ConfigurationManager.h"
#include "common/http/HttpsClientSession.h"
#include "common/utils/ITimeSource.h"
#include "db/access/WebhookRecords.h"
#include "support/Eventually.h"
#include "support/FakeConfigurationData.h"
#include "support/FakeWebhooksData.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tasks/webhooks/WebhookHttpsSender.h"
#include "tasks/webhooks/WebhooksSyncTask.h"

namespace
{

using vqtest::eventually;

// Counts matches that do not overlap: "aa" is found twice in "aaaa". The part must not be empty,
// because the search moves on by its length.
std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

// The webhook receivers and the event streams as the webhook, incident, detection and action-history tables
// give them: a receiver's addresses are "host:port", a receiver never started begins at the newest event of
// every stream, and the batches are the events after an id in id order. Safe to use from the receivers'
// loops and the test at once.
class WebhooksStore : public vqtest::FakeWebhooksData
{
public:
    struct Receiver
    {
        da::WebhooksReceiverDbRecord record;
        bool started = false;
        // Kept beside the record and copied into the record's own enabled field only by
        // getAllWebhookReceivers.
        bool enabled = true;
    };

    // Clears the failure count of enabled receivers, whether started or not, but returns just the
    // number of receivers started by this call. A receiver that is already started keeps its four
    // progress ids, which is what lets a new task go on where the last one stopped.
    std::uint64_t initNewWebhooksReceivers() override
    {
        script.call<void>("initNewWebhooksReceivers");
        std::lock_guard lock(m_mutex);
        std::uint64_t changed = 0;
        for (Receiver& receiver : m_receivers)
        {
            if (receiver.enabled)
                receiver.record.failsCounter = 0;
            if (receiver.started)
                continue;
            // back() is the newest event only because the tests add events with rising ids. An
            // empty stream gives 0, so the first event after it still counts as new.
            receiver.record.lastIncidentId = m_incidents.empty() ? 0 : m_incidents.back().incidentId;
            receiver.record.lastAlarmId = m_alarms.empty() ? 0 : m_alarms.back().alarmId;
            // Incident changes and detection changes take their ids from one action history, so
            // both marks start at the highest id of either kind.
            receiver.record.lastAlarmChangeId = lastActionHistoryId();
            receiver.record.lastIncidentChangeId = lastActionHistoryId();
            receiver.started = true;
            ++changed;
        }
        return changed;
    }
    // Returns 1 if at least one of the four ids changed, and 0 for the same values or an unknown
    // receiver. The failure count and the unavailable time are not touched; they have updates of
    // their own.
    std::uint64_t updateSingleWebhooksProgress(const da::WebhooksReceiverDbRecord& progress) override
    {
        script.call<void>("updateSingleWebhooksProgress");
        std::lock_guard lock(m_mutex);
        Receiver* receiver = byId(progress.id);
        if (receiver == nullptr)
            return 0;
        da::WebhooksReceiverDbRecord& record = receiver->record;
        const bool same = record.lastIncidentId == progress.lastIncidentId &&
                          record.lastAlarmId == progress.lastAlarmId &&
                          record.lastAlarmChangeId == progress.lastAlarmChangeId &&
                          record.lastIncidentChangeId == progress.lastIncidentChangeId;
        record.lastIncidentId = progress.lastIncidentId;
        record.lastAlarmId = progress.lastAlarmId;
        record.lastAlarmChangeId = progress.lastAlarmChangeId;
        record.lastIncidentChangeId = progress.lastIncidentChangeId;
        return same ? 0 : 1;
    }
    // nullopt clears the time, which ends the receiver's period of being unavailable. An unknown
    // id is ignored.
    void updateWebhooksUnavailableTimestamp(std::int32_t id, std::optional<time_point> since) override
    {
        script.call<void>("updateWebhooksUnavailableTimestamp");
        std::lock_guard lock(m_mutex);
        if (Receiver* receiver = byId(id))
            receiver->record.unavailableSince = since;
    }
    void updateWebhooksFailsCounter(std::int32_t id, std::uint32_t count) override
    {
        script.call<void>("updateWebhooksFailsCounter");
        std::lock_guard lock(m_mutex);
        if (Receiver* receiver = byId(id))
            receiver->record.failsCounter = count;
    }
    // The list goes in with the addresses already served and comes back with new ones appended;
    // the result is the number appended. The limit counts the whole list: with a limit of 2, a
    // list holding a, and receivers a, b and c, only b is added and 1 is returned.
    std::size_t syncActiveWebhooksReceivers(std::uint64_t maxReceivers, std::vector<std::string>& addresses) override
    {
        script.call<void>("syncActiveWebhooksReceivers");
        std::lock_guard lock(m_mutex);
        capacities.push_back(maxReceivers);
        std::size_t added = 0;
        for (const Receiver& receiver : m_receivers)
        {
            // Looking the address up in the list also keeps two receivers with the same address
            // from being served twice.
            if (!receiver.enabled || addresses.size() >= maxReceivers ||
                std::find(addresses.begin(), addresses.end(), receiver.record.address) != addresses.end())
                continue;
            addresses.push_back(receiver.record.address);
            ++added;
        }
        return added;
    }
    // Only receivers with a recorded unavailable time can expire, and a time equal to the limit is
    // not yet too old.
    void disableExpiredReceivers(const time_point& expiredBefore) override
    {
        script.call<void>("disableExpiredReceivers");
        std::lock_guard lock(m_mutex);
        for (Receiver& receiver : m_receivers)
            if (receiver.record.unavailableSince && *receiver.record.unavailableSince < expiredBefore)
                receiver.enabled = false;
    }
    bool isWebhooksReceiverEnabled(const std::string& address) override
    {
        script.call<void>("isWebhooksReceiverEnabled");
        std::lock_guard lock(m_mutex);
        const Receiver* receiver = byAddress(address);
        return receiver != nullptr && receiver->enabled;
    }
    std::optional<da::WebhooksReceiverDbRecord> getSingleEnabledWebhooksReceiver(const std::string& address) override
    {
        script.call<void>("getSingleEnabledWebhooksReceiver");
        std::lock_guard lock(m_mutex);
        const Receiver* receiver = byAddress(address);
        if (receiver == nullptr || !receiver->enabled)
            return std::nullopt;
        return receiver->record;
    }
    void insertWebhookReceivers(const std::vector<da::WebhookAddressesData>& receivers) override
    {
        script.call<void>("insertWebhookReceivers");
        std::lock_guard lock(m_mutex);
        for (const da::WebhookAddressesData& added : receivers)
        {
            const std::string address = added.host + ":" + std::to_string(added.port);
            // A known address is only switched on again; its second address, progress and failure
            // count stay as they are.
            if (Receiver* existing = byAddress(address))
            {
                existing->enabled = true;
                continue;
            }
            Receiver& receiver = m_receivers.emplace_back();
            // Ids count from 1 and equal the position in the list plus one. They stay unique
            // because receivers are only ever appended, or all removed together.
            receiver.record.id = static_cast<std::int32_t>(m_receivers.size());
            receiver.record.address = address;
            receiver.record.secondAddress = added.secondHost + ":" + std::to_string(added.secondPort);
        }
    }
    std::vector<da::WebhooksReceiverDbRecord> getAllWebhookReceivers() override
    {
        script.call<void>("getAllWebhookReceivers");
        std::lock_guard lock(m_mutex);
        std::vector<da::WebhooksReceiverDbRecord> all;
        for (const Receiver& receiver : m_receivers)
        {
            all.push_back(receiver.record);
            all.back().enabled = receiver.enabled;
        }
        return all;
    }
    void setWebhookEnabled(std::int32_t id, bool enabled) override
    {
        script.call<void>("setWebhookEnabled");
        // Called without the lock, because setEnabled takes it and a std::mutex must not be locked
        // twice by one thread.
        setEnabled(id, enabled);
    }
    std::vector<da::IncidentId> getWebhooksIncidentsBatch(std::int32_t after, std::uint32_t count) override
    {
        script.call<void>("getWebhooksIncidentsBatch");
        std::lock_guard lock(m_mutex);
        return after_(m_incidents, &da::IncidentId::incidentId, after, count);
    }
    std::vector<da::IncidentUpdated> getWebhooksIncidentChangesBatch(std::int64_t after, std::uint32_t count) override
    {
        script.call<void>("getWebhooksIncidentChangesBatch");
        std::lock_guard lock(m_mutex);
        return after_(m_incidentChanges, &da::IncidentUpdated::actionHistoryId, after, count);
    }
    std::vector<da::AlarmId> getWebhooksAlarmsBatch(std::int32_t after, std::uint32_t count) override
    {
        script.call<void>("getWebhooksAlarmsBatch");
        std::lock_guard lock(m_mutex);
        return after_(m_alarms, &da::AlarmId::alarmId, after, count);
    }
    std::vector<da::AlarmModificationInfo> getWebhooksAlarmChangesBatch(std::int64_t after,
                                                                        std::uint32_t count) override
    {
        script.call<void>("getWebhooksAlarmChangesBatch");
        std::lock_guard lock(m_mutex);
        return after_(m_alarmChanges, &da::AlarmModificationInfo::actionHistoryId, after, count);
    }
    std::optional<std::int32_t> getNextAlarmIdNewerThan(std::int32_t after, time_point since) override
    {
        script.call<void>("getNextAlarmIdNewerThan");
        std::lock_guard lock(m_mutex);
        // The first match is the lowest id, given that detections were added in id order.
        for (const da::AlarmId& alarm : m_alarms)
            if (alarm.alarmId > after && alarm.time >= since)
                return alarm.alarmId;
        return std::nullopt;
    }
    std::optional<std::int64_t> getNextActionHistoryIdNewerThan(std::int64_t after, time_point since) override
    {
        script.call<void>("getNextActionHistoryIdNewerThan");
        std::lock_guard lock(m_mutex);
        // The two kinds of change are kept in separate lists but share one id sequence, so the
        // smallest match over both lists is needed. With an incident change 1 and a detection
        // change 2, both recent, after 0 gives 1 and after 1 gives 2.
        std::optional<std::int64_t> next;
        for (const da::IncidentUpdated& change : m_incidentChanges)
            if (change.actionHistoryId > after && change.time >= since && (!next || change.actionHistoryId < *next))
                next = change.actionHistoryId;
        for (const da::AlarmModificationInfo& change : m_alarmChanges)
            if (change.actionHistoryId > after && change.time >= since && (!next || change.actionHistoryId < *next))
                next = change.actionHistoryId;
        return next;
    }
    std::optional<std::int32_t> getNextIncidentIdNewerThan(std::int32_t after, time_point since) override
    {
        script.call<void>("getNextIncidentIdNewerThan");
        std::lock_guard lock(m_mutex);
        for (const da::IncidentId& incident : m_incidents)
            if (incident.incidentId > after && incident.time >= since)
                return incident.incidentId;
        return std::nullopt;
    }

    // The test's own writes, as an administrator or the event tables would make them.
    Receiver& addReceiver(const std::string& host, std::uint16_t port, const std::string& statusHost)
    {
        std::lock_guard lock(m_mutex);
        Receiver& receiver = m_receivers.emplace_back();
        receiver.record.id = static_cast<std::int32_t>(m_receivers.size());
        receiver.record.address = host + ":" + std::to_string(port);
        receiver.record.secondAddress = statusHost + ":" + std::to_string(port);
        // The reference points into the vector and is used without the lock. It holds until the
        // next receiver is added, and has to be used before a task runs; after that, edit() is the
        // way to change a receiver.
        return receiver;
    }
    template <typename Change>
    void edit(std::size_t index, Change change)
    {
        // The change runs with the lock held, so it must not call the store's other methods. An
        // index out of range throws.
        std::lock_guard lock(m_mutex);
        change(m_receivers.at(index));
    }
    void setEnabled(std::int32_t id, bool enabled)
    {
        std::lock_guard lock(m_mutex);
        if (Receiver* receiver = byId(id))
            receiver->enabled = enabled;
    }
    Receiver receiver(std::size_t index) const
    {
        // Hands out a copy, so the caller can read several fields from one moment while the loops
        // go on.
        std::lock_guard lock(m_mutex);
        return m_receivers.at(index);
    }
    std::size_t receiverCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_receivers.size();
    }
    void clearReceivers()
    {
        std::lock_guard lock(m_mutex);
        m_receivers.clear();
    }
    void addIncident(std::int32_t id, utils::TimePoint created)
    {
        std::lock_guard lock(m_mutex);
        // Group 0 and an empty UUID: these tests look at ids and times, not at companies.
        m_incidents.push_back({id, 0, {}, created});
    }
    void addAlarm(std::int32_t id, utils::TimePoint created)
    {
        std::lock_guard lock(m_mutex);
        m_alarms.push_back({id, 0, {}, created, {}});
    }
    void addIncidentChange(const da::IncidentUpdated& change)
    {
        std::lock_guard lock(m_mutex);
        m_incidentChanges.push_back(change);
    }
    void addAlarmChange(const da::AlarmModificationInfo& change)
    {
        std::lock_guard lock(m_mutex);
        m_alarmChanges.push_back(change);
    }
    std::vector<std::uint64_t> capacitiesAsked() const
    {
        std::lock_guard lock(m_mutex);
        return capacities;
    }

private:
    // One routine for the four streams; the member pointer says which field is the stream's id. It
    // takes the first matches in list order: with ids 1 to 12, after 5 and a count of 5, the batch
    // is 6 to 10. The batch is in id order only if the events were added that way.
    template <typename Record, typename Id, typename After>
    static std::vector<Record> after_(const std::vector<Record>& all, Id Record::*id, After after, std::uint32_t count)
    {
        std::vector<Record> batch;
        for (const Record& record : all)
            if (record.*id > after && batch.size() < count)
                batch.push_back(record);
        return batch;
    }
    // This and the two lookups below do not lock; their callers already hold m_mutex.
    std::int64_t lastActionHistoryId() const
    {
        std::int64_t last = 0;
        for (const da::IncidentUpdated& change : m_incidentChanges)
            last = std::max(last, change.actionHistoryId);
        for (const da::AlarmModificationInfo& change : m_alarmChanges)
            last = std::max(last, change.actionHistoryId);
        return last;
    }
    // The pointer is good only while the caller holds the lock, since another thread may add a
    // receiver and move the vector's elements.
    Receiver* byId(std::int32_t id)
    {
        for (Receiver& receiver : m_receivers)
            if (receiver.record.id == id)
                return &receiver;
        return nullptr;
    }
    Receiver* byAddress(const std::string& address)
    {
        for (Receiver& receiver : m_receivers)
            if (receiver.record.address == address)
                return &receiver;
        return nullptr;
    }

    // mutable, so that the const readers can lock it as well.
    mutable std::mutex m_mutex;
    std::vector<Receiver> m_receivers;
    std::vector<da::IncidentId> m_incidents;
    std::vector<da::AlarmId> m_alarms;
    std::vector<da::IncidentUpdated> m_incidentChanges;
    std::vector<da::AlarmModificationInfo> m_alarmChanges;
    // The limit of each syncActiveWebhooksReceivers call in call order, from which the tests read
    // the pool size.
    std::vector<std::uint64_t> capacities;
};

// The configuration values, as their table keeps them.
class StoredSettings : public vqtest::FakeConfigurationData
{
public:
    std::optional<std::string> getConfigValue(const std::string& key) override
    {
        script.call<void>("getConfigValue");
        std::lock_guard lock(m_mutex);
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void setConfigValue(const std::string& key, const std::string& value) override
    {
        script.call<void>("setConfigValue");
        std::lock_guard lock(m_mutex);
        values[key] = value;
    }

    // Open to the tests, which read and erase entries without the lock, and do so only after the
    // task has been destroyed.
    std::map<std::string, std::string> values;

private:
    std::mutex m_mutex;
};

// Each test starts from an empty store, with a receiver on 127.0.0.1 and waits that last a few milliseconds
// whatever their length.
class WebhooksTask : public ::testing::Test
{
protected:
    // An empty file leaves the defaults in place, and this first call also creates the manager
    // that make() hands to the task.
    void SetUp() override { settings(""); }

    // Replaces the settings file in one step and has the manager read it again, as its periodic
    // synchronisation does. The file's time moves on by whole seconds, which is what the manager compares.
    void settings(const std::string& ini)
    {
        std::ofstream(dir / "VqServer.ini.tmp") << ini;
        // The first edit is dated 2 s ahead, the second 4 s, and so on, so two edits within the
        // same second still differ. The time is set before the rename, so the file never appears
        // under its final name with another time.
        std::filesystem::last_write_time(dir / "VqServer.ini.tmp", std::filesystem::file_time_type::clock::now() +
                                                                       std::chrono::seconds(2 * ++m_edits));
        std::filesystem::rename(dir / "VqServer.ini.tmp", dir / "VqServer.ini");
        // The manager is created once and then only told to read again, because running tasks hold
        // a plain pointer to it.
        if (!configuration)
            configuration = std::make_unique<utils::ConfigurationManager>(log, dir / "VqServer.ini",
                                                                          utils::ConfigurationManager::Role::Server);
        else
            configuration->synchronize();
    }

    // realWaits: the waits last as long as they say (60 s and more), so only a wake-up ends them.
    std::unique_ptr<webhooks::WebhooksSyncTask> make(bool realWaits = false)
    {
        webhooks::WebhooksSyncTaskSeams seams;
        // Copied into the factory below. Without this certificate as trusted, the session would
        // have no ground to accept the self-signed receiver.
        const std::string trusted = peer.certificate();
        seams.sender = std::make_unique<webhooks::WebhookHttpsSender>(
            log, [trusted](IReporting& sink, const std::string& host, std::uint16_t port) {
                return std::make_unique<http::HttpsClientSession>(sink, host, port, trusted);
            });
        // Called by the loops, hence the lock. It records the length the task asked for and
        // returns the one really waited, so a test can check a back-off of minutes that took 10
        // ms. It uses the fixture's members, so a task must end before its fixture does.
        seams.waitLength = [this, realWaits](utils::Ticks intended) {
            std::lock_guard lock(m_waitsMutex);
            m_waits.push_back(intended);
            if (realWaits)
                return std::chrono::duration_cast<std::chrono::steady_clock::duration>(intended);
            return std::chrono::steady_clock::duration(std::chrono::milliseconds(10));
        };
        return std::make_unique<webhooks::WebhooksSyncTask>(
            log, "WebhooksSyncTask", configuration.get(), nullptr,
            [receivers = store, values = stored] {
                return std::tuple<std::shared_ptr<da::IWebhooksData>, std::shared_ptr<da::IConfigurationData>>{
                    receivers, values};
            },
            vqtest::realTime(), std::move(seams));
    }

    // A receiver of the peer, never started: events to /<path>, the first contact to /hello-<path>.
    WebhooksStore::Receiver& addReceiver(const std::string& path)
    {
        return store->addReceiver("localhost/" + path, peer.port(), "localhost/hello-" + path);
    }
    // A receiver that has been started at the beginning of every stream.
    WebhooksStore::Receiver& addStartedReceiver(const std::string& path)
    {
        WebhooksStore::Receiver& receiver = addReceiver(path);
        // With started set, the task's constructor does not move the receiver to the newest
        // events. Events added before make() are therefore sent, unlike with addReceiver.
        receiver.started = true;
        return receiver;
    }
    // Log lines name the receiver by scheme, host and port; the path is left out.
    std::string where(const std::string&) const { return "https://localhost:" + std::to_string(peer.port()); }

    void addIncident(int id, utils::TimePoint created = utils::defaultTimeSource().now())
    {
        store->addIncident(id, created);
    }
    void addAlarm(int id, utils::TimePoint created = utils::defaultTimeSource().now()) { store->addAlarm(id, created); }
    WebhooksStore::Receiver receiver(std::size_t index = 0) const { return store->receiver(index); }

    // Waits for the text to appear, whereas log.contains looks once. The latter suits lines that
    // must have been written before something already awaited.
    bool logged(const std::string& text) const
    {
        return eventually([&] { return log.contains(text); });
    }
    std::vector<utils::Ticks> waits()
    {
        std::lock_guard lock(m_waitsMutex);
        return m_waits;
    }
    // Requests whose text contains the part, of those received so far.
    std::vector<std::string> requestsWith(const std::string& part) const
    {
        std::vector<std::string> found;
        // The count is read again in each round, so a request that arrives during the search is
        // looked at too.
        for (std::size_t i = 0; i < peer.requestCount(); ++i)
        {
            const std::string request = peer.request(i);
            if (request.find(part) != std::string::npos)
                found.push_back(request);
        }
        return found;
    }

    vqtest::TempDir dir{"vq-webhooks"};
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::shared_ptr<WebhooksStore> store = std::make_shared<WebhooksStore>();
    std::shared_ptr<StoredSettings> stored = std::make_shared<StoredSettings>();
    whtest::WebhookReceiverPeer peer;

private:
    int m_edits = 0;
    std::mutex m_waitsMutex;
    // Collected over all tasks of one test: a second task adds to the waits of the first.
    std::vector<utils::Ticks> m_waits;
};

// Events 1 exist before the task is made and events 2 come afterwards, so only the latter may be
// sent. The receiver first gets the introduction at its second address, then the incident, then
// the detection.
TEST_F(WebhooksTask, NewReceiverIsIntroducedAndGetsOnlyWhatHappensAfterTheStart)
{
    settings("[Server]\nDatabaseId=db-7\n");
    addIncident(1);
    addAlarm(1);
    addReceiver("in").record.webhookId = "hook-1";
    auto task = make();
    // Checked before body() runs: the constructor alone moves a new receiver to the newest events.
    EXPECT_EQ(receiver().record.lastIncidentId, 1);
    EXPECT_EQ(receiver().record.lastAlarmId, 1);

    addIncident(2);
    addAlarm(2);
    task->body()();
    EXPECT_TRUE(logged("Webhooks: new receiver: '" + where("in") + "'. Sending to: 1 receivers"));
    // The detection is the last of the expected messages, so once its progress is stored the
    // requests 0 to 2 have all arrived.
    ASSERT_TRUE(eventually([&] { return receiver().record.lastAlarmId == 2; }));

    const std::string introduction = peer.request(0);
    EXPECT_EQ(introduction.substr(0, 25), "POST /hello-in HTTP/1.1\r\n");
    EXPECT_NE(introduction.find("x-vqserver-web-hook-id: hook-1\r\n"), std::string::npos);
    // rfind with position 0 matches only at the very start, so this compares the beginning of the
    // body.
    EXPECT_EQ(
        whtest::bodyOf(introduction).rfind(R"({"vqcUuid": "db-7","tovraUuid": null,"region": "","hasZOZ": false,)", 0),
        0u);
    EXPECT_NE(introduction.find(R"("incidentCreatorEnabled": true)"), std::string::npos);

    const std::string incident = peer.request(1);
    EXPECT_EQ(incident.substr(0, 19), "POST /in HTTP/1.1\r\n");
    EXPECT_NE(incident.find(R"("eventType": "incident_created","incidentId": 2,)"), std::string::npos);
    const std::string alarm = peer.request(2);
    EXPECT_NE(alarm.find(R"("eventType": "detection_created","detectionId": 2,)"), std::string::npos);
    EXPECT_EQ(receiver().record.lastIncidentId, 2);
    EXPECT_EQ(receiver().record.failsCounter, 0u);
    // The comma after the number matters: without it the search would also match ids such as 10 or
    // 12.
    EXPECT_TRUE(requestsWith(R"("incidentId": 1,)").empty());
    EXPECT_TRUE(requestsWith(R"("detectionId": 1,)").empty());
}

// Twelve detections at five per message make requests of 5, 5 and 2, the last one with ids 11 and
// 12.
TEST_F(WebhooksTask, EventsGoInRequestsOfTheReceiversSizeWithProgressAfterEach)
{
    addStartedReceiver("in").record.eventsPerMessage = 5;
    for (int id = 1; id <= 12; ++id)
        addAlarm(id);
    auto task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return receiver().record.lastAlarmId == 12; }));
    const auto sent = requestsWith("detection_created");
    ASSERT_EQ(sent.size(), 3u);
    // The name is counted with its quotes and stands once in each element, so the count is the
    // number of detections in the request.
    EXPECT_EQ(count(sent[0], "\"detectionId\""), 5u);
    EXPECT_EQ(count(sent[1], "\"detectionId\""), 5u);
    EXPECT_EQ(count(sent[2], "\"detectionId\""), 2u);
    EXPECT_NE(sent[2].find(R"({"detectionId": 11,)"), std::string::npos);
    EXPECT_NE(sent[2].find(R"({"detectionId": 12,)"), std::string::npos);
}

TEST_F(WebhooksTask, FailedRequestKeepsTheDeliveredPartAndIsRetriedAfterTheBackOff)
{
    // The introduction and the first five are accepted, the next five refused once.
    peer.plan(R"({"sequence": [{"status": 200}, {"status": 200}, {"status": 503}], "default": {"status": 200}})");
    // Started at id 0 with five events per message, so the refused request is the one with
    // detections 6 to 10.
    addStartedReceiver("in").record.eventsPerMessage = 5;
    for (int id = 1; id <= 12; ++id)
        addAlarm(id);
    auto task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return receiver().record.lastAlarmId == 12; }));
    EXPECT_TRUE(log.contains("Webhooks: sending to '" + where("in") + "' failed. Status: 503."));

    const auto sent = requestsWith("detection_created");
    // Four requests with detections: 1 to 5, then 6 to 10 refused, 6 to 10 again, and 11 to 12.
    // The first five are not repeated because their progress was stored before the failure.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_NE(sent[1].find(R"({"detectionId": 6,)"), std::string::npos);
    EXPECT_NE(sent[2].find(R"({"detectionId": 6,)"), std::string::npos) << "sent again from where it failed";
    // The failure's sleep is the start delay, 60 s moved by at most a tenth.
    const auto slept = waits();
    // front() on an empty list is undefined, so the test stops here if no wait was recorded.
    ASSERT_FALSE(slept.empty());
    EXPECT_GE(slept.front(), utils::Ticks(54 * utils::kTicksPerSecond));
    EXPECT_LE(slept.front(), utils::Ticks(66 * utils::kTicksPerSecond));
    EXPECT_EQ(slept.front().count() % utils::kTicksPerSecond, 0) << "whole seconds";
    // Delivered in the end: the failure streak is over.
    EXPECT_TRUE(eventually([&] { return receiver().record.failsCounter == 0 && !receiver().record.unavailableSince; }));
}

TEST_F(WebhooksTask, RefusingReceiverIsCountedAndWaitedForLongerEachTime)
{
    // The introduction is accepted and everything after it refused, so the failures come from
    // sending events and not from the first contact.
    peer.plan(R"({"sequence": [{"status": 200}], "default": {"status": 500}})");
    addStartedReceiver("in");
    addAlarm(1);
    auto task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return receiver().record.failsCounter >= 3; }));
    // A refused detection leaves the progress where it was, so it stays next in line.
    EXPECT_EQ(receiver().record.lastAlarmId, 0);
    EXPECT_TRUE(receiver().record.unavailableSince);
    EXPECT_TRUE(logged("Webhooks: '" + where("in") + "' thread sleeps for "));
    const auto slept = waits();
    ASSERT_GE(slept.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        // The wait doubles with each failure: 60, 120 and 240 s. With a tenth either way the
        // bounds are 54 to 66, 108 to 132 and 216 to 264 s.
        const std::int64_t base = 60LL << i;
        EXPECT_GE(slept[i], utils::Ticks(base * 9 / 10 * utils::kTicksPerSecond)) << i;
        EXPECT_LE(slept[i], utils::Ticks((base * 11 + 9) / 10 * utils::kTicksPerSecond)) << i;
    }
}

// The count may fall back to 0 only after events were delivered. Here the introduction is accepted
// and passes go by without events, and neither may clear it.
TEST_F(WebhooksTask, ReceiverWithFailuresAndNothingToSendKeepsItsCount)
{
    WebhooksStore::Receiver& failing = addStartedReceiver("in");
    failing.record.failsCounter = 3;
    failing.record.unavailableSince = utils::defaultTimeSource().now();
    // The start forgives the failures of enabled receivers; these come later.
    auto task = make();
    // Set again between make() and body(), because the constructor has just cleared it. It goes
    // through edit() as the task already exists.
    store->edit(0, [](WebhooksStore::Receiver& r) { r.record.failsCounter = 3; });
    const auto before = waits().size();
    task->body()();
    // One wait belongs to one pass, so three more waits show that the loop had several chances to
    // change the count.
    ASSERT_TRUE(eventually([&] { return waits().size() >= before + 3; })) << "a few passes";
    EXPECT_EQ(receiver().record.failsCounter, 3u);
}

// With the cloud service switched on, the two incident streams must be left alone while the
// detection streams go on. Both kinds of event exist in the store, so a missing incident request
// is not due to a lack of incidents.
TEST_F(WebhooksTask, IncidentsKeptByTheCloudServiceAreNotSent)
{
    settings("[KelvoIncidentManagement]\nEnabled=true\n");
    addStartedReceiver("in");
    addIncident(1);
    addAlarm(1);
    // Action-history row 1 closes the incident, row 2 resolves the detection.
    da::IncidentUpdated closed;
    closed.actionHistoryId = 1;
    closed.incidentId = 1;
    closed.operation = 104;
    closed.detail = da::IncidentStatusChange{2, std::nullopt};
    closed.time = utils::defaultTimeSource().now();
    store->addIncidentChange(closed);
    da::AlarmModificationInfo resolved;
    resolved.actionHistoryId = 2;
    resolved.alarmId = 1;
    resolved.operation = 11;
    resolved.time = utils::defaultTimeSource().now();
    store->addAlarmChange(resolved);
    auto task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return receiver().record.lastAlarmChangeId == 2; }));
    // Two more waits give the loop time to send an incident after the detections, if it were going
    // to.
    const auto passes = waits().size();
    ASSERT_TRUE(eventually([&] { return waits().size() >= passes + 2; }));
    EXPECT_EQ(requestsWith("detection_created").size(), 1u);
    EXPECT_EQ(requestsWith("detection_updated").size(), 1u);
    // The underscore limits the search to event types such as incident_created; the introduction
    // itself contains incidentCreatorEnabled.
    EXPECT_TRUE(requestsWith("incident_").empty());
    EXPECT_EQ(receiver().record.lastIncidentId, 0);
    // The change streams keep separate marks: the one for detections has reached row 2 while this
    // one stays at 0.
    EXPECT_EQ(receiver().record.lastIncidentChangeId, 0);
    // The incident tables are not even asked, so nothing is fetched and then thrown away.
    EXPECT_EQ(store->script.count("getWebhooksIncidentsBatch"), 0u);
    EXPECT_EQ(store->script.count("getWebhooksIncidentChangesBatch"), 0u);
}

// The introduction doubles as the notice of the switch: it is sent with true at the start, with
// false when the loop ends, and with true again by the new loop.
TEST_F(WebhooksTask, SwitchingIncidentCreationOffEndsTheLoopsAndTellsTheReceivers)
{
    addStartedReceiver("in");
    auto task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return requestsWith(R"("incidentCreatorEnabled": true)").size() == 1; }));

    settings("[Server]\nAutoIncidentCreationEnable=false\n");
    // No run of body() is needed for this, as the loop sees the new setting after its short wait.
    ASSERT_TRUE(eventually([&] { return requestsWith(R"("incidentCreatorEnabled": false)").size() == 1; }));
    // Nothing is sent while it is off; switched on again, the receiver gets a new loop and a new introduction.
    addAlarm(1);
    // A run while the switch is off must not start a loop; detection 1 stays in the store until
    // later.
    task->body()();
    settings("");
    // The ended loop gives up its place just after its last message.
    ASSERT_TRUE(eventually([&] {
        // Run repeatedly, because a run that comes before the old loop has given up its place
        // cannot start the new one.
        task->body()();
        return requestsWith(R"("incidentCreatorEnabled": true)").size() == 2;
    }));
    // The detection added during the pause is delivered once, as the receiver's progress was kept.
    ASSERT_TRUE(eventually([&] { return requestsWith("detection_created").size() == 1; }));
}

// Ends the task on another thread; true when that took less than the bound (the waits are far longer).
bool endsPromptly(std::unique_ptr<webhooks::WebhooksSyncTask> task)
{
    auto ended = std::async(std::launch::async, [task = std::move(task)]() mutable { task.reset(); });
    // The bound lies well under the shortest real wait of 54 s, so only a wake-up can meet it. The
    // future comes from std::async and its destructor joins the thread, so the function returns
    // only after the task has ended, even when the answer is false.
    return ended.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

TEST_F(WebhooksTask, StoppingWakesLoopsThatWaitForTheirNextAttempt)
{
    // One loop waits 30 minutes to introduce itself again, the other its 60 s between passes.
    peer.plan(R"({"default": {"status": 200}})");
    addStartedReceiver("a");
    auto task = make(true);
    task->body()();
    // A wait is recorded when its length is asked for, just before the loop sleeps, so one entry
    // means that the loop has finished its first pass.
    ASSERT_TRUE(eventually([&] { return waits().size() == 1; }));
    EXPECT_GE(waits().front(), utils::Ticks(54 * utils::kTicksPerSecond));
    EXPECT_TRUE(endsPromptly(std::move(task)));

    peer.plan(R"({"default": {"status": 503}})");
    // The first task is gone, and the second one has to introduce itself again to the same
    // receiver, which now refuses.
    task = make(true);
    task->body()();
    ASSERT_TRUE(eventually([&] { return waits().size() == 2; }));
    // A refused introduction is retried after exactly 30 minutes, without the tenth either way
    // that other waits have. It is the second entry, as the fixture keeps the first task's wait.
    EXPECT_EQ(waits().back(), utils::Ticks(1800 * utils::kTicksPerSecond));
    EXPECT_TRUE(log.contains("Incorrect response got from webhook. Next try will be executed in 30 minutes."));
    EXPECT_TRUE(endsPromptly(std::move(task)));
}

// A loop that is still trying to introduce itself must also notice that its receiver was switched
// off, although it has not reached the sending of events.
TEST_F(WebhooksTask, ReceiverThatNeverAcceptsTheIntroductionIsLeftWhenSwitchedOff)
{
    peer.plan(R"({"default": {"status": 503}})");
    addStartedReceiver("in");
    auto task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return requestsWith("POST /hello-in ").size() >= 2; })) << "tried again";
    store->setEnabled(receiver().record.id, false);
    EXPECT_TRUE(logged("Webhooks: disabling webhooks receiver: '" + where("in") + "'"));
    // Taken after the loop has reported its end, so a higher count can only come from a new loop.
    const auto tried = requestsWith("POST /hello-in ").size();
    // Its place in the pool is free again: switched on, it gets a new loop.
    store->setEnabled(receiver().record.id, true);
    peer.plan(R"({"default": {"status": 200}})");
    ASSERT_TRUE(eventually([&] {
        task->body()();
        return requestsWith("POST /hello-in ").size() > tried;
    }));
}

// A message whose reply arrives during the stop is not recorded, so the next task sends it again.
// Delivery is thus at least once, and a receiver may see the same event twice.
TEST_F(WebhooksTask, RequestAnsweredWhileStoppingIsSentAgainAfterTheRestart)
{
    // The first detection's reply is held back until the task is being stopped.
    peer.plan(R"({"sequence": [{"status": 200}, {"status": 200, "delay_ms": 1500}], "default": {"status": 200}})");
    addStartedReceiver("in");
    addAlarm(1);
    addAlarm(2);
    auto task = make();
    task->body()();
    // Returns once the receiver has stored the request, while its reply is still held back for
    // 1500 ms, so the stop below falls into the middle of the exchange.
    ASSERT_FALSE(peer.request(1).empty());
    EXPECT_TRUE(endsPromptly(std::move(task)));
    EXPECT_EQ(receiver().record.lastAlarmId, 0) << "delivered, but not recorded";
    EXPECT_EQ(requestsWith("detection_created").size(), 1u) << "nothing more once stopping";

    // The receiver counts as started, so the new task begins at the stored id 0 and not at the
    // newest detection.
    task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return receiver().record.lastAlarmId == 2; }));
    // Sent once by each task.
    EXPECT_EQ(requestsWith(R"("detectionId": 1,)").size(), 2u);
}

// Building the request throws for such a hook id, and the exception ends that one loop with a log
// line instead of ending the task. A later run finds the receiver without a loop and starts one.
TEST_F(WebhooksTask, LoopThatFailsEndsAndIsStartedAgainByTheNextRun)
{
    // A hook id that would put a line of its own into the request head.
    addStartedReceiver("in").record.webhookId = "id\r\nX-Injected: yes";
    auto task = make();
    task->body()();
    EXPECT_TRUE(logged("Webhooks: unknown error occurred for receiver: " + where("in") +
                       ". Unsuccessful delivery attempts: 0"));
    const std::string started = "Webhooks: new receiver: '" + where("in") + "'";
    ASSERT_TRUE(eventually([&] {
        task->body()();
        std::size_t starts = 0;
        // Each start writes this line, so the number of lines that begin with it is the number of
        // loops started.
        for (const auto& line : log.lines())
            starts += line.second.rfind(started, 0) == 0 ? 1 : 0;
        return starts >= 2;
    }));
    // The request head is refused before anything is sent, so the receiver has seen nothing.
    EXPECT_EQ(peer.requestCount(), 0u);
}

// With real waits the loop would see the new setting only after about a minute. The run of body()
// wakes it, so its closing message comes within 20 s.
TEST_F(WebhooksTask, SwitchedOffLoopsStopWaitingAtTheNextRun)
{
    addStartedReceiver("in");
    auto task = make(true);
    task->body()();
    ASSERT_TRUE(eventually([&] { return waits().size() == 1; })) << "asleep for a minute";
    settings("[Server]\nAutoIncidentCreationEnable=false\n");
    task->body()();
    // Well before the minute is over.
    EXPECT_TRUE(eventually([&] { return requestsWith(R"("incidentCreatorEnabled": false)").size() == 1; },
                           std::chrono::seconds(20)));
}

// Two places and three receivers: a and b get loops in list order, and c has to wait until one of
// them ends.
TEST_F(WebhooksTask, ReceiversBeyondThePoolWaitForALoopToEnd)
{
    settings("[Server]\nWebhooksThreadPoolSize=2\n");
    addStartedReceiver("a");
    addStartedReceiver("b");
    addStartedReceiver("c");
    auto task = make();
    task->body()();
    // The pool's size is the most receivers the store lists.
    ASSERT_FALSE(store->capacitiesAsked().empty());
    EXPECT_EQ(store->capacitiesAsked().front(), 2u);
    ASSERT_TRUE(eventually([&] { return requestsWith("POST /hello-").size() == 2; }));
    // The blank after the name ends the path, so only requests to exactly this path match.
    EXPECT_TRUE(requestsWith("POST /hello-c ").empty());

    store->setEnabled(receiver(0).record.id, false);
    EXPECT_TRUE(logged("Webhooks: disabling webhooks receiver: '" + where("a") + "'"));
    // The loop leaves its place once it has ended; the next run gives it to the waiting receiver.
    ASSERT_TRUE(eventually([&] {
        // One run may come too early, before the ended loop has left its place, so runs are
        // repeated until c is introduced.
        task->body()();
        return requestsWith("POST /hello-c ").size() == 1;
    }));
}

// A size of 0 is raised to 1; taken literally, it would leave no place for any receiver.
TEST_F(WebhooksTask, PoolOfNoThreadsStillServesOneReceiver)
{
    settings("[Server]\nWebhooksThreadPoolSize=0\n");
    addStartedReceiver("a");
    addStartedReceiver("b");
    auto task = make();
    task->body()();
    ASSERT_FALSE(store->capacitiesAsked().empty());
    EXPECT_EQ(store->capacitiesAsked().front(), 1u);
    ASSERT_TRUE(eventually([&] { return requestsWith("POST /hello-a ").size() == 1; }));
}

// The 1000 detections are ten days old and too old to send, while 1001 is new. The receiver stands
// at 0 and must jump over the old ones: a single request goes out, and the progress ends at 1001.
TEST_F(WebhooksTask, ReceiverAwayForLongContinuesWithEventsYoungEnough)
{
    addStartedReceiver("in");
    for (int id = 1; id <= 1000; ++id)
        addAlarm(id, utils::defaultTimeSource().now() - std::chrono::hours(24 * 10));
    addAlarm(1001);
    auto task = make();
    task->body()();
    ASSERT_TRUE(eventually([&] { return receiver().record.lastAlarmId == 1001; }));
    const auto sent = requestsWith("detection_created");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(R"("detectionId": 1001,)"), std::string::npos);
}

TEST_F(WebhooksTask, MachineLearningReceiversAreRegisteredOnce)
{
    // The list is read in groups of four: host, port, status host, status port. Eight entries make
    // two receivers, the first with ml/in:8443 for events and ml/status:8444 as second address.
    settings("[Server]\nMachineLearningWebhookEnabled=true\n"
             "MachineLearningWebhooksAddrs=ml/in,8443,ml/status,8444,ml2,9000,ml2,9001\n"
             "AutoIncidentCreationEnable=false\n");
    // The constructor alone does the registration, so the task is made and destroyed without a run
    // of body().
    make().reset();
    const std::vector<da::WebhooksReceiverDbRecord> registered = store->getAllWebhookReceivers();
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[0].address, "ml/in:8443");
    EXPECT_EQ(registered[0].secondAddress, "ml/status:8444");
    EXPECT_EQ(registered[1].address, "ml2:9000");
    EXPECT_EQ(registered[1].secondAddress, "ml2:9001");
    EXPECT_TRUE(registered[0].enabled && registered[1].enabled);
    // This stored value marks the registration as done; later tasks go by it and not by the
    // receivers present.
    EXPECT_EQ(stored->values.at("MLWebhooksInserted"), "1");

    store->clearReceivers();
    make().reset();
    EXPECT_EQ(store->receiverCount(), 0u) << "deleted by an administrator, not brought back";

    // One list has a port that is no number, the other ends after three of the four entries.
    for (const char* list : {"ml/in,8443,ml/status,x", "ml/in,8443,ml/status"})
    {
        // The mark has to go first, otherwise the list would not be looked at and no error would
        // be logged.
        stored->values.erase("MLWebhooksInserted");
        log.clear();
        settings(std::string("[Server]\nMachineLearningWebhookEnabled=true\nAutoIncidentCreationEnable=false\n"
                             "MachineLearningWebhooksAddrs=") +
                 list + "\n");
        make().reset();
        EXPECT_TRUE(log.contains("Couldn't parse machine learning webhooks")) << list;
        // The first four-part group starts out well in both lists, yet nothing is stored from a
        // list that cannot be read to its end.
        EXPECT_EQ(store->receiverCount(), 0u) << list;
        // Without the mark, a later start looks at the list again.
        EXPECT_EQ(stored->values.count("MLWebhooksInserted"), 0u) << list;
    }
}

}  // namespace
