// The public handler's own look-ups, answered by the fake of the one area they read and no database: what is
// checked before the look-up, and what its answer becomes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "support/FakeModuleInformationData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "tests/web/handlers/GridCapabilityTree.h"
#include "web/api/ApiError.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/publicapi/PublicApiHandler.h"

namespace
{

class PublicApiHandlerLookups : public ::testing::Test
{
protected:
    // Any area the test gives no fake for is a fault of the test.
    static da::LanguageDataSource noDatabase()
    {
        return [](std::optional<std::int32_t>) -> da::DataAreas {
            throw std::logic_error("this test has no database: give the area a fake");
        };
    }

    web::PublicApiHandlerServices services()
    {
        web::PublicApiHandlerServices::Data data(noDatabase(), world.profiles);
        data.give<da::IModuleInformationData>(modules);
        return web::PublicApiHandlerServices{log,
                                             configuration,
                                             time,
                                             std::move(data),
                                             web::HandlerAccessContext{world.tree, world.rights, world.homes},
                                             nullptr,
                                             nullptr,
                                             nullptr};
    }

    gridcaptest::GridCapTree world;
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration{log, std::nullopt, utils::ConfigurationManager::Role::Server};
    vqtest::FakeTimeSource time;
    std::shared_ptr<vqtest::FakeModuleInformationData> modules = std::make_shared<vqtest::FakeModuleInformationData>();
    web::PublicApiHandler handler{services()};
    const jwt::Token alice = gridcaptest::GridCapTree::tokenOf(webtest::aliceUuid);
};

// A hash of the wrong length or with other than hex digits is refused before the modules are asked; a well
// formed one is the module the area names, or 404 when it names none.
TEST_F(PublicApiHandlerLookups, AModuleIsFoundByAWellFormedHashOnly)
{
    struct Case
    {
        const char* what;
        bool sha256;
        std::string text;
        std::optional<std::int64_t> stored;
        int status;           // 0: found
        std::uint64_t index;  // of the public message table: 5 id form, 13 not found, 19 length
        std::size_t lookups;
    };
    const std::vector<Case> cases{
        {"SHA-1 of a stored module", false, std::string(40, 'a'), 501, 0, 0, 1},
        {"SHA-256 of a stored module", true, std::string(64, 'B'), 502, 0, 0, 1},
        {"SHA-1 nobody has", false, std::string(40, '9'), std::nullopt, 404, 13, 1},
        {"SHA-256 given as SHA-1", false, std::string(64, 'b'), 502, 400, 19, 0},
        {"SHA-1 given as SHA-256", true, std::string(40, 'a'), 501, 400, 19, 0},
        {"SHA-1 one digit short", false, std::string(39, 'a'), 501, 400, 19, 0},
        {"SHA-1 of other letters", false, std::string(40, 'x'), 501, 400, 5, 0},
        {"empty", true, "", 501, 400, 19, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        modules->script.answer("getModuleIdByHash", c.stored);
        const std::size_t before = modules->script.count("getModuleIdByHash");
        std::int64_t id = 0;
        int status = 0;
        std::uint64_t index = 0;
        try
        {
            id = c.sha256 ? handler.moduleIdBySha256(c.text, alice) : handler.moduleIdBySha1(c.text, alice);
        }
        catch (const api_helper::ApiError& e)
        {
            status = e.status();
            index = e.messageIndex();
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(index, c.index);
        if (c.status == 0)
        {
            EXPECT_EQ(id, *c.stored);
        }
        EXPECT_EQ(modules->script.count("getModuleIdByHash") - before, c.lookups);
    }
}

// A look-up the database fails is that failure, never a module that does not exist.
TEST_F(PublicApiHandlerLookups, AFailedLookupIsNoMissingModule)
{
    modules->script.refuse("getModuleIdByHash");
    EXPECT_THROW(handler.moduleIdBySha1(std::string(40, 'a'), alice), dbc::DatabaseUnavailableException);
}

}  // namespace
