// Events written by the real event store writer into the test MariaDB, read back through the stored-event
// reader: each comes back as its class with what its row holds, and each filter changes what is read. The
// stages after the rows (additional data, processes, delivery) are the row-only ones here, so that these
// tests see exactly what the rows give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "events/model/BaseFileIoEvent.h"
#include "events/model/BaseUserActivityEvent.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/RegistryEvent.h"
#include "events/model/SystemApiCallEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WinVirtualDiskMountedEvent.h"
#include "events/opcodes/GetOperationCodeVisitor.h"
#include "events/stored/DateEventFilter.h"
#include "events/stored/EventFilterBuilder.h"
#include "events/stored/EventFilterSet.h"
#include "events/stored/GroupEventFilter.h"
#include "events/stored/IdEventFilter.h"
#include "events/stored/IdsTableJoinEventFilter.h"
#include "events/stored/ModuleEventFilter.h"
#include "events/stored/OpcodeEventFilter.h"
#include "events/stored/PathEventFilter.h"
#include "events/stored/ProcessEventFilter.h"
#include "events/stored/ProcessNameEventFilter.h"
#include "events/stored/ProcessUpToAlarmIdEventFilter.h"
#include "events/stored/RangeEventFilter.h"
#include "events/stored/RowOnlyEventReadingStages.h"
#include "events/stored/SqlReader.h"
#include "events/stored/SqlRemovedMachinesFilter.h"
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

namespace vqtest::stored_events_detail
{

// The fixture inserts the rules row with these two ids and builds both synthetic uploads from the
// same two, so an event that names its rule agrees with what the rules table holds. Change them
// here only, not in one of the places that use them.
constexpr std::int32_t kRuleId = 9201;
constexpr std::int32_t kRuleFamilyId = 9200;
// The two uploads are told apart by client id alone. Tests that insert rows of their own use other
// client ids (7390 to 7394), so a filter on one of these two still finds just what the writer
// stored, whatever order the tests run in.
constexpr int kComputer = 7301;
constexpr int kOtherComputer = 7302;
// Goes under a [Server] heading in the fixture's ini file, and again in the performance log test,
// which appends one more key straight after it. The text therefore has to end with a newline and
// must not open a section of its own.
constexpr const char* kSettings =
    "FilterProcessesWithoutEvents=false\nFilterRedundantEvents=false\nStoreRegistryValues=ALL\n";

// A computer of the groups tree (the fake node is a group).
class ComputerNode : public vqtest::FakeTreeNode
{
public:
    using FakeTreeNode::FakeTreeNode;
    // This one answer separates the two group filter cases: the same node id given as a computer
    // selects that client, while the plain fake node, being a group, makes the filter go through
    // the group's subtree.
    bool isGroup() const override { return false; }
};

// Stands at the end of the reading chain and keeps what is delivered, in the order of delivery.
// The order matters: the range test and the paging test compare it without sorting.
class CollectingConsumer : public events::IEventsConsumer
{
public:
    bool consume(events::BaseEvent& event) override
    {
        // The event arrives as a reference owned by the caller, while the collected list is used
        // after the reader and its stages are gone, so a clone is kept and not the address.
        events.push_back(event.clone());
        return true;
    }
    std::vector<events::EventPtr> events;
};

// Cut to a column's width in UTF-16 units, one less where the cut would split a surrogate pair.
std::u16string cut(std::u16string_view text, std::size_t width)
{
    // A text exactly as long as the column is kept whole; only longer ones reach the cut below.
    if (text.size() <= width)
        return std::u16string(text);
    // With a width of 260 the last unit kept is at index 259. If that unit is a high surrogate
    // (0xD800 to 0xDBFF), its partner at index 260 would be lost, so the result is 259 units long.
    // The width has to be at least 1, because the unit before the cut is read.
    std::size_t size = width;
    if (text[size - 1] >= 0xD800 && text[size - 1] <= 0xDBFF)
        --size;
    return std::u16string(text.substr(0, size));
}

// A path as read, or (stored) as an event row keeps it: its kind, its directory part cut to 330 units and its file name cut to
// 260 (texts longer than their columns come back as they were stored).
std::string pathText(const events::PrefixedPath& path, bool stored)
{
    // The form for events that were read back: no cut is applied, so a reader that returned more
    // or less text than the column holds shows up as a difference from the cut original.
    if (!stored)
        return fmt::format("{}:{}", path.kind, utils::toUtf8(path.relativePath()));
    const std::u16string_view relative = path.relativePath();
    const std::u16string_view fileName = path.fileName();
    const std::u16string_view directory = relative.substr(0, relative.size() - fileName.size());
    return fmt::format("{}:{}", path.kind, utils::toUtf8(cut(directory, 330) + cut(fileName, 260)));
}

// An address that gives no text is printed as a dash, so an original and a read event that both
// lack one compare equal, and one that has an address differs from one that does not.
std::string addressText(const utils::IpAddress& address)
{
    return address.toString(true).value_or("-");
}

// What an event's basic row carries, as text: the class and the fields the row decoder fills.
std::string rowFields(const events::BaseEvent& e, bool stored)
{
    // The class name comes first, so two events of different classes differ even when their fields
    // print alike. The casts that follow are separate ifs and not a chain: an event that is both a
    // base kind and a more specific kind gets the text of both. A class that matches none of them
    // is compared by its name alone. Only paths are cut to column widths; host names, urls and
    // queries are compared in full.
    std::string text = typeid(e).name();
    if (const auto* p = dynamic_cast<const events::ProcessEvent*>(&e))
        text += fmt::format(" type={}", p->type);
    if (const auto* f = dynamic_cast<const events::BaseFileIoEvent*>(&e))
        text += fmt::format(" type={} path={}", f->type, pathText(f->targetFile.path, stored));
    if (const auto* f = dynamic_cast<const events::FileAttributeEvent*>(&e))
        text += fmt::format(" path={} mode={}", pathText(f->targetFile.path, stored), f->mode);
    // A registry event without a value prints a dash for the size, which keeps it distinct from an
    // event whose value has size 0.
    if (const auto* r = dynamic_cast<const events::RegistryEvent*>(&e))
        text += fmt::format(" type={} key={} size={}", r->type, pathText(r->registryKey.path, stored),
                            r->registryValue ? std::to_string(r->registryValue->valueSize) : "-");
    if (const auto* t = dynamic_cast<const events::TcpIpEvent*>(&e))
        text +=
            fmt::format(" type={} host={} address={}", t->type, utils::toUtf8(t->hostName), addressText(t->address));
    if (const auto* t = dynamic_cast<const events::TcpIpProtocolIdentifiedEvent*>(&e))
        text += fmt::format(" host={} address={}", utils::toUtf8(t->hostName), addressText(t->address));
    if (const auto* h = dynamic_cast<const events::HttpEvent*>(&e))
        text += fmt::format(" url={} status={} protocol={} address={}", utils::toUtf8(h->url), h->status, h->protocol,
                            addressText(h->address));
    if (const auto* d = dynamic_cast<const events::DnsResolveEvent*>(&e))
        text += fmt::format(" query={} code={}", utils::toUtf8(d->query), d->replyCode);
    if (const auto* d = dynamic_cast<const events::DllLoadEvent*>(&e))
        text += fmt::format(" type={} path={}", d->type, pathText(d->dllPath.path, stored));
    if (const auto* d = dynamic_cast<const events::DriverEvent*>(&e))
        text += fmt::format(" type={} path={}", d->type, pathText(d->driverPath.path, stored));
    if (const auto* m = dynamic_cast<const events::ModuleDropEvent*>(&e))
        text += fmt::format(" path={}", pathText(m->targetPath.path, stored));
    if (const auto* c = dynamic_cast<const events::CodeInjectionEvent*>(&e))
        text += fmt::format(" type={}", c->codeInjectionType);
    if (const auto* s = dynamic_cast<const events::SystemApiCallEvent*>(&e))
        text += fmt::format(" api={}", s->type);
    if (const auto* b = dynamic_cast<const events::BehavioralEvent*>(&e))
        text += fmt::format(" behaviour={}", b->behaviorType);
    if (const auto* w = dynamic_cast<const events::WinServicesActivityEvent*>(&e))
        text += fmt::format(" activity={} path={}", w->activityType, pathText(w->modulePath.path, stored));
    if (const auto* w = dynamic_cast<const events::WinScheduledTaskEvent*>(&e))
    {
        // The index says which alternative the action holds, so two actions of different kinds
        // differ even when neither has a path. Only the details alternative carries a module path,
        // hence the get_if before it is read.
        text += fmt::format(" action={}", w->action.index());
        if (const auto* details = std::get_if<events::ScheduledTaskDetails>(&w->action))
            text += " path=" + pathText(details->modulePath.path, stored);
    }
    if (const auto* v = dynamic_cast<const events::WinVirtualDiskMountedEvent*>(&e))
        text += fmt::format(" image={}", pathText(v->vhdFile.path, stored));
    if (const auto* b = dynamic_cast<const events::BitsJobAddFileEvent*>(&e))
        text += fmt::format(" local={}", pathText(b->localName.path, stored));
    if (const auto* u = dynamic_cast<const events::BaseUserActivityEvent*>(&e))
        text += fmt::format(" activity={}", u->type);
    // Host name and address are optional here, unlike in the network events above, so each is
    // tested before it is read and an absent one is printed as a dash.
    if (const auto* u = dynamic_cast<const events::UserRemoteLogonActivityEvent*>(&e))
        text += fmt::format(" host={} address={}", u->hostname ? utils::toUtf8(*u->hostname) : "-",
                            u->address ? addressText(*u->address) : "-");
    if (const auto* u = dynamic_cast<const events::USBMountEvent*>(&e))
        text += fmt::format(" usb={}", u->type);
    return text;
}

// Records what a builder binds, as "position:value".
class RecordingStatement : public dbc::PreparedStatement
{
public:
    // A tm counts years from 1900 and months from 0, so both are shifted here. Nothing is padded
    // with zeros: year 124, month 0, day 2 is recorded as 2024-1-2 0:0:0, and expected texts have
    // to be written that way.
    void setDateTime(std::uint32_t i, const std::tm& v, dbc::DateTimeKind) override
    {
        add(i,
            fmt::format("{}-{}-{} {}:{}:{}", v.tm_year + 1900, v.tm_mon + 1, v.tm_mday, v.tm_hour, v.tm_min, v.tm_sec));
    }
    void setBool(std::uint32_t i, bool v) override { add(i, std::to_string(v)); }
    void setInt64(std::uint32_t i, std::int64_t v) override { add(i, std::to_string(v)); }
    void setUInt64(std::uint32_t i, std::uint64_t v) override { add(i, std::to_string(v)); }
    // Only the fact that bytes were bound is recorded, not their content or length. The same goes
    // for blobs, so a test that depends on such values needs more than this class offers.
    void setBytes(std::uint32_t i, const void*, std::size_t) override { add(i, "bytes"); }
    void setBlob(std::uint32_t i, std::istream&) override { add(i, "blob"); }
    void setUInt32(std::uint32_t i, std::uint32_t v) override { add(i, std::to_string(v)); }
    void setInt32(std::uint32_t i, std::int32_t v) override { add(i, std::to_string(v)); }
    void setNull(std::uint32_t i) override { add(i, "NULL"); }
    void setNullBinary(std::uint32_t i) override { add(i, "NULL"); }
    void setString(std::uint32_t i, std::string_view v) override { add(i, std::string(v)); }
    void setWString(std::uint32_t i, std::u16string_view v) override { add(i, utils::toUtf8(v)); }
    // The four execute and result methods do nothing and give back no results. The class is meant
    // for binding only; code that reads a result set from it would get a null pointer.
    std::uint64_t executeUpdate() override { return 0; }
    dbc::ResultSetPtr executeQuery() override { return nullptr; }
    dbc::ResultSetPtr executeProcedure() override { return nullptr; }
    dbc::ResultSetPtr nextResultSet() override { return nullptr; }

