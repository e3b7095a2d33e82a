// Events written by the real event store writer into the test MariaDB and read back through the reader
// with the stages that rebuild them whole: the data each kind keeps in tables of its own, the processes
// the events name, the image modules' metadata and the delivery that links events to their processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/HexText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "db/Connection.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/MetadataEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RegistryEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/VolumeShadowCopyDeleteEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiPersistenceEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "events/stored/EventDelivery.h"
#include "events/stored/EventFilterSet.h"
#include "events/stored/IModuleMetadataRefresher.h"
#include "events/stored/IdEventFilter.h"
#include "events/stored/StoredEventReadingStages.h"
#include "events/stored/StoredEventsAccess.h"
#include "eventwriter/SqlSyncWriter.h"
#include "eventwriter/SqlSyncWriterImpl.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"
#include "support/FakeTreeNode.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/SqlRequests.h"
#include "support/TempDir.h"
#include "support/WriterSyntheticUpload.h"
#include "tests/support/RealTime.h"

namespace vqtest::stored_stages_detail
{

// The rules row that StagesDb inserts and the synthetic upload are built from the same two ids, so
// the two have to be changed together here rather than in one of the places.
constexpr std::int32_t kRuleId = 9301;
constexpr std::int32_t kRuleFamilyId = 9300;
// The writer's tree node carries this id, and the traffic test expects it back as the clientId of
// an event the reader made itself.
constexpr int kComputer = 7401;

// Takes whatever the reader delivers, in order of delivery, so a test can look at positions and
// neighbours after the read is over.
class CollectingConsumer : public events::IEventsConsumer
{
public:
    bool consume(events::BaseEvent& event) override
    {
        // The event arrives as a reference owned by the reader, so a clone is kept and the list
        // stays valid once the call returns.
        events.push_back(event.clone());
        return true;
    }
    std::vector<events::EventPtr> events;
};

// Records what the reader hands over for the module information and answers with it.
class RecordingRefresher : public da::IModuleMetadataRefresher
{
public:
    // Answers with a new object equal to the stored metadata, so the metadata events can be
    // compared with the process starts, while the copy kept in the list lets a test count the
    // calls.
    da::ModuleMetadataPtr refresh(const da::ModuleMetadata& stored) override
    {
        refreshed.push_back(stored);
        return std::make_shared<da::ModuleMetadata>(stored);
    }
    std::vector<da::ModuleMetadata> refreshed;
};

// Each of the two hashes is optional, and a missing one prints as a dash. An identifier with just
// a SHA-1 becomes its hex digits followed by "/-", so a hash lost on the way through the database
// changes the text and fails the comparison.
std::string hashes(const utils::UniqueModuleIdentifier& id)
{
    return fmt::format("{}/{}", id.sha1 ? utils::toHexString(id.sha1->data(), id.sha1->size(), true) : "-",
                       id.sha256 ? utils::toHexString(id.sha256->data(), id.sha256->size(), true) : "-");
}

// The event model holds UTF-16 while the narrow format strings used here take UTF-8, so model
// strings pass through this before they are formatted.
std::string text(std::u16string_view value)
{
    return utils::toUtf8(value);
}

std::string path(const events::PrefixedPath& value)
{
    return text(value.toString(false));
}

// A missing process becomes the word "none" instead of a null dereference, so a lost link shows up
// as a readable difference between the two texts.
std::string pidOf(const events::ProcessInfoPtr& process)
{
    return process ? std::to_string(process->pid) : "none";
}

// What the additional-data steps complete in an event, as text; empty for classes without any.
std::string additionalData(const events::BaseEvent& e)
{
    // The first cast that succeeds decides the text. If a class is added here that derives from
    // another one in the chain, it has to be tested before its base, or the base's branch would
    // take it.
    if (const auto* r = dynamic_cast<const events::FileRenameEvent*>(&e))
        return "rename to " + path(r->newFile.path);
    if (const auto* d = dynamic_cast<const events::DllLoadEvent*>(&e))
        return "dll " + hashes(d->dllHash);
    if (const auto* m = dynamic_cast<const events::ModuleDropEvent*>(&e))
        return "drop " + hashes(m->targetHash);
    if (const auto* d = dynamic_cast<const events::DriverEvent*>(&e))
        return "driver " + hashes(d->moduleHash);
    if (const auto* s = dynamic_cast<const events::WinServicesActivityEvent*>(&e))
        return fmt::format("service {} {} {} {}", text(s->serviceName), s->serviceType, s->serviceLoadType,
                           hashes(s->moduleHash));
    if (const auto* t = dynamic_cast<const events::WinScheduledTaskEvent*>(&e))
    {
        // A task without a boundary prints 0 ticks, the same text as a boundary at the epoch
        // itself, so the upload has to use a later time for the boundary to be really compared.
        std::string out = fmt::format("task {} {} {} {}", text(t->taskName), text(t->taskLocation), t->enabled,
                                      t->boundary ? t->boundary->time_since_epoch().count() : 0);
        // The action is a variant. When it holds something other than ScheduledTaskDetails the
        // text simply ends after the boundary, so an action that comes back as another alternative
        // shortens the text and is noticed.
        if (const auto* details = std::get_if<events::ScheduledTaskDetails>(&t->action))
            out += fmt::format(" {} {}", details->argument, hashes(details->moduleHash));
        return out;
    }
    if (const auto* g = dynamic_cast<const events::UserInGroupManagementActivityEvent*>(&e))
        return fmt::format("group {} {} {} {} {} {}", text(g->userSID), text(g->doneByUserSID), text(g->groupName),
                           text(g->groupSID), g->groupSIDNameUse, g->userSIDNameUse);
    // The elevated token has three states that must stay apart: -1 for not known, 0 for false and
    // 1 for true. A missing logon id prints as 0.
    if (const auto* l = dynamic_cast<const events::UserLogonActivityEvent*>(&e))
        return fmt::format("logon {} {} {} {} {} {} {}", text(l->userSID), text(l->doneByUserSID),
                           static_cast<int>(l->logonType), text(l->authenticationPackageName),
                           text(l->logonProcessName), l->elevatedToken ? int(*l->elevatedToken) : -1,
                           l->logonId ? *l->logonId : 0);
    if (const auto* u = dynamic_cast<const events::UserManagementActivityEvent*>(&e))
        return fmt::format("user {} {}", text(u->userSID), text(u->doneByUserSID));
    if (const auto* d = dynamic_cast<const events::DnsResolveEvent*>(&e))
        return "dns " + text(d->repliesText(false));
    // Two kinds of nothing are told apart: "registry none" means the event has no value object,
    // while "registry empty" means there is one whose variant holds neither a number, a string nor
    // bytes.
    if (const auto* r = dynamic_cast<const events::RegistryEvent*>(&e))
    {
        if (!r->registryValue)
            return "registry none";
        const auto& value = r->registryValue->value;
        if (const auto* number = std::get_if<std::int64_t>(&value))
            return fmt::format("registry {}", *number);
        if (const auto* string = std::get_if<std::u16string>(&value))
            return "registry " + text(*string);
        if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value))
            return "registry binary " + utils::toHexString(bytes->data(), bytes->size(), true);
        return "registry empty";
    }
    if (const auto* a = dynamic_cast<const events::AmsiTriggerEvent*>(&e))
        return fmt::format("amsi {} {} {} {}", text(a->scriptContent.text()), text(a->scriptName),
                           text(a->scriptApplication), hashes(a->scriptHash));
    // The triggering user is optional, and a dash stands in for its SID when there is none.
    if (const auto* w = dynamic_cast<const events::WmiPersistenceEvent*>(&e))
        return fmt::format("persistence {} {} {} {} {}", w->triggeringUser ? text(w->triggeringUser->sid) : "-",
                           text(w->filterName), text(w->filterQuery), text(w->consumerName), text(w->handler));
    // The client process is a second process beside the event's own one. It is compared by its
    // pid, because the object read back is a different one from the object in the upload.
    if (const auto* w = dynamic_cast<const events::WmiExecutionEvent*>(&e))
        return fmt::format("execution {} {} {} {} {} client {}", text(w->className), text(w->methodName), w->local,
                           text(w->clientMachineFQDN), text(w->commandLine), pidOf(w->clientProcess));
    if (const auto* w = dynamic_cast<const events::WmiQueryEvent*>(&e))
        return fmt::format("query {} {} {} client {}", text(w->query), w->local, text(w->clientMachineFQDN),
                           pidOf(w->clientProcess));
    // As with the logon's token, -1 keeps an unknown direction apart from outbound (0) and inbound
    // (1).
    if (const auto* p = dynamic_cast<const events::TcpIpProtocolIdentifiedEvent*>(&e))
        return fmt::format("protocol {} {}", text(p->protocol), p->inbound ? int(*p->inbound) : -1);
    if (const auto* o = dynamic_cast<const events::OpenProcessEvent*>(&e))
        return fmt::format("open {} target {}", o->accessRights, pidOf(o->targetProcess));
    if (const auto* b = dynamic_cast<const events::BitsJobAddFileEvent*>(&e))
        return fmt::format("bits {} {} {} {} {}", text(b->jobOwner.sid), text(b->jobOwner.userName), text(b->jobTitle),
                           b->fileCount, path(b->remoteName.path));
    if (const auto* v = dynamic_cast<const events::VolumeShadowCopyDeleteEvent*>(&e))
        return fmt::format("shadow {} {} {} {} {} {}", utils::toUuidString(v->shadowId), text(v->snapshotDeviceObject),
                           text(v->originalVolumeName), text(v->originatingMachine), text(v->serviceMachine),
                           text(v->providerName));
    if (const auto* u = dynamic_cast<const events::USBMountEvent*>(&e))
    {
        // The hardware ids, the Bluetooth id and the interfaces may each be missing and then print
        // as 0 or a dash. Of several interfaces the first one alone is compared, as its name and
        // path joined by a bar.
        const auto& d = u->device;
        return fmt::format("usb {} {} {} {} {} {}", text(d.deviceName), text(d.className),
                           d.hardwareInfo ? d.hardwareInfo->vendorId : 0,
                           d.hardwareInfo ? d.hardwareInfo->productId : 0, d.bluetoothId ? text(*d.bluetoothId) : "-",
                           d.interfaces.empty() ? "-"
                                                : text(d.interfaces.front().name + u"|" + d.interfaces.front().path));
    }
    // The empty text has a meaning for the caller: both sides then compare equal, and the class is
    // not counted among the kinds that carry data.
    return {};
}

