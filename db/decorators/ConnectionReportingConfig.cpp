#include "db/decorators/ConnectionReportingConfig.h"

#include <boost/regex.hpp>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/DurationText.h"

namespace dbc
{

namespace
{

constexpr const char* kSection = "StatementsReporting";
constexpr std::int64_t kDefaultLongQueryThreshold = 10 * utils::kTicksPerSecond;

std::shared_ptr<const boost::regex> containsExpression(const std::string& setting)
{
    if (setting.empty())
        return nullptr;
    return std::make_shared<const boost::regex>(fmt::format(".*?(?:{}).*", setting), boost::regex::perl);
}

bool sameExpression(const std::shared_ptr<const boost::regex>& a, const std::shared_ptr<const boost::regex>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->str() == b->str() && a->flags() == b->flags();
}

std::string path(const char* key)
{
    return fmt::format("{}.{}", kSection, key);
}

}  // namespace

std::shared_ptr<const ConnectionReportingConfig> ConnectionReportingConfig::initial(IReporting& sink)
{
    return std::make_shared<ConnectionReportingConfig>(sink);
}

std::shared_ptr<const ConnectionReportingConfig>
ConnectionReportingConfig::read(const utils::ConfigurationManager& configuration, IReporting& sink)
{
    auto c = std::make_shared<ConnectionReportingConfig>(sink);
    c->reportStatements = configuration.getBoolAtPath(path("ReportStatements"), false);
    c->reportPreparedStatements = configuration.getBoolAtPath(path("ReportPreparedStatements"), false);
    c->reportStatementPreparation = configuration.getBoolAtPath(path("ReportStatementPreparation"), false);
    c->reportConnectionLife = configuration.getBoolAtPath(path("ReportConnectionLife"), false);
    c->reportStatementLife = configuration.getBoolAtPath(path("ReportStatementLife"), false);
    c->reportStatementSql = configuration.getBoolAtPath(path("ReportStatementSql"), true);
    c->reportErrors = configuration.getBoolAtPath(path("ReportErrors"), false);
    c->markParameters = configuration.getBoolAtPath(path("MarkParameters"), true);
    c->longQueryThreshold = kDefaultLongQueryThreshold;
    if (const auto text = configuration.findStringAtPath(path("LongQueryThreshold")))
    {
        utils::Ticks parsed{};
        if (utils::parseDuration(*text, parsed))
            c->longQueryThreshold = parsed.count();
    }
    c->substituteArgumentValues = configuration.getBoolAtPath(path("SubstituteArgumentValues"), true);
    c->insertedValuesLimit = configuration.getIntAtPath(path("InsertedValuesLimit"), 5);
    if (c->insertedValuesLimit >= 0)
        c->valuesShortener = std::make_shared<const boost::regex>(
            fmt::format(R"(VALUES\s*((?:\(.*?\)\s*,?\s*){{0,{}}})(?:\(.*?\)\s*,?\s*)*)", c->insertedValuesLimit),
            boost::regex::perl);
    // A setting that is no valid expression leaves that filter off instead of failing the connection.
    try
    {
        c->filter = containsExpression(configuration.getStringAtPath(path("FilterRegex"), ""));
    }
    catch (const boost::regex_error&)
    {
    }
    try
    {
        c->filterOut = containsExpression(configuration.getStringAtPath(path("FilterOutRegex"), ""));
    }
    catch (const boost::regex_error&)
    {
    }

    const std::string list = configuration.getStringAtPath(path("ReportedStatementsList"), "");
    if (list.empty())
        c->reportedStatements.set();
    else
    {
        // Pieces are taken as written: a space after a comma makes a name that is not found.
        std::size_t start = 0;
        while (true)
        {
            const auto comma = list.find(',', start);
            const auto piece =
                std::string_view(list).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const auto found = findSqlStatement(piece);
            c->reportedStatements.set(found ? static_cast<std::size_t>(*found) : 0);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    return c;
}

bool ConnectionReportingConfig::isSelected(std::int32_t statementId, const std::string& text) const
{
    if (statementId < 0 || statementId >= kSqlStatementCount || !reportedStatements.test(statementId))
        return false;
    if (filter && !boost::regex_match(text, *filter))
        return false;
    if (filterOut && boost::regex_match(text, *filterOut))
        return false;
    return true;
}

std::string ConnectionReportingConfig::shortenValues(const std::string& text) const
{
    if (insertedValuesLimit < 0 || !valuesShortener)
        return text;
    return boost::regex_replace(text, *valuesShortener, "VALUES $1 ...");
}

bool ConnectionReportingConfig::operator==(const ConnectionReportingConfig& o) const
{
    return &sink.get() == &o.sink.get() && reportStatements == o.reportStatements &&
           reportPreparedStatements == o.reportPreparedStatements &&
           reportStatementPreparation == o.reportStatementPreparation &&
           reportConnectionLife == o.reportConnectionLife && reportStatementLife == o.reportStatementLife &&
           reportStatementSql == o.reportStatementSql && reportErrors == o.reportErrors &&
           markParameters == o.markParameters && longQueryThreshold == o.longQueryThreshold &&
           substituteArgumentValues == o.substituteArgumentValues && insertedValuesLimit == o.insertedValuesLimit &&
           sameExpression(valuesShortener, o.valuesShortener) && sameExpression(filter, o.filter) &&
           sameExpression(filterOut, o.filterOut) && reportedStatements == o.reportedStatements;
}

}  // namespace dbc
