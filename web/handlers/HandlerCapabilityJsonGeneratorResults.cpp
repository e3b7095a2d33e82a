// The results half of the grid capability: serializers, page sessions, single objects, cancellation.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/json/JsonObject.h"
#include "common/utils/TypedUuid.h"
#include "db/Connection.h"
#include "db/manager/IConnectionManager.h"
#include "web/grid/CsvExporter.h"
#include "web/grid/DbResultCsvSerializer.h"
#include "web/grid/DbResultJsonSerializer.h"
#include "web/grid/DbResultTotalCountSerializer.h"
#include "web/grid/JsonGeneratorQueryWrapper.h"
#include "web/grid/QueryResultSummary.h"
#include "web/grid/RunningRequestsRegistry.h"
#include "web/grid/SessionKey.h"
#include "web/grid/SingleDbResultJsonSerializer.h"
#include "web/grid/postprocessors/AuditNotesSerializationPostProcessor.h"
#include "web/grid/postprocessors/DetailLinkSerializationPostProcessor.h"
#include "web/grid/postprocessors/EffectiveActionsPostProcessor.h"
#include "web/grid/postprocessors/JsonParamsSource.h"
#include "web/grid/postprocessors/StringifyEnumSerializationPostProcessor.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/Paging.h"
#include "web/handlers/RequestJsonBody.h"

namespace web::handler_grid_results_detail
{

using PostProcessorFactory =
    std::function<std::unique_ptr<serialization_pp::ISerializationPostProcessor>(const utils::JsonValuePtr&)>;

// Built once, on first use, and only read afterwards; keyed in byte order of the names.
const std::map<std::string, PostProcessorFactory>& postProcessorFactories()
{
    // The language lets only one thread initialise this static while others wait, so requests
    // arriving together share one map without a lock of their own.
    static const std::map<std::string, PostProcessorFactory> factories = {
        {"auditNotes",
         [](const utils::JsonValuePtr& parameters) {
             return std::make_unique<serialization_pp::AuditNotesSerializationPostProcessor>(
                 serialization_pp::JsonParamsSource(parameters));
         }},
        {"detailLink",
         [](const utils::JsonValuePtr& parameters) {
             return std::make_unique<serialization_pp::DetailLinkSerializationPostProcessor>(
                 serialization_pp::JsonParamsSource(parameters));
         }},
        {"effectiveActions",
         [](const utils::JsonValuePtr&) {
             // Takes no settings: whatever value the request puts under this name is ignored, and
             // the presence of the name alone adds the processor.
             return std::make_unique<serialization_pp::EffectiveActionsPostProcessor>();
         }},
        {"stringifyEnum",
         [](const utils::JsonValuePtr& parameters) {
             return std::make_unique<serialization_pp::StringifyEnumSerializationPostProcessor>(
                 serialization_pp::JsonParamsSource(parameters));
         }},
    };
    return factories;
}

// A missing request, a missing member and a JSON null all give an empty list. Any other value goes
// to asStringVector, which has to cope with the wrong type.
std::vector<std::string> frontendFields(const utils::JsonValuePtr& gridRequest)
{
    if (!gridRequest)
        return {};
    const utils::JsonValuePtr fields = gridRequest->asObject().find("frontendFields");
    if (!fields || fields->isNull())
        return {};
    return fields->asStringVector();
}

bool asksForCsv(const utils::JsonValuePtr& gridRequest)
{
    // This check also lets makeSerializer use gridRequest without testing it again once the answer
    // is true.
    if (!gridRequest)
        return false;
    const utils::JsonValuePtr csv = gridRequest->asObject().find("csv");
    return csv && csv->asBool();
}

}  // namespace web::handler_grid_results_detail

