/*
 * Checks how a process key is built from a record's pid and unique identifier under both bundle
 * modes, and how a 64-bit pid is narrowed to 32 bits.
 */
#include <optional>

#include <gtest/gtest.h>

#include "events/schema/ProcessKey.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace
{

using bundle::ProcessKey;

TEST(ProcessKeyTest, SetProcessIdRecordKeysByBundleMode)
{
    struct Case
    {
        const char* name;
        std::optional<std::uint32_t> pid;
        std::optional<std::int64_t> uniqueIdentifier;
        bool useUniqueIdentifier;
        std::optional<ProcessKey> key;
    };
    // In pid mode a missing identifier becomes -1, but in unique mode both fields are needed, so
    // either one alone gives no key.
    const Case cases[] = {
        {"pid mode, pid only", 100, std::nullopt, false, ProcessKey{100, -1}},
        {"pid mode, both", 100, 77, false, ProcessKey{100, 77}},
        {"pid mode, no pid", std::nullopt, 77, false, std::nullopt},
        {"unique mode, both", 100, 77, true, ProcessKey{100, 77}},
        {"unique mode, pid only", 100, std::nullopt, true, std::nullopt},
        {"unique mode, identifier only", std::nullopt, 77, true, std::nullopt},
        {"pid 0 is a pid", 0, std::nullopt, false, ProcessKey{0, -1}},
    };
    for (const Case& c : cases)
    {
        pbEvents::SetProcessIdRecord record;
        // Only given fields are set, since presence matters: pid 0 yields a key, an absent pid
        // none.
        if (c.pid)
            record.set_pid(*c.pid);
        if (c.uniqueIdentifier)
            record.set_processuniqueidentifier(*c.uniqueIdentifier);
        EXPECT_EQ(ProcessKey::fromRecord(record, c.useUniqueIdentifier), c.key) << c.name;
    }
}

TEST(ProcessKeyTest, WideTargetPidsKeepTheirLow32Bits)
{
    pbEvents::OpenProcessRecord open;
    // 0x100000064 is 2^32 + 100, so the low half is 100.
    open.set_targetprocesspid(0x100000064);
    EXPECT_EQ(ProcessKey::lowPid(static_cast<std::uint64_t>(open.targetprocesspid())), 100u);
    EXPECT_EQ(ProcessKey::lowPid(static_cast<std::uint64_t>(std::int64_t{-1})), 0xFFFFFFFFu);
}

}  // namespace