// Owns the database, the upload written to it and what is needed to read it back. Members are
// built in the order of declaration, so log and shipped have to stay above connections and
// reading, which are made from them, and driver above reading. On destruction the order is
// reversed, and the reading connection goes before the database it belongs to.
class StagesDb
{
public:
    StagesDb() : shipped("stored_stages")
    {
        shipped.query(fmt::format("INSERT INTO rules (id, family_id, guid, name, xml, enabled) VALUES ({}, {}, NULL, "
                                  "'read back', '<rule/>', 1)",
                                  kRuleId, kRuleFamilyId));
        const auto ini = dir.path() / "server.ini";
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file. A named stream would still be open, with its text possibly
        // unwritten, when the configuration manager below reads the path.
        std::ofstream(ini) << "[Server]\nFilterProcessesWithoutEvents=false\nFilterRedundantEvents=false\n"
                              "StoreRegistryValues=ALL\n";
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
        // Kept as a member because the tests compare what they read with these original events,
        // and hold plain pointers into them.
        upload = vqtest::makeWriterSyntheticUpload("stages", kRuleId, kRuleFamilyId);
        auto node = std::make_shared<vqtest::FakeTreeNode>(kComputer, da::NodeInfo(u"pc-stages", {}));
        // The writer gets references to members of this object but is itself local to the
        // constructor, so it is gone before the first test reads and well before those members are
        // destroyed.
        std::shared_ptr<eventwriter::SqlSyncWriter> writer =
            eventwriter::createSqlSyncWriter({.reporting = log,
                                              .connectionManager = *connections,
                                              .configuration = *configuration,
                                              .statements = *catalogue,
                                              .time = utils::defaultTimeSource(),
                                              .data = shipped.create(3),
                                              .node = node,
                                              .moduleInfoCache = &moduleInfo,
                                              .delayedWriters = delayed});
        // The same upload goes through the writer twice, first in the module pass and then in the
        // event pass. Swapping the two would have events written before the pass that deals with
        // their modules.
        for (const auto mode : {eventwriter::SqlSyncWriter::ModulePass, eventwriter::SqlSyncWriter::EventPass})
        {
            writer->setMode(mode);
            for (const auto& entry : upload.events)
            {
                // Events that come from rules take part in the event pass alone.
                if (entry.fromRules && mode == eventwriter::SqlSyncWriter::ModulePass)
                    continue;
                writer->consume(*entry.event);
            }
            // Ends the pass before the mode changes, so nothing of the module pass is left pending
            // when the event pass begins.
            writer->flush();
        }
    }

