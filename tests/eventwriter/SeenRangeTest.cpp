#include "eventwriter/SeenRange.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

using Range = eventwriter::SeenRange<std::string>;

}  // namespace

TEST(SeenRangeTest, AddMergesSightings)
{
    const auto earlyObject = std::make_shared<std::string>("early");
    const auto otherObject = std::make_shared<std::string>("other");
    struct Case
    {
        const char* what;
        std::optional<Range> start;
        std::int64_t first;
        std::int64_t last;
        std::shared_ptr<std::string> object;
        std::int64_t expectedFirst;
        std::int64_t expectedLast;
        std::shared_ptr<std::string> expectedObject;
    };
    const std::vector<Case> cases = {
        {"absent range takes the sighting", std::nullopt, 100, 100, earlyObject, 100, 100, earlyObject},
        {"equal first keeps the object", Range{earlyObject, 100, 100}, 100, 150, otherObject, 100, 150, earlyObject},
        {"earlier first without object clears it", Range{earlyObject, 100, 200}, 50, 50, nullptr, 50, 200, nullptr},
        {"earlier first takes the given object", Range{earlyObject, 100, 200}, 50, 60, otherObject, 50, 200,
         otherObject},
        {"later sighting fills a range without object", Range{nullptr, 100, 200}, 300, 300, otherObject, 100, 300,
         otherObject},
        {"later sighting does not replace an object", Range{earlyObject, 100, 200}, 300, 300, otherObject, 100, 300,
         earlyObject},
        {"later sighting without object leaves the last time when older", Range{earlyObject, 100, 500}, 300, 300,
         nullptr, 100, 500, earlyObject},
        {"signed comparison: negative times are earlier", Range{earlyObject, 0, 0},
         std::numeric_limits<std::int64_t>::min(), -5, otherObject, std::numeric_limits<std::int64_t>::min(), 0,
         otherObject},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::optional<Range> range = c.start;
        Range::add(range, c.first, c.last, c.object);
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(range->first, c.expectedFirst);
        EXPECT_EQ(range->last, c.expectedLast);
        EXPECT_EQ(range->object, c.expectedObject);
    }
}
