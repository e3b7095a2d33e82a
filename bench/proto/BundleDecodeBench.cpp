// Decoding speed of an agent bundle: 10,000 mixed records with their string and path tables, about
// 2 MB, decoded with the generated classes on the heap and in an arena (the reader's way).
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>

#include "proto/pbEvents/pbEvents.pb.h"

namespace
{

// A multiple of ten, so each of the ten record kinds in addRecord occurs exactly 1,000 times.
constexpr int kRecords = 10'000;

// Stands in for digests and other binary fields with bytes computed from the seed, so the content
// is the same in each run. Seed 1 gives 31, 38, 45 and so on, wrapping at 256. Seeds that differ
// by 256 give equal bytes.
std::string hashBytes(std::size_t size, int seed)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((seed * 31 + static_cast<int>(i) * 7) & 0xFF);
    return out;
}

// The second digest uses the next seed; with the same one, the first 20 bytes of both would be
// equal.
void fillUmid(pbEvents::UniqueModuleIdentifier* umid, int seed)
{
    umid->set_sha1(hashBytes(20, seed));
    umid->set_sha256(hashBytes(32, seed + 1));
}

// Appends one record whose kind is the last digit of i and whose varying fields are computed from
// i. Records have to be added in ascending order without gaps, because kind 2 refers back to the
// process of the record before it.
void addRecord(pbEvents::EventLog& bundle, int i)
{
    pbEvents::Event* event = bundle.add_events();
    // Gives ids from 1 to 20,000, as many values as bundleBody adds strings, and never zero. For i
    // = 9,999 and offset 16 the sum is 30,013, which wraps to 10,013 and yields 10,014. If the
    // string count changes, this modulus has to change with it.
    const auto text = [i](int offset) { return static_cast<std::uint32_t>(1 + (i * 3 + offset) % 20'000); };
    switch (i % 10)
    {
    case 0: {
        auto* time = event->mutable_timestamp()->mutable_timestamp();
        // The nanos stay far below the billion that a protobuf timestamp allows: the largest i
        // here is 9,990, which gives 999,000.
        time->set_seconds(1'704'067'200 + i);
        time->set_nanos(i * 100);
        break;
    }
    case 1: {
        auto* process = event->mutable_process();
        process->set_pid(1000 + i);
        // Path ids run from 64 to 4,063, which is as many values as bundleBody adds path entries.
        // Change both together.
        process->set_pathid(64 + i % 4000);
        process->set_flags(1);
        process->set_cmdlineid(text(0));
        process->set_currentdirpathid(64 + i % 300);
        process->set_integritylevel(0x2000);
        process->mutable_startedat()->mutable_timestamp()->set_seconds(1'704'000'000 + i);
        process->set_parentid(4);
        process->set_processuniqueidentifier(0x1234'5678'0000LL + i);
        process->set_parentprocessuniqueidentifier(0x1234'5678'0000LL);
        fillUmid(process->mutable_umid(), i);
        auto* user = process->mutable_userinfo();
        user->set_usersidid(text(1));
        user->set_sidnameuse(1);
        user->set_usernameid(text(2));
        process->set_logonid(0x3E7);
        break;
    }
    case 2:
        // Names the process started by the preceding record: i = 12 gives pid 1011 and the
        // identifier ending in 11, just what record 11 stored.
        event->mutable_processid()->set_pid(1000 + i - 1);
        event->mutable_processid()->set_processuniqueidentifier(0x1234'5678'0000LL + i - 1);
        break;
    case 3: {
        auto* metadata = event->mutable_metadata();
        metadata->set_pathid(64 + i % 4000);
        // The three digests share a seed, so the shorter ones equal the beginning of the longest.
        // Only their sizes matter for decoding.
        metadata->set_md5(hashBytes(16, i));
        metadata->set_sha1(hashBytes(20, i));
        metadata->set_sha256(hashBytes(32, i));
        metadata->set_filesize(123'456 + i);
        metadata->set_processsignernameid(text(3));
        metadata->set_processsigntype(1);
        metadata->set_moduleflags(0x100);
        auto* version = metadata->mutable_pemetadata()->mutable_fileversioninfo();
        version->set_companynameid(text(4));
        version->set_filedescriptionid(text(5));
        version->set_productnameid(text(6));
        version->set_fileversionid(text(7));
        version->set_productversionid(text(8));
        version->set_internalnameid(text(9));
        version->set_originalfilenameid(text(10));
        metadata->mutable_lastnearmissreport()->mutable_timestamp()->set_seconds(1'700'000'000);
        break;
    }
    case 4: {
        auto* tcp = event->mutable_tcpv4();
        tcp->set_opcode(12);
        // The address is raw bytes, not text. The explicit length keeps all four even if one were
        // zero.
        tcp->set_address(std::string("\xC0\xA8\x01\x0A", 4));
        tcp->set_port(443);
        tcp->set_hostnameid(text(11));
        break;
    }
    case 5: {
        auto* file = event->mutable_fileioreadwrite();
        file->set_opcode(68);
        file->set_pathid(64 + i % 4000);
        file->set_count(3);
        break;
    }
    case 6: {
        auto* dns = event->mutable_dnsrecord();
        dns->set_requestid(text(12));
        dns->set_replycode(0);
        // Three replies per record, each with its own nested message: the first, of type 5, holds
        // a string id, and the other two, of type 1, hold four address bytes.
        for (int r = 0; r < 3; ++r)
        {
            auto* reply = dns->add_reply();
            reply->set_replytype(r == 0 ? 5 : 1);
            if (r == 0)
                reply->mutable_stringreply()->set_replyid(text(13));
            else
                reply->mutable_ipreply()->set_addressv4(std::string("\x5D\xB8\xD8\x22", 4));
        }
        break;
    }
    case 7: {
        auto* registry = event->mutable_registry();
        registry->set_opcode(36);
        registry->set_pathid(64 + i % 4000);
        // Has to agree with the length of the binary value below. These values alone add 256,000
        // bytes to the bundle.
        registry->set_valuesize(256);
        registry->set_binaryvalue(hashBytes(256, i));
        break;
    }
    case 8: {
        auto* malware = event->mutable_malwarealarmrecord();
        malware->set_alarmtype(2);
        malware->set_severity(3);
        malware->set_trigger(1);
        malware->set_action(2);
        malware->set_actiondeferred(false);
        malware->set_malwaretype(1);
        malware->set_malwarenameid(text(14));
        malware->set_scannerid(1);
        malware->set_imagepathid(64 + i % 4000);
        fillUmid(malware->mutable_umid(), i);
        break;
    }
    // Reached only for a last digit of 9. Both mutable_cloudrule calls return the same nested
    // message, so the second adds a field and does not replace the first.
    default: {
        auto* alarm = event->mutable_ruleactivatedalarmrecord();
        alarm->set_severity(2);
        alarm->set_ruleid(100 + i % 50);
        alarm->set_nameid(text(15));
        alarm->set_allowmultiplealarmsperprocess(false);
        alarm->set_ruleguid(hashBytes(16, i));
        alarm->set_categoryid(text(16));
        alarm->mutable_clouddata()->set_reputation(5);
        alarm->mutable_cloudrule()->set_ruleuuid(hashBytes(16, i + 2));
        alarm->mutable_cloudrule()->set_ruledefinitionuuid(hashBytes(16, i + 3));
        break;
    }
    }
}

// Builds and serializes the bundle on the first call and returns the same bytes afterwards. Both
// benchmarks thus decode identical input, and the repeated calls the library makes to find an
// iteration count do not build it again.
const std::string& bundleBody()
{
    static const std::string body = [] {
        pbEvents::EventLog bundle;
        // Each string is about 50 characters or longer, too long for the inline buffer of common
        // std::string implementations, so decoding has to allocate for its text.
        for (int s = 0; s < 20'000; ++s)
            bundle.add_strings("\\Program Files\\Vendor " + std::to_string(s) + "\\component-" + std::to_string(s * 7) +
                               ".dll --option=" + std::to_string(s * 13));
        for (int p = 0; p < 4'000; ++p)
        {
            auto* entry = bundle.add_pathentries();
            // The first 100 entries have parent 2, the others one of the ids 64 to 163. With
            // entries numbered from 64, as the records' path ids suggest, entry 250 lies below
            // 114, which is one of the first 100.
            entry->set_parentid(p < 100 ? 2 : 64 + p % 100);
            entry->set_stringid(1 + p);
        }
        for (int i = 0; i < kRecords; ++i)
            addRecord(bundle, i);
        bundle.set_buildnumber(4711);
        bundle.set_useprocessuniqueidentifier(true);
        bundle.set_bundleuuid(hashBytes(16, 99));
        return bundle.SerializeAsString();
    }();
    return body;
}

void BM_DecodeBundleOnHeap(benchmark::State& state)
{
    // Fetched before the loop, so that building the bundle is not timed.
    const std::string& body = bundleBody();
    for (auto _ : state)
    {
        // A new message in each iteration puts construction and destruction into the time. A
        // reused one would keep its memory and hide most of the allocations.
        pbEvents::EventLog bundle;
        // A body that does not parse marks the run as failed, so its time is not mistaken for a
        // result.
        if (!bundle.ParseFromString(body))
            state.SkipWithError("bundle did not decode");
        benchmark::DoNotOptimize(bundle.events_size());
    }
    // Lets the library report bytes per second: 100 iterations over a body of 2 MB count as 200
    // MB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
    state.counters["bundle_bytes"] = static_cast<double>(body.size());
}

void BM_DecodeBundleOnArena(benchmark::State& state)
{
    const std::string& body = bundleBody();
    for (auto _ : state)
    {
        // The arena is also new in each iteration, so its block allocations and their release at
        // the closing brace are timed, as the heap variant times its destructor.
        google::protobuf::Arena arena;
        // The arena owns the message: it must not be deleted and is valid only until the arena
        // goes out of scope.
        auto* bundle = google::protobuf::Arena::CreateMessage<pbEvents::EventLog>(&arena);
        if (!bundle->ParseFromString(body))
            state.SkipWithError("bundle did not decode");
        benchmark::DoNotOptimize(bundle->events_size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
    state.counters["bundle_bytes"] = static_cast<double>(body.size());
}

}  // namespace

BENCHMARK(BM_DecodeBundleOnHeap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBundleOnArena)->Unit(benchmark::kMillisecond);
