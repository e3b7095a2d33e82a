#include "console/legacy/TALISOBrokwire.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <exception>
#include <regex>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonEscape.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "console/audit/AuditMessageBuilder.h"

namespace
{

const char* const kSimpleResponse = "Taliso.Brokwire.SimpleResponse";
const char* const kLoginRequest = "Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginRequest";
const char* const kLoginResponse = "Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginResponse";
const char* const kRenewRequest =
    "Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcRenewSessionTokenRequest";
const char* const kRenewResponse =
    "Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcRenewSessionTokenResponse";

// Builds one object's text with members in the order they are added.
class Members
{
public:
    Members& string(const char* name, const std::string& value)
    {
        return raw(name, "\"" + jsonEscaped(value) + "\"");
    }
    Members& boolean(const char* name, bool value) { return raw(name, value ? "true" : "false"); }
    Members& number(const char* name, std::int64_t value) { return raw(name, std::to_string(value)); }
    Members& raw(const char* name, const std::string& value)
    {
        if (!m_text.empty())
            m_text += ',';
        m_text += "\"" + jsonEscaped(name) + "\": " + value;
        return *this;
    }
    std::string text() const { return "{" + m_text + "}"; }

private:
    std::string m_text;
};

// The object under the reply type's member; throws when the text is not JSON or lacks the member.
JsonValuePtr replyBody(const char* text, const char* type)
{
    if (text == nullptr)
        throw std::runtime_error("no reply");
    JsonValuePtr root = JsonValue::parseTextShared(text, true);
    JsonValuePtr body = root->asObject().find(type);
    if (!body || !body->isObject())
        throw std::runtime_error("reply of another type");
    return body;
}

bool requiredBool(const JsonValuePtr& body, const char* name)
{
    const JsonValuePtr member = body->asObject().find(name);
    if (!member)
        throw std::runtime_error("missing member");
    return member->asBool();
}

std::optional<std::string> optionalString(const JsonValuePtr& body, const char* name)
{
    const JsonValuePtr member = body->asObject().find(name);
    if (!member)
        return std::nullopt;
    return member->asString();
}

std::string requiredString(const JsonValuePtr& body, const char* name)
{
    std::optional<std::string> text = optionalString(body, name);
    if (!text)
        throw std::runtime_error("missing member");
    return *text;
}

boost::uuids::uuid readUuidObject(const JsonValuePtr& value)
{
    const std::string text = requiredString(value, "uuid");
    if (text.empty())
        return {};
    return boost::uuids::string_generator()(text);  // throws on a text that is not a UUID
}

std::string identificationObject(const taliso::TaskIdentification& identification)
{
    return Members()
        .raw("uuid", Members().string("uuid", boost::uuids::to_string(identification.uuid)).text())
        .number("versionGuard", static_cast<std::uint32_t>(identification.versionGuard))
        .text();
}

taliso::TaskIdentification readIdentification(const JsonValuePtr& value)
{
    const JsonValuePtr uuid = value->asObject().find("uuid");
    const JsonValuePtr guard = value->asObject().find("versionGuard");
    if (!uuid || !guard)
        throw std::runtime_error("missing member");
    // The console writes the guard unsigned; it is a signed 32-bit revision.
    return taliso::TaskIdentification{readUuidObject(uuid), static_cast<std::int32_t>(guard->asInt())};
}

// {"year", "month", "day", "hour", "minute", "second"} of a UTC time.
utils::TimePoint readDateObject(const JsonValuePtr& value)
{
    auto part = [&](const char* name) {
        const JsonValuePtr member = value->asObject().find(name);
        if (!member)
            throw std::runtime_error("missing member");
        return static_cast<int>(member->asInt());
    };
    std::tm broken{};
    broken.tm_year = part("year") - 1900;
    broken.tm_mon = part("month") - 1;
    broken.tm_mday = part("day");
    broken.tm_hour = part("hour");
    broken.tm_min = part("minute");
    broken.tm_sec = part("second");
    const std::time_t seconds = timegm(&broken);
    return utils::TimePoint(std::chrono::seconds(seconds));
}

taliso::SessionToken readSessionToken(const JsonValuePtr& value)
{
    const JsonValuePtr expiry = value->asObject().find("expirationDate");
    if (!expiry)
        throw std::runtime_error("missing member");
    return taliso::SessionToken{requiredString(value, "sessionToken"), readDateObject(expiry)};
}

std::string uuidObject(const boost::uuids::uuid& uuid)
{
    return Members().string("uuid", boost::uuids::to_string(uuid)).text();
}

// A UTC time broken down; a time before 1970 leaves every field zero.
std::string dateObject(utils::TimePoint time)
{
    const std::int64_t ticks = time.time_since_epoch().count();
    std::tm broken{};
    if (ticks >= 0)
    {
        const std::time_t seconds = static_cast<std::time_t>(ticks / utils::kTicksPerSecond);
        gmtime_r(&seconds, &broken);
    }
    return Members()
        .number("year", broken.tm_year + 1900)
        .number("month", broken.tm_mon + 1)
        .number("day", broken.tm_mday)
        .number("hour", broken.tm_hour)
        .number("minute", broken.tm_min)
        .number("second", broken.tm_sec)
        .text();
}

// The entries of one console log message, each a symbol type with one typed value.
class Symbols
{
public:
    Symbols& uuid(std::uint32_t type, const boost::uuids::uuid& value) { return add(type, "val_uuid", uuidObject(value)); }
    Symbols& boolean(std::uint32_t type, bool value) { return add(type, "val_bool", value ? "true" : "false"); }
    Symbols& time(std::uint32_t type, utils::TimePoint value) { return add(type, "val_time_date", dateObject(value)); }
    Symbols& resourceId(std::uint32_t type, std::uint64_t value)
    {
        return add(type, "val_res_id", std::to_string(value));
    }
    Symbols& string(std::uint32_t type, const std::string& value)
    {
        return add(type, "val_string", "\"" + jsonEscaped(value) + "\"");
    }
    Symbols& integer(std::uint32_t type, std::int64_t value) { return add(type, "val_int", std::to_string(value)); }
    std::string text() const { return "[" + m_text + "]"; }

private:
    Symbols& add(std::uint32_t type, const char* member, const std::string& value)
    {
        if (!m_text.empty())
            m_text += ',';
        m_text += Members().number("symbol_type", type).raw("symbol_data", Members().raw(member, "[" + value + "]").text()).text();
        return *this;
    }