    // Filled in the order of the calls, with the position written into each entry. Comparing the
    // whole list therefore checks the positions, the values and the order of binding at once, and
    // also that no position was bound twice.
    std::vector<std::string> bound;

private:
    void add(std::uint32_t position, const std::string& value)
    {
        bound.push_back(fmt::format("{}:{}", position, value));
    }
};

// Keeps the order in which the events were delivered. Tests about order use the result directly;
// the others sort it first.
std::vector<std::int64_t> idsOf(const std::vector<events::EventPtr>& read)
{
    std::vector<std::int64_t> ids;
    for (const auto& event : read)
        ids.push_back(event->id);
    return ids;
}

// Turns the text answer of a query, one row per line, into ids. For "12\n15\n" the first pass
// takes 12 and moves the start to 3, the second takes 15 and moves it to 6, which is the end. A
// last line without a newline is accepted as well, and an empty answer gives an empty list. A
// blank line or one that does not begin with a number makes stoll throw.
std::vector<std::int64_t> idsOfText(const std::string& lines)
{
    std::vector<std::int64_t> ids;
    std::size_t start = 0;
    while (start < lines.size())
    {
        const std::size_t end = lines.find('\n', start);
        ids.push_back(std::stoll(lines.substr(start, end - start)));
        start = end == std::string::npos ? lines.size() : end + 1;
    }
    return ids;
}

// Fractions of a second are dropped by the cast, and the broken-down time is UTC, so the machine's
// time zone has no influence on the date filters or on the SQL that is compared with them.
std::tm utcOf(utils::TimePoint time)
{
    const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    std::tm broken{};
    gmtime_r(&seconds, &broken);
    return broken;
}

// The result carries its own quotes and is zero-padded, as in '2026-02-01 00:00:01', so it can be
// placed in a condition as it stands. It goes through utcOf, as the date filters do, so that both
// sides of a comparison name the same second.
std::string sqlTime(utils::TimePoint time)
{
    const std::tm t = utcOf(time);
    return fmt::format("'{:04}-{:02}-{:02} {:02}:{:02}:{:02}'", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                       t.tm_min, t.tm_sec);
}

// Two uploads of every kind, one per computer, written once for all the reads below.
class StoredEventsDb
{
public:
    // The steps depend on each other: the ini file has to be on disk before the configuration is
    // created from it, and the configuration has to exist before write, which dereferences it for
    // the writer's settings.
    StoredEventsDb() : shipped("stored_events")
    {
        shipped.query(fmt::format("INSERT INTO rules (id, family_id, guid, name, xml, enabled) VALUES ({}, {}, NULL, "
                                  "'read back', '<rule/>', 1)",
                                  kRuleId, kRuleFamilyId));
        const auto ini = dir.path() / "server.ini";
        // The stream is a temporary, so it is flushed and closed at the end of this statement. A
        // named stream would still be open, its text possibly unwritten, when the next statement
        // reads the file.
        std::ofstream(ini) << "[Server]\n" << kSettings;
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
        // The tags tell the two uploads apart. The first one also turns up in stored paths, where
        // the combined filter case looks for it in capitals.
        upload = vqtest::makeWriterSyntheticUpload("rdback", kRuleId, kRuleFamilyId);
        other = vqtest::makeWriterSyntheticUpload("other", kRuleId, kRuleFamilyId);
        write(kComputer, upload);
        write(kOtherComputer, other);
    }

