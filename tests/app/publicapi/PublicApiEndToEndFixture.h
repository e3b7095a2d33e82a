#pragma once

// The real VqServer with its public REST API on the secure web console listener, over a fresh database, and
// the python client scripts that drive it as a script writer would (standard library only). The server knows
// the groups Sales (50) and Lab (60) and the computers sales-pc (500, in Sales) and lab-pc (600, in Lab)
// before it starts. alice administers the whole tree; dave has no role: he may read, never change.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"

namespace publicapie2e
{

class PublicApiEndToEndFixture : public ::testing::Test
{
protected:
    PublicApiEndToEndFixture() : certificates(dir.path() / "certificates")
    {
        data.query("INSERT INTO clients_groups (id, parent_id, name, uuid, is_group, location_type) VALUES "
                   "(50, 1, 'Sales', UNHEX('a2000000000000000000000000000050'), 1, 0), "
                   "(60, 1, 'Lab', UNHEX('a2000000000000000000000000000060'), 1, 0), "
                   "(500, 50, 'sales-pc', UNHEX('c2000000000000000000000000000500'), 0, 0), "
                   "(600, 60, 'lab-pc', UNHEX('c2000000000000000000000000000600'), 0, 0);"
                   "INSERT INTO clients (client_id) VALUES (500), (600)");
    }

    // The environment of the server; a test adds its own settings.
    std::vector<std::string> environment() const
    {
        std::vector<std::string> result = servertest::serverEnvironment({.folder = dir.path(),
                                                                         .certificate = certificates.serverPkcs12,
                                                                         .secureWebPort = consolePort,
                                                                         .agentsPort = agentsPort},
                                                                        data.database());
        result.insert(result.end(), {"VQ_Server_PublicHostname=edr.example",
                                     "VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin",
                                     "VQ_MockUsers_dave=dave-password, 44444444-2222-3333-4444-555555555555"});
        for (const std::string& entry : extraEnvironment)
            result.push_back(entry);
        return result;
    }

    // Starts the server; false (and a failure) when it does not come up.
    bool startServer()
    {
        std::vector<std::string> arguments{"--wait", "900", "--mockCloud"};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        server = std::make_unique<servertest::ServerProcess>(arguments, environment(), dir.path() / "server.log");
        const bool started = server->waitForOutput("Data server has started");
        EXPECT_TRUE(started) << server->output();
        return started;
    }

    // Runs one client script of this folder against the server with the arguments after the port and the
    // certificate; its output, which ends in "ALL OK" when every step passed.
    std::string runScript(const std::string& script, const std::string& arguments = "") const
    {
        return servertest::shell("/usr/bin/python3 " + std::string(VQ_SOURCE_DIR) + "/tests/app/publicapi/" + script +
                                 " " + std::to_string(consolePort) + " " +
                                 (dir.path() / "certificates" / "server.pem").string() + " " + arguments + " 2>&1");
    }

    void stopServer()
    {
        if (!server)
            return;
        server->signal(SIGTERM);
        EXPECT_EQ(server->finish(), 0) << server->output();
        server.reset();
    }

    ~PublicApiEndToEndFixture() override { stopServer(); }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"public_api"};
    httptest::TestCertificates certificates;
    std::uint16_t consolePort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
    std::vector<std::string> extraEnvironment;
    // Command-line options after the fixture's own.
    std::vector<std::string> extraArguments;
    std::unique_ptr<servertest::ServerProcess> server;
};

}  // namespace publicapie2e
