// Parse-only throughput of an agent bundle of 10,000 mixed records: the bundle parser (decoding in its
// arena, the string and path tables, and one walk that dispatches every record to its handler and its
// events to a consumer that only counts them), beside a plain protobuf decode of the same bytes.
//
// The mix holds the record kinds whose handlers are registered when the benchmark runs: process
// definitions, starts and ends always, and the activity records of every family merged since.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "events/model/IEventsConsumer.h"
#include "events/parser/PBEParser.h"
#include "events/parser/RecordHandlerTable.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "tests/support/RealTime.h"

namespace
{

// Must stay a multiple of ten: mixedBundle() writes kRecords / 10 blocks of ten records, and
// setCounters() reports kRecords as the number parsed.
constexpr int kRecords = 10'000;
constexpr int kStrings = 2'000;
constexpr int kPaths = 1'000;
// The first path entry is addressed as 64, the second as 65, and so on. The roots of the table
// name a parent below this value, which is not one of the entries added here.
constexpr std::uint32_t kMinPathId = 64;

// Fills the bytes by a fixed formula, so the bundle is the same on each run: seed 1 gives 31, 38,
// 45 and so on. Only the low byte is kept, so seeds 256 apart give equal results.
std::string bytesOf(std::size_t size, int seed)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((seed * 31 + static_cast<int>(i) * 7) & 0xFF);
    return out;
}

// String ids count from one: 0 gives 1, 1999 gives 2000, and 2000 wraps to 1. The result is
// therefore never zero and stays within the table.
std::uint32_t stringId(int i)
{
    return static_cast<std::uint32_t>(1 + i % kStrings);
}

// Wraps in the same way over the path entries: 0 gives 64, 999 gives 1063, and 1000 gives 64
// again.
std::uint32_t pathId(int i)
{
    return kMinPathId + static_cast<std::uint32_t>(i % kPaths);
}

// caseNumber is what mixedBundle() looks up in the handler table, and fill must set that same
// member of the event. If they differed, the bundle could hold records whose handler was never
// checked for. The int passed to fill varies the ids and contents from record to record.
struct ActivityRecord
{
    int caseNumber;
    std::function<void(pbEvents::Event&, int)> fill;
};

// Activity records that a process performs, each valid for its family's rules.
const std::vector<ActivityRecord>& activityRecords()
{
    // Built once and never changed, so the pointers that mixedBundle() takes to its elements stay
    // valid.
    static const std::vector<ActivityRecord> records = {
        {pbEvents::Event::kDriverRecord,
         [](pbEvents::Event& e, int i) {
             auto* driver = e.mutable_driverrecord();
             driver->set_driverpathid(pathId(i));
             driver->mutable_umid()->set_sha1(bytesOf(20, i));
             driver->set_type(0);
         }},
        {pbEvents::Event::kTcpV4,
         [](pbEvents::Event& e, int i) {
             auto* tcp = e.mutable_tcpv4();
             tcp->set_opcode(12);
             tcp->set_address(std::string("\xC0\xA8\x01\x0A", 4));
             // i runs from 0 to 4999 over the bundle, so the ports run from 1024 to 6023.
             tcp->set_port(static_cast<std::uint32_t>(1024 + i % 5000));
         }},
        {pbEvents::Event::kFileIoCreate,
         [](pbEvents::Event& e, int i) {
             auto* file = e.mutable_fileiocreate();
             file->set_opcode(64);
             file->set_pathid(pathId(i));
         }},
        {pbEvents::Event::kRegistry,
         [](pbEvents::Event& e, int i) {
             auto* registry = e.mutable_registry();
             registry->set_opcode(36);
             registry->set_pathid(pathId(i));
         }},
        {pbEvents::Event::kDllLoad,
         [](pbEvents::Event& e, int i) {
             auto* dll = e.mutable_dllload();
             dll->mutable_umid()->set_sha1(bytesOf(20, i));
             dll->set_type(0);
             dll->set_modulepathid(pathId(i));
         }},
        {pbEvents::Event::kDnsRecord,
         [](pbEvents::Event& e, int i) {
             auto* dns = e.mutable_dnsrecord();
             dns->set_requestid(stringId(i));
             dns->set_replycode(0);
         }},
        {pbEvents::Event::kFileIoReadWrite,
         [](pbEvents::Event& e, int i) {
             auto* file = e.mutable_fileioreadwrite();
             file->set_opcode(68);
             file->set_pathid(pathId(i));
         }},
    };
    return records;
}

