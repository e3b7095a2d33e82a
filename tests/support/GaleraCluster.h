#pragma once

// The three-node Galera cluster that scripts/test starts for the cluster tests (scripts/lib/galera.sh):
// VQ_TEST_GALERA_PORTS holds the nodes' SQL ports, VQ_TEST_GALERA_DIR the cluster's folder (which
// scripts/galera takes to kill or restart a node) and VQ_TEST_GALERA_BALANCER_PORT the TCP balancer in
// front of the nodes. The account is the tests' own (VQ_TEST_MYSQL_USER/PASSWORD). Missing variables are
// an error: the cluster tests run only where the cluster does.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/ConnectionSettings.h"
#include "support/HttpTestPeer.h"
#include "support/MariaDbFixture.h"

namespace vqtest
{

struct GaleraCluster
{
    std::vector<std::uint16_t> ports;
    std::uint16_t balancerPort = 0;
    std::string folder;

    static const GaleraCluster& fromEnvironment()
    {
        static const GaleraCluster cluster = [] {
            GaleraCluster c;
            std::istringstream ports(variable("VQ_TEST_GALERA_PORTS"));
            for (int port = 0; ports >> port;)
                c.ports.push_back(static_cast<std::uint16_t>(port));
            if (c.ports.size() != 3)
                throw std::runtime_error("VQ_TEST_GALERA_PORTS must name the three nodes' ports");
            c.balancerPort = static_cast<std::uint16_t>(std::stoi(variable("VQ_TEST_GALERA_BALANCER_PORT")));
            c.folder = variable("VQ_TEST_GALERA_DIR");
            return c;
        }();
        return cluster;
    }

    // Connection settings for one node (0..2) and a database.
    dbc::ConnectionSettings node(std::size_t index, const std::string& database) const
    {
        const MariaDbServer& server = MariaDbServer::fromEnvironment();
        dbc::ConnectionSettings s;
        s.host = "127.0.0.1";
        s.port = ports.at(index);
        s.user = server.user;
        s.password = server.password;
        s.database = database;
        return s;
    }

    // Runs scripts/galera with the cluster's folder: "kill N" or "rejoin N" (N from 1). A failure says what the
    // script printed (a node that did not start prints the end of its error log).
    void control(const std::string& command, std::size_t nodeNumber) const
    {
        std::string said;
        if (httptest::runCommand(std::string(VQ_SOURCE_DIR) + "/scripts/galera " + command + " '" + folder + "' " +
                                     std::to_string(nodeNumber),
                                 said) != 0)
            throw std::runtime_error("scripts/galera " + command + " " + std::to_string(nodeNumber) + " failed:\n" +
                                     said);
    }

private:
    static std::string variable(const char* name)
    {
        const char* value = std::getenv(name);
        if (!value || !*value)
            throw std::runtime_error(std::string("The cluster tests need the environment variable ") + name +
                                     " (scripts/test sets it when it starts the cluster)");
        return value;
    }
};

}  // namespace vqtest
