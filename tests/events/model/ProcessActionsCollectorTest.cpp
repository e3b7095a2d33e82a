// What a process did, collected from its events into the console's seven action lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "db/access/ActivitySummary.h"
#include "db/access/ProcessRecords.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RegistryEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/stored/ProcessActionsCollector.h"

namespace process_actions_collector_test
{

// The events share this one timestamp, so the expected results cannot hinge on differences in
// time.
const utils::TimePoint kTime{utils::Ticks{17'000'000'000'000'000}};

// Only the identifier is filled in, as it is the key under which an entry keeps its processes.
std::shared_ptr<events::ProcessInfo> processOf(std::int64_t id)
{
    auto process = std::make_shared<events::ProcessInfo>();
    process->uniqueIdentifier = id;
    return process;
}

// Kind 0 adds no prefix and lower-cases the text, so the stored path differs from the argument
// when that has capitals.
events::FileTarget target(const std::u16string& path)
{
    return events::FileTarget(events::PrefixedPath(0, path));
}

// Sends an expected path through the same construction as target(), so that "C:\new.txt" is
// compared as "c:\new.txt". Comparing a key with the text as written in the test would fail on the
// capital.
std::string rendered(const std::u16string& path)
{
    return utils::toUtf8(events::PrefixedPath(0, path).toString(false));
}

utils::IpAddress address(std::uint8_t last, std::uint16_t port)
{
    utils::IpAddress result;
    result.address = utils::IpV4Bytes{10, 0, 0, last};
    result.port = port;
    return result;
}

// Tests queue events with add(), fill in their fields through the returned reference, and then
// call collect() to feed them to the collector in that order. For convert(), fetch() plays the
// part of the database and counts its calls. GoogleTest builds a new fixture for each test, so no
// entries or counts carry over.
class ProcessActionsCollectorTest : public ::testing::Test
{
protected:
    // Creates an event of the given type and keeps it in m_events; arguments after the process are
    // passed on to the constructor behind the time. The returned reference stays valid as more
    // events are added, because the vector holds pointers and its growth does not move the events
    // themselves.
    template <typename Event, typename... Args>
    Event& add(std::int64_t eventId, const std::shared_ptr<events::ProcessInfo>& process, Args&&... args)
    {
        auto event = std::make_unique<Event>(process, kTime, std::forward<Args>(args)...);
        event->id = eventId;
        // Taken before the move, since the pointer is null afterwards.
        Event& kept = *event;
        m_events.push_back(std::move(event));
        return kept;
    }

    // Fields have to be set before this call. It walks the whole queue, so a second call would
    // feed the same events again and raise their counts.
    void collect()
    {
        for (const auto& event : m_events)
            collector.consume(*event);
    }

    // Each process's row as the database gives it; ids in `missing` cannot be read.
    bool fetch(da::Process* process, std::int64_t id)
    {
        // Counted before the check for a missing row, so failed reads show up as well.
        ++fetches[id];
        if (id == missing)
            return false;
        process->processId = id;
        process->moduleName = "p" + std::to_string(id) + ".exe";
        process->systemProcessId = static_cast<std::int32_t>(id % 1000);
        return true;
    }

    std::vector<std::unique_ptr<events::BaseEvent>> m_events;
    da::ProcessActionsCollector collector;
    std::map<std::int64_t, int> fetches;
    // No test process has the id -1, so reads succeed until a test sets another value.
    std::int64_t missing = -1;
    const std::shared_ptr<events::ProcessInfo> first = processOf(101);
    const std::shared_ptr<events::ProcessInfo> second = processOf(102);
};

TEST_F(ProcessActionsCollectorTest, OnlyChangingOperationsCountInTheirLists)
{
    struct Case
    {
        const char* what;
        std::int32_t type;
        bool counted;
    };
    // Registry: create and open change nothing; delete key, set value, delete value and rename do.
    const Case registry[] = {{"create", 32, false}, {"open", 33, false},     {"delete", 34, true},
                             {"set", 36, true},     {"del value", 37, true}, {"rename", 38, true}};
    std::int64_t id = 1;
    for (const Case& c : registry)
    {
        auto& event = add<events::RegistryEvent>(id++, first);
        event.type = c.type;
        // Each operation gets a key of its own, so the number of entries tells how many operations
        // were counted.
        event.registryKey = target(u"HKLM\\Software\\" + utils::toWide(c.what));
    }
    // Files: a write and a truncating open change the file; an open and a read read it; others neither.
    const std::pair<std::int32_t, const char16_t*> files[] = {{68, u"C:\\written.txt"},
                                                              {73, u"C:\\truncated.txt"},
                                                              {1, u"C:\\opened.txt"},
                                                              {67, u"C:\\read.txt"},
                                                              {64, u"C:\\closed.txt"}};
    for (const auto& [type, path] : files)
    {
        auto& event = add<events::FileIoReadWriteEvent>(id++, first);
        event.type = type;
        event.targetFile = target(path);
    }
    // Creation has an event type of its own but ends in the same list as the writes.
    auto& created = add<events::FileIoCreateEvent>(id++, first);
    created.type = 255;
    created.targetFile = target(u"C:\\new.txt");
    auto& rename = add<events::FileRenameEvent>(id++, first);
    rename.type = 71;
    rename.targetFile = target(u"C:\\old-name.txt");
    rename.newFile = target(u"C:\\new-name.txt");
    collect();

    std::vector<std::string> registryKeys;
    for (const auto& [key, entry] : collector.registryModifications)
        registryKeys.push_back(key);
    // The four are delete, set, delete value and rename; create and open leave no entry.
    EXPECT_EQ(registryKeys.size(), 4u);
    EXPECT_EQ(collector.registryModifications.count(rendered(u"HKLM\\Software\\open")), 0u);

    // Entries come out ordered by key, not by event, so the expected lists are sorted: "new.txt"
    // is first although it was created after the writes.
    std::vector<std::string> modified;
    for (const auto& [key, entry] : collector.fileModifications)
        modified.push_back(key);
    // The rename counts under the old name.
    EXPECT_EQ(modified, (std::vector<std::string>{rendered(u"C:\\new.txt"), rendered(u"C:\\old-name.txt"),
                                                  rendered(u"C:\\truncated.txt"), rendered(u"C:\\written.txt")}));
    std::vector<std::string> read;
    for (const auto& [key, entry] : collector.fileReads)
        read.push_back(key);
    EXPECT_EQ(read, (std::vector<std::string>{rendered(u"C:\\opened.txt"), rendered(u"C:\\read.txt")}));
}

TEST_F(ProcessActionsCollectorTest, KeysDifferingInCaseShareAnEntryWithItsFirstSpellingAndEvent)
{
    // Three spellings of one address make a single entry. Event 7 comes first and gives it the key
    // and firstEventId; events 7 and 8 belong to process 101 and event 9 to process 102, hence the
    // counts 2 and 1.
    add<events::HttpEvent>(7, first).url = u"http://Example.test/A";
    add<events::HttpEvent>(8, first).url = u"HTTP://EXAMPLE.TEST/a";
    add<events::HttpEvent>(9, second).url = u"http://example.test/a";
    collect();
    // Asserted rather than expected, because the next line dereferences begin(), which an empty
    // list does not allow.
    ASSERT_EQ(collector.urlConnections.size(), 1u);
    const auto& [key, entry] = *collector.urlConnections.begin();
    EXPECT_EQ(key, "http://Example.test/A");
    EXPECT_EQ(entry.firstEventId, 7);
    EXPECT_EQ(entry.processes.at(101).count, 2u);
    EXPECT_EQ(entry.processes.at(102).count, 1u);
}

TEST_F(ProcessActionsCollectorTest, ConnectionsTakeTheProtocolsTheSameProcessSpoke)
{
    // Type 12 is counted, and the host name goes into the key in parentheses; with an empty name
    // the key is address and port alone.
    add<events::TcpIpEvent>(1, first, 12, u"db.example.test").address = address(1, 5432);
    // Accepted: counted too; a send is not a connection; an unset address is no key.
    add<events::TcpIpEvent>(2, first, 15, u"").address = address(2, 80);
    add<events::TcpIpEvent>(3, first, 10, u"").address = address(3, 80);
    add<events::TcpIpEvent>(4, first, 12, u"");
    // The protocol of a counted connection, twice; one of another process; one of an unknown connection.
    add<events::TcpIpProtocolIdentifiedEvent>(5, first, u"db.example.test", u"postgres", false).address =
        address(1, 5432);
    // The repeated protocol leaves no second trace, because the parameters are a set. Protocol
    // events do not raise the count either: it stays at 1, from the connection itself.
    add<events::TcpIpProtocolIdentifiedEvent>(6, first, u"db.example.test", u"postgres", false).address =
        address(1, 5432);
    // Process 102 never made this connection, so its protocol must neither add it to the entry nor
    // mix "tls" into the parameters of process 101.
    add<events::TcpIpProtocolIdentifiedEvent>(7, second, u"db.example.test", u"tls", false).address = address(1, 5432);
    add<events::TcpIpProtocolIdentifiedEvent>(8, first, u"", u"http", true).address = address(9, 80);
    collect();

    std::vector<std::string> keys;
    for (const auto& [key, entry] : collector.networkConnections)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"10.0.0.1:5432 (db.example.test)", "10.0.0.2:80"}));
    const auto& database = collector.networkConnections.begin()->second;
    EXPECT_EQ(database.processes.size(), 1u);
    EXPECT_EQ(database.processes.at(101).count, 1u);
    EXPECT_EQ(database.processes.at(101).parameters, (std::set<std::string>{"postgres"}));
}

