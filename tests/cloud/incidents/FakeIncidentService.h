/*
 * Tests steer a scripted peer process through a temporary directory. They write small text files
 * that decide its answers, and read back calls.txt, where one line stands for one call. The client
 * half writes a server configuration that points at the peer's port and trusts its certificate
 * authority, then builds the real incident client from it. The order matters: the peer must be
 * running before a client or a server environment is made, because both take the port from it. A
 * test that reuses one fake resets the directory between checks, or earlier calls and answers leak
 * into the next one.
 */
#pragma once

// A fake cloud incident service in Python on 127.0.0.1 over TLS, and the server's incident client set up to
// call it. The fake records every request in text form; the tests read each one back into the C++ message.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <google/protobuf/text_format.h>

#include "cloud/incidents/IIncidentManagementApi.h"
#include "cloud/microservices/KelvoDefaultIngressSettings.h"
#include "cloud/microservices/MicroserviceChannel.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/Base64.h"
#include "common/utils/UuidText.h"
#include "support/FakeTimeSource.h"
#include "support/FileText.h"
#include "support/LocalTlsFiles.h"
#include "support/RecordingReporter.h"
#include "support/ScriptPeer.h"
#include "support/TempDir.h"

namespace incidenttest
{

// The three ids must stay distinct. The client picks the author type by comparing an author with
// the two configured service users, and the tests use the tenant id as an ordinary user that
// matches neither.
inline constexpr const char* ServiceUser = "a1a1a1a1-0000-4000-8000-000000000001";
inline constexpr const char* ZozUser = "b2b2b2b2-0000-4000-8000-000000000002";
inline constexpr const char* Tenant = "c3c3c3c3-0000-4000-8000-000000000003";

using Fields = std::map<std::string, std::string>;

inline boost::uuids::uuid uuid(const char* text)
{
    return utils::parseUuid(text);
}

// The hexadecimal digits of a UUID text, as a query of its stored bytes with LOWER(HEX(...)) gives them.
inline std::string hexOf(std::string text)
{
    // Only the dashes go and letter case is kept, so the text must already be in lower case to
    // equal what LOWER(HEX(...)) returns.
    std::erase(text, '-');
    return text;
}

// The directory, the TLS files and the peer process live and end together. The const methods still
// change what the peer does, since its state is in files and not in members.
class FakeIncidentService
{
public:
    FakeIncidentService() : m_dir("vq-fake-incidents"), m_tls(m_dir.path())
    {
        // The peer starts in the body, after the initialiser list has made the directory and the
        // TLS files whose paths it gets as arguments. The remaining arguments are the script, the
        // protoc program and the schema directory.
        m_peer = std::make_unique<vqtest::ScriptPeer>(std::vector<std::string>{
            "/usr/bin/python3", VQ_SOURCE_DIR "/tests/cloud/incidents/fake_incident_service.py", VQ_PROTOC,
            VQ_SOURCE_DIR "/proto", m_dir.path().string(), m_tls.certificate(), m_tls.key()});
    }

    const std::filesystem::path& dir() const { return m_dir.path(); }
    std::string target() const { return "127.0.0.1:" + std::to_string(m_peer->port()); }
    // This is the text of the authority's certificate, not its path, because the settings carry
    // the roots themselves in Base64.
    std::string roots() const { return vqtest::readFile(m_tls.ca()); }
    // The fake's own certificate and key, which another local peer may serve too.
    std::string certificate() const { return m_tls.certificate(); }
    std::string key() const { return m_tls.key(); }
    void write(const std::string& file, const std::string& text) const { vqtest::writeFile(dir() / file, text); }
    // The environment of a server process (VqServer) whose incidents this fake keeps: the given one with the
    // settings that make it so.
    std::vector<std::string> serverEnvironment(std::vector<std::string> environment = {}) const;

    // Removing a file that does not exist is no error for std::filesystem::remove, so this may be
    // called at any time. A new control file has to be added to the list, or its answer would
    // outlive the test that wrote it.
    void reset() const
    {
        for (const char* file : {"calls.txt", "closed.txt", "inactive.txt", "missing.txt", "details.txt", "list.txt",
                                 "dashboard.txt", "created.txt", "assigned_tags.txt", "refused_creation.txt"})
            std::filesystem::remove(dir() / file);
    }

