#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "support/LocalTlsFiles.h"
#include "support/ScriptPeer.h"
#include "support/TempDir.h"

namespace vqtest
{

// The Python crash-report service of data/dump_service.py on 127.0.0.1 over TLS, answering the n-th
// upload with the n-th reply text and recording what it understood of each form.
class DumpServicePeer
{
public:
    explicit DumpServicePeer(const std::vector<std::string>& replies)
    {
        std::filesystem::create_directories(m_dir / "record");
        std::ofstream list(m_dir / "replies.json");
        list << "[";
        for (std::size_t i = 0; i < replies.size(); ++i)
            list << (i ? ", " : "") << '"' << replies[i] << '"';
        list << "]";
        list.close();
        m_peer = std::make_unique<ScriptPeer>(std::vector<std::string>{
            "/usr/bin/python3", VQ_SOURCE_DIR "/tests/cloud/crashdump/data/dump_service.py", m_tls.certificate(),
            m_tls.key(), (m_dir / "replies.json").string(), (m_dir / "record").string()});
    }

    std::uint16_t port() const { return m_peer->port(); }
    std::string caFile() const { return m_tls.ca(); }

    // How many uploads the peer has recorded so far.
    std::size_t uploadCount() const
    {
        std::size_t count = 0;
        while (std::filesystem::exists(m_dir / "record" / (std::to_string(count) + ".json")))
            ++count;
        return count;
    }

    // The record of the index-th upload (it is complete before the client has its reply).
    utils::JsonValuePtr upload(std::size_t index) const
    {
        std::ifstream in(m_dir / "record" / (std::to_string(index) + ".json"));
        if (!in)
            throw std::runtime_error("no upload " + std::to_string(index));
        std::stringstream text;
        text << in.rdbuf();
        return utils::JsonValue::parseTextDefault(text.str());
    }

    // The part of that name in the index-th upload, or null.
    utils::JsonValuePtr part(std::size_t index, const std::string& name) const
    {
        const utils::JsonValuePtr record = upload(index);
        for (const auto& part : record->asObject().find("parts")->asArray().elements())
            if (part->asObject().find("name")->asString() == name)
                return part;
        return nullptr;
    }

private:
    TempDir m_dir{"vq-dump-service"};
    LocalTlsFiles m_tls{m_dir.path()};
    std::unique_ptr<ScriptPeer> m_peer;
};

}  // namespace vqtest
