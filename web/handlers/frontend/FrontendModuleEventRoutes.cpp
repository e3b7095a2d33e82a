/*
 * Serves the stored events of one module on one computer, either as a page of actions in the reply
 * or as a file that a background job writes. Both ways first resolve the module and the computer
 * from the URI and check that the caller may see the computer, then narrow the events with the
 * same pair of filters. The two download routes differ only in the writer they pass to their
 * shared method. A route whose collaborator is absent answers Unavailable before it reads the
 * request.
 */
#include "web/handlers/frontend/FrontendModuleEventRoutes.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "db/access/IProcessesData.h"
#include "db/access/ProcessRecords.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "events/export/FileWriterBase.h"
#include "events/export/SequenceStreamWriter.h"
#include "events/export/SequenceWriter.h"
#include "events/stored/EventFilterSet.h"
#include "events/stored/GroupEventFilter.h"
#include "events/stored/IStoredEventsSource.h"
#include "events/stored/ModuleEventFilter.h"
#include "events/stored/PathEventFilter.h"
#include "events/stored/RangeEventFilter.h"
#include "events/stored/StoredEventsAccess.h"
#include "web/auth/Token.h"
#include "web/grid/DbResultCsvSerializer.h"
#include "web/handlers/ActionsPage.h"
#include "web/handlers/EventFilterRequest.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/IEventFilterRuleWriterFactory.h"
#include "web/handlers/Paging.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

namespace
{

// The module and the computer an events route names: InvalidInput for ids beyond range (the route matched
// digits only), Forbidden for a group or a computer the caller may not see.
std::optional<utils::ErrorCode> readModuleOnComputer(const HttpRequest& request, const FrontendRouteContext& context,
                                                     const jwt::Token& token, std::int64_t& moduleId,
                                                     groups::INodePtr& computer)
{
    // The computer id is 32 bits wide and the module id 64, so 3000000000 can be read as "MODULE"
    // but is refused as "MACHINE".
    std::int32_t computerId = 0;
    if (!request.getUriArgumentInt64(moduleId, "MODULE") || !request.getUriArgument(computerId, "MACHINE"))
        return utils::ErrorCode::InvalidInput;
    computer = context.access().groups.findById(computerId);
    // The null test has to come first, as the other two use the node. An unknown id, a group and a
    // hidden computer share one code, so the reply does not tell the caller which it was.
    if (!computer || computer->isGroup() || !context.canSeeNode(computer, token))
        return utils::ErrorCode::Forbidden;
    // Only this return vouches for both outputs. On a refusal moduleId may already be set and
    // computer may hold a node the caller must not see, so callers leave before using either.
    return std::nullopt;
}

}  // namespace

