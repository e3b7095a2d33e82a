/*
 * Answers requests about one alarm: its page with the rule's texts, the objects it relates to, its
 * remediation facts, and a link by UUID that ends in a redirect to the console. Access is decided
 * by the alarm's computer, which is known only from the alarm's own data, so each path reads the
 * alarm first and calls canSeeComputer before anything goes into a reply. The remediation route
 * and the UUID link share readAlarmRemediation for lookup, access check and event summary. The
 * UUID link has no token from a login, so it must exchange the link's one-time token before it
 * looks up the alarm. Refusals are returned as error replies, except for missing rule bodies,
 * which throw a DomainError.
 */
#include "web/handlers/frontend/FrontendAlarmDetailRoutes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/errors/DomainError.h"
#include "common/errors/ErrorCode.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/TextConversion.h"
#include "common/utils/TextEscaping.h"
#include "db/access/Alarm.h"
#include "db/access/AlarmRelatedObjectsInfo.h"
#include "db/access/GenericObjectInfo.h"
#include "db/access/IAlarmDashboardsData.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/IAlarmLookupsData.h"
#include "db/access/IAlarmObjectsData.h"
#include "db/access/IIncidentGraphData.h"
#include "db/access/IProcessesData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/RemediationInfo.h"
#include "db/access/Rule.h"
#include "db/access/RulesContentRecords.h"
#include "db/groups/INode.h"
#include "events/incidents/IncidentGraphWriter.h"
#include "events/incidents/ObjectsInfoResolution.h"
#include "events/incidents/RelatedObjectWriters.h"
#include "events/stored/IStoredEventsSource.h"
#include "events/stored/StoredEventsAccess.h"
#include "web/api/ApiError.h"
#include "web/api/QueryParameters.h"
#include "web/api/ServerBaseUrl.h"
#include "web/auth/AuthenticationInfo.h"
#include "web/auth/AuthenticationProvider.h"
#include "web/auth/Token.h"
#include "web/auth/TokenProviderError.h"
#include "web/handlers/ConsoleLinks.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/IRuleBodyReader.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/serialization/DetectionWriters.h"

namespace web
{

namespace
{

// Whether the user may see the computer: its node exists and passes the frame's access rule.
bool canSeeComputer(const HandlerAccessContext& access, std::int32_t computerId, const jwt::Token::UserUuid& user)
{
    // A null node must end the test before the checker is handed it. The callers answer Forbidden
    // for both results, so a computer without a node looks the same as one the user may not see.
    const groups::INodePtr node = access.groups.findById(computerId);
    return node && access.checkerFor(user).canAccessObject(node);
}

// Turns the optional collaborator into a reference and throws when there is none, so callers can
// use the result inside an expression. Call it only where a rule body is really needed: getAlarm
// does so for rule alarms alone, which keeps the other alarms readable without a reader.
const IRuleBodyReader& ruleBodiesOf(const IRuleBodyReader* ruleBodies)
{
    if (!ruleBodies)
        throw utils::DomainError(utils::ErrorCode::Unavailable, "The rule bodies are not set up");
    return *ruleBodies;
}

// A link value as the user meant it: percent-decoded. Nothing when it cannot be decoded or holds a line
// break, which could only serve to split the header the value ends up in.
std::optional<std::string> linkValue(const std::string& raw)
{
    // Decoding has to come before the search: in "en%0D%0AX" the raw text holds no line break, the
    // decoded one does.
    std::optional<std::string> decoded = utils::urlDecode(raw);
    if (!decoded || decoded->find_first_of("\r\n") != std::string::npos)
        return std::nullopt;
    return decoded;
}

// The query of the request target as it came, from its '?' on: the route's capture is decoded already,
// and an encoded '&' or '=' inside a value must stay part of that value.
std::string_view rawQuery(const HttpRequest& request)
{
    // The view points into the request's own text, so the result is usable only as long as the
    // request lives.
    std::string_view uri = request.uri;
    const auto question = uri.find('?');
    if (question == std::string_view::npos)
        return {};
    // Drops the path but keeps the '?', and the next line cuts a fragment off:
    // "/FRONTEND/ALARMBYUUID/ab?ott=x#top" gives "?ott=x". Without a '#' the find returns npos and
    // substr keeps the whole rest.
    uri.remove_prefix(question);
    return uri.substr(0, uri.find('#'));
}

// Copies the headers into the list of pairs that buildServerBaseUrl is called with, in the order
// in which the request holds them.
std::vector<std::pair<std::string, std::string>> headerPairs(const HttpRequest& request)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [name, value] : request.headers)
        pairs.emplace_back(name, value);
    return pairs;
}

