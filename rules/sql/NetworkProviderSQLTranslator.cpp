#include "rules/sql/NetworkProviderSQLTranslator.h"

#include <fmt/format.h>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/SQLPropertyAccessStatement.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{
namespace network_translator_detail
{

constexpr const char* kAlias = "event";

std::string filesJoin()
{
    return SqlJoinBuilder("files", ESqlJoinType::Left)
        .alias(fmt::format("{}_files", kAlias))
        .on("fileId", "events.fileId")
        .build();
}

std::string directoriesJoin()
{
    return SqlJoinBuilder("directories", ESqlJoinType::Left)
        .alias(fmt::format("{}_directories", kAlias))
        .on("dirId", "events.dirId")
        .build();
}

std::string eventsProtocolJoin()
{
    return SqlJoinBuilder("events_protocol", ESqlJoinType::Left)
        .alias(fmt::format("{}_events_protocol", kAlias))
        .on("eventId", "events.eventId")
        .build();
}

std::string protocolsNameJoin()
{
    return SqlJoinBuilder("protocols_name", ESqlJoinType::Left)
        .alias(fmt::format("{}_protocols_name", kAlias))
        .on("protocolId", fmt::format("{}_events_protocol.protocolId", kAlias))
        .build();
}

}  // namespace network_translator_detail

NetworkProviderSQLTranslator::NetworkProviderSQLTranslator(const ISqlTranslationContext* context) : m_context(context)
{
}

std::vector<std::string> NetworkProviderSQLTranslator::getPropertyTableJoinStatement(unsigned propertyIndex,
                                                                                     EOperationType operation)
{
    namespace detail = network_translator_detail;
    switch (propertyIndex)
    {
    case IpAddressV4:
    case IpAddressV6:
    case DestinationIpAddressV4:
    case DestinationIpAddressV6:
        return {detail::filesJoin()};
    case Port:
        return {};
    case Url:
    case Hostname:
        return {detail::directoriesJoin()};
    case Protocol:
        return {detail::eventsProtocolJoin(), detail::protocolsNameJoin()};
    case Inbound:
        switch (operation)
        {
        case EOperationType::TcpIpConnect:
        case EOperationType::TcpIpAccept:
        case EOperationType::HttpRequest:
            return {};
        case EOperationType::TcpIpProtocolIdentified:
            return {detail::eventsProtocolJoin()};
        default:
            throw UnsupportedRuleSyntax(
                "NetworkProviderSQLTranslator::getPropertyTableJoinStatement unsupported operation type");
        }
    default:
        throw UnsupportedRuleSyntax("NetworkProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    }
}

std::string NetworkProviderSQLTranslator::getPropertyConditionStatement(unsigned propertyIndex,
                                                                        const SqlComparatorCallback& comparator,
                                                                        EOperationType operation)
{
    const char* alias = network_translator_detail::kAlias;
    SQLPropertyAccessStatement statement{AlwaysFalseAccess{}, m_context};
    switch (propertyIndex)
    {
    case IpAddressV4:
    case DestinationIpAddressV4:
        statement.access = IpV4Access{fmt::format("{}_files.fileName", alias)};
        break;
    case IpAddressV6:
    case DestinationIpAddressV6:
        statement.access = IpV6Access{fmt::format("{}_files.fileName", alias)};
        break;
    case Port:
        statement.access = ScalarAccess{"events.port"};
        break;
    case Url:
    case Hostname:
        statement.access = CaseInsensitiveTextAccess{fmt::format("{}_directories.dirName", alias), ""};
        break;
    case Protocol:
        statement.access = CaseInsensitiveTextAccess{fmt::format("{}_protocols_name.protocolName", alias), ""};
        break;
    case Inbound:
        switch (operation)
        {
        case EOperationType::TcpIpConnect:
        case EOperationType::HttpRequest:
            statement.access = AlwaysFalseAccess{};
            break;
        case EOperationType::TcpIpAccept:
            statement.access = AlwaysTrueAccess{};
            break;
        case EOperationType::TcpIpProtocolIdentified:
            statement.access = ScalarAccess{fmt::format("{}_events_protocol.isInbound", alias)};
            break;
        default:
            throw UnsupportedRuleSyntax(
                "NetworkProviderSQLTranslator::getPropertyConditionStatement unsupported operation type");
        }
        break;
    default:
        throw UnsupportedRuleSyntax("NetworkProviderSQLTranslator::getPropertyConditionStatement unsupported property");
    }
    return comparator(statement);
}

}  // namespace rules