    std::string m_text;
};

template <std::size_t N>
std::string upperHex(const std::array<std::uint8_t, N>& bytes)
{
    std::string text;
    for (const std::uint8_t byte : bytes)
        text += fmt::format("{:02X}", byte);
    return text;
}

// The debug line never shows credentials or tokens.
std::string masked(std::string text)
{
    static const std::regex secrets(R"re(("(?:password|otp|loginOneTimeToken|sessionToken|deviceToken)"\s*:\s*)"(?:[^"\\]|\\.)*")re");
    return std::regex_replace(text, secrets, "$1\"*****\"");
}

std::string uuidArray(const std::vector<boost::uuids::uuid>& uuids)
{
    std::string text;
    for (const boost::uuids::uuid& uuid : uuids)
        text += (text.empty() ? "" : ",") + Members().string("uuid", boost::uuids::to_string(uuid)).text();
    return "[" + text + "]";
}

std::string stringArray(const std::vector<std::string>& texts)
{
    std::string text;
    for (const std::string& item : texts)
        text += (text.empty() ? "\"" : ",\"") + jsonEscaped(item) + "\"";
    return "[" + text + "]";
}

const std::string kTasks = "Taliso.Common.NetworkMessage.ConsoleApi.TasksTriggers.";

}  // namespace

TALISOBrokwire::TALISOBrokwire(IReporting& reporting, bool libraryLogging, std::optional<std::string> libraryLogPath,
                               std::string detectionLinkBase, std::string incidentLinkBase,
                               std::string serverIdentity, std::unique_ptr<platform::ITalisoPlugin> plugin)
    : m_reporting(reporting),
      m_libraryLogging(libraryLogging),
      m_libraryLogPath(std::move(libraryLogPath)),
      m_detectionLinkBase(std::move(detectionLinkBase)),
      m_incidentLinkBase(std::move(incidentLinkBase)),
      m_serverIdentity(std::move(serverIdentity)),
      m_plugin(std::move(plugin))
{
}

std::unique_ptr<TALISOBrokwire> TALISOBrokwire::load(IReporting& reporting, bool libraryLogging,
                                                     std::optional<std::string> libraryLogPath,
                                                     std::string detectionLinkBase, std::string incidentLinkBase,
                                                     std::string serverIdentity,
                                                     const std::optional<std::string>& directory)
{
    return std::make_unique<TALISOBrokwire>(reporting, libraryLogging, std::move(libraryLogPath),
                                            std::move(detectionLinkBase), std::move(incidentLinkBase),
                                            std::move(serverIdentity), platform::loadTalisoPlugin(directory));
}

ConsoleVersion TALISOBrokwire::libraryVersion() const
{
    return ConsoleVersion::fromPacked(m_plugin->libraryVersion());
}

std::string TALISOBrokwire::envelope(const std::string& type, const std::string& fields)
{
    return "{\"" + jsonEscaped(type) + "\": " + fields + "}";
}

TALISOBrokwire::Reply TALISOBrokwire::sendRequest(const std::string& request)
{
    Reply reply;
    reply.status = m_plugin->processRequest(request, &reply.text);
    if (m_libraryLogging && m_reporting.level() == Debug)
        m_reporting.debug("request : {{ {} }}\nresponse : {{ {} }}", masked(request),
                          reply.text.empty() ? std::string("empty") : masked(reply.text.text()));
    return reply;
}

bool TALISOBrokwire::checkReply(bool accepted, const Reply& reply)
{
    if (accepted)
    {
        m_lastErrorText.clear();
        m_lastErrorCode = 0;
        return true;
    }
    if (reply.status != 0 || reply.text.empty())
    {
        m_lastErrorText = fmt::format("Error code({})", reply.status);
        m_lastErrorCode = 1;
        return false;
    }

    const char* text = reply.text.text();
    auto classify = [&]() -> std::optional<std::pair<int, std::optional<std::string>>> {
        auto tryType = [&](const char* type) -> JsonValuePtr {
            try
            {
                return replyBody(text, type);
            }
            catch (const std::exception&)
            {
                return nullptr;
            }
        };
        try
        {
            if (JsonValuePtr body = tryType(kSimpleResponse))
                return std::make_pair(1, optionalString(body, "error"));
            if (tryType("Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginException"))
                return std::make_pair(5, std::optional<std::string>("Invalid username or password."));
            if (tryType("Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginExpiredException"))
                return std::make_pair(5, std::optional<std::string>(
                                             "This password has expired and has to be changed in Korvan Orvel."));
            if (JsonValuePtr body = tryType(
                    "Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginRequired2FAException"))
            {
                const std::optional<std::string> url = optionalString(body, "provisionedMobileAppUrl");
                if (!url || *url == "provisioning-needed")
                    return std::make_pair(2, std::optional<std::string>(
                                                 "Two-factor authentication is enabled but not configured, please "
                                                 "login to Korvan Orvel and follow the instructions."));
                if (!url->empty())
                    return std::make_pair(
                        3, std::optional<std::string>(fmt::format(
                               "Two-factor authentication is enabled and configured. To use it please download the "
                               "application at {}. Otherwise please disable it in Korvan Orvel.",
                               *url)));
                return std::make_pair(4, optionalString(body, "mobilePhoneNumber"));
            }
            if (JsonValuePtr body = tryType("Taliso.Common.NetworkMessage.ConsoleApi.RpcExceptionData"))
                return std::make_pair(1, std::optional<std::string>(optionalString(body, "cause").value_or(
                                             "Please contact technical support for further assistance.")));
        }
        catch (const std::exception&)
        {
            // A member of the wrong kind: nothing matched.
        }
        return std::nullopt;
    };

    const auto classified = classify();
    m_lastErrorCode = classified ? classified->first : 1;
    m_lastErrorText = classified && classified->second ? *classified->second : std::string(text);
    return false;
}

bool TALISOBrokwire::simpleRequest(const std::string& type, const std::string& fields)
{
    const Reply reply = sendRequest(envelope(type, fields));
    bool accepted = false;
    try
    {
        accepted = reply.status == 0 && requiredBool(replyBody(reply.text.text(), kSimpleResponse), "result");
    }
    catch (const std::exception&)
    {
        accepted = false;
    }
    return checkReply(accepted, reply);
}

bool TALISOBrokwire::configure()
{
    Members logging;
    if (m_libraryLogPath)
        logging.string("logType", "file").string("logLevel", "Trace").string("filepath", *m_libraryLogPath);
    else
        logging.string("logType", "none");
    return simpleRequest("Taliso.Brokwire.BrokwireConfigurationRequest",
                         Members().boolean("enableReportConversionToCSV", false).raw("logging", logging.text()).text());
}

bool TALISOBrokwire::start() { return simpleRequest("Taliso.Brokwire.StartRequest"); }
bool TALISOBrokwire::stop() { return simpleRequest("Taliso.Brokwire.StopRequest"); }
bool TALISOBrokwire::closeConnection() { return simpleRequest("Taliso.Brokwire.CloseConnectionRequest"); }

bool TALISOBrokwire::isConnectionAlive()
{
    const Reply reply = sendRequest(envelope("Taliso.Brokwire.IsConnectionAliveRequest"));
    bool accepted = false;
    try
    {
        accepted = reply.status == 0 &&
                   requiredBool(replyBody(reply.text.text(), "Taliso.Brokwire.IsConnectionAliveResponse"), "result");
    }
    catch (const std::exception&)
    {
    }
    return checkReply(accepted, reply);
}

bool TALISOBrokwire::createConnection(const std::string& host, std::uint16_t port, std::string& certificateData)
{
    const Reply reply = sendRequest(envelope("Taliso.Brokwire.CreateConnectionRequest",
                                             Members().string("host", host).number("port", port).text()));
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            certificateData =
                requiredString(replyBody(reply.text.text(), "Taliso.Brokwire.VerifyUserRequest"), "result");
            accepted = !certificateData.empty();
        }
    }
    catch (const std::exception&)
    {
    }
    return checkReply(accepted, reply);
}

