/*
 * Measures both ends of a reputation exchange without a network: building a SHA-256 batch request,
 * and checking and walking a batch reply. The request side goes through begin, prepareQuery, one
 * addSha256 per item and send, with a transport that returns an error code at once. The reply side
 * builds its input once, before timing, with lengths and checksums filled in from the payload,
 * then parses it and steps through its records. Both report items per second, so batch sizes can
 * be compared.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cloud/reputation/VexornQuery.h"
#include "corelib/runtime/Checksums.h"
#include "corelib/runtime/ReputationReplyReader.h"
#include "tests/support/RealTime.h"

namespace
{

// The length handed to begin comes from sizeof, so this has to stay an array and not become a
// pointer.
const std::uint8_t kBenchClientKey[20] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};

// Building and framing one SHA-256 batch as the cloud information collector sends it; the transport
// refuses at once, so only our own work is measured.
void BM_ReputationSha256Batch(benchmark::State& state)
{
    const auto items = static_cast<std::uint32_t>(state.range(0));
    std::vector<std::uint8_t> digest(32, 0x5A);
    for (auto _ : state)
    {
        // A new query for every iteration, so its construction counts in the measured time along
        // with the items and the send.
        cloudutils::VexornQuery query(vqtest::realTime(),
                                      [](const std::string&, std::uint16_t, const std::uint8_t*, std::size_t,
                                         std::uint8_t*, std::size_t, std::size_t*, std::uint32_t) { return 5000; });
        query.begin(2, 0, kBenchClientKey, sizeof kBenchClientKey);
        query.prepareQuery(35, items);
        for (std::uint32_t i = 0; i < items; ++i)
        {
            // Only the first byte varies and it keeps the low eight bits, so item 256 repeats the
            // digest of item 0; a batch of 1000 holds 256 different digests.
            digest[0] = static_cast<std::uint8_t>(i);
            query.addSha256(digest.data(), 255, 32);
        }
        benchmark::DoNotOptimize(query.send());
    }
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_ReputationSha256Batch)->Arg(1)->Arg(100)->Arg(1000);

// Overwrites size bytes from position at, lowest byte first, and does not grow the vector, so the
// room must already be there. 27 in two bytes becomes 1B 00.
void putLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A SHA-256 batch reply of n full records.
std::vector<std::uint8_t> sha256Reply(std::uint32_t records)
{
    // The payload opens with 88 bytes, of which only the first four are filled in: the record
    // count and 27. The count has two bytes, so records must stay below 65536.
    std::vector<std::uint8_t> payload(88, 0);
    putLittleEndian(payload, 0, records, 2);
    putLittleEndian(payload, 2, 27, 2);
    for (std::uint32_t i = 0; i < records; ++i)
    {
        // A record takes 2 + 32 + 8 = 42 bytes, so one record makes a payload of 130 bytes and a
        // hundred make 4288.
        payload.push_back(0x5F);
        payload.push_back(32);
        payload.insert(payload.end(), 32, static_cast<std::uint8_t>(i));
        const std::uint8_t fields[] = {0, 1, 0, 0, 0x7C, 3, 0x10, 0x20};
        payload.insert(payload.end(), std::begin(fields), std::end(fields));
    }
    std::vector<std::uint8_t> reply(42, 0);
    putLittleEndian(reply, 2, 42, 2);
    reply[4] = 2;
    reply[30] = 2;
    // The order matters: the payload's size and CRC-32 go in first, because the CRC-16 covers
    // header bytes 2 to 41, which include both. Its own two bytes at the front are left out. A
    // header change after this would need the CRC-16 computed again.
    putLittleEndian(reply, 34, static_cast<std::uint32_t>(payload.size()), 4);
    putLittleEndian(reply, 38, corelib::crc32Update(payload.data(), payload.size(), 0), 4);
    putLittleEndian(reply, 0, corelib::crc16Update(reply.data() + 2, 40, 0), 2);
    reply.insert(reply.end(), payload.begin(), payload.end());
    return reply;
}

// Checking a reply and reading the fields the client decodes from each record.
void BM_ReputationReplyWalk(benchmark::State& state)
{
    const auto records = static_cast<std::uint32_t>(state.range(0));
    const std::vector<std::uint8_t> reply = sha256Reply(records);
    for (auto _ : state)
    {
        corelib::ReputationReplyReader reader;
        int extra = 0;
        corelib::replyReaderParse(reader, reply.data(), reply.size(), extra);
        unsigned sum = 0;
        // First and next return 0 while there is a record to stand on; any other value ends the
        // walk.
        for (int at = corelib::replyReaderFirst(reader); at == 0; at = corelib::replyReaderNext(reader))
            for (int field : {2, 3, 4, 6})
            {
                const std::uint8_t* data = nullptr;
                std::size_t size = 0;
                // A field is read only when the call returns 0. Summing first bytes gives the loop
                // a result the compiler must keep.
                if (corelib::replyReaderField(reader, field, data, size) == 0)
                    sum += data[0];
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_ReputationReplyWalk)->Arg(1)->Arg(100)->Arg(1000);

}  // namespace