// The serialized log, with the case numbers of the activity kinds that went into it, so that a
// result can show how wide the mix was.
struct MixedBundle
{
    std::string body;
    std::vector<int> activityKinds;
};

// Blocks of ten records: time, process definition, its key, its start, five activity records and
// its end.
const MixedBundle& mixedBundle()
{
    // Built on the first call and then shared, so the three benchmarks read identical bytes and
    // none of them times the building. The handler table is consulted only at that moment; a
    // handler registered later would not change the mix.
    static const MixedBundle bundle = [] {
        // Kinds without a registered handler are left out, so the activity records are ones the
        // parser has a handler for.
        std::vector<const ActivityRecord*> registered;
        for (const ActivityRecord& record : activityRecords())
            if (events::PBEParser::handlers().find(record.caseNumber) != nullptr)
                registered.push_back(&record);

        pbEvents::EventLog log;
        for (int s = 0; s < kStrings; ++s)
            log.add_strings("\\Program Files\\Vendor " + std::to_string(s) + "\\component-" + std::to_string(s * 7) +
                            ".exe --option=" + std::to_string(s * 13));
        // The first 50 entries are roots and the others hang directly under one of them, so a path
        // has at most two entries from this table. Entry 123, for example, has parent 64 + 23 =
        // 87. Parents come before their children.
        for (int p = 0; p < kPaths; ++p)
        {
            auto* entry = log.add_pathentries();
            entry->set_parentid(p < 50 ? 2 : kMinPathId + static_cast<std::uint32_t>(p % 50));
            entry->set_stringid(stringId(p));
        }
        log.set_buildnumber(4711);
        // Gives 1,000 blocks, each with its own process, with pids from 1000 to 1999. The start,
        // activity and end records carry no pid; what ties them to the process is their place
        // after the processid record, so the order within a block matters.
        for (int block = 0; block < kRecords / 10; ++block)
        {
            const auto pid = static_cast<std::uint32_t>(1000 + block);
            log.add_events()->mutable_timestamp()->mutable_timestamp()->set_seconds(1'700'000'000 + block);
            auto* process = log.add_events()->mutable_process();
            process->set_pid(pid);
            process->set_pathid(pathId(block));
            process->set_cmdlineid(stringId(block * 3));
            process->set_currentdirpathid(pathId(block + 7));
            process->mutable_umid()->set_sha1(bytesOf(20, block));
            process->mutable_startedat()->mutable_timestamp()->set_seconds(1'699'999'000 + block);
            // Block 0 would name itself as parent, so it gets none. For later blocks block / 4 is
            // smaller than block, so the parent is already defined: block 9 names pid 1002.
            if (block > 0)
                process->set_parentid(1000 + static_cast<std::uint32_t>(block / 4));
            auto* user = process->mutable_userinfo();
            user->set_usersidid(stringId(block + 1));
            user->set_sidnameuse(1);
            user->set_usernameid(stringId(block + 2));
            log.add_events()->mutable_processid()->set_pid(pid);
            log.add_events()->mutable_startprocessrecord()->set_opcode(1);
            for (int a = 0; a < 5; ++a)
            {
                pbEvents::Event* event = log.add_events();
                // Numbers the activity records across the whole bundle, so the kinds rotate from
                // block to block instead of restarting. With seven kinds registered, block 1 has i
                // from 5 to 9 and takes kinds 5, 6, 0, 1 and 2.
                const int i = block * 5 + a;
                // With no activity handler registered, a start record with another opcode takes
                // the place, which keeps ten records in each block and avoids a modulo by zero.
                if (registered.empty())
                    event->mutable_startprocessrecord()->set_opcode(3);
                else
                    registered[static_cast<std::size_t>(i) % registered.size()]->fill(*event, i);
            }
            log.add_events()->mutable_terminateprocess()->set_opcode(2);
        }
        MixedBundle mixed;
        mixed.body = log.SerializeAsString();
        for (const ActivityRecord* record : registered)
            mixed.activityKinds.push_back(record->caseNumber);
        return mixed;
    }();
    return bundle;
}

// Accepts each event and keeps nothing of it, so the parse result holds almost no consumer cost.
// The count is not reset between bundles.
class CountingConsumer : public events::IEventsConsumer
{
public:
    bool consume(events::BaseEvent&) override
    {
        ++count;
        return true;
    }
    std::int64_t count = 0;
};

// Items are records in the bundle, not events delivered, which makes the rates of all three
// benchmarks directly comparable.
void setCounters(benchmark::State& state, const std::string& body)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRecords);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
    state.counters["bundle_bytes"] = static_cast<double>(body.size());
}

