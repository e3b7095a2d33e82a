#pragma once

// The remediation handlers against the real agents' control channel (on an I/O service the test runs by
// hand, so every strand task has run when drain returns) and fakes of the database areas they call.
// Computers: pc-lab (200) in the group Lab (20) and pc-sales (100) directly under All (1).

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/uuid/string_generator.hpp>
#include <gtest/gtest.h>

#include "agents/AgentFakes.h"
#include "agents/control/ControlHandler.h"
#include "common/utils/SystemTimeSource.h"
#include "support/FakeGroupsManager.h"
#include "support/RecordingReporter.h"
#include "tests/agents/remediations/RemediationData.h"

namespace remediationstest
{

inline const boost::uuids::uuid kLabPcUuid = boost::uuids::string_generator()("c1000000-0000-0000-0000-000000000200");

class RemediationsFixture : public ::testing::Test
{
protected:
    RemediationsFixture()
    {
        auto root = agentstest::makeTreeNode(1, "All", true);
        auto lab = agentstest::makeTreeNode(20, "Lab", true);
        auto labPc = agentstest::makeTreeNode(200, "pc-lab", false, kLabPcUuid);
        auto salesPc = agentstest::makeTreeNode(100, "pc-sales", false);
        vqtest::FakeTreeNode::link(root, lab);
        vqtest::FakeTreeNode::link(lab, labPc);
        vqtest::FakeTreeNode::link(root, salesPc);
        for (const auto& node : {root, lab, labPc, salesPc})
            groups.nodes[node->getId()] = node;
        // The agents poll by name alone.
        machines.add(200, "pc-lab");
        machines.add(100, "pc-sales");
        data.server->script.answer("getDatabaseId", std::optional<std::string>("5e9b7d64-this-database"));
    }

    void drain()
    {
        io.restart();
        io.poll();
    }

    // A status poll of the computer with this body; the channel has offered it every job when this returns.
    std::shared_ptr<agentstest::FakeConnection> poll(const std::string& machine, const std::string& body)
    {
        web::HttpRequest request;
        request.arguments.emplace_back("MACHINE", machine);
        auto connection = std::make_shared<agentstest::FakeConnection>();
        const web::HttpReply reply =
            channel.handleStatus(request, web::HttpRequestBodyView{body.c_str(), body.size()}, connection);
        EXPECT_EQ(reply.status, 102);
        drain();
        return connection;
    }

    RemediationData data;
    vqtest::RecordingReporter log;
    vqtest::FakeGroupsManager groups;
    agentstest::FakeMachines machines;
    agentstest::RecordingStatusWriter statusWriter;
    boost::asio::io_context io;
    utils::SystemTimeSource time;
    control_channel::ControlHandler channel{io, log, nullptr, &machines, nullptr, &statusWriter, time};
};

}  // namespace remediationstest
