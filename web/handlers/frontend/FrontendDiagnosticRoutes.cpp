#include "web/handlers/frontend/FrontendDiagnosticRoutes.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/UuidText.h"
#include "db/access/IAlarmFloodData.h"
#include "db/access/IDiagnosticTasksData.h"
#include "db/access/IStoredRulesData.h"
#include "web/auth/Token.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/IRulesChangeNotice.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/util/PrivateWorkFolder.h"
#include "web/util/ZipArchiveFile.h"

namespace web
{

namespace diagnostic_archive_detail
{

boost::uuids::uuid randomUuid()
{
    thread_local boost::uuids::random_generator generator;
    return generator();
}

// A part of a file name built from a stored value: letters, digits and '-' pass, anything else
// becomes '_', so that no stored text can reach another folder or end a header.
std::string safeNamePart(std::string_view text)
{
    std::string safe(text);
    for (char& c : safe)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!plain)
            c = '_';
    }
    return safe;
}

bool readTaskId(const HttpRequest& request, std::int32_t& taskId)
{
    return request.getUriArgument(taskId, "TASK_ID");
}

}  // namespace diagnostic_archive_detail

FrontendDiagnosticRoutes::FrontendDiagnosticRoutes(const FrontendRouteContext& context, Data data,
                                                   Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

HttpReply FrontendDiagnosticRoutes::afterDiagnosticTaskChange()
{
    m_collaborators.rulesChanged->diagnosticTasksChanged();
    return HttpReply::stockReply(200);
}

HttpReply FrontendDiagnosticRoutes::createRuleDiagnosticTask(const HttpRequest&, HttpRequestBodyView body,
                                                             const jwt::Token& token)
{
    if (!m_collaborators.rulesChanged)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(body.text());
    const utils::JsonValuePtr ruleMember = utils::JsonObject::get(root, "ruleId");
    const std::int64_t ruleNumber = ruleMember->asInt();
    // Rule ids are positive 32-bit numbers; 0 and -1 (all ones unsigned) never name a rule.
    if (ruleNumber < 1 || ruleNumber > std::numeric_limits<std::int32_t>::max())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const auto ruleId = static_cast<std::int32_t>(ruleNumber);

    const auto [alarmFlood, diagnosticTasks, storedRules] =
        m_data.createData<da::IAlarmFloodData, da::IDiagnosticTasksData, da::IStoredRulesData>(token);
    // A task for a rule that is not stored would stay behind unlinked.
    if (!alarmFlood->getRuleFamilyIdFromRuleId(ruleId))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (storedRules->getDiagnosticTaskByRule(ruleId))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);

    const int taskId = diagnosticTasks->insertNewDiagnosticTask(diagnostic_archive_detail::randomUuid());
    diagnosticTasks->updateRuleDiagnosticTaskId(ruleId, taskId);
    return afterDiagnosticTaskChange();
}

