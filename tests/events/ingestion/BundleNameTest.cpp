#include "events/ingestion/BundleName.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"

using events::machineFromBundleName;
using events::makeBundleName;

namespace bundle_name_test
{

const auto kUuid = utils::parseUuid(std::string_view("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));

utils::TimePoint at(std::int64_t ticks)
{
    return utils::TimePoint(utils::Ticks(ticks));
}

// Times formatted by Python's datetime (UTC) from the same tick counts.
TEST(BundleNameTest, LayoutOfNewBundles)
{
    struct Case
    {
        utils::MachineKey machine;
        std::int64_t ticks;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{u"pc17", kUuid},
         17096476796543210,
         "pc17/0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0/2024-03-05_14/pc17_2024-03-05_14-07-59_17096476796543210.pbd"},
        {{u"pc17", {}}, 17096476796543210, "pc17/2024-03-05_14/pc17_2024-03-05_14-07-59_17096476796543210.pbd"},
        {{u"", kUuid}, 9999999, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0/1970-01-01_00/_1970-01-01_00-00-00_9999999.pbd"},
        {{u"a/../b", {}}, 0, "a_.._b/1970-01-01_00/a_.._b_1970-01-01_00-00-00_0.pbd"},
        {{u"..", kUuid}, 0, "__/0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0/1970-01-01_00/___1970-01-01_00-00-00_0.pbd"},
        {{u"\u00e9t\u00e9", {}},
         2534023007990000000,
         "\xc3\xa9t\xc3\xa9/9999-12-31_23/\xc3\xa9t\xc3\xa9_9999-12-31_23-59-59_2534023007990000000.pbd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::toUtf8(makeBundleName(c.machine, at(c.ticks))), c.expected);
}

TEST(BundleNameTest, MachineOfStoredNames)
{
    struct Case
    {
        std::u16string name;
        bool found;
        std::u16string machineName;
        boost::uuids::uuid uuid;
    };
    const std::vector<Case> cases{
        {u"pc17/0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0/2024-03-05_14/pc17_x.pbd", true, u"pc17", kUuid},
        {u"pc17/2024-03-05_14/pc17_x.pbd", true, u"pc17", {}},
        {u"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0/2024-03-05_14/_x.pbd",
         true,
         u"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
         {}},
        {u"pc17/not-a-uuid/2024-03-05_14/x.pbd", true, u"pc17", {}},
        {u"pc17/x.pbd", true, u"pc17", {}},
        {u"x.pbd", true, u"x.pbd", {}},
        {u"", false, u"", {}},
        {u"/pc17/h/x.pbd", false, u"", {}},
    };
    for (const auto& c : cases)
    {
        const auto key = machineFromBundleName(c.name);
        ASSERT_EQ(key.has_value(), c.found) << utils::toUtf8(c.name);
        if (key)
        {
            EXPECT_EQ(key->name, c.machineName) << utils::toUtf8(c.name);
            EXPECT_EQ(key->uuid, c.uuid) << utils::toUtf8(c.name);
        }
    }
}

TEST(BundleNameTest, NamesOfOneComputerSortByTime)
{
    const utils::MachineKey machine{u"pc", kUuid};
    const auto first = makeBundleName(machine, at(17096476796543210));
    const auto second = makeBundleName(machine, at(17096476796543210 + 10'000'000));
    const auto third = makeBundleName(machine, at(17096476796543210 + 36'000'000'000));
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(machineFromBundleName(third), machine);
}

}  // namespace bundle_name_test
