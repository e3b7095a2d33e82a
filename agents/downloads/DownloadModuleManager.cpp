/*
 * Runs each download from the agents as a small state machine, held in a map under one mutex.
 * Starting one registers it and posts a question to the computers that may hold the file; those
 * that confirm it form a list, which is worked through until one of them uploads. Messages to
 * agents go out from tasks posted to the control handler, and each task looks its download up
 * again by id, because it may have been cancelled or expired meanwhile. No timer runs here: a
 * status request applies the time-outs and moves on to the next computer.
 */
#include "agents/downloads/DownloadModuleManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <boost/uuid/random_generator.hpp>
#include <fmt/format.h>

#include "agents/control/IControlHandler.h"
#include "agents/control/MachineKeyArgument.h"
#include "agents/downloads/ArchivePassword.h"
#include "agents/downloads/DownloadsDirectory.h"
#include "agents/downloads/IModuleFileSource.h"
#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/json/JsonEscape.h"
#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/IActionHistoryData.h"
#include "db/groups/IMachineDirectory.h"
#include "web/http/ErrorReplies.h"

namespace agents
{

namespace
{

constexpr std::size_t kMaxPasswordBytes = 32;
// Computers that report a file are registered, when new, with this kind.
constexpr int kFoundMachineKind = 0;

// The same text goes to the agents as "uuid" and serves as the file's name in the downloads
// directory, so the two have to stay alike.
std::string uuidText(const DownloadModuleManager::DownloadId& id)
{
    return utils::toUuidString(id.uuid());
}

// Adds the surrounding quotes as well, so callers put the result straight after a colon and add
// none of their own.
std::string jsonString(std::string_view text)
{
    return "\"" + utils::jsonEscaped(text) + "\"";
}

// One generator per thread, since a shared one would need a lock: both start methods call this
// before m_mutex is taken.
DownloadModuleManager::DownloadId newDownloadId()
{
    thread_local boost::uuids::random_generator generator;
    return DownloadModuleManager::DownloadId(generator());
}

// Replaces an earlier file of that name; the new one is the server's own, readable by its owner only.
bool writeFile(const std::filesystem::path& path, const char* data, std::size_t length)
{
    // create_directories returns true when it made the directory, so the permissions of one that
    // already exists are left alone. The error codes are not looked at: if the directory is
    // missing in the end, open fails and the caller gets false.
    std::error_code error;
    // A directory made here is the server's own, open to its owner only.
    if (std::filesystem::create_directories(path.parent_path(), error))
        std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    // A partial file left by an upload that failed would make O_EXCL refuse the open, so it goes
    // first. Creating the file anew also matters for the mode, because 0600 takes effect only on
    // creation.
    std::filesystem::remove(path, error);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = true;
    // write may take less than it was given: of 100 bytes it may store 60, after which data moves
    // on by 60 and 40 remain. A length of zero skips the loop and leaves an empty file, which
    // counts as written.
    while (length > 0)
    {
        const ssize_t n = ::write(fd, data, length);
        // A signal arrived before anything was stored; data and length are unchanged, so the same
        // piece is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, as a write that makes no progress would keep the loop
        // going for ever.
        if (n <= 0)
        {
            written = false;
            break;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    // close comes first in the expression so that the descriptor is released after a failed write
    // as well; with the operands swapped it would leak. Its result counts because some file
    // systems report a write error only at this point.
    return ::close(fd) == 0 && written;
}

}  // namespace

// The settings become ticks once, here, so a changed setting needs a new manager. The defaults are
// 5 seconds for a client's answer, 60 seconds for an upload and 5 minutes for the life of an
// unchanged download. Each number is widened to 64 bits before it is multiplied, so that a large
// setting does not overflow an int.
DownloadModuleManager::DownloadModuleManager(IReporting& reporting, groups::IMachineDirectory* machines,
                                             const utils::ConfigurationManager& configuration,
                                             utils::CredentialsStore& credentials,
                                             da::DataAreaSupplier<da::IActionHistoryData> audits,
                                             agents::IModuleFileSource* modules, utils::ITimeSource& time)
    : m_reporting(reporting),
      m_machines(machines),
      m_audits(std::move(audits)),
      m_modules(modules),
      m_time(time),
      m_downloadsDirectory(agents::getDownloadsDirectory(configuration)),
      m_waitForClientTimeout(
          utils::Ticks(std::int64_t{configuration.getInt("DownloadModule", "WaitForClientTimeout", 5000)} *
                       utils::kTicksPerMillisecond)),
      m_waitForFileTimeout(
          utils::Ticks(std::int64_t{configuration.getInt("DownloadModule", "WaitForFileTimeout", 60000)} *
                       utils::kTicksPerMillisecond)),
      m_maxDownloadDuration(utils::Ticks(
          std::int64_t{configuration.getInt("DownloadModule", "MaxDownloadDuration", 5)} * utils::kTicksPerMinute)),
      m_archivePassword(agents::loadArchivePassword(configuration, credentials, reporting))
{
    // The limit is inclusive and counts bytes, not characters: 32 bytes pass, 33 throw.
    if (m_archivePassword.size() > kMaxPasswordBytes)
        throw std::runtime_error("DownloadModuleManager initialization failed! Password length is greater than 32");
}

DownloadModuleManager::~DownloadModuleManager() = default;

// Takes the mutex because the request methods and posted tasks read the pointer under it. Until a
// handler is set, or after null is passed, post drops its tasks and downloads run into their
// time-out.
void DownloadModuleManager::setControlHandler(control_channel::IControlHandler* controlHandler)
{
    std::lock_guard lock(m_mutex);
    m_controlHandler = controlHandler;
}

const char* DownloadModuleManager::statusText(Status status) noexcept
{
    // Indexed by the numeric value of Status, so the order here must follow the enum, and a new
    // status needs its text at the same place.
    static const char* const texts[] = {"WaitingForClientCheck", "WaitingForFile", "FileReady",
                                        "NoClientFound",         "NoPathForFile",  "WriteError"};
    const auto index = static_cast<std::size_t>(status);
    // A negative value turns into a huge index through the cast, so this one comparison covers
    // both ends of the range.
    return index < std::size(texts) ? texts[index] : "";
}

std::optional<bool> DownloadModuleManager::parseFoundFlag(std::string_view text)
{
    // The group catches the deciding digit. "001" and "+1" give true, "+0" gives false, and "-0"
    // matches the first alternative, where the group stays unmatched and the result is false as
    // well. "-1", "2" and an empty text do not match and give no value.
    static const std::regex form("^(?:-0*0|\\+?0*([01]))$");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_match(text.begin(), text.end(), match, form))
        return std::nullopt;
    return match[1].matched && *match[1].first == '1';
}

// Takes a snapshot of the ids, skipping null nodes and merging duplicates. A download keeps this
// set until a retry replaces it, so later changes to the caller's nodes have no effect on it.
std::unordered_set<unsigned> DownloadModuleManager::idsOf(const Nodes& nodes)
{
    std::unordered_set<unsigned> ids;
    for (const auto& node : nodes)
        if (node)
            ids.insert(static_cast<unsigned>(node->getId()));
    return ids;
}

// Gives an empty string for a computer the directory does not know, which the status reply then
// shows as the machine.
std::string DownloadModuleManager::computerName(unsigned computerId)
{
    const auto node = m_machines->findNode(static_cast<int>(computerId));
    return node ? utils::toUtf8(node->name().name) : std::string();
}

// Call with m_mutex held, since it reads m_controlHandler. The tasks lock the same non-recursive
// mutex, so the handler must queue them and not run them inside this call. They also capture this
// without owning it, so the manager has to outlive whatever is still queued.
void DownloadModuleManager::post(std::function<void()> task)
{
    if (m_controlHandler)
        m_controlHandler->post(std::move(task));
}

ah::ActionHistoryRecord DownloadModuleManager::auditRecord(const DownloadInfo& info,
                                                           ah::ActionHistoryOperation operation,
                                                           const std::optional<boost::uuids::uuid>& user) const
{
    // A record starts as a failure; the step that succeeds says so. A script's download is recorded on
    // the process that ran it, as a script object.
    const auto failed = static_cast<std::int32_t>(ah::ActionHistoryStatus::Failure);
    if (const auto* script = std::get_if<ScriptSubject>(&info.subject))
        return ah::ActionHistoryRecord(script->processId, static_cast<std::int32_t>(ah::DatabaseObjectType::Script),
                                       static_cast<std::int32_t>(operation), failed, user, std::nullopt);
    // With the script case handled above, the variant holds a module, so this get finds its type.
    return ah::ActionHistoryRecord(std::get<ModuleSubject>(info.subject).moduleId,
                                   static_cast<std::int32_t>(ah::DatabaseObjectType::Executable),
                                   static_cast<std::int32_t>(operation), failed, user, std::nullopt);
}

// A failure to store is logged and goes no further: the download has already been registered,
// restarted or received, and an exception here would make that look failed to the caller. Retry
// and upload call this with m_mutex held, so it must not take that mutex.
void DownloadModuleManager::storeAudit(const ah::ActionHistoryRecord& record)
{
    try
    {
        m_audits()->tryStoreObject(record);
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_reporting, "Download audit record could not be stored");
    }
}

// Returns as soon as the download is registered, before any computer has been asked; what becomes
// of it shows in the status.
DownloadModuleManager::DownloadId DownloadModuleManager::startModuleDownload(std::int64_t moduleId,
                                                                             const boost::uuids::uuid& requester,
                                                                             const Nodes& allowed)
{
    const DownloadId id = newDownloadId();
    m_reporting.debug("Download of module {} requested. Assigned uuid {}.", moduleId, uuidText(id));
    DownloadInfo info;
    info.subject = ModuleSubject{moduleId};
    info.requester = requester;
    info.allowedComputers = idsOf(allowed);
    return registerDownload(std::move(info), id);
}

// The caller names the one computer and path, so no lookup of places is needed later. The computer
// must still be among the allowed ones: if it is not, nothing is sent and the download ends as
// noClientFound.
DownloadModuleManager::DownloadId
DownloadModuleManager::startScriptDownload(unsigned computerId, std::int64_t processId, const std::string& scriptPath,
                                           const std::string& targetDirectory, const boost::uuids::uuid& requester,
                                           const Nodes& allowed)
{
    const DownloadId id = newDownloadId();
    m_reporting.debug("Download of script {} from {} requested. Assigned uuid {}.", scriptPath,
                      computerName(computerId), uuidText(id));
    DownloadInfo info;
    info.subject = ScriptSubject{computerId, processId, scriptPath, targetDirectory};
    info.requester = requester;
    info.allowedComputers = idsOf(allowed);
    return registerDownload(std::move(info), id);
}

DownloadModuleManager::DownloadId DownloadModuleManager::registerDownload(DownloadInfo info, const DownloadId& id)
{
    // Built before info is moved into the map, as it reads the subject and the requester from it.
    auto record = auditRecord(info, ah::ActionHistoryOperation::DownloadStart, info.requester);
    {
        std::lock_guard lock(m_mutex);
        const utils::TimePoint now = m_time.now();
        // Old downloads are dropped when a new one is registered. Age counts from the last change
        // of state, not from the last status request: with the default of 5 minutes, a file that
        // became ready 6 minutes ago is forgotten here, and its id is answered as unknown from
        // then on.
        std::erase_if(m_downloads,
                      [&](const auto& item) { return now - item.second.lastChange > m_maxDownloadDuration; });
        info.lastChange = now;
        info.status = Status::waitingForClientCheck;
        m_downloads[id] = std::move(info);
        // The entry has to be in the map first, because the task finds the download by id and
        // gives up silently if it is missing.
        post([this, id] { broadcastCheckRequest(id); });
        record.status = static_cast<std::int32_t>(ah::ActionHistoryStatus::Success);
    }
    // Stored after the lock is released, so that a slow database does not hold up the other
    // downloads.
    storeAudit(record);
    return id;
}

// Works in three steps: copy the subject under the lock, read places and hashes without it, then
// lock again to send. This way the database is not queried while agents and the console wait for
// the mutex.
void DownloadModuleManager::broadcastCheckRequest(const DownloadId& id)
{
    try
    {
        std::variant<ModuleSubject, ScriptSubject> subject;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_downloads.find(id);
            if (found == m_downloads.end())
                return;
            subject = found->second.subject;
        }
        agents::ModuleLocations locations;
        agents::ModuleHashes hashes;
        std::string targetDirectory;
        if (const auto* script = std::get_if<ScriptSubject>(&subject))
        {
            // A script becomes a list of one computer with one path, so the loop below treats it
            // like a module. Its hashes stay empty, just as a module has no target directory, and
            // the message leaves out what is empty.
            locations.push_back({script->computerId, {{0, script->scriptPath}}});
            targetDirectory = script->targetDirectory;
        }
        else if (m_modules)
        {
            const auto moduleId = std::get<ModuleSubject>(subject).moduleId;
            locations = m_modules->getModuleLocations(moduleId);
            hashes = m_modules->getModuleHash(moduleId);
        }

        std::lock_guard lock(m_mutex);
        // The download may have been cancelled or expired while the lock was released, so the
        // iterator found earlier cannot be used again.
        const auto found = m_downloads.find(id);
        if (found == m_downloads.end())
            return;
        DownloadInfo& download = found->second;
        bool sent = false;
        for (const auto& [computerId, places] : locations)
        {
            // An agent is reached through the request it keeps waiting. A computer without one at
            // this moment is passed over and not asked later, unless the user retries.
            if (!m_controlHandler || !download.allowedComputers.count(computerId) ||
                !m_controlHandler->hasWaitingRequest(static_cast<int>(computerId)))
                continue;
            std::string json = "{\"checkForModule\":{\"uuid\":" + jsonString(uuidText(id));
            if (hashes.sha1)
                json += ",\"sha1\":" + jsonString(utils::toHexString(hashes.sha1->data(), hashes.sha1->size(), false));
            if (hashes.sha256)
                json += ",\"sha256\":" +
                        jsonString(utils::toHexString(hashes.sha256->data(), hashes.sha256->size(), false));
            if (!targetDirectory.empty())
                json += ",\"targetDirectory\":" + jsonString(targetDirectory);
            json += ",\"locations\":[";
            // A computer listed without places still gets one entry with mount point 0 and no
            // path, so "locations" is not an empty array.
            const std::vector<agents::ModuleFileLocation> none = {{0, ""}};
            const auto& listed = places.empty() ? none : places;
            // The doubled braces are for fmt, which turns each pair into one; the plain strings
            // around this call write theirs singly. Two places come out as
            // [{"mountPoint":0,"path":"a"},{"mountPoint":1,"path":"b"}].
            for (std::size_t i = 0; i < listed.size(); ++i)
                json += fmt::format("{}{{\"mountPoint\":{},\"path\":{}}}", i ? "," : "", listed[i].mountPoint,
                                    jsonString(listed[i].path));
            json += "]}}";
            m_controlHandler->replyToWaitingRequest(static_cast<int>(computerId),
                                                    web::HttpReply::jsonReply(200, std::move(json)));
            m_reporting.debug("Download with uuid {}: sending request for file search to client {}.", uuidText(id),
                              computerId);
            sent = true;
        }
        // The wait for answers counts from here and not from the registration, so the time spent
        // reading places is not held against the agents. An answer that comes in quickly waits in
        // fileFound for the mutex and so finds this state complete.
        download.lastChange = m_time.now();
        // If nobody was asked, the reason decides: no known place at all gives noPathForFile,
        // while places on computers that are not allowed or not waiting give noClientFound.
        download.status = sent                ? Status::waitingForClientCheck
                          : locations.empty() ? Status::noPathForFile
                                              : Status::noClientFound;
    }
    catch (const std::exception& e)
    {
        // The exception must not leave the posted task. The status stays as it was, so a waiting
        // download turns into noClientFound once its time-out has passed.
        m_reporting.logWithException(Error, e, "Download with uuid {}: the file search could not be requested",
                                     uuidText(id));
    }
}