    // The result is plain text in which a line break ends the value, so callers that put a value
    // back into SQL cut it at the first one.
    std::string query(const std::string& sql) const { return shipped.query(sql); }

    vqtest::TempDir dir;
    // Shared by the writer, the connections and the reads of the whole suite, so its lines pile up
    // from test to test. A check on it needs a text specific enough to belong to one test, such as
    // one with an event id.
    vqtest::RecordingReporter log{0};
    vqtest::ShippedDataAccess shipped;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    std::unique_ptr<dbc::ConnectionManager> connections = std::make_unique<dbc::ConnectionManager>(
        log, std::make_unique<dbc::my_sql::DriverImpl>(), shipped.database().settings(), nullptr, false, false, false,
        utils::defaultTimeSource());
    vqtest::NullModuleInfoCache moduleInfo;
    std::shared_ptr<eventwriter::SqlDelayedWriters> delayed = std::make_shared<eventwriter::SqlDelayedWriters>();
    vqtest::WriterSyntheticUpload upload;
    dbc::my_sql::DriverImpl driver;
    // A connection of the reader's own, apart from those the connection manager hands to the
    // writer.
    dbc::ConnectionPtr reading = driver.createConnection(shipped.database().settings(), log, vqtest::realTime());
};

// The suite writes its database once and every test reads the same rows. A test that changes a row
// therefore has to put it back, or the tests after it would see events that no longer match the
// upload.
class StoredEventStagesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { db = new StagesDb(); }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    // Reads the stored events with fresh stages for each call, so nothing collected by one read
    // reaches the next. An empty filter set reads the whole upload, and a null refresher is
    // accepted by the tests that ask for no module metadata.
    static std::vector<events::EventPtr> read(da::EventFilterSet filters, da::ModuleMetadataFlags flags,
                                              da::IModuleMetadataRefresher* refresher, bool* completed = nullptr)
    {
        // The set was taken by value, so sorting it here, ahead of the read, leaves the caller's
        // copy alone.
        filters.sort();
        da::StoredEventReadingStages stages(refresher);
        da::StoredEventsAccess access(db->log, *db->reading, *db->catalogue, db->configuration.get(), stages,
                                      vqtest::realTime());
        CollectingConsumer consumer;
        const bool done = access.readEvents(consumer, nullptr, filters, "", flags);
        if (completed)
            *completed = done;
        // The list is a member of a local object, which the compiler does not move out by itself.
        // Without the explicit move every event pointer would be copied.
        return std::move(consumer.events);
    }

    // Picks the lowest matching id, so repeated runs over the same rows choose the same event. The
    // parse stops at the line break after the number, and if no row matches it throws, which fails
    // the test there instead of letting it go on with a made-up id.
    static std::int64_t eventIdWhere(const std::string& where)
    {
        return std::stoll(db->query("SELECT eventId FROM events WHERE " + where + " ORDER BY eventId LIMIT 1"));
    }

    static StagesDb* db;
};

