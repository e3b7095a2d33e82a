/*
 * Checks how often a file I/O record is delivered: its count field decides, an absent count means
 * once, and a limit caps the number with a report.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "events/schema/FileIoDeliveries.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/RecordingReporter.h"

namespace
{

using bundle::FileIoDeliveries;

TEST(FileIoDeliveriesTest, CountIsTakenUpToTheLimitAndCappedWithAReport)
{
    struct Case
    {
        const char* name;
        // Empty leaves the field unset, which gives one delivery, while a present 0 gives none.
        std::optional<std::uint32_t> count;
        std::uint32_t limit;
        std::uint32_t deliveries;
        bool reported;
    };
    const Case cases[] = {
        {"absent count delivers once", std::nullopt, 10, 1, false},
        {"zero delivers nothing", 0, 10, 0, false},
        {"three", 3, 10, 3, false},
        {"exactly the limit", 10, 10, 10, false},
        {"above the limit", 11, 10, 10, true},
        {"about four billion", 0xFFFFFFFF, FileIoDeliveries::kDefaultLimit, FileIoDeliveries::kDefaultLimit, true},
    };
    for (const Case& c : cases)
    {
        // A fresh reporter per row keeps one row's report from counting for the next.
        vqtest::RecordingReporter reporter;
        pbEvents::FileIoReadWriteRecord record;
        record.set_opcode(67);
        record.set_pathid(64);
        if (c.count)
            record.set_count(*c.count);
        EXPECT_EQ(FileIoDeliveries::count(record, c.limit, reporter, 4711), c.deliveries) << c.name;
        EXPECT_EQ(!reporter.lines().empty(), c.reported) << c.name;
        if (c.reported)
        {
            // The report must carry the count as sent, such as 11 for a limit of 10, and the
            // number passed as the last argument.
            EXPECT_TRUE(reporter.contains(std::to_string(*c.count))) << c.name;
            EXPECT_TRUE(reporter.contains("4711")) << c.name;
        }
    }
}

}  // namespace
