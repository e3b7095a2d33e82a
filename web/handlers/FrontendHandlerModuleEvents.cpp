// What a module's processes did on one computer, read from the computer's stored events.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "db/access/ActivitySummary.h"
#include "db/access/IDataAccess.h"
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
#include "events/stored/ProcessActionsCollector.h"
#include "events/stored/RangeEventFilter.h"
#include "events/stored/StoredEventsAccess.h"
#include "web/grid/DbResultCsvSerializer.h"
#include "web/handlers/EventFilterRequest.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/FrontendHandler.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityDataAccess.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/IEventFilterRuleWriterFactory.h"
#include "web/handlers/Paging.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/serialization/ModuleWriters.h"

namespace web
{

HttpReply FrontendHandler::moduleModifications(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token)
{
    const auto timing = startTiming("moduleModifications");
    if (!m_services || !m_services->storedEvents)
        return HttpReply::stockReply(503);
    const utils::JsonValuePtr json = parseJsonBody(body);
    if (!json)
    {
        m_reporting.info("Cannot get module modifications. Empty request was received");
        return HttpReply::stockReply(400);
    }
    const Paging paging = getPaging(request, json);
    std::int64_t moduleId = 0;
    std::int32_t computerId = 0;
    // The route matched digits only: ids beyond range are malformed input.
    if (!request.getUriArgumentInt64(moduleId, "MODULE") || !request.getUriArgument(computerId, "MACHINE"))
        return HttpReply::stockReply(400);
    const groups::INodePtr computer = access().groups.findById(computerId);
    if (!computer || computer->isGroup() || !canSeeNode(computer, token))
        return HttpReply::stockReply(403);
    const std::shared_ptr<da::IDataAccess> data = m_data.createDataAccess(token);

    bool withTotalCount = false;
    if (const utils::JsonValuePtr member = json->asObject().find("getTotalCount"))
        withTotalCount = member->asBool();

    da::EventFilterSet filters;
    filters.add(std::make_shared<da::RangeEventFilter>(static_cast<std::uint64_t>(paging.offset),
                                                       static_cast<std::uint64_t>(paging.count), 0));
    filters.add(std::make_shared<da::GroupEventFilter>(computer));
    filters.add(std::make_shared<da::ModuleEventFilter>(moduleId));
    if (const std::optional<LikeFilter> path = readPathFilter(json))
        filters.add(std::make_shared<da::PathEventFilter>(path->pattern, path->like));

    da::ActivitySummary actions;
    std::uint64_t totalCount = 0;
    const bool read = m_services->storedEvents->read([&](da::StoredEventsAccess& events) {
        return da::getActions(
            events, actions, withTotalCount ? &totalCount : nullptr, filters, {},
            [&data](da::Process* process, std::int64_t id) { return data->getProcessBasics(process, id); });
    });
    if (!read)
        return HttpReply::stockReply(500);

    utils::JsonSerializer reply(false, "");
    reply.beginObject();
    reply.writeName("totalCount");
    reply.writeNumber(totalCount);
    reply.writeName("actions");
    serializeActivitySummary(reply, actions);
    reply.endObject();
    return HttpReply::jsonReply(200, reply.takeText());
}

HttpReply FrontendHandler::moduleRawEvents(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token)
{
    events::SequenceStreamWriter::Settings settings;
    settings.withTimestamps = true;
    settings.withProcessKeys = true;
    return processModuleEvents(request, token, std::make_shared<events::SequenceWriter>(m_reporting, settings));
}

HttpReply FrontendHandler::moduleEventsFilter(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token)
{
    if (!m_services || !m_services->eventFilterRules)
        return HttpReply::stockReply(503);
    return processModuleEvents(request, token, m_services->eventFilterRules->makeWriter(m_reporting));
}

HttpReply FrontendHandler::processModuleEvents(const HttpRequest& request, const jwt::Token& token,
                                               std::shared_ptr<events::FileWriterBase> writer)
{
    if (!m_services || !m_services->storedEvents)
        return HttpReply::stockReply(503);
    std::int64_t moduleId = 0;
    std::int32_t computerId = 0;
    // The route matched digits only: ids beyond range are malformed input.
    if (!request.getUriArgumentInt64(moduleId, "MODULE") || !request.getUriArgument(computerId, "MACHINE"))
        return HttpReply::stockReply(400);
    const groups::INodePtr computer = access().groups.findById(computerId);
    if (!computer || computer->isGroup() || !canSeeNode(computer, token))
        return HttpReply::stockReply(403);

    // No range: the file holds every stored event of the module there.
    auto filters = std::make_shared<da::EventFilterSet>();
    filters->add(std::make_shared<da::GroupEventFilter>(computer));
    filters->add(std::make_shared<da::ModuleEventFilter>(moduleId));

    const std::shared_ptr<json_generator::DbResultCsvSerializer> serializer = grid().makeDownloadSerializer();
    IStoredEventsSource& source = *m_services->storedEvents;
    IReporting& reporting = m_reporting;
    // Runs on the exporter's thread, apart from the request: it keeps the writer, the filters and the
    // serializer alive, and reads on that thread's own connection. Whatever escapes is the exporter's to log.
    std::function<std::string()> job = [serializer, writer = std::move(writer), filters, &source, &reporting] {
        const std::filesystem::path file = serializer->exportFile();
        std::error_code ignored;
        std::filesystem::create_directory(file.parent_path(), ignored);
        // The open has logged why; the export then ends as failed, not as a download without its file.
        if (!writer->open(file, true))
            throw std::runtime_error("The module events download file cannot be created");
        const bool read = source.read([&](da::StoredEventsAccess& events) {
            return events.readEventsWithDefaults(*writer, nullptr, *filters, {});
        });
        if (!read)
            reporting.info("Reading events did not complete");
        writer->flush();
        return std::string();
    };
    return serializer->makeReply(std::move(job));
}

}  // namespace web
