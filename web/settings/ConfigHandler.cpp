/*
 * Answers the requests that read, store and remove named configuration values. Each handler takes
 * its input from the request, replies 400 when that is incomplete, and otherwise works through a
 * data object created for the caller's token. Storing has two forms: one pair given as parameters,
 * or many pairs in a JSON body, which is looked at only when neither parameter is present.
 */
#include "web/settings/ConfigHandler.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "db/access/IConfigurationData.h"
#include "web/handlers/HandlerCapabilityTelemetry.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/http/ErrorReplies.h"

namespace web
{

namespace
{

// The caller keeps the sample in a local variable, so it lives until the handler returns; without
// telemetry it is empty.
std::optional<TimingSample> startSample(const HandlerCapabilityTelemetry* telemetry, const char* name)
{
    if (!telemetry)
        return std::nullopt;
    return telemetry->startTimingSample(name);
}

// Keeps absent and empty apart: a parameter found with no text gives an empty string, not nullopt.
std::optional<std::string> parameter(const HttpRequest& request, std::string_view name)
{
    std::string value;
    if (!request.getParameter(value, name))
        return std::nullopt;
    return value;
}

}  // namespace

ConfigHandler::ConfigHandler(IReporting& reporting, const HandlerCapabilityTelemetry* telemetry, Data data)
    : m_reporting(reporting), m_telemetry(telemetry), m_data(std::move(data))
{
}

HttpReply ConfigHandler::getConfigValue(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token)
{
    auto sample = startSample(m_telemetry, "ConfigHandler::getConfigValue");
    const std::optional<std::string> entry = parameter(request, "ENTRY");
    if (!entry)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    std::optional<std::string> value = m_data.createData<da::IConfigurationData>(token)->getConfigValue(*entry);
    // Tests for presence, not for text, so a value that is stored but empty is still a 200 with an
    // empty body.
    if (!value)
        return replyForErrorCode(utils::ErrorCode::NotFound);
    return HttpReply::htmlReply(200, std::move(*value));
}

HttpReply ConfigHandler::setConfigValue(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                        AuditHandler::AuditHelper&)
{
    auto sample = startSample(m_telemetry, "ConfigHandler::setConfigValue");
    const std::optional<std::string> entry = parameter(request, "ENTRY");
    const std::optional<std::string> value = parameter(request, "VALUE");
    if (entry && value)
    {
        m_data.createData<da::IConfigurationData>(token)->setConfigValue(*entry, *value);
        return HttpReply::stockReply(200);
    }
    // Just one of the two is refused, not taken as a sign to read the body: ENTRY without VALUE
    // gives 400 even if valid JSON came along.
    if (entry || value)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);

    // Collected in full first, so a member that throws in the loop below leaves the stored values
    // as they were.
    std::map<std::string, std::string> values;
    try
    {
        const utils::JsonValuePtr object = parseJsonBody(body);
        // Nothing to store is a malformed request like the other refusals.
        if (!object)
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        for (const auto& [name, member] : object->asObject().members())
            values.emplace(name, member->asString());
    }
    catch (const utils::JsonParserError& e)
    {
        // Logged here, where the body text is at hand, then passed on for the caller to turn into
        // a reply.
        m_reporting.error("{}", e.describe("setConfigValue", body.text()));
        throw;
    }
    const std::shared_ptr<da::IConfigurationData> data = m_data.createData<da::IConfigurationData>(token);
    // The map sorts by name, so {"b":"2","a":"1"} stores "a" before "b". An empty object stores
    // nothing and still gives 200.
    for (const auto& [name, text] : values)
        data->setConfigValue(name, text);
    return HttpReply::stockReply(200);
}

HttpReply ConfigHandler::removeConfigValue(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token,
                                           AuditHandler::AuditHelper&)
{
    auto sample = startSample(m_telemetry, "ConfigHandler::removeConfigValue");
    const std::optional<std::string> entry = parameter(request, "ENTRY");
    // Without a name the reply is 400 and no data object is created.
    if (!entry)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    m_data.createData<da::IConfigurationData>(token)->removeConfigValue(*entry);
    return HttpReply::stockReply(200);
}

}  // namespace web
