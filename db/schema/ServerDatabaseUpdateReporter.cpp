/*
 * Writes the report in pieces to a sink it does not own: the constructor opens the object and
 * leaves the queries_info array open, failures add their tails, and the destructor closes the
 * array and the object. A stopwatch runs beside this: queryStarted starts it, and queryFinished or
 * the first reported failure stops it. Each piece is written only when the sink passes its level,
 * but the stopwatch is kept up regardless. The sink and the time source are still used in the
 * destructor, so both must outlive the reporter.
 */
#include "db/schema/ServerDatabaseUpdateReporter.h"

#include <array>
#include <charconv>
#include <ctime>
#include <string_view>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "common/json/JsonEscape.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/ProductIdentity.h"

namespace dbc
{

namespace
{

// Each entry is put between double quotes without escaping, so an entry must hold no double quote
// and no backslash. Braces are harmless, as the entries are arguments and not format strings.
// Neighbouring literals without a comma between them join into one entry.
constexpr const char* kHelpLines[] = {
    "{",
    "  help: [str] this text of help,",
    "  begin_info: [obj] info available at start",
    "  {",
    "    time: [str] time of start of database preparation; as ISO8601,",
    "    major_target: [num] major target,",
    "    minor_target: [num] minor target,",
    "    build_target: [num] build version target,",
    "    version_existing: [str] string of product version of existing product (product being upgraded)",
    "    msi_productcode_existing: [str] ProductCode (in Microsoft Installer's meaning) of currently installed "
    "application (can be absent)",
    "    dbms_system: [str] name of database management system; f.ex. MySQL,",
    "    dbms_version: [str] version of DBMS system,",
    "    db_scheme_name: [str] name of scheme,",
    "    db_host: [str] database server host,",
    "    db_port: [num] database server port,",
    "    error_msg: [str] errors reported during trying to prepare log file (can be empty)",
    "  },",
    "  queries_info: [arr] data about executed queries",
    "  [",
    "    [obj] each of object of array is info about one query",
    "    {",
    "      c: [str] category of query; 'd' = deleting database, 'c' = creating database, 't' = creating tables; "
    "'u' = update; 'r' = rules,",
    "      i: [num] query's index in current category,",
    "      t: [num] date of start executing query",
    "      q: [str] part of query (to make easier for programmer to see what causet error),",
    "      d: [num] duration of query; in miliseconds,",
    "      error_code: [str] error code, (can be absent)",
    "      error_source: [str] source of error; if it is database error, or applciation error (can be absent)",
    "      error_msg: [str] error message (can be absent)",
    "      sql_state: [str] state of database on error; obtained from error structure (can be absent)",
    "    }",
    "  ],",
    "  end_info - [obj] info available at end",
    "  {",
    "    time: [str] time of end of database preparation; as ISO8601,",
    "    duration_msec: [num] duration of preparing database; in miliseconds,",
    "    error_msg: [str] errors reported during trying to finish log file (can be empty)",
    "  }",
    "}",
};

std::string escaped(std::string_view text)
{
    // Needed for text that comes from outside, such as a host name or a server message, where a
    // quote would otherwise end the JSON string early.
    std::string out;
    utils::appendJsonEscaped(out, text);
    return out;
}

std::tm localTime(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    // localtime_r fills the caller's structure, whereas localtime shares one static buffer between
    // threads.
    localtime_r(&seconds, &parts);
    return parts;
}

std::int64_t milliseconds(std::chrono::system_clock::duration duration)
{
    // The cast cuts off the fraction, so 1999 microseconds count as 1 millisecond.
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// The first three numbers of the program's version ("3.2.6164.0" gives 3, 2 and 6164).
std::array<unsigned, 3> versionTargets()
{
    std::array<unsigned, 3> numbers{};
    std::string_view rest = utils::kProductFullVersion;
    for (auto& number : numbers)
    {
        // from_chars stops at the dot and leaves the number untouched when there are no digits.
        // The numbers start at zero, so a version "3.2" would give 3, 2 and 0.
        std::from_chars(rest.data(), rest.data() + rest.size(), number);
        const auto dot = rest.find('.');
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    return numbers;
}

const char* dbmsName(EDbmsType dbms)
{
    // There is no default case, so compilers can warn when a new database kind is not handled; a
    // value outside the enumeration gives an empty name.
    switch (dbms)
    {
    case EDbmsType_MySQL:
        return "MySQL";
    case EDbmsType_MicrosoftSQL:
        return "MicrosoftSQL";
    }
    return "";
}

}  // namespace

ServerDatabaseUpdateReporter::ServerDatabaseUpdateReporter(IReporting& sink, const std::string& databaseName,
                                                           const std::string& dbmsVersion, const std::string& host,
                                                           std::uint16_t port, EDbmsType dbms, utils::ITimeSource& time)
    : IDatabaseUpdateReporter(), m_sink(sink), m_time(time)
{
    const auto now = std::chrono::system_clock::time_point(m_time.now());
    if (m_sink.passes(Info))
    {
        std::string help;
        for (const char* line : kHelpLines)
        {
            // The separator goes before every line but the first, because JSON allows no comma
            // after the last element.
            if (!help.empty())
                help += ",\r\n";
            help += fmt::format("  \"{}\"", line);
        }
        const auto millis = milliseconds(now.time_since_epoch()) % 1000;
        const std::string timeLine = fmt::format("\"time\": \"{:%Y-%m-%d %H:%M:%S}.{}\",\r\n", localTime(now),
                                                 millis < 0 ? millis + 1000 : millis);
        const auto targets = versionTargets();
        // Doubled braces stand for single ones in the output. The versions, the database name and
        // the host are escaped or numeric, and the text ends with an open bracket that the
        // destructor closes.
        m_sink.report(Info, fmt::format("{{\r\n\"help\": [\r\n{}\r\n],\r\n\"begin_info\":\r\n{{\r\n{}\"major_target\": "
                                        "{},\r\n\"minor_target\": {},\r\n\"build_target\": {},\r\n\"dbms_system\": "
                                        "\"{}\",\r\n{}{}\"db_host\": \"{}\",\r\n\"db_port\": {}\r\n}},\r\n"
                                        "\"queries_info\":\r\n[",
                                        help, timeLine, targets[0], targets[1], targets[2], dbmsName(dbms),
                                        fmt::format("\"dbms_version\": \"{}\",\r\n", escaped(dbmsVersion)),
                                        fmt::format("\"db_scheme_name\": \"{}\",\r\n", escaped(databaseName)),
                                        escaped(host), port));
    }
    // The clock is read again here, so the run's duration leaves out the time spent on building
    // and writing the opening.
    m_runStart = std::chrono::system_clock::time_point(m_time.now());
}

ServerDatabaseUpdateReporter::~ServerDatabaseUpdateReporter()
{
    try
    {
        // The end time is taken before any formatting, so the writing of the closing is not
        // counted in the duration.
        const auto now = std::chrono::system_clock::time_point(m_time.now());
        if (m_sink.passes(Info))
        {
            const std::string timePart = fmt::format("\r\n\"time\": \"{:%Y-%m-%d %H:%M:%S}\"", localTime(now));
            const std::string durationPart =
                fmt::format("{}\r\n\"duration_msec\": {}", ",", milliseconds(now - m_runStart));
            // The leading bracket ends the queries_info array from the constructor, and the last
            // two braces end end_info and the whole object.
            m_sink.report(Info, fmt::format("\r\n],\r\n\"end_info\":{{{}{}{}\r\n}}\r\n}}", timePart, durationPart, ""));
        }
    }
    catch (...)
    {
        // The closing is the last line of a finished run; a destructor must not throw over it.
    }
}

void ServerDatabaseUpdateReporter::report(int level, const std::string& text)
{
    // The level is tested here as well, so callers may report without asking the sink first.
    if (m_sink.passes(level))
        m_sink.report(level, text);
}

std::int64_t ServerDatabaseUpdateReporter::stopQuery()
{
    // The flag makes repeated calls harmless. A statement started at 10.000 s and stopped at
    // 10.250 s gives 250, and a later call gives 250 again, so a failure reported after
    // queryFinished carries the time of the last statement. Before the first statement the result
    // is 0.
    if (m_queryRunning)
    {
        m_queryElapsed += std::chrono::system_clock::time_point(m_time.now()) - m_queryStart;
        m_queryRunning = false;
    }
    return milliseconds(m_queryElapsed);
}

void ServerDatabaseUpdateReporter::reportSqlError(const dbc::SQLException& e)
{
    // The stopwatch is stopped before the level is tested, so it does not run on when the sink
    // drops errors.
    const auto duration = stopQuery();
    const int code = e.getErrorCode();
    const std::string tail =
        fmt::format(",\"d\":{},\"error_source\":\"sql\",\"error_code\":{},\"error_msg\":\"{}\",\"sql_state\":\"{}\"}}",
                    duration, code, escaped(e.what()), escaped(e.getSqlState()));
    if (!m_sink.passes(Error))
        return;
    // Code 0 means there is no error number to hand on, so the tail goes out as a plain line.
    // Otherwise the tail is passed as an argument of "{}", since its own braces would be read as
    // placeholders in a format string.
    if (code == 0)
        m_sink.report(Error, tail);
    else
        m_sink.logSystemErrorNumber(Error, code, "{}", tail);
}

void ServerDatabaseUpdateReporter::reportErrorText(const std::string& text)
{
    // Works as for SQL failures, but the source is "standard" and there is no code or SQL state,
    // as only a text is known.
    const auto duration = stopQuery();
    if (m_sink.passes(Error))
        m_sink.report(Error, fmt::format(",\"d\":{},\"error_source\":\"standard\",\"error_msg\":\"{}\"}}", duration,
                                         escaped(text)));
}

void ServerDatabaseUpdateReporter::queryStarted(const std::string&, std::size_t, char)
{
    m_queryStart = std::chrono::system_clock::time_point(m_time.now());
    // The old time must be cleared, because stopQuery adds to it; otherwise the durations of
    // successive statements would pile up.
    m_queryElapsed = {};
    m_queryRunning = true;
}

void ServerDatabaseUpdateReporter::queryFinished()
{
    // The returned time is not needed here; it stays in m_queryElapsed for a failure reported
    // later.
    stopQuery();
}

void ServerDatabaseUpdateReporter::progress(const std::vector<std::shared_ptr<utils::ILocalizedStringContent>>& message)
{
    if (!m_sink.passes(Info))
        return;
    std::string text;
    // The parts are joined without separators, so any spacing must come from the parts themselves.
    // Null parts are skipped.
    for (const auto& part : message)
        if (part)
            text += part->render();
    m_sink.report(Info, text);
}

}  // namespace dbc
