#include "console/audit/RemoteSyslogWriter.h"

#include <algorithm>
#include <string_view>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/utils/ProductIdentity.h"
#include "common/utils/UuidText.h"
#include "console/audit/RemoteSyslogError.h"
#include "events/reporters/AuditReporter.h"

using events::AuditReporter;

namespace remote_syslog
{

namespace
{

// Facility 1 (user-level messages) times 8, plus severity 6 (informational).
constexpr int kPriority = 1 * 8 + 6;
constexpr std::string_view kLeefVendor = "Korvan";
constexpr char kAttributeDelimiter = '#';

// Blanks become '_' in every field made from text (attribute values too, see leefValue), as the receivers'
// parsers have always been given them.
std::string withoutBlanks(std::string_view text)
{
    std::string result(text);
    std::replace(result.begin(), result.end(), ' ', '_');
    return result;
}

// An attribute value as LEEF carries it: user and rule names are outside text, so the attribute delimiter and
// '=' are escaped with a backslash, and the backslash itself, or a name ending in one would swallow the
// delimiter after it. Line breaks are written as \r and \n: each message is one line, and a comment or a
// name must not start a forged message.
std::string leefValue(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (const char c : text)
    {
        switch (c)
        {
        case ' ':
            escaped += '_';
            break;
        case '\\':
        case kAttributeDelimiter:
        case '=':
            escaped += '\\';
            escaped += c;
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// The record's details, each pair name '-' value, joined by ';', as one attribute value.
std::string parametersText(const audit_log::AuditInfo& entry)
{
    std::string text;
    for (const auto& [name, value] : entry.parameters)
    {
        if (!text.empty())
            text += ';';
        text += name;
        text += '-';
        text += value;
    }
    return leefValue(text);
}

class RemoteSyslogWriter : public IRemoteSyslogWriter
{
public:
    RemoteSyslogWriter(IReporting& reporting, const boost::uuids::uuid& identity,
                       RemoteSyslogConnectionFactory connectionFactory)
        : m_reporting(reporting),
          m_identity(utils::toUuidString(identity)),
          m_connectionFactory(std::move(connectionFactory)),
          // The fixed parts go in once; the time, the event id and the attributes stay as placeholders.
          m_lineFormat(fmt::format("<{}>1 {{:%Y-%m-%dT%H:%M:%S.000Z}} {} SentivarCloud - - - "
                                   "\xEF\xBB\xBF"
                                   "LEEF:2.0|{}|{}|{}|{{}}|{}|{{}}\n",
                                   kPriority, m_identity, kLeefVendor, withoutBlanks(utils::productDisplayName()),
                                   utils::productVersion(), kAttributeDelimiter))
    {
    }

    std::optional<std::int64_t> write(const std::vector<audit_log::AuditInfo>& entries) override
    {
        std::unique_ptr<IRemoteSyslogConnectionWrapper> wrapper = m_connectionFactory();
        for (const audit_log::AuditInfo& entry : entries)
        {
            if (!entry.exportToSyslog)
                continue;
            const std::string line = formatLine(entry);
            try
            {
                send(*wrapper, line);
            }
            catch (const RemoteSyslogError& e)
            {
                m_reporting.logWithException(Error, e, "RemoteSyslogWriter: Failed exporting audit log entry.");
                return entry.id - 1;
            }
            m_reporting.info("RemoteSyslogWriter: Exported audit log entry. Entry: {}", line);
        }
        return std::nullopt;
    }

private:
    std::string formatLine(const audit_log::AuditInfo& entry) const
    {
        const std::string attributes =
            fmt::format("vqcUuid={1}{0}userUuid={2}{0}user={3}{0}result={4}{0}params={5}", kAttributeDelimiter,
                        m_identity, utils::toUuidString(entry.userUuid), leefValue(entry.userName),
                        leefValue(AuditReporter::resultName(entry.result)), parametersText(entry));
        return fmt::format(fmt::runtime(m_lineFormat), entry.time,
                           withoutBlanks(AuditReporter::actionName(entry.action)), attributes);
    }

    static void send(IRemoteSyslogConnectionWrapper& wrapper, const std::string& line)
    {
        if (wrapper.connection() == nullptr)
        {
            wrapper.setConnection(wrapper.createConnection());
            if (const std::error_code code = wrapper.connection()->connect())
                throw RemoteSyslogError(code);
        }
        if (const std::error_code code = wrapper.connection()->write(line))
            throw RemoteSyslogError(code);
    }

    IReporting& m_reporting;
    const std::string m_identity;
    const RemoteSyslogConnectionFactory m_connectionFactory;
    const std::string m_lineFormat;
};

}  // namespace

std::shared_ptr<IRemoteSyslogWriter> createRemoteSyslogWriter(IReporting& reporting, const boost::uuids::uuid& identity,
                                                              RemoteSyslogConnectionFactory connectionFactory)
{
    return std::make_shared<RemoteSyslogWriter>(reporting, identity, std::move(connectionFactory));
}

}  // namespace remote_syslog