bool TALISOBrokwire::acceptServerCertificate()
{
    return simpleRequest("Taliso.Brokwire.VerifyUserResponse", Members().boolean("VerifyResult", true).text());
}

bool TALISOBrokwire::login(const std::string& request, bool keepDeviceToken, taliso::LoginResult& result)
{
    const Reply reply = sendRequest(request);
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            const JsonValuePtr body = replyBody(reply.text.text(), kLoginResponse);
            const JsonValuePtr user = body->asObject().find("userUuid");
            if (!user)
                throw std::runtime_error("missing member");
            taliso::LoginResult read;
            read.userUuid = taliso::UserUuid(readUuidObject(user));
            if (keepDeviceToken)
                read.deviceToken = optionalString(body, "deviceToken");
            if (const JsonValuePtr session = body->asObject().find("sessionToken"))
            {
                try
                {
                    read.session = readSessionToken(session);
                }
                catch (const std::exception&)
                {
                    // A malformed session token leaves the login without one.
                }
            }
            accepted = !read.userUuid.is_nil();
            if (accepted)
                result = std::move(read);
        }
    }
    catch (const std::exception&)
    {
        accepted = false;
    }
    return checkReply(accepted, reply);
}

bool TALISOBrokwire::authLogin(const std::string& userName, const std::string& password, bool domainUser,
                               const taliso::SecondFactor& secondFactor, const std::string& locale,
                               taliso::LoginResult& result)
{
    Members fields;
    fields.string("username", userName).string("password", password).boolean("isDomainUser", domainUser);
    const auto* code = std::get_if<taliso::OneTimePassword>(&secondFactor);
    if (code)
        fields.string("otp", code->code);
    if (const auto* sms = std::get_if<taliso::ProvisionBySms>(&secondFactor))
        fields.boolean("requestProvisionSms", sms->request);
    fields.string("locale", locale);
    if (code && code->rememberDevice)
        fields.boolean("rememberDevice", *code->rememberDevice);
    return login(envelope(kLoginRequest, fields.text()), true, result);
}