// Asks the computer at currentIndex for the file. It is posted when a computer reports the file
// and again by status requests while the download waits for a client.
void DownloadModuleManager::requestNextClientForDownload(const DownloadId& id)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_downloads.find(id);
    if (found == m_downloads.end() || !m_controlHandler)
        return;
    DownloadInfo& download = found->second;
    // Also ends the task when a retry has emptied the list between posting and running.
    if (download.currentIndex >= download.replyingComputers.size())
        return;
    const unsigned computerId = download.replyingComputers[download.currentIndex];
    const std::string json =
        "{\"upload\":{\"uuid\":" + jsonString(uuidText(id)) + ",\"password\":" + jsonString(m_archivePassword) + "}}";
    // Without a waiting request from that computer nothing changes, neither index nor status, so
    // the next status request posts another try at the same computer.
    if (!m_controlHandler->replyToWaitingRequest(static_cast<int>(computerId), web::HttpReply::jsonReply(200, json)))
        return;
    m_reporting.debug("Download with uuid {}: client {} requested for upload.", uuidText(id), computerId);
    // Starts the clock for the upload time-out that getDownloadStatus checks.
    download.lastChange = m_time.now();
    download.status = Status::waitingForFile;
}

// Call with m_mutex held and use the pointer only while holding it. Other entries may come and go
// without moving this one, but erasing the download itself leaves the pointer dangling.
DownloadModuleManager::DownloadInfo* DownloadModuleManager::findOwnDownload(const DownloadId& id,
                                                                            const boost::uuids::uuid& requester,
                                                                            const char* unknownLine)
{
    const auto found = m_downloads.find(id);
    if (found == m_downloads.end() || found->second.requester != requester)
    {
        m_reporting.info("{}", unknownLine);
        return nullptr;
    }
    return &found->second;
}