    // Sends one upload through the real writer for one computer. The same events go through twice,
    // first in ModulePass and then in EventPass, and a flush ends each pass before the mode is
    // changed. A new writer is made for each call, while the configuration, the connection
    // manager, the module cache and the delayed writers are shared by both computers.
    void write(int computer, const vqtest::WriterSyntheticUpload& events)
    {
        auto node = std::make_shared<vqtest::FakeTreeNode>(computer, da::NodeInfo(u"pc-read", {}));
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
        for (const auto mode : {eventwriter::SqlSyncWriter::ModulePass, eventwriter::SqlSyncWriter::EventPass})
        {
            writer->setMode(mode);
            for (const auto& entry : events.events)
            {
                // Entries that come from rules are given to the writer in the event pass only.
                if (entry.fromRules && mode == eventwriter::SqlSyncWriter::ModulePass)
                    continue;
                writer->consume(*entry.event);
            }
            writer->flush();
        }
    }

    std::string query(const std::string& sql) const { return shipped.query(sql); }

    // The order of these members matters. The connection manager and the reading connection are
    // created by their initialisers from the log, the shipped database and the driver, so those
    // have to be declared first. Destruction runs the other way round, which closes the reading
    // connection before its driver and the database go.
    vqtest::TempDir dir;
    vqtest::RecordingReporter log{0};
    vqtest::ShippedDataAccess shipped;
    // Left empty here and set in the constructor's body, because the ini file it reads does not
    // exist while the members are being initialised.
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    std::unique_ptr<dbc::ConnectionManager> connections = std::make_unique<dbc::ConnectionManager>(
        log, std::make_unique<dbc::my_sql::DriverImpl>(), shipped.database().settings(), nullptr, false, false, false,
        utils::defaultTimeSource());
    vqtest::NullModuleInfoCache moduleInfo;
    std::shared_ptr<eventwriter::SqlDelayedWriters> delayed = std::make_shared<eventwriter::SqlDelayedWriters>();
    vqtest::WriterSyntheticUpload upload;
    vqtest::WriterSyntheticUpload other;
    dbc::my_sql::DriverImpl driver;
    // The reads under test run on this connection, apart from the connection manager that the
    // writer uses and from the plain queries that prepare and check data.
    dbc::ConnectionPtr reading = driver.createConnection(shipped.database().settings(), log, vqtest::realTime());
};

class StoredEventsReaderTest : public ::testing::Test
{
protected:
    // The database is built once and shared by the tests of the suite, since writing both uploads
    // for each test would be repeated work. Rows that a test adds therefore stay for the tests
    // after it, so a test either restricts its reads to its own client ids or takes its expected
    // ids from the same database.
    static void SetUpTestSuite() { db = new StoredEventsDb(); }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    // Reads through the event-reading access, as the data access does.
    static std::vector<events::EventPtr> read(da::EventFilterSet filters, bool* completed = nullptr,
                                              std::uint64_t* count = nullptr,
                                              const utils::ConfigurationManager* configuration = nullptr)
    {
        // The set was taken by value, so sorting it leaves the caller's order alone. Kind order
        // has to be set up here, because the builder takes joins, conditions and values in the
        // order in which the filters are applied.
        filters.sort();
        da::RowOnlyEventReadingStages stages;
        da::StoredEventsAccess access(db->log, *db->reading, *db->catalogue,
                                      configuration ? configuration : db->configuration.get(), stages,
                                      vqtest::realTime());
        CollectingConsumer consumer;
        // The return value says whether the read ran to its end, and the count receives the number
        // of decoded events. Either pointer may be left out by a test that has no use for it.
        // Events delivered before a failure are still returned.
        const bool done = access.readEvents(consumer, count, filters, "", da::ModuleMetadataFlags_None);
        if (completed)
            *completed = done;
        // The list is a member of a local object, which a plain return would copy, so it is moved
        // explicitly.
        return std::move(consumer.events);
    }