bool TALISOBrokwire::authLoginWithOneTimeToken(const std::string& token, const std::string& locale,
                                               taliso::LoginResult& result)
{
    Members fields;
    fields.string("username", "").string("password", "").boolean("isDomainUser", false).string("locale", locale);
    fields.string("loginOneTimeToken", token);
    return login(envelope(kLoginRequest, fields.text()), false, result);
}

bool TALISOBrokwire::renewSessionToken(taliso::SessionToken& session)
{
    const Reply reply =
        sendRequest(envelope(kRenewRequest, Members().string("sessionToken", session.token).text()));
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            session = readSessionToken(replyBody(reply.text.text(), kRenewResponse));
            accepted = true;
        }
    }
    catch (const std::exception&)
    {
    }
    return checkReply(accepted, reply);
}

int TALISOBrokwire::severityClass(std::int32_t score) noexcept
{
    if (score <= 0 || score > 100)
        return 0;
    if (score < 40)
        return 1;
    if (score < 70)
        return 3;
    return 5;
}

bool TALISOBrokwire::acknowledgedRequest(const std::string& request, const char* replyType)
{
    const Reply reply = sendRequest(request);
    bool accepted = false;
    try
    {
        accepted = reply.status == 0 && replyBody(reply.text.text(), replyType) != nullptr;
    }
    catch (const std::exception&)
    {
    }
    return checkReply(accepted, reply);
}

