#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/LocalTlsFiles.h"
#include "support/ScriptPeer.h"
#include "support/TempDir.h"

namespace vqtest
{

// The Python stand-in for the management console's cloud API (tests/console/grpc/fake_cloud_console.py) on
// 127.0.0.1 over mutual TLS, in a folder of its own; the server's client certificate is the fake's own.
class FakeCloudConsole
{
public:
    struct Call
    {
        std::string name;
        std::string requestId;
        std::string token;
        std::string request;  // text format
    };

    // protoc: the build's schema compiler, which generates the fake's classes.
    FakeCloudConsole(const std::string& protoc, const std::string& vqUuid, const std::string& serverUuid)
        : m_peer({"/usr/bin/python3", VQ_SOURCE_DIR "/tests/console/grpc/fake_cloud_console.py", protoc,
                  VQ_SOURCE_DIR "/proto", VQ_SOURCE_DIR "/tests/proto/schemas", m_dir.path().string(),
                  m_tls.certificate(), m_tls.key(), m_tls.ca(), vqUuid, serverUuid})
    {
    }

    std::uint16_t port() const { return m_peer.port(); }
    const LocalTlsFiles& tls() const { return m_tls; }

    // Replaces the fake's answers (see the script for the form); read by the fake at every call.
    void behave(const std::string& json) const
    {
        const std::filesystem::path staged = m_dir.path() / "behaviour.json.new";
        std::ofstream(staged) << json;
        std::filesystem::rename(staged, m_dir.path() / "behaviour.json");
    }

    // Forgets the calls recorded so far.
    void clearCalls() const { std::filesystem::remove(m_dir.path() / "calls.txt"); }

    // The calls the fake accepted, in order.
    std::vector<Call> calls() const
    {
        std::vector<Call> result;
        std::ifstream in(m_dir.path() / "calls.txt");
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream fields(line);
            Call call;
            std::getline(fields, call.name, '\t');
            std::getline(fields, call.requestId, '\t');
            std::getline(fields, call.token, '\t');
            std::getline(fields, call.request);
            result.push_back(std::move(call));
        }
        return result;
    }

    std::vector<Call> callsOf(const std::string& name) const
    {
        std::vector<Call> found;
        for (Call& call : calls())
            if (call.name == name)
                found.push_back(std::move(call));
        return found;
    }

private:
    TempDir m_dir{"vq-fake-cloud-console"};
    LocalTlsFiles m_tls{m_dir.path()};
    ScriptPeer m_peer;
};

}  // namespace vqtest
