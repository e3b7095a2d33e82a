// How the console handler's routes are bound: behind the login gate unless public, with the rights of the
// route, and the audited families with their action-history pair.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "app/routing/FrontendRouteTable.h"
#include "app/routing/RouteAssignments.h"
#include "support/FakeTelemetryData.h"
#include "support/FakeWebhooksData.h"
#include "tests/app/routing/FrontendOfflineRoutesFixture.h"

namespace
{

using frontendtest::FrontendOfflineRoutesFixture;

// The computers' count and the webhook receivers come from fakes: the binding is what is checked here.
class FrontendRouteBinding : public FrontendOfflineRoutesFixture
{
protected:
    FrontendRouteBinding()
        : FrontendOfflineRoutesFixture([](web::FrontendRouteFamilies::Data& data) {
              data.give<da::ITelemetryData>(std::make_shared<vqtest::FakeTelemetryData>())
                  .give<da::IWebhooksData>(std::make_shared<vqtest::FakeWebhooksData>());
          })
    {
    }
};

TEST_F(FrontendRouteBinding, RoutesNeedALoginUnlessPublicAndTheirRights)
{
    EXPECT_EQ(send("GET", "/FRONTEND/USERINFO", "", nullptr).status(), 401);
    EXPECT_EQ(send("GET", "/FRONTEND/USERINFO").status(), 200);
    EXPECT_EQ(send("GET", "/agents", "", nullptr).status(), 200);
    // The webhook list needs the settings right, which bob lacks.
    EXPECT_EQ(send("GET", "/FRONTEND/WEBHOOKS", "", webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("GET", "/FRONTEND/WEBHOOKS").status(), 200);
}

// Every audited member of every family has its pair, and no path is registered twice for one method.
using FrontendRouteTable = FrontendOfflineRoutesFixture;

TEST_F(FrontendRouteTable, AuditedRoutesHaveTheirPairAndNoRouteIsTwice)
{
    std::set<std::string> seen;
    for (auto family :
         {application::frontendComputerRoutes, application::frontendModuleRoutes, application::frontendHashRoutes,
          application::frontendRemediationRoutes, application::frontendProcessRoutes, application::frontendAlarmRoutes,
          application::frontendAlarmDetailRoutes, application::frontendDashboardRoutes,
          application::frontendUserSettingsRoutes, application::frontendShellRoutes, application::frontendServerRoutes,
          application::frontendTagRoutes, application::frontendScriptRoutes, application::frontendAmsiRoutes,
          application::frontendSandboxRoutes, application::frontendDownloadRoutes, application::frontendOwnRoutes})
    {
        for (const application::FrontendRoute& route : family(handler))
        {
            EXPECT_TRUE(seen.insert(std::string(route.method) + " " + route.path).second) << route.path;
            if (std::holds_alternative<application::FrontendRoute::Audited>(route.handler) ||
                std::holds_alternative<application::FrontendRoute::AuditedConnected>(route.handler))
            {
                EXPECT_NE(application::findAuditAssignment(route.method, route.path), nullptr) << route.path;
            }
        }
    }
    EXPECT_FALSE(seen.empty());
}

}  // namespace