bool TALISOBrokwire::publishLogMessage(std::uint32_t logType, const std::string& symbols)
{
    const std::string fields =
        Members()
            .number("log_type", logType)
            .raw("log_metadata", Members().number("keyframeno", -1).number("logtype", logType).number("sequenceno", -1).text())
            .raw("log_data", Members().raw("symbols", symbols).text())
            .text();
    return acknowledgedRequest(envelope("Taliso.Common.NetworkMessage.ConsoleApi.Logs.RpcPublishLogMessageRequest", fields),
                               "Taliso.Common.NetworkMessage.ConsoleApi.Logs.RpcPublishLogMessageResponse");
}

bool TALISOBrokwire::getServerInfo(std::string& productVersion)
{
    const Reply reply = sendRequest(envelope("Taliso.Common.NetworkMessage.ConsoleApi.Common.RpcGetServerInfoRequest"));
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            std::string text = requiredString(
                replyBody(reply.text.text(), "Taliso.Common.NetworkMessage.ConsoleApi.Common.RpcGetServerInfoResponse"),
                "productVersion");
            accepted = !text.empty();
            if (accepted)
                productVersion = std::move(text);
        }
    }
    catch (const std::exception&)
    {
    }
    return checkReply(accepted, reply);
}

bool TALISOBrokwire::runServerTaskNow(const boost::uuids::uuid& task)
{
    return acknowledgedRequest(
        envelope("Taliso.Common.NetworkMessage.ConsoleApi.TasksTriggers.RpcRunServerTaskNowRequest",
                 Members().raw("taskUuid", uuidObject(task)).text()),
        "Taliso.Common.NetworkMessage.ConsoleApi.TasksTriggers.RpcRunServerTaskNowResponse");
}

bool TALISOBrokwire::sendWakeUpCall(const taliso::NodeUuid& computer)
{
    return acknowledgedRequest(envelope("Taliso.Common.NetworkMessage.ConsoleApi.Network.RpcSendWakeUpCallRequest",
                                        Members().raw("destinationUuid", uuidObject(computer.uuid())).text()),
                               "Taliso.Common.NetworkMessage.ConsoleApi.Network.RpcSendWakeUpCallResponse");
}

bool TALISOBrokwire::publishAlarmLog(const da::AlarmReportingInfo& alarm, bool extended)
{
    const std::string processName = std::filesystem::path(alarm.imagePath).filename().string();
    Symbols symbols;
    symbols.integer(3316, severityClass(alarm.severityScore))
        .time(3317, utils::TimePoint(utils::Ticks(alarm.time)))
        .uuid(3314, alarm.computerUuid)
        .integer(3326, 1)
        .string(3325, alarm.ruleName)
        .string(3327, fmt::format("{}/{}", m_detectionLinkBase, alarm.alarmId))
        .string(3322, alarm.userName)
        .string(3321, processName)
        .uuid(4135, alarm.alarmUuid);
    if (alarm.moduleIdentifier.sha1)
        symbols.string(4448, upperHex(*alarm.moduleIdentifier.sha1));
    else if (alarm.moduleIdentifier.sha256)
        symbols.string(4448, upperHex(*alarm.moduleIdentifier.sha256));
    if (extended)
        // The alarm carries one score; it stands for the computer's as well.
        symbols.integer(4855, alarm.severityScore).integer(4856, alarm.severityScore);
    return publishLogMessage(162, symbols.text());
}