    // A line holds tab-separated name=value fields. Before the first call there is no calls.txt;
    // the stream then fails to open and the result is empty, which tests use to prove that nothing
    // was sent.
    std::vector<Fields> calls() const
    {
        std::vector<Fields> result;
        std::ifstream in(dir() / "calls.txt");
        for (std::string line; std::getline(in, line);)
        {
            Fields fields;
            std::istringstream parts(line);
            for (std::string part; std::getline(parts, part, '\t');)
            {
                // The split is at the first equals sign, so "request=a=b" gives the name "request"
                // and the value "a=b". For a part with no equals sign npos + 1 wraps to 0, and the
                // whole part becomes both name and value.
                const auto equals = part.find('=');
                fields[part.substr(0, equals)] = part.substr(equals + 1);
            }
            result.push_back(std::move(fields));
        }
        return result;
    }

    // The one recorded call, read back as the message the server sent.
    template <typename Message>
    Message onlyRequest(const std::string& method) const
    {
        const auto recorded = calls();
        // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
        // With no recorded call the default message is returned, so the caller's own checks fail
        // instead of an index going out of range.
        EXPECT_EQ(recorded.size(), 1u);
        Message message;
        if (recorded.empty())
            return message;
        EXPECT_EQ(recorded[0].at("method"), method);
        EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(recorded[0].at("request"), &message))
            << recorded[0].at("request");
        return message;
    }

private:
    // The declaration order is needed: the TLS files are written into the directory, and the peer
    // uses both. Destruction runs the other way, so the peer goes before the files it was given.
    vqtest::TempDir m_dir;
    vqtest::LocalTlsFiles m_tls;
    std::unique_ptr<vqtest::ScriptPeer> m_peer;
};

struct Client
{
    // The caller's text lands last, directly under the incident section's heading, so it must
    // consist of key=value lines. The file has to be complete before the configuration manager
    // opens it, and the channel is made from the settings just read.
    Client(const FakeIncidentService& fake, const std::string& incidentSection) : dir("vq-incident-client")
    {
        vqtest::writeFile(dir.path() / "VqServer.ini",
                          "[TalisoServer]\nUuid=5e1d0c3b-7a2f-4d6e-9b81-0c4f2a6e3d10\n[KelvoDefaultIngress]\n"
                          "Enabled=true\nHost=" +
                              fake.target() + "\nUseTls=true\nTlsRootCertificatesBase64=" +
                              utils::encodeBase64(fake.roots()) + "\n[KelvoIncidentManagement]\n" + incidentSection);
        manager = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                utils::ConfigurationManager::Role::Server);
        const auto settings = microservice_api::KelvoDefaultIngressSettings::read(*manager, nullptr, &log);
        channel = {settings.serverUuid, settings.createChannel()};
        api = kelvo_incidents::createIncidentManagementApi(manager.get(), &log, &channel, time);
    }

    // The API object gets pointers to the log, the manager and the channel and works with this
    // clock, so it is declared last and destroyed first. The object must stay where it was built,
    // since a move would leave those pointers behind.
    vqtest::RecordingReporter log;
    vqtest::TempDir dir;
    std::unique_ptr<utils::ConfigurationManager> manager;
    microservice_api::MicroserviceChannel channel;
    vqtest::FakeTimeSource time;
    std::unique_ptr<kelvo_incidents::IIncidentManagementApi> api;
};

inline std::vector<std::string> FakeIncidentService::serverEnvironment(std::vector<std::string> environment) const
{
    // The settings are appended after the caller's own entries. A name is made of VQ, the section
    // and the key, so these variables match the ini text that Client writes, apart from another
    // server UUID and the two service users being filled in.
    environment.insert(environment.end(),
                       {"VQ_TalisoServer_Uuid=0d9e8f7a-6b5c-4d3e-9f21-a0b1c2d3e4f5",
                        "VQ_KelvoDefaultIngress_Enabled=true", "VQ_KelvoDefaultIngress_Host=" + target(),
                        "VQ_KelvoDefaultIngress_UseTls=true",
                        "VQ_KelvoDefaultIngress_TlsRootCertificatesBase64=" + utils::encodeBase64(roots()),
                        "VQ_KelvoIncidentManagement_Enabled=true",
                        std::string("VQ_KelvoIncidentManagement_ServiceUserUuid=") + ServiceUser,
                        std::string("VQ_KelvoIncidentManagement_ZOZServiceUserUuid=") + ZozUser});
    return environment;
}

// Creating an enabled client throws if one of the two users is left out, so tests of a working
// client start from this complete section.
inline const std::string EnabledSection =
    std::string("Enabled=true\nServiceUserUuid=") + ServiceUser + "\nZOZServiceUserUuid=" + ZozUser + "\n";

}  // namespace incidenttest