web::HttpReply DownloadModuleManager::getDownloadStatus(const DownloadId& id, const boost::uuids::uuid& requester)
{
    std::lock_guard lock(m_mutex);
    DownloadInfo* const own = findOwnDownload(id, requester, "Download status check - obtained wrong uuid");
    if (!own)
        return web::replyForErrorCode(utils::ErrorCode::InvalidInput);
    DownloadInfo& download = *own;
    const utils::TimePoint now = m_time.now();
    utils::Ticks age = now - download.lastChange;
    // The computer asked for the upload has let its time pass, so the next one gets its turn. With
    // replies from 7 and 9, index 0 and the default of 60 seconds, a request after 61 seconds
    // moves the index to 1, and the block below asks computer 9 at once.
    if (download.status == Status::waitingForFile && age > m_waitForFileTimeout)
    {
        const unsigned failed = download.currentIndex < download.replyingComputers.size()
                                    ? download.replyingComputers[download.currentIndex]
                                    : 0;
        m_reporting.debug("Download with uuid {}: client {} failed with uploading.", uuidText(id), failed);
        download.lastChange = now;
        download.status = Status::waitingForClientCheck;
        ++download.currentIndex;
        // Without this reset the old age would also exceed the shorter client time-out, and a
        // download whose last known computer failed would end right here. As it is, other
        // computers get a full period to report the file.
        age = utils::Ticks(0);
    }
    if (download.status == Status::waitingForClientCheck)
    {
        if (download.currentIndex < download.replyingComputers.size())
        {
            // The task needs the mutex held here, so this reply still says WaitingForClientCheck;
            // a later one can show WaitingForFile.
            post([this, id] { requestNextClientForDownload(id); });
        }
        else if (age > m_waitForClientTimeout)
        {
            m_reporting.debug("Download with uuid {}: no client replied.", uuidText(id));
            download.lastChange = now;
            download.status = Status::noClientFound;
        }
    }
    // Read after the index may have moved, so it names the computer whose turn it is now. It is
    // empty while none has replied and after the last one has failed.
    const std::string machine = download.currentIndex < download.replyingComputers.size()
                                    ? computerName(download.replyingComputers[download.currentIndex])
                                    : std::string();
    return web::HttpReply::jsonReply(200, "{\"currentMachine\":" + jsonString(machine) +
                                              ",\"status\":" + jsonString(statusText(download.status)) + "}");
}