bool TALISOBrokwire::publishAudit(const audit_log::AuditInfo& audit, const boost::uuids::uuid& serverIdentity)
{
    if (audit.action == 0 || audit.userUuid.is_nil())
        return true;  // nothing the console would show
    const auto [action, detail] = AuditMessageBuilder::build(audit);
    if (action == AuditMessageBuilder::kNoMessage)
    {
        m_lastErrorText = "error during audit generation";
        return false;
    }
    std::tm local = audit.time;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1))
    {
        m_lastErrorText = "error during audit generation";
        return false;
    }
    std::uint64_t result = 0x0710000000000460ull;
    int severity = 4;
    if (audit.result == 0)
    {
        result = 0x071000000000045Full;
        severity = 1;
    }
    else if (audit.result == 1 || audit.action == 1)
        result = 0x0710000000000461ull;

    Symbols symbols;
    symbols.time(2213, utils::TimePoint(std::chrono::seconds(seconds)))
        .resourceId(2460, 0x26110000u)
        .resourceId(2461, action)
        .string(2462, detail)
        .resourceId(2463, result)
        .uuid(2459, audit.userUuid)
        .integer(2212, severity)
        .uuid(2464, audit.userUuid)
        .uuid(2210, serverIdentity);
    return publishLogMessage(122, symbols.text());
}

bool TALISOBrokwire::publishDetectionState(const taliso::VqToMendrixDetectionEventState& state)
{
    Symbols symbols;
    symbols.uuid(4125, state.eventUuid)
        .boolean(4124, state.muted)
        .integer(4118, severityClass(state.score))
        .uuid(4116, state.sourceUuid)
        .uuid(4719, state.userUuid.uuid());
    if (state.sourceProductId != 0)
        symbols.resourceId(4123, static_cast<std::uint64_t>(state.sourceProductId));
    return publishLogMessage(206, symbols.text());
}

bool TALISOBrokwire::publishStatisticsRow(const taliso::StatisticsRow& row)
{
    if (row.columns.size() != 11)
    {
        m_lastErrorText = "statistics row needs eleven columns";
        m_lastErrorCode = 1;
        return false;
    }
    boost::uuids::uuid device{};
    std::copy(row.deviceUuid.begin(), row.deviceUuid.end(), device.begin());
    const taliso::DetectionCounters& counters = row.counters;
    const std::int64_t values[6] = {counters.errorsResolved,      counters.errorsUnresolved,
                                    counters.warningsResolved,    counters.warningsUnresolved,
                                    counters.informationResolved, counters.informationUnresolved};
    Symbols symbols;
    symbols.uuid(static_cast<std::uint32_t>(row.columns[0]), device)
        .integer(static_cast<std::uint32_t>(row.columns[1]), row.number)
        .time(static_cast<std::uint32_t>(row.columns[2]), row.time);
    std::int64_t sum = 0;
    for (int index = 0; index < 6; ++index)
    {
        symbols.integer(static_cast<std::uint32_t>(row.columns[3 + index]), values[index]);
        sum += values[index];
    }
    symbols.integer(static_cast<std::uint32_t>(row.columns[9]), 1).integer(static_cast<std::uint32_t>(row.columns[10]), sum);
    return publishLogMessage(row.logType, symbols.text());
}

bool TALISOBrokwire::generateLoginOneTimeToken(const std::string& sessionToken, std::string& token,
                                               utils::TimePoint& expiry)
{
    const Reply reply = sendRequest(
        envelope("Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcGenerateLoginOneTimeTokenRequest",
                 Members().string("sessionToken", sessionToken).text()));
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            const JsonValuePtr body = replyBody(
                reply.text.text(),
                "Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcGenerateLoginOneTimeTokenResponse");
            const JsonValuePtr date = body->asObject().find("expirationDate");
            if (!date)
                throw std::runtime_error("missing member");
            std::string read = requiredString(body, "loginOneTimeToken");
            expiry = readDateObject(date);
            token = std::move(read);
            accepted = true;
        }
    }
    catch (const std::exception&)
    {
    }
    return checkReply(accepted, reply);
}

bool TALISOBrokwire::tagRequest(const char* request, const char* reply, const std::vector<boost::uuids::uuid>& devices,
                                const std::vector<std::string>& tags)
{
    return acknowledgedRequest(
        envelope(request, Members().raw("objects", uuidArray(devices)).raw("tags", stringArray(tags)).text()), reply);
}

