/*
 * Adapts the web layer's download interface to the agents' download manager, so that handlers can
 * depend on the interface alone. The object has no state beyond one reference.
 */
#pragma once

#include "web/handlers/IDownloadRequests.h"

namespace agents
{
// A forward declaration is enough here, because the header binds a reference and leaves the calls
// to the source file.
class DownloadModuleManager;
}

namespace application
{

// The console's download routes' way to the download manager.
class DownloadRequests final : public web::IDownloadRequests
{
public:
    explicit DownloadRequests(agents::DownloadModuleManager& manager) : m_manager(manager) {}

    DownloadId startModuleDownload(std::int64_t moduleId, const boost::uuids::uuid& requester,
                                   const Nodes& allowed) override;
    DownloadId startScriptDownload(std::int32_t computerId, std::int64_t processId, const std::string& scriptPath,
                                   const std::string& workingDirectory, const boost::uuids::uuid& requester,
                                   const Nodes& allowed) override;
    web::HttpReply downloadStatus(const DownloadId& id, const boost::uuids::uuid& requester) override;
    bool cancelDownload(const DownloadId& id, const boost::uuids::uuid& requester, bool removeFile) override;
    bool retryDownload(const DownloadId& id, const boost::uuids::uuid& requester, const Nodes& allowed) override;
    std::string archivePassword() const override;

private:
    // Not owned: the manager has to outlive this object.
    agents::DownloadModuleManager& m_manager;
};

}  // namespace application