bool DownloadModuleManager::cancelDownload(const DownloadId& id, const boost::uuids::uuid& requester, bool removeFile)
{
    std::lock_guard lock(m_mutex);
    DownloadInfo* const own = findOwnDownload(id, requester, "Download cancel - obtained wrong uuid");
    if (!own)
        return false;
    const Status status = own->status;
    // These are the two states in which an upload has reached the disk, complete or in part. After
    // a writeError there may be no file at all, which is why the result of the removal is ignored.
    if (removeFile && (status == Status::fileReady || status == Status::writeError))
    {
        std::error_code ignored;
        std::filesystem::remove(m_downloadsDirectory / uuidText(id), ignored);
    }
    // own points into the erased entry and must not be used after this. Tasks still queued for the
    // id find nothing and return.
    m_downloads.erase(id);
    m_reporting.debug("Download with uuid {}: canceled.", uuidText(id));
    return true;
}

bool DownloadModuleManager::retryDownload(const DownloadId& id, const boost::uuids::uuid& requester,
                                          const Nodes& allowed)
{
    std::lock_guard lock(m_mutex);
    DownloadInfo* const own = findOwnDownload(id, requester, "Download retry - obtained wrong uuid");
    if (!own)
        return false;
    DownloadInfo& download = *own;
    // The file is already there, so the retry succeeds without asking anyone and without an audit
    // record.
    if (download.status == Status::fileReady)
        return true;
    auto record = auditRecord(download, ah::ActionHistoryOperation::DownloadRetry, requester);
    download.allowedComputers = idsOf(allowed);
    // Index and list are reset together. If the old list stayed, a status request would turn to a
    // computer from the earlier attempt before the new question has gone out.
    download.currentIndex = 0;
    download.replyingComputers.clear();
    download.lastChange = m_time.now();
    download.status = Status::waitingForClientCheck;
    post([this, id] { broadcastCheckRequest(id); });
    record.status = static_cast<std::int32_t>(ah::ActionHistoryStatus::Success);
    storeAudit(record);
    return true;
}

