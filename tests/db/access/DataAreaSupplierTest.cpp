#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "common/utils/ITimeSource.h"
#include "db/access/CloudOwnedDataCore.h"
#include "db/access/DataAccessArea.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/DataAreas.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IAlarmLookupsData.h"
#include "db/access/IBlockedHashesData.h"
#include "db/access/ICloudBlockedHashesData.h"
#include "db/access/ICloudRulesData.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IGroupsData.h"
#include "db/access/NimbraBlockedHashesDataAccess.h"
#include "db/access/NimbraCloudBlockedHashesDataAccess.h"
#include "db/access/NimbraCloudRulesDataAccess.h"
#include "support/FakeDataAccessFactory.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"

namespace
{

// The core an area works on.
template <class Area>
const da::DataAccessCore* coreOf(const std::shared_ptr<Area>& area)
{
    return &dynamic_cast<const da::DataAccessArea&>(*area).core();
}

// Objects that never reach a database, with the attempts each was asked for.
class AttemptsRecordingFactory : public vqtest::FakeDataAccessFactory
{
public:
    using vqtest::FakeDataAccessFactory::create;
    using vqtest::FakeDataAccessFactory::FakeDataAccessFactory;

    da::DataAreas create(int attempts) override
    {
        asked.push_back(attempts);
        return vqtest::FakeDataAccessFactory::create(attempts);
    }

    std::vector<int> asked;
};

TEST(DataAreaSupplierTest, EachCallMakesOneObjectSeenThroughEveryAreaWithTheAttemptsAsked)
{
    vqtest::RecordingReporter log;
    const std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    AttemptsRecordingFactory factory(nullptr, *catalogue, log);

    const da::DataAreaSupplier<da::IConfigurationData> single = da::supplyDataArea<da::IConfigurationData>(factory);
    const std::shared_ptr<da::IConfigurationData> first = single();
    const std::shared_ptr<da::IConfigurationData> second = single();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);

    const auto pair = da::supplyDataAreas<da::IConfigurationData, da::IActionHistoryData>(factory, 2);
    const auto [configuration, history] = pair();
    ASSERT_TRUE(configuration && history);
    EXPECT_EQ(coreOf(configuration), coreOf(history));
    EXPECT_NE(coreOf(configuration), coreOf(first));

    const std::shared_ptr<da::IAlarmLookupsData> lookups = da::supplyDataArea<da::IAlarmLookupsData>(factory, 1)();
    EXPECT_NE(lookups, nullptr);
    // The factory's own default for the suppliers without attempts.
    EXPECT_EQ(factory.asked, (std::vector<int>{10, 10, 2, 1}));
}

// A language asked for is the object's before the caller sees it; without one the object keeps the
// database's default. Each call makes one object with the factory's default attempts.
TEST(DataAreaSupplierTest, TheLanguageSourceMakesEachObjectInTheLanguageAsked)
{
    vqtest::RecordingReporter log;
    const std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    AttemptsRecordingFactory factory(nullptr, *catalogue, log);
    const int defaultLanguage = factory.create(1).core().languageId();
    factory.asked.clear();

    const da::LanguageDataSource source = da::supplyDataInLanguage(factory);
    const da::DataAreas japanese = source(3);
    const da::DataAreas other = source(defaultLanguage + 1);
    const da::DataAreas plain = source(std::nullopt);
    ASSERT_TRUE(japanese && other && plain);
    EXPECT_NE(japanese.sharedCore(), plain.sharedCore());
    EXPECT_EQ(japanese.core().languageId(), 3);
    EXPECT_EQ(other.core().languageId(), defaultLanguage + 1);
    EXPECT_EQ(plain.core().languageId(), defaultLanguage);
    // Every area of one use answers in its core's language.
    EXPECT_EQ(coreOf(japanese.area<da::IGroupsData>()), &japanese.core());
    EXPECT_EQ(factory.asked, (std::vector<int>{10, 10, 10}));
}

// The areas whose content the cloud rule service may own are its own implementations on a cloud-owned
// core and the console's on any other; every other area is the same class on both.
TEST(DataAreaSupplierTest, ACloudOwnedCoreMakesTheCloudOwnedAreas)
{
    vqtest::RecordingReporter log;
    const std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    const da::DataAreas local(std::make_shared<da::DataAccessCore>(nullptr, nullptr, nullptr, 1, catalogue.get(), log,
                                                                   utils::defaultTimeSource()));
    const da::DataAreas cloud(
        da::makeCloudOwnedDataCore(nullptr, nullptr, nullptr, 1, catalogue.get(), log, utils::defaultTimeSource()));

    EXPECT_NE(dynamic_cast<da::NimbraCloudRulesDataAccess*>(cloud.area<da::ICloudRulesData>().get()), nullptr);
    EXPECT_NE(dynamic_cast<da::NimbraCloudBlockedHashesDataAccess*>(cloud.area<da::ICloudBlockedHashesData>().get()),
              nullptr);
    EXPECT_NE(dynamic_cast<da::NimbraBlockedHashesDataAccess*>(cloud.area<da::IBlockedHashesData>().get()), nullptr);
    EXPECT_EQ(dynamic_cast<da::NimbraCloudRulesDataAccess*>(local.area<da::ICloudRulesData>().get()), nullptr);
    EXPECT_EQ(dynamic_cast<da::NimbraCloudBlockedHashesDataAccess*>(local.area<da::ICloudBlockedHashesData>().get()),
              nullptr);
    EXPECT_EQ(dynamic_cast<da::NimbraBlockedHashesDataAccess*>(local.area<da::IBlockedHashesData>().get()), nullptr);
    EXPECT_EQ(typeid(*cloud.area<da::IGroupsData>()), typeid(*local.area<da::IGroupsData>()));
    // Without a cloud database the console's cloud operations refuse, as they always have.
    EXPECT_FALSE(local.area<da::ICloudRulesData>()->removeNotPresentNimbraRules({}));
}

}  // namespace
