/*
 * Checks the order in which a user's name is looked up: the resolver's own memory, the database,
 * the console and at last the uuid's text. Two fakes stand for the database and the console, and
 * both count how often they are asked, so the tests can prove that a lookup was skipped. A name
 * found on the console is written back to the database, where a second resolver finds it. The last
 * test refuses that write and checks that the name is still returned.
 */
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utils/UuidText.h"
#include "support/RecordingReporter.h"
#include "tests/support/FakeConsoleSyncData.h"
#include "web/handlers/UserNameResolver.h"

namespace
{

// The console users' names as the database keeps them: what is stored is read back, and reads are counted.
class HandlerUserNamesAccess : public vqtest::FakeConsoleSyncData
{
public:
    std::optional<std::string> getTalisoUsername(const boost::uuids::uuid& user) override
    {
        // Counted before the script runs, so a read that the script makes fail is counted as well.
        ++reads;
        script.call<std::optional<std::string>>("getTalisoUsername");
        const auto found = names.find(utils::toUuidString(user));
        return found == names.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void setTalisoUserDetails(const boost::uuids::uuid& user, const std::string& name,
                              const std::optional<boost::uuids::uuid>& = std::nullopt,
                              std::optional<bool> = std::nullopt) override
    {
        // The script comes first: if it throws, names stays as it was.
        script.call<void>("setTalisoUserDetails");
        // Keyed by the uuid's text, the form in which the tests write their users, so they can
        // fill and check the map directly.
        names[utils::toUuidString(user)] = name;
    }

    std::map<std::string, std::string> names;
    int reads = 0;
};

class HandlerUserNamesConsole : public web::IConsoleUserNameSource
{
public:
    std::future<std::string> getUserName(const boost::uuids::uuid& user) override
    {
        ++asked;
        // The answer is set before the method returns, so the future is ready at once and stays
        // valid after this local promise is gone. A missing user shows up as an exception from
        // get().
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
    void SetUp() override
    {
        access = std::make_shared<HandlerUserNamesAccess>();
        access->names[stored] = "Stored";
    }

    // The three users cover the three outcomes: stored is put into the database by SetUp, known is
    // added to the console by the test that needs it, and unknown is in neither.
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

    // The nil uuid has a fixed name, and the check below shows that it is answered without a
    // database read.
    EXPECT_EQ(resolver.getUserName(boost::uuids::uuid{}), "Korvan");
    EXPECT_EQ(access->reads, 0);

    EXPECT_EQ(resolver.getUserName(utils::parseUuid(stored)), "Stored");
    EXPECT_EQ(console.asked, 0);

    EXPECT_EQ(resolver.getUserName(utils::parseUuid(known)), "From Console");
    EXPECT_EQ(console.asked, 1);
    // The console's answer is kept for the next requests.
    EXPECT_EQ(access->names[known], "From Console");

    // Nine lookups, but only the first one for unknown goes further than the resolver. It adds one
    // read and one question to the console, and the others repeat answers already given.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(resolver.getUserName(utils::parseUuid(unknown)), unknown);
        EXPECT_EQ(resolver.getUserName(utils::parseUuid(known)), "From Console");
        EXPECT_EQ(resolver.getUserName(utils::parseUuid(stored)), "Stored");
    }
    EXPECT_EQ(console.asked, 2);
    // One read for each of the three users. The nil uuid caused none.
    EXPECT_EQ(access->reads, 3);
    const auto lines = log.lines();
    // The failed lookup is logged once although unknown was asked for three times, so the fallback
    // to the uuid is remembered too.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, Error);
    EXPECT_EQ(lines[0].second,
              std::string("Failed to get user name for user uuid: ") + unknown + ". no such user in the console");

    // A new request reads the stored name without the console.
    web::UserNameResolver next(access, &console, log);
    EXPECT_EQ(next.getUserName(utils::parseUuid(known)), "From Console");
    // Still 2, since the first resolver had written the console's answer to the database.
    EXPECT_EQ(console.asked, 2);
}

TEST_F(HandlerUserNameResolverFixture, WithoutAConsoleTheUuidStandsIn)
{
    web::UserNameResolver resolver(access, nullptr, log);
    EXPECT_EQ(resolver.getUserName(utils::parseUuid(unknown)), unknown);
    EXPECT_EQ(resolver.getUserName(utils::parseUuid(stored)), "Stored");
    // Having no console is a normal setup and not a failure, so falling back to the uuid logs
    // nothing.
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
    // The read comes first and finds nothing. The attempt to store follows once the console has
    // answered.
    EXPECT_EQ(access->script.calls(), (std::vector<std::string>{"getTalisoUsername", "setTalisoUserDetails"}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, Error);
    EXPECT_NE(log.lines()[0].second.find("Failed to store user name for user uuid: " + user), std::string::npos)
        << log.lines()[0].second;

    web::UserNameResolver next(access, &console, log);
    EXPECT_EQ(next.getUserName(utils::parseUuid(user)), "Only In Console");
    // One question from each resolver: the refused store left nothing for the second one to read.
    EXPECT_EQ(console.asked, 2);
}

}  // namespace
