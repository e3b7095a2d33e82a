#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utils/UuidText.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "tests/support/FakeConsoleSyncData.h"
#include "web/handlers/UserNameResolver.h"

namespace
{

class HandlerUserNamesDatabase : public vqtest::ShippedDataAccess
{
public:
    HandlerUserNamesDatabase() : vqtest::ShippedDataAccess("vq_handlers_names") {}
    dbc::IConnectionManager* connections() const { return vqtest::ShippedDatabase::m_connections.get(); }
};

// The real data access, counting how often it is asked for a name.
class HandlerUserNamesAccess : public da::DataAccess
{
public:
    explicit HandlerUserNamesAccess(HandlerUserNamesDatabase& database)
        : da::DataAccess(database.connections(), nullptr, nullptr, 1, &database.statementsHandler(), database.log)
    {
    }

    std::optional<std::string> getTalisoUsername(const boost::uuids::uuid& user) override
    {
        ++reads;
        return da::DataAccess::getTalisoUsername(user);
    }

    int reads = 0;
};

class HandlerUserNamesConsole : public web::IConsoleUserNameSource
{
public:
    std::future<std::string> getUserName(const boost::uuids::uuid& user) override
    {
        ++asked;
        std::promise<std::string> answer;
        auto it = names.find(utils::toUuidString(user));
        if (it != names.end())
            answer.set_value(it->second);
        else
            answer.set_exception(std::make_exception_ptr(std::runtime_error("no such user in the console")));
        return answer.get_future();
    }

    std::map<std::string, std::string> names;
    int asked = 0;
};

class HandlerUserNameResolverFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { database = std::make_unique<HandlerUserNamesDatabase>(); }
    static void TearDownTestSuite() { database.reset(); }

    void SetUp() override
    {
        database->query("DELETE FROM console_user_names;"
                        "INSERT INTO console_user_names (user_uuid, name) VALUES "
                        "(UNHEX('11111111222233334444555555555555'), 'Stored')");
        access = std::make_shared<HandlerUserNamesAccess>(*database);
    }

    static inline std::unique_ptr<HandlerUserNamesDatabase> database;

    static constexpr const char* stored = "11111111-2222-3333-4444-555555555555";
    static constexpr const char* known = "aaaaaaaa-0000-0000-0000-000000000001";
    static constexpr const char* unknown = "bbbbbbbb-0000-0000-0000-000000000002";

    vqtest::RecordingReporter log;
    HandlerUserNamesConsole console;
    std::shared_ptr<HandlerUserNamesAccess> access;
};

TEST_F(HandlerUserNameResolverFixture, DatabaseThenConsoleThenTheUuid)
{
    console.names[known] = "From Console";
    web::UserNameResolver resolver(access, &console, log);

    EXPECT_EQ(resolver.getUserName(boost::uuids::uuid{}), "Korvan");
    EXPECT_EQ(access->reads, 0);

    EXPECT_EQ(resolver.getUserName(utils::parseUuid(stored)), "Stored");
    EXPECT_EQ(console.asked, 0);

    EXPECT_EQ(resolver.getUserName(utils::parseUuid(known)), "From Console");
    EXPECT_EQ(console.asked, 1);
    // The console's answer is kept for the next requests.
    EXPECT_EQ(database->query("SELECT name FROM console_user_names WHERE user_uuid = "
                              "UNHEX('aaaaaaaa000000000000000000000001')"),
              "From Console\n");

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(resolver.getUserName(utils::parseUuid(unknown)), unknown);
        EXPECT_EQ(resolver.getUserName(utils::parseUuid(known)), "From Console");
        EXPECT_EQ(resolver.getUserName(utils::parseUuid(stored)), "Stored");
    }
    EXPECT_EQ(console.asked, 2);
    EXPECT_EQ(access->reads, 3);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, Error);
    EXPECT_EQ(lines[0].second,
              std::string("Failed to get user name for user uuid: ") + unknown + ". no such user in the console");

    // A new request reads the stored name without the console.
    web::UserNameResolver next(access, &console, log);
    EXPECT_EQ(next.getUserName(utils::parseUuid(known)), "From Console");
    EXPECT_EQ(console.asked, 2);
}

TEST_F(HandlerUserNameResolverFixture, WithoutAConsoleTheUuidStandsIn)
{
    web::UserNameResolver resolver(access, nullptr, log);
    EXPECT_EQ(resolver.getUserName(utils::parseUuid(unknown)), unknown);
    EXPECT_EQ(resolver.getUserName(utils::parseUuid(stored)), "Stored");
    EXPECT_TRUE(log.lines().empty());
}

// A database that has no name stored and refuses to store one: the console's name still answers the
// request, and the next request asks the console again.
TEST(HandlerUserNameResolverRefusedStore, TheConsolesNameAnswersWhenItCannotBeStored)
{
    const std::string user = "cccccccc-0000-0000-0000-000000000003";
    auto access = std::make_shared<vqtest::FakeConsoleSyncData>();
    access->script.refuse("setTalisoUserDetails");
    HandlerUserNamesConsole console;
    console.names[user] = "Only In Console";
    vqtest::RecordingReporter log;

    web::UserNameResolver resolver(access, &console, log);
    EXPECT_EQ(resolver.getUserName(utils::parseUuid(user)), "Only In Console");
    EXPECT_EQ(access->script.calls(), (std::vector<std::string>{"getTalisoUsername", "setTalisoUserDetails"}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, Error);
    EXPECT_NE(log.lines()[0].second.find("Failed to store user name for user uuid: " + user), std::string::npos)
        << log.lines()[0].second;

    web::UserNameResolver next(access, &console, log);
    EXPECT_EQ(next.getUserName(utils::parseUuid(user)), "Only In Console");
    EXPECT_EQ(console.asked, 2);
}

}  // namespace