FrontendModuleEventRoutes::FrontendModuleEventRoutes(const FrontendRouteContext& context, Data data,
                                                     Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

HttpReply FrontendModuleEventRoutes::moduleModifications(const HttpRequest& request, HttpRequestBodyView body,
                                                         const jwt::Token& token)
{
    const auto timing = m_context.startTiming("moduleModifications");
    if (!m_collaborators.storedEvents)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    // The null result must be caught before getPaging, which takes the parsed body as well as the
    // request.
    const utils::JsonValuePtr json = parseJsonBody(body);
    if (!json)
    {
        m_context.reporting().info("Cannot get module modifications. Empty request was received");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const Paging paging = getPaging(request, json);
    std::int64_t moduleId = 0;
    groups::INodePtr computer;
    if (const std::optional<utils::ErrorCode> refusal =
            readModuleOnComputer(request, m_context, token, moduleId, computer))
        return replyForErrorCode(*refusal);
    const std::shared_ptr<da::IProcessesData> data = m_data.createData<da::IProcessesData>(token);

    // A single computer is a node of the group tree, so the group filter takes it directly;
    // together with the module filter it limits the page to this module on this computer.
    return actionsPageReply(
        *m_collaborators.storedEvents, paging, json,
        {std::make_shared<da::GroupEventFilter>(computer), std::make_shared<da::ModuleEventFilter>(moduleId)}, *data);
}

HttpReply FrontendModuleEventRoutes::moduleRawEvents(const HttpRequest& request, HttpRequestBodyView,
                                                     const jwt::Token& token)
{
    // These settings shape the text dump only; the event-filter route gets its writer from a
    // factory and passes none.
    events::SequenceStreamWriter::Settings settings;
    settings.withTimestamps = true;
    settings.withProcessKeys = true;
    return processModuleEvents(request, token,
                               std::make_shared<events::SequenceWriter>(m_context.reporting(), settings));
}

HttpReply FrontendModuleEventRoutes::moduleEventsFilter(const HttpRequest& request, HttpRequestBodyView,
                                                        const jwt::Token& token)
{
    // Tested here because the factory is used to build the argument of the shared method; that
    // method tests storedEvents itself.
    if (!m_collaborators.eventFilterRules)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    return processModuleEvents(request, token, m_collaborators.eventFilterRules->makeWriter(m_context.reporting()));
}

// Answers every refusal within the request and leaves the reading and writing to the job. The
// writer is shared, not unique, because the job is a std::function, which needs captures that can
// be copied.
HttpReply FrontendModuleEventRoutes::processModuleEvents(const HttpRequest& request, const jwt::Token& token,
                                                         std::shared_ptr<events::FileWriterBase> writer)
{
    if (!m_collaborators.storedEvents)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    std::int64_t moduleId = 0;
    groups::INodePtr computer;
    if (const std::optional<utils::ErrorCode> refusal =
            readModuleOnComputer(request, m_context, token, moduleId, computer))
        return replyForErrorCode(*refusal);

    // No range: the file holds every stored event of the module there.
    auto filters = std::make_shared<da::EventFilterSet>();
    // The same two filters as in moduleModifications, so the download covers the module and
    // computer of the paged list, without its paging.
    filters->add(std::make_shared<da::GroupEventFilter>(computer));
    filters->add(std::make_shared<da::ModuleEventFilter>(moduleId));

    // One serializer serves both sides: the job asks it for the file path and the reply is made
    // from it, so both refer to the same download.
    const std::shared_ptr<json_generator::DbResultCsvSerializer> serializer = m_context.grid().makeDownloadSerializer();
    // The source and the reporting are captured by reference, so the job does not keep them alive:
    // both must outlive the export, which can still run after the request has ended.
    events::IStoredEventsSource& source = *m_collaborators.storedEvents;
    IReporting& reporting = m_context.reporting();
    // Runs on the exporter's thread, apart from the request: it keeps the writer, the filters and the
    // serializer alive, and reads on that thread's own connection. Whatever escapes is the exporter's to log.
    std::function<std::string()> job = [serializer, writer = std::move(writer), filters, &source, &reporting] {
        const std::filesystem::path file = serializer->exportFile();
        // With an error code the call does not throw, and a directory that already exists is no
        // error. A real failure shows up when the writer opens the file below.
        std::error_code ignored;
        std::filesystem::create_directory(file.parent_path(), ignored);
        // The open has logged why; the export then ends as failed, not as a download without its file.
        if (!writer->open(file, true))
            throw std::runtime_error("The module events download file cannot be created");
        // Capturing by reference is enough here, as the callback's result is needed before read
        // can return.
        const bool read = source.read([&](da::StoredEventsAccess& events) {
            return events.readEventsWithDefaults(*writer, nullptr, *filters, {});
        });
        // Unlike a failed open, an incomplete read does not throw: it is logged, and the job still
        // flushes what was written and ends normally.
        if (!read)
            reporting.info("Reading events did not complete");
        // Flushed before the job returns, so that the end of the job does not come ahead of output
        // still held in the writer.
        writer->flush();
        return std::string();
    };
    return serializer->makeReply(std::move(job));
}

}  // namespace web
