#pragma once

// The web console handler on a real listener on 127.0.0.1 with the grid capability of a test world (a
// groups tree and users' rights on it, tests/web/handlers/GridCapabilityTree.h, with or without a database
// behind them), behind the login gate. alice holds every route right and sees every group; bob holds no
// route right (routes without rights still admit him) and sees only the group Lab. Audit records of the
// audited routes are kept by `auditStore`. The world gives its reporter, its connections and the source of
// the handlers' data-access objects; the areas a test gives to the route families' data answer in place of
// the source's.

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/routing/FrontendConsoleRoutes.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/UuidText.h"
#include "support/HttpTestPeer.h"
#include "support/RealTime.h"
#include "support/TempDir.h"
#include "tests/web/handlers/GridCapabilityTree.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/IAuthorizationProvider.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/fakes/WebFakes.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/IRulesChangeNotice.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/server/AsioServer.h"

namespace frontendtest
{

// Users named in `withoutRights` hold none of the rights a route asks for; everyone else holds all.
class RouteRightsAuthorization : public web::IAuthorizationProvider
{
public:
    std::set<std::string> withoutRights{webtest::bobUuid};

    bool authorize(const jwt::Token::UserUuid& user, const std::string&,
                   std::span<const taliso::AccessRight> rights) override
    {
        return rights.empty() || withoutRights.count(utils::toUuidString(user.uuid())) == 0;
    }
    void forgetUser(const jwt::Token::UserUuid&) override {}
};

class QuietRulesNotice : public web::IRulesChangeNotice
{
public:
    void diagnosticTasksChanged() override {}
};

template <class World>
class BasicFrontendRoutesFixture : public ::testing::Test
{
protected:
    // give hands the test's fakes to the route families' data before the routes are bound.
    explicit BasicFrontendRoutesFixture(const std::function<void(web::FrontendRouteFamilies::Data&)>& give = {})
        : frontendData(world.dataSource(), world.profiles)
    {
        if (give)
            give(frontendData);
        rebind(baseServices());
    }

    // The services the fixture's handler has: a test adds the collaborators its routes need and rebinds.
    web::FrontendConsoleServices baseServices(const utils::ConfigurationManager* configuration = nullptr)
    {
        return web::FrontendConsoleServices{access,
                                            notice,
                                            [] { return std::string("archive-pw"); },
                                            temporary.path(),
                                            nullptr,
                                            world.capability.get(),
                                            configuration ? configuration : &world.configuration,
                                            nullptr};
    }

    // The routes bound again, on a new listener, to a handler with these services.
    void rebind(const web::FrontendConsoleServices& services)
    {
        if (server)
            server->stop();
        handler = std::make_shared<web::FrontendRouteFamilies>(
            world.reporter(), frontendData, world.registry, world.connections(), utils::defaultTimeSource(), services);
        gate =
            std::make_shared<web::RequestAuthHandler>(world.reporter(), &authorization, &authentication, &signOn,
                                                      std::make_unique<webtest::FakeLimiter>(allow), nullptr, gateTime);
        web::ListenerConfiguration configuration;
        configuration.threadCount = [] { return 2u; };
        configuration.bindAddress = "127.0.0.1";
        server = std::make_unique<web::AsioServer>(world.reporter(), configuration, nullptr, vqtest::realTime(),
                                                   "ConsoleServer");
        application::addFrontendConsoleRoutes(
            *server, *gate, handler, application::FrontendRouteBindings{audit, nullptr, false, learningModeActive});
        EXPECT_TRUE(server->start());
    }

    ~BasicFrontendRoutesFixture() override { server->stop(); }

    // One request as the console sends it, with the user's bearer token (none for a null user).
    httptest::RawReply send(const std::string& method, const std::string& path, const std::string& body = "",
                            const char* user = webtest::aliceUuid)
    {
        std::string request = fmt::format("{} {} HTTP/1.1\r\nHost: console\r\n", method, path);
        if (user)
            request += "Authorization: Bearer " + webtest::userToken(user) + "\r\n";
        request += fmt::format("Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}", body.size(), body);
        return httptest::roundTrip(server->localPort(), request);
    }

    World world;
    web::FrontendRouteFamilies::Data frontendData;
    web::HandlerAccessContext access{world.tree, world.rights, world.homes};
    QuietRulesNotice notice;
    vqtest::TempDir temporary{"vq-frontend-fixture"};
    webtest::RecordingAuditStore auditStore;
    std::shared_ptr<web::AuditHandler> audit = std::make_shared<web::AuditHandler>(&auditStore);
    std::shared_ptr<web::FrontendRouteFamilies> handler;

    webtest::FakeAuthentication authentication;
    RouteRightsAuthorization authorization;
    webtest::FakeSignOn signOn;
    std::atomic<bool> allow{true};
    utils::SystemTimeSource gateTime;
    std::shared_ptr<web::RequestAuthHandler> gate;
    std::unique_ptr<web::AsioServer> server;
    // Whether the next rebind registers the learning-mode route.
    bool learningModeActive = false;
};

}  // namespace frontendtest
