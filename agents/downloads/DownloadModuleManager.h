#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/MachineKey.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "common/utils/TypedUuid.h"
#include "db/access/DataAreaSupplier.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace utils
{
class ConfigurationManager;
}
namespace utils
{
class CredentialsStore;
}
namespace control_channel
{
class IControlHandler;
}  // namespace control_channel
namespace groups
{
class IMachineDirectory;
}  // namespace groups
namespace agents
{
class IModuleFileSource;
}  // namespace agents
class IReporting;

namespace groups
{
class INode;
}

namespace da
{
class IActionHistoryData;
}  // namespace da

namespace ah
{
struct ActionHistoryRecord;
enum class ActionHistoryOperation : std::int32_t;
}  // namespace ah

namespace agents
{

// Copies of modules and scripts fetched from the monitored computers for an analyst. Each download asks
// the computers that may hold the file whether they still do, asks those that said yes, one after the
// other, to upload it as a password-locked archive, and keeps the upload in the downloads directory under
// the download's UUID for the console to fetch. Time-outs are evaluated when the console polls the status.
class DownloadModuleManager
{
public:
    using DownloadId = utils::uuidtags::TypedUuid<utils::uuidtags::DownloadTag>;
    using Nodes = std::vector<std::shared_ptr<groups::INode>>;

    enum class Status : int
    {
        waitingForClientCheck = 0,
        waitingForFile = 1,
        fileReady = 2,
        noClientFound = 3,
        noPathForFile = 4,
        writeError = 5,
    };

    // Reads the settings, the downloads directory and the archive password (configured, else this install's
    // own from the credential store, made there at the first start); std::runtime_error when the password
    // has more than 32 bytes. Download times are read from time; each audit record is stored through a new
    // object of audits.
    DownloadModuleManager(IReporting& reporting, groups::IMachineDirectory* machines,
                          const utils::ConfigurationManager& configuration, utils::CredentialsStore& credentials,
                          da::DataAreaSupplier<da::IActionHistoryData> audits, agents::IModuleFileSource* modules,
                          utils::ITimeSource& time);
    ~DownloadModuleManager();
    DownloadModuleManager(const DownloadModuleManager&) = delete;
    DownloadModuleManager& operator=(const DownloadModuleManager&) = delete;

    // Set by the agents' route set-up once the channel exists (borrowed); every message to agents needs it.
    void setControlHandler(control_channel::IControlHandler* controlHandler);

    DownloadId startModuleDownload(std::int64_t moduleId, const boost::uuids::uuid& requester, const Nodes& allowed);
    DownloadId startScriptDownload(unsigned computerId, std::int64_t processId, const std::string& scriptPath,
                                   const std::string& targetDirectory, const boost::uuids::uuid& requester,
                                   const Nodes& allowed);
    // A download belongs to the user who started it: for anyone else these answer as for an unknown
    // download, so that another user's download UUID neither works nor shows that it exists.
    // 200 {"currentMachine": name, "status": text}; 400 for an unknown download.
    web::HttpReply getDownloadStatus(const DownloadId& id, const boost::uuids::uuid& requester);
    bool cancelDownload(const DownloadId& id, const boost::uuids::uuid& requester, bool removeFile);
    // The retry asks again, of the computers the retrying user may use now.
    bool retryDownload(const DownloadId& id, const boost::uuids::uuid& requester, const Nodes& allowed);

    // The agents' routes: POST "/DOWNLOAD/FOUND/(.+)/(.+)/(.+)" (MACHINE, UUID, FOUND) and
    // PUT "/DOWNLOAD/FILE/(.+)/(.+)" (MACHINE, UUID) with the archive as the body.
    web::HttpReply handleFileFound(const web::HttpRequest& request);
    web::HttpReply handleFileUpload(const web::HttpRequest& request, web::HttpRequestBodyView body);
    void fileFound(const utils::MachineKey& machine, const DownloadId& id);
    void fileUploaded(const DownloadId& id, const utils::MachineKey& machine, const char* data, std::size_t length);

    const std::string& archivePassword() const noexcept { return m_archivePassword; }
    const std::filesystem::path& downloadsDirectory() const noexcept { return m_downloadsDirectory; }

    static const char* statusText(Status status) noexcept;
    // "FOUND": "0" or "1", with zeros before the digit and a sign in front of all; "-" only before a 0.
    static std::optional<bool> parseFoundFlag(std::string_view text);

private:
    // Without member initialisers: the variant must see them default-constructible inside this class.
    struct ModuleSubject
    {
        std::int64_t moduleId;
    };
    struct ScriptSubject
    {
        unsigned computerId;
        std::int64_t processId;
        std::string scriptPath;
        std::string targetDirectory;
    };
    struct DownloadInfo
    {
        std::variant<ModuleSubject, ScriptSubject> subject;
        utils::TimePoint lastChange;
        std::vector<unsigned> replyingComputers;
        std::size_t currentIndex = 0;
        boost::uuids::uuid requester{};
        Status status = Status::waitingForClientCheck;
        std::unordered_set<unsigned> allowedComputers;
    };

    // The requester's download, or none (logging the unknown-UUID line) for another user's or an unknown one.
    DownloadInfo* findOwnDownload(const DownloadId& id, const boost::uuids::uuid& requester, const char* unknownLine);
    DownloadId registerDownload(DownloadInfo info, const DownloadId& id);
    void broadcastCheckRequest(const DownloadId& id);
    void requestNextClientForDownload(const DownloadId& id);
    void post(std::function<void()> task);
    ah::ActionHistoryRecord auditRecord(const DownloadInfo& info, ah::ActionHistoryOperation operation,
                                        const std::optional<boost::uuids::uuid>& user) const;
    void storeAudit(const ah::ActionHistoryRecord& record);
    std::string computerName(unsigned computerId);
    static std::unordered_set<unsigned> idsOf(const Nodes& nodes);

    IReporting& m_reporting;
    groups::IMachineDirectory* m_machines;
    da::DataAreaSupplier<da::IActionHistoryData> m_audits;
    agents::IModuleFileSource* m_modules;
    utils::ITimeSource& m_time;
    control_channel::IControlHandler* m_controlHandler = nullptr;
    std::filesystem::path m_downloadsDirectory;
    std::map<DownloadId, DownloadInfo> m_downloads;
    std::mutex m_mutex;
    utils::Ticks m_waitForClientTimeout;
    utils::Ticks m_waitForFileTimeout;
    utils::Ticks m_maxDownloadDuration;
    std::string m_archivePassword;
};

}  // namespace agents