HttpReply FrontendDiagnosticRoutes::getRuleDiagnosticTask(const HttpRequest& request, HttpRequestBodyView,
                                                          const jwt::Token& token)
{
    std::int32_t ruleId = 0;
    if (!request.getUriArgument(ruleId, "RULE_ID"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const auto [diagnosticTasks, storedRules] =
        m_data.createData<da::IDiagnosticTasksData, da::IStoredRulesData>(token);
    const std::optional<da::RuleDiagnosticTask> task = storedRules->getDiagnosticTaskByRule(ruleId);
    if (!task)
        return HttpReply(204, std::string());
    const std::int32_t detections = diagnosticTasks->getDiagnosticTaskNumberOfStoredDetections(task->taskId);

    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("taskId");
    json.writeNumber(task->taskId);
    json.writeName("isActive");
    json.writeRaw(task->isActive ? "true" : "false");
    json.writeName("numberOfStoredDetections");
    json.writeNumber(detections);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendDiagnosticRoutes::getDiagnosticTaskDetails(const HttpRequest& request, HttpRequestBodyView,
                                                             const jwt::Token& token)
{
    if (!m_collaborators.rulesChanged)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    std::int32_t taskId = 0;
    if (!diagnostic_archive_detail::readTaskId(request, taskId))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::shared_ptr<da::IDiagnosticTasksData> data = m_data.createData<da::IDiagnosticTasksData>(token);
    const std::optional<boost::uuids::uuid> analysis = data->getDiagnosticTaskAnalysisUuid(taskId);
    if (!analysis)
        return replyForErrorCode(utils::ErrorCode::Internal);

    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("analysisUuid");
    json.writeString(utils::toUuidString(*analysis));
    // The user who may manage the rule's task is the one who opens its archive.
    json.writeName("archivePassword");
    json.writeString(m_collaborators.archivePassword());
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendDiagnosticRoutes::disableRuleDiagnosticTask(const HttpRequest& request, HttpRequestBodyView,
                                                              const jwt::Token& token)
{
    if (!m_collaborators.rulesChanged)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    std::int32_t taskId = 0;
    if (!diagnostic_archive_detail::readTaskId(request, taskId))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    m_data.createData<da::IDiagnosticTasksData>(token)->disableDiagnosticTask(taskId);
    return afterDiagnosticTaskChange();
}

HttpReply FrontendDiagnosticRoutes::deleteRuleDiagnosticTask(const HttpRequest& request, HttpRequestBodyView,
                                                             const jwt::Token&)
{
    if (!m_collaborators.rulesChanged)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    std::int32_t taskId = 0;
    if (!diagnostic_archive_detail::readTaskId(request, taskId))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::shared_ptr<da::IDiagnosticTasksData> data = m_data.createDefaultLanguageData<da::IDiagnosticTasksData>();
    // In this order: a failure throws, so a task that could not be unlinked keeps its data.
    data->disableDiagnosticTask(taskId);
    data->removeDiagnosticTaskFromRule(taskId);
    data->purgeDiagnosticTaskData(taskId);
    return afterDiagnosticTaskChange();
}

std::optional<std::filesystem::path> FrontendDiagnosticRoutes::createDiagnosticReportArchive(std::int32_t taskId)
{
    if (!m_collaborators.rulesChanged)
        return std::nullopt;
    std::optional<std::string> report;
    std::optional<boost::uuids::uuid> analysis;
    std::optional<int> ruleId;
    std::string ruleBody;
    std::vector<std::pair<da::Exclusion, std::string>> exclusions;
    try
    {
        const auto [tasks, rules, families] =
            m_data.createDefaultLanguageData<da::IDiagnosticTasksData, da::IStoredRulesData, da::IAlarmFloodData>();
        report = tasks->getDiagnosticReportContent(taskId);
        if (!report)
            return std::nullopt;
        analysis = tasks->getDiagnosticTaskAnalysisUuid(taskId);
        if (!analysis)
            return std::nullopt;
        ruleId = tasks->getRuleAssociatedToDiagnosticTask(taskId);
        if (!ruleId)
            return std::nullopt;
        std::optional<std::string> body = rules->getRuleBody(*ruleId);
        if (!body)
            return std::nullopt;
        const std::optional<std::int32_t> family = families->getRuleFamilyIdFromRuleId(*ruleId);
        if (!family)
            return std::nullopt;
        ruleBody = std::move(*body);
        exclusions = rules->getExclusionsForRule(*family, false);
    }
    catch (const std::exception& e)
    {
        m_context.reporting().error("Failed reading report of diagnostic task {}. {}", taskId,
                                    exceptionTextForLog(e.what()));
        return std::nullopt;
    }

    // Only the UUID and numbers go into names.
    const std::string analysisText = diagnostic_archive_detail::safeNamePart(utils::toUuidString(*analysis));
    std::optional<PrivateWorkFolder> folder;
    try
    {
        folder.emplace(m_collaborators.temporaryRoot);
        const std::filesystem::path archivePath =
            folder->path() / fmt::format("Diagnostic_Report_{}.zip", analysisText);
        ZipArchiveFile archive(archivePath, m_collaborators.archivePassword());
        archive.addEntry(fmt::format("Diagnostic_Report_Body_{}.txt", analysisText), *report);
        archive.addEntry(fmt::format("Rule_Body_{}.txt", analysisText), ruleBody);
        for (const auto& [exclusion, body] : exclusions)
            archive.addEntry(fmt::format("Exclusion_Body_{}_{}.txt", analysisText, exclusion.id), body);
        archive.close();
        folder->keep();
        return archivePath;
    }
    catch (const std::exception& e)
    {
        m_context.reporting().error("Failed creating report. {}", exceptionTextForLog(e.what()));
        return std::nullopt;
    }
}

HttpReply FrontendDiagnosticRoutes::getDiagnosticReportArchive(const HttpRequest& request, HttpRequestBodyView,
                                                               const jwt::Token&)
{
    std::int32_t taskId = 0;
    if (!diagnostic_archive_detail::readTaskId(request, taskId))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::optional<std::filesystem::path> archivePath = createDiagnosticReportArchive(taskId);
    if (!archivePath)
        return replyForErrorCode(utils::ErrorCode::Internal);
    std::ifstream in(*archivePath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The folder goes as soon as the archive is in memory, whatever happens next.
    PrivateWorkFolder::remove(archivePath->parent_path());
    if (!in.good() && !in.eof())
        return replyForErrorCode(utils::ErrorCode::Internal);
    return HttpReply::attachmentReply(archivePath->filename().string(), std::move(bytes), false);
}

}  // namespace web