StagesDb* StoredEventStagesTest::db = nullptr;

TEST_F(StoredEventStagesTest, EveryKindComesBackWithItsOwnDataAndItsProcess)
{
    // The timestamp is the key that pairs a stored event with its original. If two originals
    // shared one, the later would replace the earlier in the map, so the comparison below also
    // checks the class.
    std::map<std::int64_t, const events::BaseEvent*> byTime;
    for (const auto& entry : db->upload.events)
        byTime[entry.event->timestamp.time_since_epoch().count()] = entry.event.get();

    bool completed = false;
    const auto readBack = read({}, da::ModuleMetadataFlags_None, nullptr, &completed);
    // An aborted read could still deliver some correct events, so completion is required before
    // the events are judged.
    ASSERT_TRUE(completed);
    ASSERT_FALSE(readBack.empty());

    std::set<std::string> kindsWithData;
    std::size_t withProcess = 0;
    for (const auto& event : readBack)
    {
        // These events are made by the reader from a process's traffic figures and have no
        // original in the upload, so the lookup by time would fail for them.
        if (dynamic_cast<const events::OutboundTrafficEvent*>(event.get()))
            continue;
        const auto found = byTime.find(event->timestamp.time_since_epoch().count());
        ASSERT_NE(found, byTime.end()) << "event " << event->id;
        const events::BaseEvent& original = *found->second;
        // A row that pairs with an original of another class cannot be compared field by field and
        // is passed over. The minimum counts at the end keep this from hiding a wholesale
        // mismatch.
        if (typeid(*event) != typeid(original))
            continue;
        std::string expected = additionalData(original);
        // A registry text longer than its column comes back as it was stored.
        const auto& longTexts = db->upload.longTexts;
        // Only the long text inside the expected line is swapped for its stored form; the
        // "registry " in front of it stays. For other events the search finds nothing and the line
        // is left as it is.
        if (const auto cut = expected.find(text(longTexts.registryString)); cut != std::string::npos)
            expected.replace(cut, text(longTexts.registryString).size(), text(longTexts.registryStringStored));
        EXPECT_EQ(additionalData(*event), expected) << typeid(*event).name() << " event " << event->id;
        if (!expected.empty())
            kindsWithData.insert(typeid(*event).name());
        if (event->process && original.process)
        {
            ++withProcess;
            EXPECT_EQ(event->process->pid, original.process->pid) << typeid(*event).name();
            EXPECT_EQ(path(event->process->imagePath), path(original.process->imagePath)) << typeid(*event).name();
        }
        // An original without a process asks for nothing here, and neither does a process event
        // whose type is not 2. A start, type 1, leaves the loop at this point and is checked in
        // the next test. The pointer cast comes first, so the reference cast after it cannot
        // throw.
        if (!original.process || (dynamic_cast<const events::ProcessEvent*>(&original) &&
                                  dynamic_cast<const events::ProcessEvent&>(original).type != 2))
            continue;
        EXPECT_TRUE(event->process) << typeid(*event).name() << " event " << event->id << " lost its process";
    }
    // The loop has several ways to skip an event, and without these floors it would pass even if
    // it had skipped them all.
    EXPECT_GE(kindsWithData.size(), 18U);
    EXPECT_GT(withProcess, 20U);
}

