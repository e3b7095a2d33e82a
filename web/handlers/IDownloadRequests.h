#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/TypedUuid.h"
#include "db/groups/INode.h"
#include "web/http/HttpReply.h"

namespace web
{

// The download manager of files fetched from the computers, as the console's download routes see it. A
// download belongs to the user who started it: the status, cancel and retry calls treat another user's
// download as an unknown one.
class IDownloadRequests
{
public:
    using DownloadId = utils::uuidtags::TypedUuid<utils::uuidtags::DownloadTag>;
    // The computers (and groups) the requesting user may have serve the file.
    using Nodes = std::vector<groups::INodePtr>;

    virtual ~IDownloadRequests() = default;

    virtual DownloadId startModuleDownload(std::int64_t moduleId, const boost::uuids::uuid& requester,
                                           const Nodes& allowed) = 0;
    virtual DownloadId startScriptDownload(std::int32_t computerId, std::int64_t processId,
                                           const std::string& scriptPath, const std::string& workingDirectory,
                                           const boost::uuids::uuid& requester, const Nodes& allowed) = 0;
    // 200 {"currentMachine", "status"}; 400 for an unknown download.
    virtual HttpReply downloadStatus(const DownloadId& id, const boost::uuids::uuid& requester) = 0;
    // False for an unknown download.
    virtual bool cancelDownload(const DownloadId& id, const boost::uuids::uuid& requester, bool removeFile) = 0;
    virtual bool retryDownload(const DownloadId& id, const boost::uuids::uuid& requester, const Nodes& allowed) = 0;
    // The password of the archives the files come in, for the analyst to open them.
    virtual std::string archivePassword() const = 0;
};

}  // namespace web
