/*
 * Serves the script text collected for one process, either as the name and password of an archive
 * or as the zip archive itself. Both routes pass through scriptFragmentsCommon, which checks the
 * request and the caller's access before it runs the route's own action. Because that one place
 * builds the archive name and reads the password, both routes use the same name for a process. The
 * download writes the archive to a temporary folder, reads it back into memory and sends the
 * bytes, so no file has to outlive the request.
 */
#include "web/handlers/frontend/FrontendAmsiRoutes.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "db/access/IAlarmRecordsData.h"
#include "db/access/IComputersData.h"
#include "db/access/IProcessesData.h"
#include "db/access/ProcessRecords.h"
#include "db/groups/IGroupsManager.h"
#include "web/auth/Token.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/util/PrivateWorkFolder.h"
#include "web/util/SafeFileName.h"
#include "web/util/ZipArchiveFile.h"

namespace web
{

namespace
{

// The bytes of an archive of the fragments, one entry "<base>_<fragment id>.txt" each, in their order;
// none when it cannot be made (logged). The archive is built in a folder of its own, gone on return.
std::optional<std::string> writeScriptFragmentsZip(IReporting& reporting, const std::filesystem::path& temporaryRoot,
                                                   const std::string& archiveName, const std::string& password,
                                                   const std::string& fragmentBase,
                                                   const std::vector<da::AmsiCollectedFragment>& fragments)
{
    // Declared outside the try block because the folder must last until the archive has been read
    // back. The optional lets its construction, which may throw, happen inside the try.
    std::optional<PrivateWorkFolder> folder;
    try
    {
        folder.emplace(temporaryRoot);
    }
    catch (const std::exception& e)
    {
        reporting.error("Failed to create temporary directory for script fragments zip. {}",
                        exceptionTextForLog(e.what()));
        return std::nullopt;
    }

    // The name becomes a path component here, so it must be a plain file name.
    // scriptFragmentsCommon ensures this by passing the module name through safeFileNamePart.
    const std::filesystem::path archivePath = folder->path() / archiveName;
    try
    {
        ZipArchiveFile archive(archivePath, password);
        // With the base "app_412" and fragment id 7 the entry is "app_412_7.txt"; the id tells the
        // fragments of one process apart.
        for (const da::AmsiCollectedFragment& fragment : fragments)
            archive.addEntry(fmt::format("{}_{}.txt", fragmentBase, fragment.id), fragment.text);
        // Closed explicitly so that the file is finished before it is read below, and so that an
        // exception while finishing it is caught and logged here.
        archive.close();
    }
    catch (const std::exception& e)
    {
        reporting.error("Failed to create script fragments zip. {}", exceptionTextForLog(e.what()));
        return std::nullopt;
    }

    // Binary mode keeps the bytes as they are; text mode on Windows would translate line ends and
    // damage the archive.
    std::ifstream in(archivePath, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that did not open leaves the string empty, which alone would look like an empty
    // archive, so the open is checked too. Reaching the end of the file is the normal outcome and
    // no error.
    if (!in.is_open() || (!in.good() && !in.eof()))
    {
        reporting.error("Failed to create script fragments zip. Cannot read {}", archivePath.string());
        return std::nullopt;
    }
    // Windows normally refuses to remove a file that is still open, so the stream is closed first.
    in.close();
    std::error_code removed;
    // remove also returns false, without an error code, when the file is already gone. Either case
    // is only logged, since the bytes are in memory and the download can go on.
    if (!std::filesystem::remove(archivePath, removed) || removed)
        reporting.error("Failed to remove zip file: {}. {}", archivePath.string(), removed.message());
    return bytes;
}

}  // namespace

FrontendAmsiRoutes::FrontendAmsiRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

// The action runs at most once, after all checks have passed, so the routes need not repeat them.
// The references it receives are valid only during that call.
HttpReply FrontendAmsiRoutes::scriptFragmentsCommon(const HttpRequest& request, const jwt::Token& token,
                                                    const ScriptFragmentsAction& action)
{
    // Only tests that a password source exists. The password itself is read in the last step, once
    // the caller's access is established.
    if (!m_collaborators.downloadArchivePassword)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    std::int64_t processId = 0;
    if (!request.getUriArgumentInt64(processId, "PROCESS"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);

    // The names bind by position, so they must follow the order of the template arguments here,
    // which differs from the order in Data.
    const auto [alarmRecords, processes, computers] =
        m_data.createData<da::IAlarmRecordsData, da::IProcessesData, da::IComputersData>(token);
    // Read before the process itself, so a process whose group is unknown ends with 404 before any
    // access is checked.
    const std::optional<std::int32_t> groupId = alarmRecords->getGroupIdForProcess(processId);
    if (!groupId)
        return replyForErrorCode(utils::ErrorCode::NotFound);
    const AccessChecker checker = m_context.access().checkerFor(token.getUserUuid());
    if (!checker.canAccessObject(m_context.access().groups.findById(*groupId)))
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    // The tests depend on their order: the record must exist before its computer id is read, and
    // id 0, a process without a computer, is turned away before the group lookup.
    const std::optional<da::Process> stored = processes->getProcessBasics(processId);
    if (!stored || stored->computerId == 0 ||
        !checker.canAccessObject(m_context.access().groups.findById(stored->computerId)))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const da::Process& process = *stored;

    // The module name is the agent's: it must not reach another folder or break the header it is sent in.
    const std::string archiveName =
        fmt::format("Script_Fragments_{}_{}.zip", safeFileNamePart(process.moduleName), process.systemProcessId);
    return action(*computers, process, archiveName, m_collaborators.downloadArchivePassword());
}

// Makes no archive and only asks whether fragments exist, so a name and password are given out
// only for a process that has something to download.
HttpReply FrontendAmsiRoutes::fetchScriptFragments(const HttpRequest& request, HttpRequestBodyView,
                                                   const jwt::Token& token)
{
    return scriptFragmentsCommon(request, token,
                                 [](da::IComputersData& data, const da::Process& process,
                                    const std::string& archiveName, const std::string& password) {
                                     if (!data.hasAmsiFragments(process.processId))
                                         return replyForErrorCode(utils::ErrorCode::NotFound);
                                     utils::JsonSerializer json(false, "");
                                     json.beginObject();
                                     json.writeName("name");
                                     json.writeString(archiveName);
                                     json.writeName("password");
                                     json.writeString(password);
                                     json.endObject();
                                     return HttpReply::jsonReply(200, json.takeText());
                                 });
}

HttpReply FrontendAmsiRoutes::downloadScriptFragments(const HttpRequest& request, HttpRequestBodyView,
                                                      const jwt::Token& token)
{
    // The action captures this for the log and the temporary folder. It runs before
    // scriptFragmentsCommon returns, so the captured pointer stays valid.
    return scriptFragmentsCommon(
        request, token,
        [this](da::IComputersData& data, const da::Process& process, const std::string& archiveName,
               const std::string& password) {
            // Fragments are looked up by processId, the same id the request carries;
            // systemProcessId goes only into the file names.
            const std::vector<da::AmsiCollectedFragment> fragments = data.getAmsiCollectedFragments(process.processId);
            if (fragments.empty())
                return replyForErrorCode(utils::ErrorCode::NotFound);
            const std::string fragmentBase =
                fmt::format("{}_{}", safeFileNamePart(process.moduleName), process.systemProcessId);
            std::optional<std::string> bytes = writeScriptFragmentsZip(
                m_context.reporting(), m_collaborators.temporaryRoot, archiveName, password, fragmentBase, fragments);
            if (!bytes)
                return replyForErrorCode(utils::ErrorCode::Internal);
            // The archive is moved into the reply, which spares a second copy of a possibly large
            // string.
            return HttpReply::attachmentReply(archiveName, std::move(*bytes), false);
        });
}

}  // namespace web