TEST_F(StoredEventStagesTest, ProcessStartsLinkTheNewProcessUnderItsParent)
{
    std::map<std::int64_t, const events::BaseEvent*> byTime;
    for (const auto& entry : db->upload.events)
        byTime[entry.event->timestamp.time_since_epoch().count()] = entry.event.get();
    const auto readBack = read({}, da::ModuleMetadataFlags_None, nullptr);
    std::size_t starts = 0;
    for (const auto& event : readBack)
    {
        const auto* start = dynamic_cast<const events::ProcessEvent*>(event.get());
        // Type 1 marks a process start among the process events.
        if (!start || start->type != 1)
            continue;
        const auto original = byTime.find(event->timestamp.time_since_epoch().count());
        ASSERT_NE(original, byTime.end());
        ASSERT_TRUE(start->process);
        const auto& written = original->second->process;
        // An original that names no parent gives nothing to compare, so it is left out of the
        // count as well.
        if (!written || !written->parent)
            continue;
        ++starts;
        ASSERT_TRUE(start->process->parent) << "process " << start->process->pid;
        EXPECT_EQ(start->process->parent->pid, written->parent->pid);
        // Kept in one variable so that the begin and end used below belong to the same list.
        const auto children = start->process->parent->children();
        // This compares pointers, not pids: the parent's list has to hold the very object the
        // event carries, since a second copy of the process would leave the tree split.
        EXPECT_NE(std::find(children.begin(), children.end(), start->process), children.end());
        EXPECT_FALSE(start->process->imagePath.relativePath().empty());
        // A default time point is the epoch, which is what a start time that was never filled in
        // would show.
        EXPECT_NE(start->process->startTime, utils::TimePoint{});
    }
    EXPECT_GT(starts, 0U);
}

