#pragma once

// The public API's routes on a real listener on 127.0.0.1, over the console handler and the test world of
// FrontendRoutesFixture (its groups tree, users' rights and MariaDB database). alice holds every route right;
// bob holds none. The handler counts its calls in a real telemetry client, `usage`.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/routing/PublicApiRoutes.h"
#include "cloud/telemetry/TelemetryClientTellumo.h"
#include "common/config/ConfigurationManager.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/ITimeSource.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "tests/support/RealTime.h"
#include "web/auth/SlowRequestReporter.h"
#include "web/publicapi/PublicApiHandler.h"

namespace publicapitest
{

class PublicApiRoutesFixture : public frontendtest::FrontendRoutesFixture
{
protected:
    PublicApiRoutesFixture() { bindPublic(baseServices()); }

    // The public routes alone, on a new listener, over a console handler with these services.
    void bindPublic(const web::FrontendConsoleServices& services, bool edrDataMigrated = false)
    {
        server->stop();
        handler = std::make_shared<web::FrontendRouteFamilies>(world.database.log, frontendData, world.registry,
                                                               world.database.connections(), utils::defaultTimeSource(),
                                                               services);
        web::PublicApiHandlerServices publicServices{
            world.database.log,
            world.configuration,
            vqtest::realTime(),
            web::PublicApiHandlerServices::Data(world.dataSource(), world.profiles),
            access,
            handler,
            nullptr,
            nullptr};
        publicServices.gate = gate.get();
        publicServices.publicAddress = {true, 8443, "edr.example"};
        publicServices.telemetry = &usage;
        publicApi = std::make_shared<web::PublicApiHandler>(publicServices);
        web::ListenerConfiguration configuration;
        configuration.threadCount = [] { return 2u; };
        configuration.bindAddress = "127.0.0.1";
        server = std::make_unique<web::AsioServer>(world.database.log, configuration, nullptr, vqtest::realTime(),
                                                   "ConsoleServer");
        application::addPublicApiRoutes(
            *server, *gate, publicApi,
            application::PublicApiRouteBindings{audit, nullptr, edrDataMigrated, slowRequests});
        EXPECT_TRUE(server->start());
    }

    // A request path as a client writes it on the wire: blanks and quotation marks percent-encoded.
    static std::string wire(std::string path)
    {
        std::string encoded;
        for (char c : path)
            encoded += c == ' ' ? std::string("%20") : c == '"' ? std::string("%22") : std::string(1, c);
        return encoded;
    }

    // The reply's JSON object; a failure and an empty object for anything else.
    static utils::JsonValuePtr json(const httptest::RawReply& reply)
    {
        try
        {
            utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(reply.body());
            if (root && root->isObject())
                return root;
        }
        catch (const std::exception&)
        {
        }
        ADD_FAILURE() << "not a JSON object: " << reply.status() << " " << reply.body();
        return utils::JsonValue::parseTextDefault("{}");
    }

    // The "code" of a public error reply, -1 when the reply is no such object.
    static std::int64_t codeOf(const httptest::RawReply& reply)
    {
        try
        {
            const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(reply.body());
            const utils::JsonValuePtr code = root && root->isObject() ? root->asObject().find("code") : nullptr;
            return code ? code->asInt() : -1;
        }
        catch (const std::exception&)
        {
            return -1;
        }
    }

    // Every usage document the telemetry client would upload now.
    std::string usagePayload()
    {
        std::string all;
        for (const auto& document : usage.collectPayload(false))
            all += document;
        return all;
    }

    vqtest::TempDir usageDir{"vq-public-api-usage"};
    utils::ConfigurationManager usageConfiguration{world.database.log,
                                                   [this] {
                                                       std::ofstream(usageDir / "VqServer.ini")
                                                           << "[Server]\nAppDataDir=" << usageDir.path().string()
                                                           << "\n";
                                                       return usageDir / "VqServer.ini";
                                                   }(),
                                                   utils::ConfigurationManager::Role::Server};
    telemetry::TelemetryClientTellumo usage{
        world.database.log, usageConfiguration, dbc::EDbmsType_MySQL, [] {
            return telemetry::TelemetryClientIdentification{telemetry::VQApplication::Server, "MACHINE"};
        }};
    std::shared_ptr<web::PublicApiHandler> publicApi;
    // Times the routes of the next bindPublic; none leaves them untimed.
    std::shared_ptr<web::SlowRequestReporter> slowRequests;
};

}  // namespace publicapitest