    // For comparisons in which only the selection counts and not the order of reading. It uses the
    // fixture's configuration; a test that needs another one calls read and sorts the ids itself.
    static std::vector<std::int64_t> sortedIds(da::EventFilterSet filters)
    {
        std::vector<std::int64_t> ids = idsOf(read(std::move(filters)));
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The other side of the comparison: the condition is written by hand in SQL and sent as a
    // plain query, so it shares nothing with the filter classes or the builder. The condition is
    // the whole WHERE clause, so it may contain an OR at its top level.
    static std::vector<std::int64_t> expectedIds(const std::string& where)
    {
        return idsOfText(db->query("SELECT eventId FROM events WHERE " + where + " ORDER BY eventId"));
    }

    // Takes the same filters through the counting call, which has its own statement and its own
    // success result. The counter starts at 0 and a failed count is reported as a test failure
    // from in here.
    static std::uint64_t count(da::EventFilterSet filters)
    {
        filters.sort();
        da::RowOnlyEventReadingStages stages;
        da::StoredEventsAccess access(db->log, *db->reading, *db->catalogue, db->configuration.get(), stages,
                                      vqtest::realTime());
        std::uint64_t counted = 0;
        EXPECT_TRUE(access.getEventsCount(counted, filters, ""));
        return counted;
    }

    static StoredEventsDb* db;
};

StoredEventsDb* StoredEventsReaderTest::db = nullptr;

// Events get their ids from the database, so an original and its row can only be matched by time.
// The test then compares both as text, the original cut to the column widths and the read event as
// it came.
TEST_F(StoredEventsReaderTest, EveryStoredEventComesBackAsItsClassWithWhatItsRowHolds)
{
    // Keyed by the raw tick count of the time. This relies on the stored time coming back exactly,
    // and on the upload giving its events different times: an event at a time already in the map
    // would replace the earlier one and the comparison would use the wrong original.
    std::map<std::int64_t, const events::BaseEvent*> byTime;
    for (const auto& entry : db->upload.events)
        byTime[entry.event->timestamp.time_since_epoch().count()] = entry.event.get();

    da::EventFilterSet filters{std::make_shared<da::GroupEventFilter>(
        std::make_shared<ComputerNode>(kComputer, da::NodeInfo(u"pc-read", {})))};
    std::uint64_t decoded = 0;
    bool completed = false;
    const auto readBack = read(filters, &completed, &decoded);
    ASSERT_TRUE(completed);
    // The answer of a query is text that ends with a newline, which is why one is appended to the
    // number it is compared with.
    const std::string stored = db->query(fmt::format("SELECT COUNT(*) FROM events WHERE client = {}", kComputer));
    EXPECT_EQ(std::to_string(readBack.size()) + "\n", stored);
    EXPECT_EQ(decoded, readBack.size());

    std::set<std::string> classesSeen;
    for (const auto& event : readBack)
    {
        EXPECT_EQ(event->clientId, kComputer);
        // The lookup is an ASSERT, not an EXPECT, because the iterator is dereferenced right after
        // it.
        const auto found = byTime.find(event->timestamp.time_since_epoch().count());
        ASSERT_NE(found, byTime.end()) << "no event of the upload at the time of event " << event->id;
        const events::BaseEvent& original = *found->second;
        const std::uint8_t code = events::getOperationCode(*event);
        classesSeen.insert(typeid(*event).name());
        // The second row of a process start names the parent second: kinds 5 and 6 of the same class.
        if (const auto* process = dynamic_cast<const events::ProcessEvent*>(event.get());
            process && (process->type == 5 || process->type == 6))
        {
            // Such a row has the time of the process start it belongs to, but its own type and
            // code, so comparing those with the original would fail. That the original is a
            // process event is what can be checked.
            EXPECT_NE(dynamic_cast<const events::ProcessEvent*>(&original), nullptr);
            continue;
        }
        EXPECT_EQ(code, events::getOperationCode(original)) << rowFields(original, true);
        EXPECT_EQ(rowFields(*event, false), rowFields(original, true)) << "event " << event->id;
    }
    // Every class with an events-table row of its own.
    EXPECT_GE(classesSeen.size(), 30u);
}

// Each case pairs a filter set with a hand-written SQL condition that must select the same ids.
// The values are looked up in the written data, since ids, processes and modules are assigned
// while writing.
TEST_F(StoredEventsReaderTest, EachFilterChangesWhatIsRead)
{
    // Ids are given relative to the lowest one stored. If that is 1, the first case reads the ids
    // 5 to 10, both ends included, and the second those from 22 on, because a single bound is
    // exclusive.
    const std::int64_t first = std::stoll(db->query("SELECT MIN(eventId) FROM events"));
    const utils::TimePoint start = db->upload.firstTime;
    const std::string from = sqlTime(start + std::chrono::seconds(3));
    const std::string to = sqlTime(start + std::chrono::seconds(12));
    // Picks a process that has a child which has a child of its own. With a process that has
    // direct children only, a descendants filter that stopped after one generation would pass
    // unnoticed.
    const std::int64_t parent = std::stoll(db->query(fmt::format(
        "SELECT p.processId FROM processes p WHERE p.clientId = {} AND EXISTS (SELECT 1 FROM processes c WHERE "
        "c.parentId = p.processId) AND EXISTS (SELECT 1 FROM processes c JOIN processes g ON g.parentId = "
        "c.processId WHERE c.parentId = p.processId) ORDER BY p.processId LIMIT 1",
        kComputer)));
    // The module whose processes have the most events, so that the module case has something to
    // select.
    const std::int64_t module = std::stoll(db->query(fmt::format(
        "SELECT p.moduleId FROM events e JOIN processes p ON p.processId = e.process WHERE e.client = {} GROUP BY "
        "p.moduleId ORDER BY COUNT(*) DESC LIMIT 1",
        kComputer)));
    const std::string processName =
        db->query(fmt::format("SELECT f.mfName FROM processes p JOIN modules_file f ON f.mfId = p.fileId WHERE "
                              "p.processId = {}",
                              parent));
    // The query's answer ends with a newline, which would otherwise become part of the name that
    // is searched for.
    const std::string name = processName.substr(0, processName.find('\n'));
    // UNION, not UNION ALL, drops processes that were already found, so the recursion also ends
    // when parent links form a cycle. The starting process is part of the result, as it is for the
    // filter.
    const std::string descendants = fmt::format(
        "WITH RECURSIVE tree AS (SELECT processId FROM processes WHERE processId = {0} UNION SELECT c.processId FROM "
        "processes c JOIN tree t ON c.parentId = t.processId) SELECT processId FROM tree",
        parent);

    // One filter set and the SQL condition that says the same; the first member only names the
    // case in failure messages.
    struct Case
    {
        const char* what;
        da::EventFilterSet filters;
        std::string where;
    };
    // The date cases show the bounds: two dates include both ends, equal dates become an equality,
    // and a single date excludes itself. A zeroed tm has day 0, which is no date, so only the
    // upper bound counts. The opcode list holds 1 twice and is unsorted. The path texts differ in
    // case from the SQL ones, since matching ignores case. An event without a directory or file
    // fits neither path case: CONCAT gives NULL there, which neither LIKE nor NOT LIKE accepts.
    const std::vector<Case> cases = {
        {"ids between",
         {std::make_shared<da::IdEventFilter>(first + 4, first + 9)},
         fmt::format("eventId BETWEEN {} AND {}", first + 4, first + 9)},
        {"ids above", {std::make_shared<da::IdEventFilter>(first + 20)}, fmt::format("eventId > {}", first + 20)},
        {"dates between",
         {std::make_shared<da::DateEventFilter>(utcOf(start + std::chrono::seconds(3)),
                                                utcOf(start + std::chrono::seconds(12)))},
         fmt::format("timestamp BETWEEN {} AND {}", from, to)},
        {"one date",
         {std::make_shared<da::DateEventFilter>(utcOf(start + std::chrono::seconds(3)),
                                                utcOf(start + std::chrono::seconds(3)))},
         fmt::format("timestamp = {}", from)},
        {"after a date",
         {std::make_shared<da::DateEventFilter>(utcOf(start + std::chrono::seconds(12)), std::nullopt)},
         fmt::format("timestamp > {}", to)},
        {"before a date, the other unusable",
         {std::make_shared<da::DateEventFilter>(std::tm{}, utcOf(start + std::chrono::seconds(12)))},
         fmt::format("timestamp < {}", to)},
        {"a computer",
         {std::make_shared<da::GroupEventFilter>(
             std::make_shared<ComputerNode>(kOtherComputer, da::NodeInfo(u"o", {})))},
         fmt::format("client = {}", kOtherComputer)},
        {"a group's subtree",
         {std::make_shared<da::GroupEventFilter>(
             std::make_shared<vqtest::FakeTreeNode>(kComputer, da::NodeInfo(u"g", {})))},
         fmt::format("client = {}", kComputer)},
        {"opcodes in",
         {std::make_shared<da::OpcodeEventFilter>(std::vector<std::uint8_t>{30, 1, 54, 1}, true)},
         "opcode IN (1, 30, 54)"},
        {"opcode not", {std::make_shared<da::OpcodeEventFilter>(std::vector<std::uint8_t>{1}, false)}, "opcode <> 1"},
        {"module",
         {std::make_shared<da::ModuleEventFilter>(module)},
         fmt::format("process IN (SELECT processId FROM processes WHERE moduleId = {})", module)},
        {"process", {std::make_shared<da::ProcessEventFilter>(parent, false)}, fmt::format("process = {}", parent)},
        {"process and descendants",
         {std::make_shared<da::ProcessEventFilter>(parent, true)},
         fmt::format("process IN ({})", descendants)},
        {"path containing",
         {std::make_shared<da::PathEventFilter>("SYSTEM32", true)},
         "CONCAT((SELECT dirName FROM directories d WHERE d.dirId = events.dirId), (SELECT fileName FROM files f "
         "WHERE f.fileId = events.fileId)) LIKE '%system32%'"},
        {"path not containing",
         {std::make_shared<da::PathEventFilter>("system32", false)},
         "CONCAT((SELECT dirName FROM directories d WHERE d.dirId = events.dirId), (SELECT fileName FROM files f "
         "WHERE f.fileId = events.fileId)) NOT LIKE '%system32%'"},
        {"process name",
         {std::make_shared<da::ProcessNameEventFilter>(name, true)},
         fmt::format("process IN (SELECT p.processId FROM processes p JOIN modules_file f ON f.mfId = p.fileId WHERE "
                     "f.mfName = '{}')",
                     name)},
        {"dates, path and process name bound in kind order",
         {std::make_shared<da::ProcessNameEventFilter>(name, false),
          std::make_shared<da::PathEventFilter>("RDBACK", true),
          std::make_shared<da::DateEventFilter>(utcOf(start + std::chrono::seconds(3)),
                                                utcOf(start + std::chrono::seconds(40)))},
         fmt::format("timestamp BETWEEN {} AND {} AND CONCAT((SELECT dirName FROM directories d WHERE d.dirId = "
                     "events.dirId), (SELECT fileName FROM files f WHERE f.fileId = events.fileId)) LIKE '%rdback%' "
                     "AND process NOT IN (SELECT p.processId FROM "
                     "processes p JOIN modules_file f ON f.mfId = p.fileId WHERE f.mfName = '{}')",
                     from, sqlTime(start + std::chrono::seconds(40)), name)},
    };
    for (const Case& c : cases)
    {
        // A condition that selects nothing would let a filter pass that returns nothing for any
        // reason, so an empty expectation counts as a failure of the case itself.
        const std::vector<std::int64_t> expected = expectedIds(c.where);
        EXPECT_FALSE(expected.empty()) << c.what << ": the case selects nothing";
        EXPECT_EQ(sortedIds(c.filters), expected) << c.what;
        EXPECT_EQ(count(c.filters), expected.size()) << c.what;
    }
}

TEST_F(StoredEventsReaderTest, ARangeReadsOnePageInItsOrder)
{
    // The arguments are offset, size and direction: 1 reads from the highest id down, 0 from the
    // lowest up. So (2, 5, 1) leaves out the two newest events and returns the next five, newest
    // first. The ids are compared unsorted, because the order is part of what is tested.
    const auto descending = idsOf(read({std::make_shared<da::RangeEventFilter>(2, 5, 1)}));
    EXPECT_EQ(descending, idsOfText(db->query("SELECT eventId FROM events ORDER BY eventId DESC LIMIT 2, 5")));
    const auto ascending = idsOf(read({std::make_shared<da::RangeEventFilter>(0, 3, 0)}));
    EXPECT_EQ(ascending, idsOfText(db->query("SELECT eventId FROM events ORDER BY eventId LIMIT 0, 3")));
    // An id range far beyond the stored ids is read in one pass without reserving room for all of it.
    bool completed = false;
    const auto all =
        read({std::make_shared<da::IdEventFilter>(0, std::numeric_limits<std::int64_t>::max())}, &completed);
    EXPECT_TRUE(completed);
    EXPECT_EQ(std::to_string(all.size()) + "\n", db->query("SELECT COUNT(*) FROM events WHERE eventId > 0"));
    // No direction: still one page of three.
    EXPECT_EQ(read({std::make_shared<da::RangeEventFilter>(0, 3, 2)}).size(), 3u);
}

// What the filters give the builder, in kind order whatever order they were added in: each table joined
// once, one WHERE and then ANDs, and the values bound at consecutive positions.
TEST_F(StoredEventsReaderTest, TheBuilderCollectsJoinsConditionsAndValuesInKindOrder)
{
    // Year 124 is 2024 and the month stays 0, January, so the two dates are 2 and 3 January 2024
    // at midnight.
    std::tm from{};
    from.tm_year = 124;
    from.tm_mday = 2;
    std::tm to = from;
    to.tm_mday = 3;
    da::EventFilterSet filters;
    // Added almost in the reverse of the order expected below, so that the test fails if the sort
    // is missing or wrong.
    filters.add(std::make_shared<da::ProcessNameEventFilter>("cmd", true));
    filters.add(std::make_shared<da::PathEventFilter>("C:\\a_b%", false));
    filters.add(std::make_shared<da::ModuleEventFilter>(77));
    filters.add(std::make_shared<da::OpcodeEventFilter>(std::vector<std::uint8_t>{5, 3, 5}, false));
    filters.add(std::make_shared<da::DateEventFilter>(from, to));
    filters.add(std::make_shared<da::RangeEventFilter>(20, 10, 2));
    filters.sort();

    da::EventFilterBuilder builder(*db->reading, *db->catalogue, db->log, 2000);
    for (const auto& filter : filters)
        filter->apply(builder);
    // The module filter and the process name filter both need the processes table, yet it is
    // joined once, and ahead of the two tables that are reached through it.
    EXPECT_EQ(builder.joinText(),
              "LEFT JOIN processes ON events.process = processes.processId LEFT JOIN modules ON processes.moduleId = "
              "modules.moduleId INNER JOIN directories ON events.dirId = directories.dirId INNER JOIN files ON "
              "events.fileId = files.fileId LEFT JOIN modules_file ON processes.fileId = modules_file.mfId ");
    // The opcodes 5, 3, 5 come out sorted and without the repeat. They are written into the text,
    // so they take no placeholder; the five question marks belong to the two dates, the module,
    // the path and the name.
    EXPECT_EQ(builder.conditionText(),
              "WHERE (events.timestamp BETWEEN ? AND ?) AND (events.opcode NOT IN (3,5)) AND (modules.moduleId = ?) "
              "AND (NOT ((CONCAT(directories.dirName, files.fileName) COLLATE utf8mb4_general_ci LIKE ? ESCAPE '@'))) "
              "AND (modules_file.mfName COLLATE utf8mb4_general_ci LIKE ? ESCAPE '@') ");
    // The offset comes first, then the size. Direction 2 asks for no order, so the range adds a
    // limit and leaves the order text empty.
    EXPECT_EQ(builder.limitText(), "LIMIT 20, 10");
    EXPECT_EQ(builder.orderText(), "");
    RecordingStatement statement;
    builder.bind(statement);
    // The five values follow the question marks from left to right, numbered from 0. In the path
    // the underscore and the percent sign of the search text get an @ in front, so LIKE takes them
    // literally; the percent signs at both ends are the wildcards. Backslashes stay as they are
    // because the statement names @ as its escape character.
    EXPECT_EQ(statement.bound,
              (std::vector<std::string>{"0:2024-1-2 0:0:0", "1:2024-1-3 0:0:0", "2:77", "3:%C:\\a@_b@%%", "4:%cmd%"}));

    // Without the sort, the builder keeps the order of the calls: the opcode condition comes
    // before the date. A list of one opcode becomes an equality instead of an IN, and two equal
    // dates become an equality with one placeholder instead of a BETWEEN with two.
    da::EventFilterBuilder single(*db->reading, *db->catalogue, db->log, 2000);
    da::OpcodeEventFilter(std::vector<std::uint8_t>{5}, true).apply(single);
    da::DateEventFilter(from, from).apply(single);
    EXPECT_EQ(single.conditionText(), "WHERE (events.opcode = 5) AND (events.timestamp = ?) ");
}

// A path below a location ("%WINDIR%" and the like) is stored as the location's kind and the rest: the
// console's text matches the rest as a part, and a text that names the location matches that location's
// paths from their start.
TEST_F(StoredEventsReaderTest, APathFilterMatchesPathsBelowALocation)
{
    db->query("INSERT INTO directories (dirName) VALUES ('system32\\\\drivers\\\\')");
    db->query("INSERT INTO files (fileName) VALUES ('beep.sys')");
    db->query("INSERT INTO events (eventId, client, timestamp, opcode, locationKind, dirId, fileId, detailValue, "
              "process) SELECT 89200001, 7394, '2026-02-01 00:00:01', 26, 2, (SELECT dirId FROM directories WHERE "
              "dirName = 'system32\\\\drivers\\\\'), (SELECT fileId FROM files WHERE fileName = 'beep.sys'), 0, 1");
    const auto computer = std::make_shared<ComputerNode>(7394, da::NodeInfo(u"located", {}));
    // The computer filter narrows the read to the one event inserted above, so each answer is
    // either that event or nothing, whatever else the database holds.
    const auto idsFor = [&](const std::string& path, bool include) {
        return idsOf(read(
            {std::make_shared<da::GroupEventFilter>(computer), std::make_shared<da::PathEventFilter>(path, include)}));
    };
    const std::vector<std::int64_t> theEvent{89200001};
    // The text reaches from the middle of the directory into the file name, so it matches only if
    // both columns are joined before the comparison.
    EXPECT_EQ(idsFor("Drivers\\Beep", true), theEvent);
    EXPECT_EQ(idsFor("%windir%\\System32\\drivers", true), theEvent);
    EXPECT_EQ(idsFor("%WINDIR%\\system32\\drivers\\beep.sys", true), theEvent);
    // The rest of the path would fit, but the location is another one. The next line has the right
    // location, yet drivers is not where the rest of the path starts. The last two lines ask for
    // the opposite, so a match now removes the event and a mismatch keeps it.
    EXPECT_TRUE(idsFor("%PROGRAMFILES%\\system32", true).empty());
    EXPECT_TRUE(idsFor("%windir%\\drivers", true).empty());
    EXPECT_TRUE(idsFor("%windir%\\system32", false).empty());
    EXPECT_EQ(idsFor("%programfiles%\\system32", false), theEvent);
}

// The events that led to an alarm, and the events of computers not removed: both join tables of their
// own, and the alarm's values are bound ahead of any condition's whatever the set holds.
TEST_F(StoredEventsReaderTest, AlarmAndRemovedComputerFiltersJoinTheirTables)
{
    // Looks for a process with at least three events besides the opcodes 201 and 203. The alarm is
    // put on the second of them, so there is one event before it and at least one after it, which
    // the filter has to leave out.
    const std::string picked = db->query(fmt::format(
        "SELECT eventId, process FROM events WHERE client = {} AND process IS NOT NULL AND opcode NOT IN (201, 203) "
        "GROUP BY process HAVING COUNT(*) > 2 ORDER BY process LIMIT 1",
        kComputer));
    // The columns of an answer are separated by a tab. The number after it ends at the newline,
    // where stoll stops.
    const std::size_t tab = picked.find('\t');
    ASSERT_NE(tab, std::string::npos) << picked;
    const std::int64_t process = std::stoll(picked.substr(tab + 1));
    const std::int64_t alarmEvent = std::stoll(db->query(fmt::format(
        "SELECT eventId FROM events WHERE client = {} AND process = {} AND opcode NOT IN (201, 203) ORDER BY eventId "
        "LIMIT 1 OFFSET 1",
        kComputer, process)));
    db->query(fmt::format("INSERT INTO alarms (id, created, process_id, client_id, event_id) VALUES (9301, "
                          "UTC_TIMESTAMP(), {}, {}, {})",
                          process, kComputer, alarmEvent));
    db->query("CREATE TABLE alarm_extra_events (eventId BIGINT NOT NULL)");
    // The additional event belongs to the other computer, so it cannot get into the result through
    // the alarm's process. If it is read, it came from the additional table.
    const std::int64_t extra =
        std::stoll(db->query(fmt::format("SELECT MAX(eventId) FROM events WHERE client = {}", kOtherComputer)));
    db->query(fmt::format("INSERT INTO alarm_extra_events VALUES ({})", extra));
    db->query(fmt::format("INSERT IGNORE INTO clients_groups (id, name, is_group) VALUES ({0}, 'pc-{0}', 0), ({1}, "
                          "'pc-{1}', 0)",
                          kComputer, kOtherComputer));
    // One computer is present and one is marked as removed, so that the last filter of this test
    // has something to keep and something to leave out.
    db->query(
        fmt::format("INSERT INTO clients (client_id, removed) VALUES ({}, 0), ({}, 1)", kComputer, kOtherComputer));

    const std::string ofProcess = fmt::format("client = {} AND process = {}", kComputer, process);
    // The flag chooses between two selections: false reads the process's events up to and
    // including the alarm's, true reads only the alarm's own event plus those with opcode 201 or
    // 203, whatever their ids. A table name adds the ids listed in it to either of the process's
    // events.
    EXPECT_EQ(sortedIds({std::make_shared<da::ProcessUpToAlarmIdEventFilter>(9301, false)}),
              expectedIds(fmt::format("{} AND eventId <= {}", ofProcess, alarmEvent)));
    EXPECT_EQ(sortedIds({std::make_shared<da::ProcessUpToAlarmIdEventFilter>(9301, true)}),
              expectedIds(fmt::format("{} AND (eventId = {} OR opcode IN (201, 203))", ofProcess, alarmEvent)));
    EXPECT_EQ(sortedIds({std::make_shared<da::ProcessUpToAlarmIdEventFilter>(9301, false, "alarm_extra_events")}),
              expectedIds(fmt::format("({} AND eventId <= {}) OR eventId = {}", ofProcess, alarmEvent, extra)));
    EXPECT_EQ(sortedIds({std::make_shared<da::ProcessUpToAlarmIdEventFilter>(9301, false),
                         std::make_shared<da::IdEventFilter>(alarmEvent - 1, alarmEvent)}),
              expectedIds(fmt::format("{} AND eventId BETWEEN {} AND {}", ofProcess, alarmEvent - 1, alarmEvent)));
    // A table name cannot be bound as a value and has to become part of the statement's text, so a
    // name like this one is refused when the filter is applied, before a statement is built from
    // it.
    EXPECT_THROW(da::ProcessUpToAlarmIdEventFilter(1, false, "x; DROP TABLE events")
                     .apply(*std::make_unique<da::EventFilterBuilder>(*db->reading, *db->catalogue, db->log, 2000)),
                 std::invalid_argument);

    // The comparison runs over the whole events table, so events of clients without a row in the
    // clients table have to be missing too, not just those of the removed one.
    EXPECT_EQ(sortedIds({std::make_shared<da::SqlRemovedMachinesFilter>()}),
              expectedIds(fmt::format("client = {}", kComputer)));
    // The suite shares one database, so the two computers are taken out again and later tests find
    // no removed computer. The numbers are those of kComputer and kOtherComputer.
    db->query("DELETE FROM clients WHERE client_id IN (7301, 7302)");
}

// Parent links that form a cycle, and a chain longer than the configured depth: the expansion ends, each
// process once, and follows no more generations than Common.MaxProcessDepth.
TEST_F(StoredEventsReaderTest, DescendantsStopAtACycleAndAtTheProcessDepth)
{
    // Process 88000001 and process 88000002 are each other's parent. 88000003 is a child of
    // 88000002, and 88000004 a child of 88000003. Starting from 88000001, the generations are
    // 88000002, then 88000003 along with the start again, then 88000004.
    db->query("INSERT INTO processes (systemPid, moduleId, clientId, start, parentId, ownerId, cmdLineId, p_last_used, "
              "processId) VALUES (1, 0, 7390, '2026-01-01 00:00:00', 88000002, 0, 0, '2026-01-01', 88000001), (2, 0, "
              "7390, '2026-01-01 00:00:00', 88000001, 0, 0, '2026-01-01', 88000002), (3, 0, 7390, '2026-01-01 "
              "00:00:00', 88000002, 0, 0, '2026-01-01', 88000003), (4, 0, 7390, '2026-01-01 00:00:00', 88000003, 0, "
              "0, '2026-01-01', 88000004)");
    // One event for each process, with matching last digits, so the ids read show directly which
    // processes the expansion reached.
    db->query("INSERT INTO events (eventId, client, timestamp, opcode, detailValue, process) VALUES (88000101, 7390, "
              "'2026-01-01 00:00:01', 74, 1, 88000001), (88000102, 7390, '2026-01-01 00:00:02', 74, 2, 88000002), "
              "(88000103, 7390, '2026-01-01 00:00:03', 74, 3, 88000003), (88000104, 7390, '2026-01-01 00:00:04', 74, "
              "4, 88000004)");

    EXPECT_EQ(sortedIds({std::make_shared<da::ProcessEventFilter>(88000001, true)}),
              (std::vector<std::int64_t>{88000101, 88000102, 88000103, 88000104}));

    // With a depth of 2 the third generation, 88000004, is not followed and its event is missing.
    // The fixture's configuration is left as it is; the other one is passed to this read alone.
    const auto ini = db->dir.path() / "depth.ini";
    std::ofstream(ini) << "[Common]\nMaxProcessDepth=2\n";
    utils::ConfigurationManager shallow(db->log, ini, utils::ConfigurationManager::Role::Server);
    auto ids = idsOf(read({std::make_shared<da::ProcessEventFilter>(88000001, true)}, nullptr, nullptr, &shallow));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{88000101, 88000102, 88000103}));
}

