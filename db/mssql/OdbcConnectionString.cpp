#include "db/mssql/OdbcConnectionString.h"

#include <fmt/format.h>

namespace dbc::ms_sql
{
namespace
{

std::string doubled(std::string_view text, char c)
{
    std::string result;
    result.reserve(text.size() + 2);
    for (const char ch : text)
    {
        result += ch;
        if (ch == c)
            result += c;
    }
    return result;
}

}  // namespace

std::string braceQuote(std::string_view value)
{
    return "{" + doubled(value, '}') + "}";
}

std::string buildConnectionString(const ConnectionSettings& settings)
{
    std::string server = settings.host;
    if (settings.port != 0)
        server += fmt::format(",{}", settings.port);
    const std::string credentials =
        settings.useWindowsAuthentication
            ? std::string("Trusted_Connection=yes")
            : fmt::format("Uid={};Pwd={}", braceQuote(settings.user), braceQuote(settings.password));
    return fmt::format("DRIVER={};SERVER={};Language=us_english;{}", braceQuote(settings.driver), braceQuote(server),
                       credentials);
}

std::string useDatabaseStatement(std::string_view database)
{
    return "USE [" + doubled(database, ']') + "]";
}

}  // namespace dbc::ms_sql