TEST_F(StoredEventStagesTest, MetadataEventsComeRightBeforeTheProcessStartsWhenAsked)
{
    RecordingRefresher refresher;
    const auto withEvents = read({}, da::ModuleMetadataFlags_All, &refresher);
    std::size_t metadataEvents = 0;
    for (std::size_t i = 0; i < withEvents.size(); ++i)
    {
        const auto* metadata = dynamic_cast<const events::MetadataEvent*>(withEvents[i].get());
        if (!metadata)
            continue;
        ++metadataEvents;
        // The next position is checked before it is used, so a metadata event at the very end
        // fails the test instead of reading past the list.
        ASSERT_LT(i + 1, withEvents.size());
        const auto* start = dynamic_cast<const events::ProcessEvent*>(withEvents[i + 1].get());
        ASSERT_NE(start, nullptr) << "a metadata event is followed by its process start";
        EXPECT_EQ(metadata->timestamp, start->timestamp);
        ASSERT_TRUE(metadata->metadata);
        // The metadata has to describe the image of the process that follows it, by hash here and
        // by path on the next line; neighbouring places in the list alone would not prove that.
        EXPECT_EQ(hashes(metadata->metadata->identifier), hashes(start->process->imageIdentity));
        EXPECT_EQ(text(metadata->filePath.path.relativePath()), text(start->process->imagePath.relativePath()));
    }
    EXPECT_GT(metadataEvents, 0U);
    // The refresher is asked exactly once for each metadata event delivered.
    EXPECT_EQ(refresher.refreshed.size(), metadataEvents);

    // A separate refresher keeps this read's count apart from the first one's. With the collect
    // flag the reader still hands over the same number of modules but delivers no metadata events.
    RecordingRefresher cacheOnly;
    const auto collectOnly = read({}, da::ModuleMetadataFlags_Collect, &cacheOnly);
    EXPECT_EQ(cacheOnly.refreshed.size(), metadataEvents);
    EXPECT_EQ(std::count_if(collectOnly.begin(), collectOnly.end(),
                            [](const auto& e) { return dynamic_cast<const events::MetadataEvent*>(e.get()); }),
              0);
    // The two reads may differ by the metadata events and nothing else. If the first gave 50
    // events with 3 of them metadata, this one has to give 47.
    EXPECT_EQ(collectOnly.size() + metadataEvents, withEvents.size());
}

TEST_F(StoredEventStagesTest, EventsThatNeedAMissingProcessAreReportedInvalid)
{
    // A file event whose process column is NULL, and a process start whose started process is not stored.
    const std::int64_t file = eventIdWhere("opcode IN (20, 21, 24, 25, 26, 27) AND process IS NOT NULL");
    const std::int64_t start = eventIdWhere("opcode = 1 AND targetProcess IS NOT NULL");
    // The old values are read before the updates, since they are needed to restore the rows.
    const std::string savedStartTarget =
        db->query(fmt::format("SELECT secondProcessId FROM events WHERE eventId = {}", start));
    const std::string savedFileProcess = db->query(fmt::format("SELECT process FROM events WHERE eventId = {}", file));
    db->query(fmt::format("UPDATE events SET process = NULL WHERE eventId = {}", file));
    db->query(fmt::format("UPDATE events SET secondProcessId = 99999999999 WHERE eventId = {}", start));

    bool completed = false;
    // The range covers both events whichever has the lower id. For file 12 and start 5 it runs
    // from 4 to 12, so the events in between are read too, and the checks below look at these two
    // ids alone.
    const auto readBack = read({std::make_shared<da::IdEventFilter>(std::min(file, start) - 1, std::max(file, start))},
                               da::ModuleMetadataFlags_None, nullptr, &completed);
    // Both rows are restored before the first expectation, so a failure further down cannot leave
    // the shared database changed. The saved text is cut at its line break, which turns "17" with
    // a line end into a plain 17.
    db->query(fmt::format("UPDATE events SET process = {} WHERE eventId = {}",
                          savedFileProcess.substr(0, savedFileProcess.find('\n')), file));
    db->query(fmt::format("UPDATE events SET secondProcessId = {} WHERE eventId = {}",
                          savedStartTarget.substr(0, savedStartTarget.find('\n')), start));

    // An invalid event is left out and reported, but it does not make the read as a whole fail.
    EXPECT_TRUE(completed);
    for (const auto& event : readBack)
    {
        EXPECT_NE(event->id, file);
        EXPECT_NE(event->id, start);
    }
    const auto lines = db->log.lines();
    // The whole line has to match, event id included, because the log also holds lines of the
    // suite's other reads.
    const auto logged = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.second == text; });
    };
    EXPECT_TRUE(logged(fmt::format("SqlReader encountered invalid event {}", file)));
    EXPECT_TRUE(logged(fmt::format("SqlReader encountered invalid event {}", start)));
}