bool TALISOBrokwire::assignTags(const std::vector<boost::uuids::uuid>& devices, const std::vector<std::string>& tags)
{
    return tagRequest("Taliso.Common.NetworkMessage.ConsoleApi.Tags.RpcAssignTagsRequest",
                      "Taliso.Common.NetworkMessage.ConsoleApi.Tags.RpcAssignTagsResponse", devices, tags);
}

bool TALISOBrokwire::unassignTags(const std::vector<boost::uuids::uuid>& devices, const std::vector<std::string>& tags)
{
    return tagRequest("Taliso.Common.NetworkMessage.ConsoleApi.Tags.RpcUnassignTagsRequest",
                      "Taliso.Common.NetworkMessage.ConsoleApi.Tags.RpcUnassignTagsResponse", devices, tags);
}

bool TALISOBrokwire::getBlobFromLog(std::int64_t logId, std::string& content)
{
    const Reply reply = sendRequest(envelope("Taliso.Common.NetworkMessage.ConsoleApi.Logs.RpcGetBlobFromLogRequest",
                                             Members().number("csn", logId).number("symbolId", 856).text()));
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            content = requiredString(
                replyBody(reply.text.text(), "Taliso.Common.NetworkMessage.ConsoleApi.Logs.RpcGetBlobFromLogResponse"),
                "blobData");
            accepted = true;
        }
    }
    catch (const std::exception&)
    {
    }
    return checkReply(accepted, reply);
}

bool TALISOBrokwire::configureGlobalPolicy(const std::string& policy)
{
    return acknowledgedRequest(
        envelope("Taliso.Common.NetworkMessage.ConsoleApi.Policies.RpcConfigureSentivarGlobalPolicyRequest",
                 Members().string("policyData", policy).text()),
        "Taliso.Common.NetworkMessage.ConsoleApi.Policies.RpcConfigureSentivarGlobalPolicyResponse");
}

bool TALISOBrokwire::identificationRequest(const std::string& request, const char* replyType, const char* member,
                                           bool array, taliso::TaskIdentification& identification)
{
    const Reply reply = sendRequest(request);
    bool accepted = false;
    try
    {
        if (reply.status == 0)
        {
            const JsonValuePtr body = replyBody(reply.text.text(), replyType);
            const JsonValuePtr value = body->asObject().find(member);
            if (!value)
                throw std::runtime_error("missing member");
            if (array)
            {
                const JsonValuePtr created = body->asObject().find("taskCreated");
                if (!created)
                    throw std::runtime_error("missing member");
                created->asBool();  // required, but the identifications decide
                const auto& elements = value->asArray().elements();
                if (!elements.empty())
                {
                    identification = readIdentification(elements.front());
                    accepted = true;
                }
            }
            else
            {
                identification = readIdentification(value);
                accepted = true;
            }
        }
    }
    catch (const std::exception&)
    {
        accepted = false;
    }
    return checkReply(accepted, reply);
}

bool TALISOBrokwire::createClientTask(const taliso::ClientTaskDefinition& definition,
                                      taliso::TaskIdentification& task)
{
    Members configuration;
    configuration.number("taskType", definition.taskType);
    if (definition.taskType == 35)
        configuration.raw("taskShutdownComputer", Members().boolean("restart", definition.restart).text());
    else if (definition.taskType == 2)
        configuration.raw("taskOnDemandScan", Members()
                                                  .boolean("cleaningEnabled", definition.scanAllTargetsWithCleaning)
                                                  .number("scanProfile", 0)
                                                  .raw("scanTargets", stringArray({"korvan://alltargets"}))
                                                  .text());
    else if (definition.taskType == 8)
        configuration.raw("taskProbelogLogRequest",
                          Members().boolean("storeLogOnclient", definition.storeLogOnComputer).text());
    const std::string fields =
        Members()
            .raw("clientTaskConfiguration", configuration.text())
            .number("collisionsHandling", 2)
            .raw("staticObjectData",
                 Members().string("description", definition.description).string("name", definition.name).text())
            .text();
    taliso::TaskIdentification created;
    if (!identificationRequest(envelope(kTasks + "RpcCreateClientTaskRequest", fields),
                               (kTasks + "RpcCreateClientTaskResponse").c_str(), "staticObjectIdentification", true,
                               created))
        return false;
    task = created;
    return true;
}