// Rows the decoder cannot use: each is left out, the others are read, and the read still completes.
TEST_F(StoredEventsReaderTest, InvalidRowsAreSkippedAndTheRestIsRead)
{
    // The second row has opcode 23 but no second process, the third has opcode 1 but neither
    // directory nor file. They lie between two usable rows, so a reader that stopped at the first
    // bad one would miss 89000004.
    db->query("INSERT INTO events (eventId, client, timestamp, opcode, locationKind, detailValue, process, "
              "secondProcessId) VALUES (89000001, 7391, '2026-02-01 00:00:01', 74, NULL, 5, 1, NULL), (89000002, "
              "7391, '2026-02-01 00:00:02', 23, NULL, 0, 1, NULL), (89000003, 7391, '2026-02-01 00:00:03', 1, 0, 0, "
              "1, NULL), (89000004, 7391, '2026-02-01 00:00:04', 74, NULL, 6, 1, NULL)");
    // The log is shared by the suite, so it is emptied for the checks below to see only what this
    // read reports.
    db->log.clear();
    bool completed = false;
    std::uint64_t decoded = 0;
    const auto readBack =
        read({std::make_shared<da::GroupEventFilter>(std::make_shared<ComputerNode>(7391, da::NodeInfo(u"bad", {})))},
             &completed, &decoded);
    EXPECT_TRUE(completed);
    // Skipped rows appear neither in the events nor in the decoded count; only the log tells of
    // them. The read still counts as completed.
    EXPECT_EQ(idsOf(readBack), (std::vector<std::int64_t>{89000001, 89000004}));
    EXPECT_EQ(decoded, 2u);
    EXPECT_TRUE(db->log.contains("SqlReader: 2 events were skipped due to invalid data"));
    EXPECT_TRUE(db->log.contains("Null 'targetProcess' column when adding 1 event. Client 7391"));
    EXPECT_TRUE(db->log.contains("Invalid entries found when reading events"));
}

