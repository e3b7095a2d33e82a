#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "db/access/DataAccess.h"
#include "db/access/DataAreaSupplier.h"
#include "support/FakeDataAccessFactory.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"

namespace
{

// Objects that never reach a database, with the attempts each was asked for.
class AttemptsRecordingFactory : public vqtest::FakeDataAccessFactory
{
public:
    using vqtest::FakeDataAccessFactory::create;
    using vqtest::FakeDataAccessFactory::FakeDataAccessFactory;

    std::shared_ptr<da::IDataAccess> create(int attempts) override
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
    EXPECT_EQ(&dynamic_cast<da::DataAccess&>(*configuration), &dynamic_cast<da::DataAccess&>(*history));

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
    const int defaultLanguage = dynamic_cast<da::DataAccess&>(*factory.create(1)).languageId();
    factory.asked.clear();

    const da::LanguageDataSource source = da::supplyDataInLanguage(factory);
    const std::shared_ptr<da::IDataAccess> japanese = source(3);
    const std::shared_ptr<da::IDataAccess> other = source(defaultLanguage + 1);
    const std::shared_ptr<da::IDataAccess> plain = source(std::nullopt);
    ASSERT_TRUE(japanese && other && plain);
    EXPECT_NE(japanese, plain);
    EXPECT_EQ(dynamic_cast<da::DataAccess&>(*japanese).languageId(), 3);
    EXPECT_EQ(dynamic_cast<da::DataAccess&>(*other).languageId(), defaultLanguage + 1);
    EXPECT_EQ(dynamic_cast<da::DataAccess&>(*plain).languageId(), defaultLanguage);
    EXPECT_EQ(factory.asked, (std::vector<int>{10, 10, 10}));
}

}  // namespace