void DownloadModuleManager::fileFound(const utils::MachineKey& machine, const DownloadId& id)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_downloads.find(id);
    if (found == m_downloads.end())
        return;
    // Looked up after the download, so an answer with an unknown id does not register a new
    // machine.
    const auto node = m_machines->findOrAddMachine(machine, kFoundMachineKind);
    if (!node)
        return;
    const auto computerId = static_cast<unsigned>(node->getId());
    DownloadInfo& download = found->second;
    // The id alone is not enough: the answer counts only from a computer the requester may use.
    if (!download.allowedComputers.count(computerId))
        return;
    download.replyingComputers.push_back(computerId);
    m_reporting.debug("Download with uuid {}: file found on client {}.", uuidText(id), computerId);
    // In any other state the computer is just remembered. While another one is uploading, it
    // becomes the fallback that getDownloadStatus moves on to after a time-out.
    if (download.status == Status::waitingForClientCheck)
        post([this, id] { requestNextClientForDownload(id); });
}

void DownloadModuleManager::fileUploaded(const DownloadId& id, const utils::MachineKey& machine, const char* data,
                                         std::size_t length)
{
    std::lock_guard lock(m_mutex);
    const auto node = m_machines->findOrAddMachine(machine, kFoundMachineKind);
    // Zero stands in for the id in the log line; without a node the method returns just below.
    const unsigned computerId = node ? static_cast<unsigned>(node->getId()) : 0;
    m_reporting.debug("Download with uuid {}: client {} uploading file.", uuidText(id), computerId);
    const auto found = m_downloads.find(id);
    if (found == m_downloads.end() || !node)
        return;
    DownloadInfo& download = found->second;
    // The first complete file wins, and a later upload does not replace it.
    if (download.status == Status::fileReady)
        return;
    // Any computer that reported the file may deliver it, not just the one whose turn it is, so an
    // upload that arrives after its time-out still counts.
    const auto position = std::find(download.replyingComputers.begin(), download.replyingComputers.end(), computerId);
    if (position == download.replyingComputers.end())
        return;
    auto record = auditRecord(download, ah::ActionHistoryOperation::DownloadReady, std::nullopt);
    const std::filesystem::path path = m_downloadsDirectory / uuidText(id);
    download.lastChange = m_time.now();
    // Written with the mutex held, so no status request sees FileReady before the file is
    // complete.
    if (writeFile(path, data, length))
    {
        download.status = Status::fileReady;
        // Points back to the computer that delivered. With replies from 7 and 9 and the index
        // already at 1, a late upload from 7 sets it to 0, and the status names 7.
        download.currentIndex = static_cast<std::size_t>(position - download.replyingComputers.begin());
        m_reporting.debug("Download with uuid {}: client {} successfully uploaded file to {}.", uuidText(id),
                          computerId, path.string());
        record.status = static_cast<std::int32_t>(ah::ActionHistoryStatus::Success);
    }
    else
    {
        m_reporting.error("Download with uuid {}: an error occurred while writing file to {}.", uuidText(id),
                          path.string());
        // Not final: another upload is still accepted in this state, and the user can retry.
        download.status = Status::writeError;
    }
    storeAudit(record);
}