// The remediation facts of an alarm on a computer the caller may see, with the summary of its detected event
// and the body of the rule that raised it; or why there are none.
std::optional<utils::ErrorCode> readAlarmRemediation(const FrontendRouteContext& context,
                                                     events::IStoredEventsSource* storedEvents,
                                                     da::IAlarmLookupsData& data, std::int32_t alarmId,
                                                     const jwt::Token& token, da::RemediationInfo& info,
                                                     std::string& body)
{
    // The computer to check is part of this row, so an unknown alarm is reported as NotFound
    // before any access check can be made.
    std::optional<da::AlarmRemediation> remediation = data.getAlarmRemediationInfo(alarmId);
    if (!remediation)
        return utils::ErrorCode::NotFound;
    // Both outputs are filled before the access check, so they hold data even when a refusal
    // follows. Callers may use them only when no error code comes back.
    info = std::move(remediation->info);
    body = std::move(remediation->ruleDefinition);
    if (!canSeeComputer(context.access(), info.computerId, token.getUserUuid()))
        return utils::ErrorCode::Forbidden;
    if (!storedEvents)
        return utils::ErrorCode::Unavailable;
    // The id is copied out because the call below is also handed info.event, the object that holds
    // it.
    const std::int64_t eventId = info.event.id;
    if (!storedEvents->read(
            [&](da::StoredEventsAccess& events) { return events.readEventSummary(eventId, info.event); }))
    {
        context.reporting().info("Cannot handle request while getting remediation info");
        return utils::ErrorCode::Internal;
    }
    // An empty result means success here; a value is the reason for the refusal.
    return std::nullopt;
}

}  // namespace