TEST_F(StoredEventStagesTest, TrafficOfAProcessAndActivityWithoutAProcess)
{
    // A process with outbound traffic gets a traffic event 60 seconds after its start; a user logon whose
    // process column is NULL is delivered without a process.
    const std::int64_t fileEvent = eventIdWhere("opcode IN (20, 21, 24, 25, 26, 27) AND process IS NOT NULL");
    const std::string processText = db->query(fmt::format("SELECT process FROM events WHERE eventId = {}", fileEvent));
    const std::int64_t processId = std::stoll(processText);
    // The writer may already have stored a statistics row for this process, so the statement
    // overwrites the figures in that case instead of failing on the key.
    db->query(
        fmt::format("INSERT INTO processes_statistics (processId, trafficSize, trafficInterval) VALUES ({}, 1000, "
                    "60) ON DUPLICATE KEY UPDATE trafficSize = 1000, trafficInterval = 60",
                    processId));
    const std::int64_t logon = eventIdWhere("opcode IN (55, 56)");
    // A NULL process is fetched as the word NULL, so the unquoted value in the restoring update
    // works for both cases, a number or NULL.
    const std::string logonProcess =
        db->query(fmt::format("SELECT IFNULL(process, 'NULL') FROM events WHERE eventId = {}", logon));
    db->query(fmt::format("UPDATE events SET process = NULL WHERE eventId = {}", logon));

    // Equal bounds select exactly one event, which makes the number of events returned meaningful
    // below.
    const auto traffic =
        read({std::make_shared<da::IdEventFilter>(fileEvent, fileEvent)}, da::ModuleMetadataFlags_None, nullptr);
    const auto logons =
        read({std::make_shared<da::IdEventFilter>(logon, logon)}, da::ModuleMetadataFlags_None, nullptr);
    // The figures and the process column are reset before the assertions, since a failing ASSERT
    // leaves the test at once.
    db->query(fmt::format("UPDATE processes_statistics SET trafficSize = 0, trafficInterval = 0 WHERE processId = {}",
                          processId));
    db->query(fmt::format("UPDATE events SET process = {} WHERE eventId = {}",
                          logonProcess.substr(0, logonProcess.find('\n')), logon));

    // One stored row gives two events: the file event itself and the traffic event of its process.
    // The count is asserted because both positions are used next.
    ASSERT_EQ(traffic.size(), 2U);
    ASSERT_TRUE(traffic[0]->process);
    const auto* outbound = dynamic_cast<const events::OutboundTrafficEvent*>(traffic[1].get());
    ASSERT_NE(outbound, nullptr) << "the traffic event comes after the events of the rows";
    EXPECT_EQ(outbound->dataSize, 1000U);
    // The offset is the interval stored above, so a process started at 10:00:00 has its traffic
    // event at 10:01:00.
    EXPECT_EQ(outbound->timestamp, traffic[0]->process->startTime + std::chrono::seconds(60));
    // Both events share one process object, not two equal ones.
    EXPECT_EQ(outbound->process, traffic[0]->process);
    EXPECT_EQ(outbound->clientId, kComputer);

    ASSERT_EQ(logons.size(), 1U);
    EXPECT_EQ(logons[0]->id, logon);
    EXPECT_FALSE(logons[0]->process);
}

}  // namespace vqtest::stored_stages_detail
