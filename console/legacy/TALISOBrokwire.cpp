#include "console/legacy/TALISOBrokwire.h"

#include <ctime>
#include <exception>
#include <regex>

#include <boost/uuid/string_generator.hpp>
#include <fmt/format.h>

#include "common/json/JsonEscape.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"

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
    return boost::uuids::string_generator()(requiredString(value, "uuid"));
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

// The debug line never shows credentials or tokens.
std::string masked(std::string text)
{
    static const std::regex secrets(R"re(("(?:password|otp|loginOneTimeToken|sessionToken|deviceToken)"\s*:\s*)"(?:[^"\\]|\\.)*")re");
    return std::regex_replace(text, secrets, "$1\"*****\"");
}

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
                read.session = readSessionToken(session);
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