TEST_F(ProcessActionsCollectorTest, DropsAndDnsKeysAndTheConversionOfEveryList)
{
    auto& drop = add<events::ModuleDropEvent>(3, first, utils::UniqueModuleIdentifier{});
    drop.moduleId = 55;
    // The value 5 sets the bits 1 and 4, and the key below accordingly reports two origins as true
    // and the email origin as false.
    drop.moduleOrigins = 5;
    drop.targetPath = target(u"/tmp/drop.exe");
    auto& dns = add<events::DnsResolveEvent>(4, second);
    dns.query = u"example.test";
    dns.replyCode = 3;
    // Process 102 visits the address before process 101 does. The converted list still has 101
    // first, so its order follows the process id and not the events.
    add<events::HttpEvent>(5, second).url = u"http://a.test/";
    add<events::HttpEvent>(6, first).url = u"http://a.test/";
    // Kinds without actions are not handled.
    EXPECT_FALSE(collector.consume(*std::make_unique<events::ProcessEvent>(first, kTime)));
    collect();

    ASSERT_EQ(collector.droppedExecutables.size(), 1u);
    // The key is the dropped file as one JSON object on one line.
    const std::string& key = collector.droppedExecutables.begin()->first;
    EXPECT_EQ(key.find('\n'), std::string::npos) << key;
    const utils::JsonValuePtr dropped = utils::JsonValue::parseTextDefault(key);
    // Stops the test if the key does not parse, since the members below are read through this
    // pointer.
    ASSERT_TRUE(dropped && dropped->isObject()) << key;
    const utils::JsonObject& members = dropped->asObject();
    EXPECT_EQ(members.find("path")->asString(), rendered(u"/tmp/drop.exe"));
    EXPECT_EQ(members.find("moduleId")->asInt(), 55);
    EXPECT_TRUE(members.find("hasUrlOrigin")->asBool());
    EXPECT_FALSE(members.find("hasEmailOrigin")->asBool());
    EXPECT_TRUE(members.find("hasRdpclipOrigin")->asBool());
    ASSERT_EQ(collector.dnsResolutions.size(), 1u);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test; what follows "REPLIES: " is left open.
    EXPECT_EQ(collector.dnsResolutions.begin()->first.rfind("REQUEST: example.test; REPLIES: ", 0), 0u);

    // convert() turns the collected maps into the lists of the summary and asks the callback to
    // fill in each process by its id.
    da::ActivitySummary summary;
    ASSERT_TRUE(
        collector.convert(summary, [this](da::Process* process, std::int64_t id) { return fetch(process, id); }));
    ASSERT_EQ(summary.droppedExecutables.size(), 1u);
    EXPECT_EQ(summary.droppedExecutables[0].firstEventId, 3);
    ASSERT_EQ(summary.urlConnections.size(), 1u);
    const auto& quantities = summary.urlConnections[0].processesAndQuantities;
    ASSERT_EQ(quantities.size(), 2u);
    EXPECT_EQ(quantities[0].process.processId, 101);
    EXPECT_EQ(quantities[0].process.moduleName, "p101.exe");
    EXPECT_EQ(quantities[1].process.systemProcessId, 102);
    EXPECT_EQ(summary.dnsResolutions[0].processesAndQuantities[0].process.processId, 102);
    // Each process is read once, whatever number of entries name it.
    EXPECT_EQ(fetches, (std::map<std::int64_t, int>{{101, 1}, {102, 1}}));

    // One unreadable process makes the whole conversion fail, although 101 can still be read.
    missing = 102;
    da::ActivitySummary failed;
    EXPECT_FALSE(
        collector.convert(failed, [this](da::Process* process, std::int64_t id) { return fetch(process, id); }));
}

}  // namespace process_actions_collector_test