// The counterpart to the invalid rows above: here too no event is delivered, but the row is not
// reported as invalid and the read logs no skipped events.
TEST_F(StoredEventsReaderTest, AnAddressThatDoesNotParseAddsNoEventAndIsNotCountedAsSkipped)
{
    // A network event keeps its host name in the directories table and its address, as text, in
    // the files table. Storing a text that is no address in the second one gives a row whose
    // columns are filled but whose address cannot be read.
    db->query("INSERT INTO directories (dirName) VALUES ('host.example')");
    db->query("INSERT INTO files (fileName) VALUES ('not an address')");
    db->query("INSERT INTO events (eventId, client, timestamp, opcode, dirId, fileId, detailValue, process) SELECT "
              "89100001, 7392, '2026-02-01 00:00:01', 30, (SELECT dirId FROM directories WHERE dirName = "
              "'host.example'), (SELECT fileId FROM files WHERE fileName = 'not an address'), 443, 1");
    db->log.clear();
    bool completed = false;
    const auto readBack =
        read({std::make_shared<da::GroupEventFilter>(std::make_shared<ComputerNode>(7392, da::NodeInfo(u"tcp", {})))},
             &completed);
    EXPECT_TRUE(completed);
    EXPECT_TRUE(readBack.empty());
    EXPECT_FALSE(db->log.contains("skipped"));
    EXPECT_FALSE(db->log.contains("Invalid entries"));
}

