#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agents/control/IAgentVersionStore.h"
#include "agents/control/ISqlClientsStatusWriter.h"
#include "common/utils/TextConversion.h"
#include "db/groups/IMachineDirectory.h"
#include "support/FakeTreeNode.h"
#include "web/http/HttpReply.h"
#include "web/http/IConnection.h"

namespace agentstest
{

// A connection that keeps the first reply, as a real one does, and counts the later ones it drops.
class FakeConnection : public web::IConnection
{
public:
    void start(int) override {}
    // Closes with its first reply, as a real one does once the reply is written.
    void reply(const web::HttpReply& reply) override
    {
        std::vector<std::function<void()>> closed;
        {
            std::lock_guard lock(m_mutex);
            ++m_replyCalls;
            if (m_reply)
                return;
            m_reply = reply;
            closed.swap(m_closedCallbacks);
        }
        for (const auto& callback : closed)
            callback();
    }
    std::string remoteAddress() override { return "127.0.0.1"; }
    bool isReplied() const override
    {
        std::lock_guard lock(m_mutex);
        return m_reply.has_value();
    }
    void setTimeoutStatus(int status) override { timeoutStatus = status; }
    void replyAsync(web::IAsyncReply&) override {}
    void whenClosed(std::function<void()> callback) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_reply)
            {
                m_closedCallbacks.push_back(std::move(callback));
                return;
            }
        }
        callback();
    }

    std::optional<web::HttpReply> sent() const
    {
        std::lock_guard lock(m_mutex);
        return m_reply;
    }
    int status() const
    {
        const auto reply = sent();
        return reply ? reply->status : 0;
    }
    std::string body() const
    {
        const auto reply = sent();
        return reply ? reply->joinedContent() : std::string();
    }
    int replyCalls() const
    {
        std::lock_guard lock(m_mutex);
        return m_replyCalls;
    }

    int timeoutStatus = 408;

private:
    mutable std::mutex m_mutex;
    std::optional<web::HttpReply> m_reply;
    int m_replyCalls = 0;
    std::vector<std::function<void()>> m_closedCallbacks;
};

using FakeNode = vqtest::FakeTreeNode;

// A node of the groups tree, for the walks up it.
inline std::shared_ptr<vqtest::FakeTreeNode> makeTreeNode(int id, const std::string& name, bool group,
                                                          const boost::uuids::uuid& uuid = {})
{
    return std::make_shared<vqtest::FakeTreeNode>(id, utils::MachineKey(utils::toWide(name), uuid), group);
}

// Computers by name; a name seen for the first time gets the next free id.
class FakeMachines : public groups::IMachineDirectory
{
public:
    void add(int id, const std::string& name, const boost::uuids::uuid& uuid = {})
    {
        std::lock_guard lock(m_mutex);
        m_nodes[id] = std::make_shared<FakeNode>(id, utils::MachineKey(utils::toWide(name), uuid));
    }
    groups::INodePtr findOrAddMachine(const utils::MachineKey& key, int kind) override
    {
        std::lock_guard lock(m_mutex);
        kinds.push_back(kind);
        for (const auto& [id, node] : m_nodes)
            if (node->name() == key)
                return node;
        const int id = m_nodes.empty() ? 1 : m_nodes.rbegin()->first + 1;
        return m_nodes[id] = std::make_shared<FakeNode>(id, key);
    }
    groups::INodePtr findKnownMachine(const utils::MachineKey& key) override
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, node] : m_nodes)
            if (node->name() == key)
                return node;
        return nullptr;
    }
    groups::INodePtr findNode(int nodeId) override
    {
        std::lock_guard lock(m_mutex);
        auto it = m_nodes.find(nodeId);
        return it == m_nodes.end() ? nullptr : it->second;
    }

    std::vector<int> kinds;

private:
    std::mutex m_mutex;
    std::map<int, groups::INodePtr> m_nodes;
};

class RecordingVersionStore : public control_channel::IAgentVersionStore
{
public:
    bool updateClientAgentVersion(int computerId, const control_channel::AgentVersion& version) override
    {
        std::lock_guard lock(m_mutex);
        writes.emplace_back(computerId, version);
        return true;
    }
    std::vector<std::pair<int, control_channel::AgentVersion>> writes;

private:
    std::mutex m_mutex;
};

class RecordingStatusWriter : public control_channel::ISqlClientsStatusWriter
{
public:
    void recordStatusPoll(int computerId) override
    {
        std::lock_guard lock(m_mutex);
        polls.push_back(computerId);
    }
    void setBanHashVersionDelta(int computerId, std::int64_t delta) override
    {
        std::lock_guard lock(m_mutex);
        banDeltas.emplace_back(computerId, delta);
    }
    std::vector<int> polls;
    std::vector<std::pair<int, std::int64_t>> banDeltas;

private:
    std::mutex m_mutex;
};

}  // namespace agentstest
