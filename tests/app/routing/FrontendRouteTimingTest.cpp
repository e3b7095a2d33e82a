// The timing samples of the console's routes, named as the telemetry has always named them. The routes
// run without a database: a data call that the test world refuses fails the route, and the sample is
// recorded all the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "support/FakeTimeSource.h"
#include "tests/app/routing/FrontendOfflineRoutesFixture.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerCapabilityTelemetry.h"
#include "web/handlers/IDurationRecorder.h"
#include "web/handlers/frontend/FrontendComputerRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/handlers/frontend/FrontendUserSettingRoutes.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace
{

using FrontendRouteTiming = frontendtest::FrontendOfflineRoutesFixture;

// Records the names of the samples, whatever the call answered.
class SampleNames : public web::IDurationRecorder
{
public:
    void addDurationSample(std::string_view, std::string name, double, std::int32_t) override
    {
        names.push_back(std::move(name));
    }
    std::vector<std::string> names;
};

TEST_F(FrontendRouteTiming, EveryRouteOfTheFamiliesRecordsItsOwnSampleEvenWhenItFails)
{
    SampleNames recorder;
    vqtest::FakeTimeSource time;
    web::HandlerCapabilityTelemetry telemetry(recorder, time);
    web::FrontendRouteFamilies timed(
        world.reporter(), frontendData, world.registry, world.connections(), utils::defaultTimeSource(),
        web::FrontendConsoleServices{access, notice, [] { return std::string(); }, temporary.path(), nullptr,
                                     world.capability.get(), &world.configuration, &telemetry});
    web::FrontendComputerRoutes& computers = timed.computer();
    web::FrontendUserSettingRoutes& settings = timed.userSetting();
    const jwt::Token token(webtest::userToken(webtest::aliceUuid));
    using Member = std::function<web::HttpReply(const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&)>;
    const auto on = [](auto& family, auto member) -> Member {
        return [&family, member](const web::HttpRequest& request, web::HttpRequestBodyView body,
                                 const jwt::Token& caller) { return (family.*member)(request, body, caller); };
    };
    struct Case
    {
        Member member;
        const char* name;
    };
    // No captures and no body: most of them answer 400 or 500, and still record their sample.
    for (const Case& c : std::vector<Case>{
             {on(computers, &web::FrontendComputerRoutes::oneTimeToken), "oneTimeToken"},
             {on(computers, &web::FrontendComputerRoutes::authorizeUserToAccessResource),
              "authorizeUserToAccessResource"},
             {on(computers, &web::FrontendComputerRoutes::machines), "machines"},
             {on(computers, &web::FrontendComputerRoutes::machine), "machine"},
             {on(computers, &web::FrontendComputerRoutes::groupPath), "groupPath"},
             {on(computers, &web::FrontendComputerRoutes::groupsTree), "groupsTree"},
             {on(computers, &web::FrontendComputerRoutes::errors), "errors"},
             {on(settings, &web::FrontendUserSettingRoutes::getSettings), "getSettings"},
             {on(settings, &web::FrontendUserSettingRoutes::setSettings), "setSettings"},
             {on(settings, &web::FrontendUserSettingRoutes::getExternalSearchPages), "getExternalSearchPages"},
             {on(settings, &web::FrontendUserSettingRoutes::setExternalSearchPages), "setExternalSearchPages"},
             {on(settings, &web::FrontendUserSettingRoutes::deleteExternalSearchPages), "deleteExternalSearchPages"},
             {on(settings, &web::FrontendUserSettingRoutes::selectPresets), "selectPresets"},
             {on(settings, &web::FrontendUserSettingRoutes::updatePreset), "updatePreset"},
             {on(settings, &web::FrontendUserSettingRoutes::deletePreset), "deletePreset"},
         })
    {
        SCOPED_TRACE(c.name);
        recorder.names.clear();
        try
        {
            c.member(web::HttpRequest{}, {}, token);
        }
        catch (const std::exception&)
        {
            // A failure the connection answers; the sample is recorded all the same.
        }
        EXPECT_EQ(recorder.names, (std::vector<std::string>{std::string("FrontendHandler::") + c.name}));
    }
}

}  // namespace