TEST_F(StoredEventsReaderTest, ADatabaseErrorOrNoConnectionFailsTheReadAndTheCount)
{
    db->log.clear();
    // Starts as true, so that the false below must have been written by the read. The joined table
    // does not exist, which makes the database refuse the statement.
    bool completed = true;
    read({std::make_shared<da::IdsTableJoinEventFilter>("no_such_ids_table", "eventId")}, &completed);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(db->log.lines().empty());

    da::RowOnlyEventReadingStages stages;
    // The reader is created directly, because the access class used elsewhere takes a connection
    // by reference and so cannot be given none.
    da::SqlReader reader(db->log, nullptr, *db->catalogue, nullptr, stages, vqtest::realTime());
    CollectingConsumer consumer;
    // A value other than 0 shows that a failed call resets the counter instead of leaving what the
    // caller had in it.
    std::uint64_t counted = 7;
    EXPECT_FALSE(reader.getEvents(&consumer, &counted, {}, "", da::ModuleMetadataFlags_None));
    EXPECT_EQ(counted, 0u);
    counted = 7;
    EXPECT_FALSE(reader.getEventsCount(counted, {}, ""));
    EXPECT_EQ(counted, 0u);
}

// With the reader's performance logs on, each pass logs where its time went and a count how long it took; off (the
// default), neither is logged.
TEST_F(StoredEventsReaderTest, PerformanceLogsSayWhereAReadsTimeWent)
{
    // A second configuration with the performance logs on, used for single calls; the fixture's
    // own has no such key and serves for the check with the logs off.
    const auto ini = db->dir.path() / "timing.ini";
    std::ofstream(ini) << "[Server]\n" << kSettings << "SqlReaderPerformanceLogs=true\n";
    utils::ConfigurationManager timed(db->log, ini, utils::ConfigurationManager::Role::Server);
    const da::EventFilterSet one{std::make_shared<da::GroupEventFilter>(
        std::make_shared<ComputerNode>(kComputer, da::NodeInfo(u"pc-read", {})))};
    db->log.clear();
    read(one, nullptr, nullptr, &timed);
    std::string passLog;
    // Keeps the last line that starts with the worker's name. If there is none, the text stays
    // empty and each label below is reported as missing.
    for (const auto& [level, text] : db->log.lines())
        if (text.rfind("SqlReader::getEventsWorker:", 0) == 0)
            passLog = text;
    for (const char* label : {"CollectEventsBasicInfo: ", "SqlReaderProcess: ", "CollectAdditionalData: ",
                              "CollectProcesses: ", "EventsConsumer: ", "TOTAL: "})
        EXPECT_NE(passLog.find(label), std::string::npos) << label << "\n" << passLog;
    // Without the metadata flag no metadata is collected, so its checkpoint is not there.
    EXPECT_EQ(passLog.find("CollectModuleMetadata"), std::string::npos) << passLog;

    da::RowOnlyEventReadingStages stages;
    // The fixture's count helper reads with the fixture's configuration, so the count with the
    // logs on needs an access object of its own.
    da::StoredEventsAccess access(db->log, *db->reading, *db->catalogue, &timed, stages, vqtest::realTime());
    std::uint64_t counted = 0;
    EXPECT_TRUE(access.getEventsCount(counted, one, ""));
    EXPECT_TRUE(db->log.contains("SqlReader::getEventsCount: "));

    db->log.clear();
    read(one);
    count(one);
    // This text is the beginning of both the pass line and the count line, so one check covers
    // both calls.
    EXPECT_FALSE(db->log.contains("SqlReader::getEvents"));
}