// The context is kept by reference and the collaborators are plain pointers that are not deleted
// here, so what they point to must outlive this object.
FrontendAlarmDetailRoutes::FrontendAlarmDetailRoutes(const FrontendRouteContext& context, Data data,
                                                     Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

// Reads the alarm together with its event, checks the computer, and for a rule's alarm then lays
// the rule's texts over what was read. Texts stored in the database win over those in the rule
// body.
HttpReply FrontendAlarmDetailRoutes::getAlarm(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token)
{
    const auto timing = m_context.startTiming("getAlarm");
    std::int32_t alarmId = 0;
    // The route's pattern admits digits of any length, so a number too large for 32 bits, such as
    // 99999999999, gets as far as this and is refused as malformed.
    if (!request.getUriArgument(alarmId, "ALARM"))
    {
        m_context.reporting().info("Cannot handle request while getting alarm");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    // The alarm's event is rendered as text by the stored-event reader.
    if (!m_collaborators.storedEvents)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    const auto [details, storedRules] = m_data.createData<da::IAlarmDetailsData, da::IStoredRulesData>(token);
    da::Alarm alarm;
    const bool read = m_collaborators.storedEvents->read(
        [&](da::StoredEventsAccess& events) { return events.getAlarmWithEvents(*details, &alarm, alarmId); });
    if (!read)
    {
        m_context.reporting().info("Cannot handle request while getting alarm");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // Has to stay ahead of the rule lookups and the serializer: up to here the alarm has been read
    // but nothing of it has been given to the caller.
    if (!canSeeComputer(m_context.access(), alarm.computerId, token.getUserUuid()))
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    // Rule id 0 stands for an alarm that no rule raised. It skips the whole block and is written
    // with the texts it was read with, and it needs no rule body reader.
    if (alarm.ruleId != 0)
    {
        const std::optional<std::string> body = storedRules->getRuleBody(alarm.ruleId);
        if (!body)
        {
            m_context.reporting().info("Cannot handle request while getting rule body");
            return replyForErrorCode(utils::ErrorCode::Internal);
        }
        // The body is parsed even if the database turns out to hold the description, because its
        // MITRE ids are needed further down and a malformed body ends the request in either case.
        const RuleBodyTexts texts = ruleBodiesOf(m_collaborators.ruleBodies).read(*body);
        if (!texts.wellFormed)
        {
            m_context.reporting().info("Error on position: {} while parsing rule body. Error message: {}",
                                       texts.errorOffset, texts.errorDescription);
            return replyForErrorCode(utils::ErrorCode::Internal);
        }
        // The lookup goes by the rule's guid alone. When it succeeds, all five fields are
        // replaced; the fallback to the body's texts sets four and leaves the category as it was
        // read.
        da::Rule rule;
        rule.guid = alarm.ruleUuid;
        if (details->loadRuleDescriptionFromDatabase(rule))
        {
            alarm.description = rule.description;
            alarm.maliciousCauses = rule.maliciousCauses;
            alarm.benignCauses = rule.benignCauses;
            alarm.recommendedActions = rule.recommendedActions;
            alarm.category = rule.category;
        }
        else
        {
            alarm.description = texts.explanation;
            alarm.maliciousCauses = texts.maliciousCauses;
            alarm.benignCauses = texts.benignCauses;
            alarm.recommendedActions = texts.recommendedActions;
        }
        // The ids in the body only decide whether to ask at all; the names themselves are queried
        // by rule id.
        if (!texts.mitreIds.empty())
        {
            alarm.mitreFields = details->getMitreNames(alarm.ruleId);
        }
    }

    utils::JsonSerializer json(false, "");
    serializeAlarm(json, alarm);
    return HttpReply::jsonReply(200, json.takeText());
}

// Gathers references to the objects first and resolves them to id, kind and name second. A rule's
// alarm gets its references from the incident graph writer, any other alarm from its own row.
HttpReply FrontendAlarmDetailRoutes::getAlarmObjects(const HttpRequest& request, HttpRequestBodyView,
                                                     const jwt::Token& token)
{
    const auto timing = m_context.startTiming("getAlarmObjects");
    std::int32_t alarmId = 0;
    if (!request.getUriArgument(alarmId, "ALARM"))
    {
        m_context.reporting().info("Cannot handle request while getting alarm");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const auto [objectsData, graph, dashboards, processes] =
        m_data.createData<da::IAlarmObjectsData, da::IIncidentGraphData, da::IAlarmDashboardsData, da::IProcessesData>(
            token);
    // The query takes a list of ids and is given just one, so the first row is the alarm. No row
    // means that the alarm is unknown, which this route answers with Internal, not NotFound.
    const std::vector<da::AlarmRelatedObjectsInfo> rows = objectsData->getAlarmObjectsInfo({alarmId});
    if (rows.empty())
    {
        m_context.reporting().info("Cannot handle request while getting alarm");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // Refers into rows, which therefore has to stay unchanged until the reply is built.
    const da::AlarmRelatedObjectsInfo& alarm = rows.front();
    if (!canSeeComputer(m_context.access(), alarm.computer.id, token.getUserUuid()))
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    std::vector<da::GenericObjectInfo> objects;
    if (alarm.ruleId != 0)
    {
        // Tested only inside this branch, so that alarms without a rule still get their objects
        // when there are no stored events.
        if (!m_collaborators.storedEvents)
            return replyForErrorCode(utils::ErrorCode::Unavailable);
        std::vector<da::DbObjectAuxiliaryInfo> references;
        // The writer works on the areas bound at the top of the method and does not get its own,
        // so those must stay alive while it is in use.
        events::IncidentGraphWriter writer(events::IncidentGraphAreas{*graph, *objectsData, *dashboards, *processes},
                                           m_collaborators.storedEvents, m_context.time());
        if (!writer.getAlarmObjects(alarm, &references))
        {
            m_context.reporting().error("Failed to get event related objects for rule alarm, alarmId={}", alarmId);
            return replyForErrorCode(utils::ErrorCode::Internal);
        }
        // One reference that cannot be resolved fails the whole request; no partial list is sent.
        if (!events::resolveObjectsInfo(*objectsData, references, &objects))
        {
            m_context.reporting().error("Invalid object encountered when getting objects for rule alarm, alarmId={}",
                                        alarmId);
            return replyForErrorCode(utils::ErrorCode::Internal);
        }
    }
    else if (!events::resolveObjectsInfo(*objectsData, events::collectAlarmRelatedObjects(alarm), &objects))
    {
        m_context.reporting().error("Invalid object encountered when getting objects for alarm, alarmId={}", alarmId);
        return replyForErrorCode(utils::ErrorCode::Internal);
    }

    utils::JsonSerializer json(false, "");
    // An alarm without related objects is no error: the loop does not run and the reply is an
    // empty array.
    json.beginArray();
    for (const da::GenericObjectInfo& object : objects)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("id");
        json.writeNumber(object.id);
        json.writeName("type");
        json.writeNumber(object.kind);
        json.writeName("name");
        json.writeString(object.name);
        json.endObject();
    }
    json.endArray();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendAlarmDetailRoutes::getAlarmRemediationData(const HttpRequest& request, HttpRequestBodyView,
                                                             const jwt::Token& token)
{
    const auto timing = m_context.startTiming("getAlarmRemediationData");
    std::int32_t alarmId = 0;
    if (!request.getUriArgument(alarmId, "ALARM"))
    {
        m_context.reporting().info("Cannot handle request while getting remediation info");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const std::shared_ptr<da::IAlarmLookupsData> data = m_data.createData<da::IAlarmLookupsData>(token);
    da::RemediationInfo info;
    std::string body;
    // When a code comes back, info and body may be partly filled, so the method has to leave
    // before it uses them.
    if (const std::optional<utils::ErrorCode> refusal =
            readAlarmRemediation(m_context, m_collaborators.storedEvents, *data, alarmId, token, info, body))
        return replyForErrorCode(*refusal);
    // A body that cannot be read names no process: the detected one is offered.
    info.maliciousProcess = ruleBodiesOf(m_collaborators.ruleBodies).read(body).maliciousProcess;

    utils::JsonSerializer json(false, "");
    serializeRemediationInfo(json, info);
    return HttpReply::jsonReply(200, json.takeText());
}

// Works in a fixed order: parse the link, exchange its token, find the alarm, check the user's
// access, fetch a fresh token, redirect. Each step relies on the one before it, and a failure at
// any of them ends the request without a redirect.
HttpReply FrontendAlarmDetailRoutes::getAlarmByUuid(const HttpRequest& request, HttpRequestBodyView)
{
    const auto timing = m_context.startTiming("getAlarmByUuid");
    api_helper::QueryParameters parameters;
    try
    {
        parameters = api_helper::parseQueryParameters(rawQuery(request));
    }
    catch (const api_helper::ApiError&)
    {
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    std::optional<std::string> ott;
    std::optional<std::string> locale;
    // Assigns and tests in one step: a member that is absent passes and leaves the optional empty,
    // while one that is present but cannot be used is refused. Both values are checked before
    // createToken, so a bad locale does not use up the one-time token.
    if (parameters.ott && !(ott = linkValue(*parameters.ott)))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (parameters.locale && !(locale = linkValue(*parameters.locale)))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);

    // The route is reached without the login gate, so the link's one-time token is the only thing that
    // says who follows it. It is used up here; the console gets a fresh one for its own login.
    if (!m_collaborators.authentication)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    // Covers a link without "ott" as well as one with an empty value, and makes the dereference
    // below valid.
    if (!ott || ott->empty())
        return replyForErrorCode(utils::ErrorCode::Unauthenticated);
    AuthenticationProvider& authentication = *m_collaborators.authentication;
    AuthenticationInfo login;
    login.method = TokenLogin{*ott};
    jwt::Token token;
    try
    {
        token = authentication.createToken(login);
    }
    catch (const AuthenticationProvider::Error&)
    {
        return replyForErrorCode(utils::ErrorCode::Unauthenticated);
    }
    catch (const TokenProviderError&)
    {
        return replyForErrorCode(utils::ErrorCode::Unauthenticated);
    }
    // The user's UUID is what the access check further down goes by, so a token that names no user
    // has to end here.
    if (token.text().empty() || token.getUserUuid().uuid().is_nil())
        return replyForErrorCode(utils::ErrorCode::Unauthenticated);

    boost::uuids::uuid alarmUuid{};
    // This data is created without the token, unlike in the other routes; the user comes in only
    // through the token passed to readAlarmRemediation.
    const std::shared_ptr<da::IAlarmLookupsData> data = m_data.createDefaultLanguageData<da::IAlarmLookupsData>();
    // The route's pattern also lets through texts that are no UUID, such as "abc". They end up as
    // the same empty result as an unknown alarm, and both are answered with NotFound.
    const std::optional<std::int32_t> found =
        request.getUuidArgument(alarmUuid, "UUID") ? data->getAlarmByUuid(alarmUuid) : std::nullopt;
    if (!found)
    {
        m_context.reporting().info("Cannot handle request while getting alarm ID by UUID; no matching alarm found.");
        return replyForErrorCode(utils::ErrorCode::NotFound);
    }
    const std::int32_t alarmId = *found;
    // Only the refusal counts for the link; info and body are there because the shared function
    // fills them. The link thereby also depends on the stored events: without them it is answered
    // with 503, although the redirect shows nothing of the event.
    da::RemediationInfo info;
    std::string body;
    if (const std::optional<utils::ErrorCode> refusal =
            readAlarmRemediation(m_context, m_collaborators.storedEvents, *data, alarmId, token, info, body))
        return replyForErrorCode(*refusal);

    // Fetched after the last possible refusal, so that a rejected link yields no new token.
    const std::string freshOtt = authentication.getSsoToken(token);
    // Stays empty without a configuration and is handed to buildConsoleLink like that.
    std::string baseUrl;
    if (m_collaborators.configuration)
    {
        const auto headers = headerPairs(request);
        // The Host the client used when the server answers to that name, else the configured address.
        baseUrl = api_helper::buildServerBaseUrl(*m_collaborators.configuration, 443, headers);
    }
    // An empty fresh token is passed as no token at all, not as an empty value. Alarm 42 gives the
    // page "detection/42".
    const std::string link =
        buildConsoleLink({}, freshOtt.empty() ? std::optional<std::string>() : std::optional<std::string>(freshOtt),
                         locale, "detection/" + std::to_string(alarmId), baseUrl);
    HttpReply reply(302, std::string());
    reply.addHeader("Location", link);
    return reply;
}

}  // namespace web