namespace web
{

// Walks the factory table and looks each name up in the request, not the other way round. A name
// the table doesn't know is therefore skipped without an error, and a request listing
// stringifyEnum before auditNotes still gets auditNotes first. A null pointer and a JSON null both
// give an empty list.
HandlerCapabilityJsonGenerator::PostProcessors
HandlerCapabilityJsonGenerator::makePostProcessors(const utils::JsonValuePtr& postProcessors)
{
    PostProcessors made;
    if (!postProcessors || postProcessors->isNull())
        return made;
    const utils::JsonObject& members = postProcessors->asObject();
    // The table's order, which is the byte order of the names, whatever order the request wrote them in.
    for (const auto& [name, factory] : handler_grid_results_detail::postProcessorFactories())
        if (const utils::JsonValuePtr parameters = members.find(name))
            made.push_back(factory(parameters));
    return made;
}

// An empty optional compares unequal to both states, so a task the exporter gives no state for
// counts as not unfinished, just like one in any state other than Queued or Running.
bool HandlerCapabilityJsonGenerator::isExportUnfinished(const boost::uuids::uuid& task) const
{
    const std::optional<json_generator::CsvExporter::State> state = m_parts.csvExporter.state(task);
    return state == json_generator::CsvExporter::State::Queued || state == json_generator::CsvExporter::State::Running;
}

// Uses the same directory, reporting and exporter as a CSV grid request, but with no
// post-processors and no field list, because no grid request is at hand here.
std::shared_ptr<json_generator::DbResultCsvSerializer> HandlerCapabilityJsonGenerator::makeDownloadSerializer() const
{
    return std::make_shared<json_generator::DbResultCsvSerializer>(m_parts.downloadsDirectory, PostProcessors{},
                                                                   std::vector<std::string>{}, m_parts.reporting,
                                                                   m_parts.csvExporter);
}

// Picks the output form, and the order of the tests decides: CSV wins over a total count, so a
// request asking for both gets the CSV serializer. JSON is the fallback and also serves a null
// request. Post-processors are built only for CSV.
std::shared_ptr<json_generator::DbResultSerializer>
HandlerCapabilityJsonGenerator::makeSerializer(const utils::JsonValuePtr& gridRequest) const
{
    std::vector<std::string> fields = handler_grid_results_detail::frontendFields(gridRequest);
    if (handler_grid_results_detail::asksForCsv(gridRequest))
    {
        const utils::JsonValuePtr postProcessors = gridRequest->asObject().find("postProcessors");
        return std::make_shared<json_generator::DbResultCsvSerializer>(
            m_parts.downloadsDirectory, makePostProcessors(postProcessors), std::move(fields), m_parts.reporting,
            m_parts.csvExporter);
    }
    // A total count has no use for the field list, so the fields read above are dropped on this
    // path.
    if (gridRequest && isTotalCountRequest(gridRequest))
        return std::make_shared<json_generator::DbResultTotalCountSerializer>();
    return std::make_shared<json_generator::DbResultJsonSerializer>(std::move(fields), m_parts.virtualUsers);
}

HttpReply HandlerCapabilityJsonGenerator::produceCancellableResult(const HttpRequest& request, ESqlStatement query,
                                                                   utils::JsonValuePtr gridRequest,
                                                                   const jwt::Token::UserUuid& user,
                                                                   const jwt::Token& token,
                                                                   json_generator::JGInputFilters inputs) const
{
    std::optional<boost::uuids::uuid> requestId;
    // When getUuidArgument returns false the id stays empty, and the query still runs; the
    // registry scope is simply given no id.
    if (boost::uuids::uuid parsed{}; request.getUuidArgument(parsed, "X-Request-ID"))
        requestId = parsed;
    // Registered before anything is built, erased on every way out; the owner is the caller, so that no
    // one else can stop the list.
    const RunningRequestsRegistry::Scope running(m_parts.runningRequests, requestId, token.getUserUuid());
    // Paging and the serializer both read gridRequest, so they have to come before the last
    // statement, which moves it away.
    const Paging paging = getPaging(request, gridRequest);
    inputs.add(json_generator::input::Range{paging.offset, paging.count});
    std::shared_ptr<json_generator::DbResultSerializer> serializer = makeSerializer(gridRequest);
    return produceResultUsingSession(std::move(serializer), query, std::move(gridRequest), user, token,
                                     std::move(inputs));
}

// Doesn't run the query itself: it packs the work into a producer and lets the serializer's
// makeReply decide when and where to call it. One path thus serves JSON, total counts and CSV
// exports.
HttpReply HandlerCapabilityJsonGenerator::produceResultUsingSession(
    std::shared_ptr<json_generator::DbResultSerializer> serializer, ESqlStatement query,
    utils::JsonValuePtr gridRequest, const jwt::Token::UserUuid& user, const jwt::Token& token,
    json_generator::JGInputFilters inputs) const
{
    // Worked out now, while the user reference is certainly valid, and copied into the producer.
    // The session key built there pairs this id with the token's user, so the same id under two
    // users gives two different pairs.
    const boost::uuids::uuid sessionId = getSessionId(gridRequest, user);
    if (gridRequest)
        inputs.add(json_generator::input::GridRequest{gridRequest});
    std::string name = gridQueryName(query);

    // The CSV serializer runs the producer later on the exporter's thread: it owns all it needs.
    auto produce = [this, name = std::move(name), gridRequest, sessionId, inputs = std::move(inputs), serializer,
                    token]() -> std::string {
        // Taken inside the producer so that an export waiting for its turn holds no connection.
        const std::shared_ptr<dbc::Connection> connection = m_parts.connections.getConnection(3);
        // The generator gets the serializer by reference along with the query, so makeBody may
        // only be called after this returns, with the summary it gave.
        const json_generator::QueryResultSummary summary = m_parts.generator.generator().produceWithSession(
            *serializer, name, *connection, inputs, token.getUserUuid(), SessionKey{sessionId, token.getUserUuid()},
            getSessionContextVariant(gridRequest));
        return serializer->makeBody(summary);
    };
    // The producer has its own shared_ptr to the serializer, which keeps the object alive after
    // this method's pointer is gone.
    return serializer->makeReply(std::move(produce));
}

// The counterpart of produceResultUsingSession for one object: no grid request, no paging and no
// session key. It creates an engine directly and does the select and the fetch in a single call.
// The user is copied into the producer, so the producer doesn't depend on the caller's reference.
HttpReply HandlerCapabilityJsonGenerator::produceSingleObject(ESqlStatement query, const jwt::Token::UserUuid& user,
                                                              json_generator::JGInputFilters inputs) const
{
    auto serializer = std::make_shared<json_generator::SingleDbResultJsonSerializer>();
    auto produce = [this, name = gridQueryName(query), inputs = std::move(inputs), serializer, user]() -> std::string {
        const std::shared_ptr<dbc::Connection> connection = m_parts.connections.getConnection(3);
        // Declared after the connection on purpose to be respected: locals are destroyed in
        // reverse order, so the engine goes before the connection it was created on.
        const std::unique_ptr<json_generator::JsonGeneratorEngine> engine =
            m_parts.generator.generator().createEngine(name, *connection, inputs, user);
        engine->selectIntoSessionAndFetch(*serializer);
        // The summary is a constant, not a count taken from the fetch, so its values are the same
        // for every object.
        return serializer->makeBody(json_generator::QueryResultSummary{1, true, std::nullopt, false});
    };
    return serializer->makeReply(std::move(produce));
}

}  // namespace web