bool TALISOBrokwire::createClientTrigger(const taliso::TaskIdentification& task, const std::string& description,
                                         utils::TimePoint validUntil, taliso::TaskIdentification& trigger)
{
    const std::string fields =
        Members()
            .raw("clientTaskUuid", uuidObject(task.uuid))
            .raw("clientTriggerConfiguration",
                 Members()
                     .raw("asapTriggerCfg",
                          Members().boolean("isUTC", true).raw("validTo", dateObject(validUntil)).text())
                     .number("triggerType", 4)
                     .text())
            .string("clientTriggerDescription", description)
            .text();
    taliso::TaskIdentification created;
    if (!identificationRequest(envelope(kTasks + "RpcCreateClientTriggerRequest", fields),
                               (kTasks + "RpcCreateClientTriggerResponse").c_str(),
                               "clientTriggerStaticObjectIdentification", false, created))
        return false;
    trigger = created;
    return true;
}

bool TALISOBrokwire::setClientTriggerTargets(const taliso::TaskIdentification& trigger,
                                             const boost::uuids::uuid& computer, taliso::TaskIdentification& result)
{
    const std::string fields = Members()
                                   .raw("clientTriggerStaticObjectIdentification", identificationObject(trigger))
                                   .raw("targetUuids", uuidArray({computer}))
                                   .text();
    taliso::TaskIdentification read;
    if (!identificationRequest(envelope(kTasks + "RpcSetClientTriggerTargetsRequest", fields),
                               (kTasks + "RpcSetClientTriggerTargetsResponse").c_str(),
                               "clientTriggerStaticObjectIdentification", false, read))
        return false;
    result = read;
    return true;
}

bool TALISOBrokwire::createStaffSynchronizationServerTask(bool extended, const std::string& name,
                                                          const std::string& description, boost::uuids::uuid& task)
{
    Members userData;
    userData.string("phoneNumber", "telephoneNumber")
        .string("SID", "objectSid")
        .string("officeNameLocation", "physicalDeliveryOfficeName")
        .string("mail", "mail")
        .string("displayName", "cn");
    if (extended)
        userData.string("jobTitle", "title").string("teamName", "division");
    boost::uuids::uuid staffGroup{};
    staffGroup.data[8] = 0x70;
    staffGroup.data[9] = 0x21;
    const std::string settings = Members()
                                     .raw("activeDirectorySettings", "{}")
                                     .string("placeholderGroupName", "name")
                                     .string("placeholderGroupDescription", "description")
                                     .string("placeholderStaffName", "cn")
                                     .string("placeholderStaffDescription", "description")
                                     .number("staffCollisionHandling", 2)
                                     .raw("staffGroupUuid", uuidObject(staffGroup))
                                     .raw("userDataPlaceholders", userData.text())
                                     .raw("userGroupPlaceHolders", Members().string("SID", "objectGUID").text())
                                     .text();
    const std::string fields =
        Members()
            .raw("serverTaskConfiguration",
                 Members().number("taskType", 13).raw("staffThirdPartyResourceSynchronization", settings).text())
            .raw("staticObjectData", Members().string("description", description).string("name", name).text())
            .text();
    taliso::TaskIdentification created;
    if (!identificationRequest(envelope(kTasks + "RpcCreateServerTaskRequest", fields),
                               (kTasks + "RpcCreateServerTaskResponse").c_str(), "staticObjectIdentification", false,
                               created))
        return false;
    task = created.uuid;
    return true;
}

bool TALISOBrokwire::getServerTask(const boost::uuids::uuid& task, taliso::TaskIdentification& identification)
{
    taliso::TaskIdentification read;
    if (!identificationRequest(envelope(kTasks + "RpcGetServerTaskRequest", Members().raw("uuid", uuidObject(task)).text()),
                               (kTasks + "RpcGetServerTaskResponse").c_str(), "staticObjectIdentification", false, read))
        return false;
    identification = read;
    return true;
}

bool TALISOBrokwire::removeServerTask(const taliso::TaskIdentification& identification)
{
    return acknowledgedRequest(
        envelope(kTasks + "RpcRemoveServerTaskRequest",
                 Members().raw("staticObjectIdentification", identificationObject(identification)).text()),
        (kTasks + "RpcRemoveServerTaskResponse").c_str());
}