void BM_ParseMixedBundle(benchmark::State& state)
{
    const MixedBundle& bundle = mixedBundle();
    // Refused records would only log below Error; a sink at Critical formats nothing.
    DummyIReporting reporting(Critical);
    CountingConsumer consumer;
    for (auto _ : state)
    {
        // A new parser for each iteration, so its construction and destruction are part of the
        // measured time and no state passes from one bundle to the next.
        events::PBEParser parser(reporting, &consumer, 2000, vqtest::realTime());
        // Records are processed only if preparing the bundle succeeded. Both passes are requested
        // in a single call.
        if (!parser.prepareBundle(bundle.body) ||
            !parser.processRecords(events::PBEParser::kFirstPass | events::PBEParser::kSecondPass))
            state.SkipWithError("bundle did not parse");
        parser.releaseBundle();
    }
    setCounters(state, bundle.body);
    // The consumer counted over all iterations, so the total is divided back to one bundle. The
    // max keeps the divisor from being zero when no iteration ran.
    state.counters["events_per_bundle"] =
        static_cast<double>(consumer.count) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["activity_kinds"] = static_cast<double>(bundle.activityKinds.size());
}

// The baseline with ordinary heap messages. The log is local to the iteration, so freeing its
// submessages and strings is timed too.
void BM_ProtobufParseFromString(benchmark::State& state)
{
    const MixedBundle& bundle = mixedBundle();
    for (auto _ : state)
    {
        pbEvents::EventLog log;
        if (!log.ParseFromString(bundle.body))
            state.SkipWithError("bundle did not decode");
        benchmark::DoNotOptimize(log.events_size());
    }
    setCounters(state, bundle.body);
}

// The same decode with the message on an arena. The arena owns the log, so it must not be deleted
// by hand, and the memory is released when the arena goes out of scope at the end of each
// iteration.
void BM_ProtobufParseFromStringOnArena(benchmark::State& state)
{
    const MixedBundle& bundle = mixedBundle();
    for (auto _ : state)
    {
        google::protobuf::Arena arena;
        auto* log = google::protobuf::Arena::CreateMessage<pbEvents::EventLog>(&arena);
        if (!log->ParseFromString(bundle.body))
            state.SkipWithError("bundle did not decode");
        benchmark::DoNotOptimize(log->events_size());
    }
    setCounters(state, bundle.body);
}

}  // namespace

BENCHMARK(BM_ParseMixedBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtobufParseFromString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtobufParseFromStringOnArena)->Unit(benchmark::kMillisecond);