// A read without id or range filter goes in pages of 100,000 rows that follow the event id. A page whose
// rows include one that cannot be decoded is still a full page, so the read goes on to the next.
TEST_F(StoredEventsReaderTest, PagesFollowTheEventIdAndASkippedRowDoesNotEndTheRead)
{
    constexpr int kClient = 7393;
    // Five rows more than a page of 100,000, so a second page is needed and is itself short, which
    // ends the read.
    constexpr std::int64_t kRows = 100'005;
    // Six crossed digit tables give the numbers 0 to 199,999, cut off at the row count, so the ids
    // run from 90000000 to 90100004 without a gap. The row with n = 17 gets opcode 23 without a
    // second process and cannot be decoded. It lies in the first page, which therefore yields
    // 99,999 events from 100,000 rows. The rows share one timestamp, so only the id can tell where
    // a page ended.
    db->query(fmt::format(
        "INSERT INTO events (eventId, client, timestamp, opcode, detailValue) SELECT 90000000 + n, {}, '2026-03-01 "
        "00:00:00', IF(n = 17, 23, 74), 1 FROM (SELECT a.d + 10 * b.d + 100 * c.d + 1000 * e.d + 10000 * f.d + "
        "100000 * g.d AS n FROM (SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL "
        "SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) "
        "a, (SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL "
        "SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) b, (SELECT 0 d "
        "UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL "
        "SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) c, (SELECT 0 d UNION ALL SELECT 1 "
        "UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL "
        "SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9) e, (SELECT 0 d UNION ALL SELECT 1 UNION ALL SELECT 2 "
        "UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL "
        "SELECT 8 UNION ALL SELECT 9) f, (SELECT 0 d UNION ALL SELECT 1) g) digits WHERE n < {}",
        kClient, kRows));
    const da::EventFilterSet filters{
        std::make_shared<da::GroupEventFilter>(std::make_shared<ComputerNode>(kClient, da::NodeInfo(u"many", {})))};
    bool completed = false;
    std::uint64_t decoded = 0;
    const auto readBack = read(filters, &completed, &decoded);
    EXPECT_TRUE(completed);
    // One fewer than the rows, for the undecodable one: 100,004 events. A read that ended after
    // the first page would give 99,999.
    EXPECT_EQ(readBack.size(), static_cast<std::size_t>(kRows - 1));
    EXPECT_EQ(decoded, static_cast<std::uint64_t>(kRows - 1));
    ASSERT_FALSE(readBack.empty());
    // The last event delivered is the one with the highest id, 90100004, so the second page was
    // read to its end and came after the first.
    EXPECT_EQ(readBack.back()->id, 90000000 + kRows - 1);
    // Counting does not decode the rows, so the one that the read leaves out is included and the
    // count is 100,005.
    EXPECT_EQ(count(filters), static_cast<std::uint64_t>(kRows));
}

}  // namespace vqtest::stored_events_detail