web::HttpReply DownloadModuleManager::handleFileFound(const web::HttpRequest& request)
{
    utils::MachineKey machine;
    boost::uuids::uuid id{};
    std::string foundText;
    std::optional<bool> found;
    // The order counts: the flag is parsed only once its text has been read, and found holds a
    // value whenever this condition is false.
    if (!control_channel::getMachineKey(request, machine) || !request.getUuidArgument(id, "UUID") ||
        !request.getParameter(foundText, "FOUND") || !(found = parseFoundFlag(foundText)))
    {
        m_reporting.error("Cannot get argument for file found reply");
        return web::replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    // A "no" is acknowledged but not recorded; if nobody says yes, the client time-out ends the
    // wait.
    if (*found)
        fileFound(machine, DownloadId(id));
    return web::HttpReply::stockReply(200);
}

web::HttpReply DownloadModuleManager::handleFileUpload(const web::HttpRequest& request, web::HttpRequestBodyView body)
{
    utils::MachineKey machine;
    boost::uuids::uuid id{};
    if (!control_channel::getMachineKey(request, machine) || !request.getUuidArgument(id, "UUID"))
    {
        m_reporting.error("Cannot get argument for uploading file");
        return web::replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    // The body is only a view, which is enough because the file is written before this call
    // returns. The agent gets 200 even if the upload was ignored or could not be written; the
    // requester sees a write error in the status.
    fileUploaded(DownloadId(id), machine, body.data, body.size);
    return web::HttpReply::stockReply(200);
}

}  // namespace agents
