#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "events/model/ProcessInfo.h"
#include "eventwriter/ProcessKey.h"

using events::ProcessInfo;

namespace
{

eventwriter::ProcessKey processKey(std::int64_t number, std::optional<std::uint8_t> first)
{
    eventwriter::ProcessKey key;
    key.keyNumber = number;
    if (first)
    {
        std::array<std::uint8_t, 16> bytes{};
        bytes[0] = *first;
        key.uuid = bytes;
    }
    return key;
}

TEST(ProcessKey, OrdersByNumberThenAbsentUuidThenUnsignedBytes)
{
    // In ascending order.
    const std::vector<eventwriter::ProcessKey> ordered = {
        processKey(-5, 0xFF), processKey(1, std::nullopt), processKey(1, 0x00),         processKey(1, 0x7F),
        processKey(1, 0x80),  processKey(1, 0xFF),         processKey(2, std::nullopt),
    };
    for (std::size_t i = 0; i < ordered.size(); ++i)
        for (std::size_t j = 0; j < ordered.size(); ++j)
            EXPECT_EQ(ordered[i] < ordered[j], i < j) << i << " " << j;

    std::multimap<eventwriter::ProcessKey, int> ends;
    ends.emplace(processKey(1, 0x80), 1);
    ends.emplace(processKey(1, 0x80), 2);
    const auto [from, to] = ends.equal_range(processKey(1, 0x80));
    EXPECT_EQ(std::distance(from, to), 2);
}

TEST(ProcessKey, IsTakenFromTheProcessInfo)
{
    ProcessInfo info;
    info.uniqueIdentifier = 77;
    EXPECT_EQ(eventwriter::ProcessKey::of(info), processKey(77, std::nullopt));
    boost::uuids::uuid uuid{};
    uuid.data[0] = 0x80;
    info.uuid = uuid;
    EXPECT_EQ(eventwriter::ProcessKey::of(info), processKey(77, 0x80));
}

}  // namespace
