/*
 * Hands the console's download calls straight to the download manager, so ids, replies and
 * refusals come from there. The id a start call returns is what status, cancel and retry take to
 * find that download again. The starts and the retry pass the allowed nodes along; status and
 * cancel go by the requester alone.
 */
#include "app/routing/DownloadRequests.h"

#include "agents/downloads/DownloadModuleManager.h"

namespace application
{

DownloadRequests::DownloadId
DownloadRequests::startModuleDownload(std::int64_t moduleId, const boost::uuids::uuid& requester, const Nodes& allowed)
{
    return m_manager.startModuleDownload(moduleId, requester, allowed);
}

DownloadRequests::DownloadId DownloadRequests::startScriptDownload(std::int32_t computerId, std::int64_t processId,
                                                                   const std::string& scriptPath,
                                                                   const std::string& workingDirectory,
                                                                   const boost::uuids::uuid& requester,
                                                                   const Nodes& allowed)
{
    // Ids from 0 up keep their value through the cast, while a negative one wraps: -1 would arrive
    // as 4294967295.
    return m_manager.startScriptDownload(static_cast<unsigned>(computerId), processId, scriptPath, workingDirectory,
                                         requester, allowed);
}

web::HttpReply DownloadRequests::downloadStatus(const DownloadId& id, const boost::uuids::uuid& requester)
{
    return m_manager.getDownloadStatus(id, requester);
}

bool DownloadRequests::cancelDownload(const DownloadId& id, const boost::uuids::uuid& requester, bool removeFile)
{
    return m_manager.cancelDownload(id, requester, removeFile);
}

bool DownloadRequests::retryDownload(const DownloadId& id, const boost::uuids::uuid& requester, const Nodes& allowed)
{
    return m_manager.retryDownload(id, requester, allowed);
}

std::string DownloadRequests::archivePassword() const
{
    return m_manager.archivePassword();
}

}  // namespace application
