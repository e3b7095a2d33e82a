/*
 * Checks the helpers around CloudData records: the popularity step taken from a volume, equality
 * that tells an absent field from a zero one, and the JSON text in which absent fields become
 * null.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "cloud/reputation/CloudDataFunctions.h"
#include "common/serialization/JsonSerializer.h"

namespace
{

using cloudutils::CloudData;

TEST(CloudData, PopularityOfVolumes)
{
    struct Case
    {
        std::optional<std::uint64_t> volume;
        std::optional<int> popularity;
    };
    // A power of ten gives its exponent plus one, so 1000 = 10^3 gives 4 and 10^9 gives 10. A
    // volume that is no power of ten, such as 500, gives 11, and an absent one stays absent.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt}, {0, 0}, {1, 1}, {10, 2}, {1000, 4}, {500, 11}, {1'000'000'000, 10},
        {10'000'000'000ull, 11}};
    for (const auto& c : cases)
    {
        CloudData data;
        data.volume = c.volume;
        EXPECT_EQ(cloudutils::popularity(data), c.popularity) << c.volume.value_or(999);
    }
}

TEST(CloudData, EqualityLooksAtPresence)
{
    CloudData a = cloudutils::defaultCloudData();
    CloudData b = a;
    EXPECT_EQ(a, b);
    b.absoluteAgeTimestamp = utils::TimePoint(utils::Ticks(0));
    EXPECT_NE(a, b);
}

TEST(CloudData, JsonForm)
{
    utils::JsonSerializer writer(true);
    cloudutils::writeCloudData(writer, cloudutils::defaultCloudData());
    EXPECT_EQ(writer.takeText(), R"({"age": 0,"reputation": 7,"status": 0,"volume": 1,"absoluteAgeTimestamp": null})");

    CloudData data;
    data.volume = 100;
    // Ticks are 100 ns long and count from 1970, hence the factor 10'000'000 after the seconds.
    data.absoluteAgeTimestamp = utils::TimePoint(utils::Ticks(1'700'000'000LL * 10'000'000));
    utils::JsonSerializer second(true);
    cloudutils::writeCloudData(second, data);
    EXPECT_EQ(
        second.takeText(),
        R"({"age": null,"reputation": null,"status": null,"volume": 100,"absoluteAgeTimestamp": "2023-11-14T22:13:20Z"})");
}

}  // namespace
