/*
 * Decorates a connection so that its work leaves lines in a log sink. The connection holds an
 * immutable settings snapshot and hands it to the statement wrappers it creates, or returns the
 * plain statement when the related settings are off. An execution goes through the wrapper's run,
 * which writes the execution line first and then lets reported time the wrapped call and write a
 * long-query or error line. The argument setters record a text form of their value, which is put
 * into the SQL when it is logged. onConfigChanged replaces the snapshot, while statements made
 * earlier keep the old one.
 */
#include "db/decorators/ConnectionWithReporting.h"

#include <algorithm>
#include <functional>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "db/SQLException.h"
#include "db/decorators/PreparedStatementTransparentWrapper.h"
#include "db/decorators/StatementRedaction.h"
#include "db/decorators/StatementTransparentWrapper.h"

namespace dbc
{

namespace
{

// Shared by the whole process and raised before use, so the first number is 1. The atomics keep
// numbers distinct when objects are made on several threads. Plain and prepared statements draw
// from one statement counter, so S1 may be followed by P2.
std::atomic<std::int32_t> g_connectionCounter{0};
std::atomic<std::int32_t> g_statementCounter{0};

// Asked before a line is formatted, so no text is built for a sink that drops Info.
bool writes(const ConnectionReportingConfig& config)
{
    return config.sink.get().passes(Info);
}

// Integer division cuts off the rest: 9.9996 seconds gives 9999ms, while 10.9 seconds gives 10s
// because the unit changes at ten seconds.
std::string durationText(std::int64_t ticks)
{
    if (ticks < 10 * utils::kTicksPerSecond)
        return fmt::format("{}ms", ticks / utils::kTicksPerMillisecond);
    return fmt::format("{}s", ticks / utils::kTicksPerSecond);
}

// The reporting part shared by both statement decorators.
class StatementWithReportingBase
{
protected:
    StatementWithReportingBase(std::shared_ptr<const ConnectionReportingConfig> config, char kind,
                               std::int32_t connectionNumber, const utils::ITimeSource& time)
        : m_config(std::move(config)),
          m_kind(kind),
          m_statementNumber(++g_statementCounter),
          m_connectionNumber(connectionNumber),
          m_time(time)
    {
        writeLife("created");
    }

    // Protected and not virtual, so a statement cannot be deleted through a pointer to this base.
    ~StatementWithReportingBase() { writeLife("deleted"); }

    // Runs in a constructor and a destructor. An exception leaving the destructor would end the
    // process, hence noexcept and the catch-all.
    void writeLife(const char* what) noexcept
    {
        try
        {
            if (m_config->reportStatementLife && writes(*m_config))
                m_config->sink.get().info("(C{} {}{}) Statement {}", m_connectionNumber, m_kind, m_statementNumber,
                                          what);
        }
        catch (...)  // logging never fails a statement
        {
        }
    }

    // The SQL comes as a callback so that substitution, shortening and redaction run only when
    // reportStatementSql asks for the text; otherwise just the statement name is written.
    void writeExecution(const char* action, std::int32_t statementId, const std::function<std::string()>& sql)
    {
        if (!writes(*m_config))
            return;
        if (m_config->reportStatementSql)
            m_config->sink.get().info("(C{} {}{}) {}: {}: {}", m_connectionNumber, m_kind, m_statementNumber, action,
                                      sqlStatementName(statementId), sql());
        else
            m_config->sink.get().info("(C{} {}{}) {}: {}", m_connectionNumber, m_kind, m_statementNumber, action,
                                      sqlStatementName(statementId));
    }

    // Times the call; writes the long-query line, and the error line under `ReportErrors`.
    // isSensitive is asked only when an error line is written.
    template <typename Call, typename Sensitive>
    auto reported(std::int32_t statementId, Sensitive&& isSensitive, Call&& call) -> std::invoke_result_t<Call&>
    {
        const auto start = m_time.now();
        try
        {
            // The result is kept in a variable so that the time can be taken before returning,
            // which means call must return a value. A throwing call skips the long-query line,
            // however long it took.
            auto result = call();
            writeLongQuery(statementId, (m_time.now() - start).count());
            return result;
        }
        catch (const SQLException& e)
        {
            // Errors that count as a lost connection pass on without a line. The statement
            // selection is not asked here, so errors of unselected statements are written too.
            if (m_config->reportErrors && !e.isConnectionLost(true) && writes(*m_config))
            {
                std::string description = e.describe(m_config->reportStatementSql);
                if (isSensitive())
                {
                    // Server messages may quote values too (a duplicate entry), so both parts are redacted.
                    description = redactLiterals(e.describe(false));
                    // The description was rebuilt without the SQL, so the statement is added here
                    // in redacted form when the settings want it.
                    if (m_config->reportStatementSql && !e.getStatement().empty())
                        description += fmt::format(". Failing statement: '{}'", redactLiterals(e.getStatement()));
                }
                m_config->sink.get().info("(C{} {}{}) ERROR: {}: \"{}\"", m_connectionNumber, m_kind, m_statementNumber,
                                          sqlStatementName(statementId), description);
            }
            throw;
        }
    }

    void writeLongQuery(std::int32_t statementId, std::int64_t elapsed)
    {
        // An unset threshold turns the line off. Both values are in ticks, and a call that takes
        // exactly the threshold counts as long.
        if (!m_config->longQueryThreshold || elapsed < *m_config->longQueryThreshold || !writes(*m_config))
            return;
        m_config->sink.get().info("(C{} {}{}) Long query end: {}: {}", m_connectionNumber, m_kind, m_statementNumber,
                                  sqlStatementName(statementId), durationText(elapsed));
    }

    // Snapshot from the time the statement was made; shared ownership keeps it valid after the
    // connection has moved to a newer one.
    std::shared_ptr<const ConnectionReportingConfig> m_config;
    // 'S' for plain and 'P' for prepared statements; together with the numbers it forms the tag,
    // as in (C3 P17).
    char m_kind;
    std::int32_t m_statementNumber;
    std::int32_t m_connectionNumber;
    const utils::ITimeSource& m_time;
};

// Reports statements whose SQL arrives with each execution. The reporting base comes first, so it
// is built before the wrapper base and destroyed after it: the deleted line is written once the
// wrapper base is gone.
class StatementWithReporting : public StatementWithReportingBase, public StatementTransparentWrapper
{
public:
    StatementWithReporting(StatementPtr wrapped, std::shared_ptr<const ConnectionReportingConfig> config,
                           std::int32_t connectionNumber, const utils::ITimeSource& time)
        : StatementWithReportingBase(std::move(config), 'S', connectionNumber, time),
          StatementTransparentWrapper(std::move(wrapped))
    {
    }

    bool execute(const SqlRequest& request) override
    {
        return run("Execute", request, false, [&] { return wrapped().execute(request); });
    }
    std::uint64_t executeUpdate(const SqlRequest& request) override
    {
        return run("Execute update", request, true, [&] { return wrapped().executeUpdate(request); });
    }
    ResultSetPtr executeQuery(const SqlRequest& request) override
    {
        return run("Execute query", request, false, [&] { return wrapped().executeQuery(request); });
    }

private:
    // Selection and secrecy are judged anew on each execution, because the request can differ each
    // time. Shortening applies to updates alone and comes before redaction. The secrecy check runs
    // only when SQL text or an error line is about to be written.
    template <typename Call>
    auto run(const char* action, const SqlRequest& request, bool shorten, Call&& call) -> std::invoke_result_t<Call&>
    {
        const auto sensitive = [&] { return carriesSecrets(request.text); };
        if (m_config->reportStatements && writes(*m_config) && m_config->isSelected(request.statementId, request.text))
            writeExecution(action, request.statementId, [&] {
                std::string text = shorten ? m_config->shortenValues(request.text) : request.text;
                return sensitive() ? redactLiterals(text) : text;
            });
        return reported(request.statementId, sensitive, call);
    }
};

// Reports a statement whose SQL is fixed at preparation, so selection and secrecy are worked out
// once and kept.
class PreparedStatementWithReporting : public StatementWithReportingBase, public PreparedStatementTransparentWrapper
{
public:
    // The last initialiser reads m_config, not config, because config was moved into the base and
    // is empty by then.
    PreparedStatementWithReporting(PreparedStatementPtr wrapped, const SqlRequest& request,
                                   std::shared_ptr<const ConnectionReportingConfig> config,
                                   std::int32_t connectionNumber, const utils::ITimeSource& time)
        : StatementWithReportingBase(std::move(config), 'P', connectionNumber, time),
          PreparedStatementTransparentWrapper(std::move(wrapped)),
          m_statementId(request.statementId),
          m_text(request.text),
          m_sensitive(carriesSecrets(request.text)),
          m_selected(m_config->isSelected(request.statementId, request.text))
    {
        if (m_config->substituteArgumentValues)
        {
            // One slot per question mark, counted in the same way as substitutedText consumes
            // them; the two must stay in step.
            m_parameterTexts.resize(static_cast<std::size_t>(std::count(m_text.begin(), m_text.end(), '?')));
            // Room for at least 500 characters, or twice the text when that is over 501: a text of
            // 100 gives 500, one of 300 gives 600.
            m_buffer.reserve(std::max<std::size_t>(500, m_text.size() * 2 > 501 ? m_text.size() * 2 : 0));
        }
    }

    // Like the other setters, stores a text for the log first and then passes the original value
    // on unchanged. The log shows date and time together whatever kind says.
    void setDateTime(std::uint32_t index, const std::tm& value, DateTimeKind kind) override
    {
        if (recording(index))
            record(index, quoted(fmt::format("{:%Y-%m-%d %H:%M:%S}", value)));
        PreparedStatementTransparentWrapper::setDateTime(index, value, kind);
    }
    void setBool(std::uint32_t index, bool value) override
    {
        if (recording(index))
            record(index, value ? "true" : "false");
        PreparedStatementTransparentWrapper::setBool(index, value);
    }
    void setInt64(std::uint32_t index, std::int64_t value) override
    {
        if (recording(index))
            record(index, std::to_string(value));
        PreparedStatementTransparentWrapper::setInt64(index, value);
    }
    void setUInt64(std::uint32_t index, std::uint64_t value) override
    {
        if (recording(index))
            record(index, std::to_string(value));
        PreparedStatementTransparentWrapper::setUInt64(index, value);
    }
    void setBytes(std::uint32_t index, const void* data, std::size_t size) override
    {
        if (recording(index))
            record(index, quoted(utils::toHexString(data, size, false)));
        PreparedStatementTransparentWrapper::setBytes(index, data, size);
    }
    void setUInt32(std::uint32_t index, std::uint32_t value) override
    {
        if (recording(index))
            record(index, std::to_string(value));
        PreparedStatementTransparentWrapper::setUInt32(index, value);
    }
    void setInt32(std::uint32_t index, std::int32_t value) override
    {
        if (recording(index))
            record(index, std::to_string(value));
        PreparedStatementTransparentWrapper::setInt32(index, value);
    }
    void setNull(std::uint32_t index) override
    {
        // Written without quotes, which sets it apart from a string holding the word NULL, logged
        // as 'NULL'.
        if (recording(index))
            record(index, "NULL");
        PreparedStatementTransparentWrapper::setNull(index);
    }
    void setNullBinary(std::uint32_t index) override
    {
        if (recording(index))
            record(index, "NULL");
        PreparedStatementTransparentWrapper::setNullBinary(index);
    }
    void setString(std::uint32_t index, std::string_view value) override
    {
        if (recording(index))
            record(index, quoted(value));
        PreparedStatementTransparentWrapper::setString(index, value);
    }
    void setWString(std::uint32_t index, std::u16string_view value) override
    {
        if (recording(index))
            record(index, quoted(utils::toUtf8(value)));
        PreparedStatementTransparentWrapper::setWString(index, value);
    }

    std::uint64_t executeUpdate() override
    {
        return run("Prepared execute update", [&] { return wrapped().executeUpdate(); });
    }
    ResultSetPtr executeQuery() override
    {
        return run("Prepared execute query", [&] { return wrapped().executeQuery(); });
    }
    ResultSetPtr executeProcedure() override
    {
        return run("Prepared execute procedure", [&] { return wrapped().executeProcedure(); });
    }

private:
    static std::string quoted(std::string_view text) { return fmt::format("'{}'", text); }

    // Indexes count from zero. One beyond the slots is not recorded, but its value is still passed
    // to the wrapped statement.
    bool recording(std::uint32_t index) const noexcept
    {
        return m_config->substituteArgumentValues && index < m_parameterTexts.size();
    }

    // Quoted texts are marked as "(('x'))", the other values as "((x))". A statement that carries
    // secrets records a placeholder instead of any value.
    void record(std::uint32_t index, std::string text)
    {
        // Replaces the text before it is stored, so m_parameterTexts holds no value of such a
        // statement; numbers and NULL are replaced too.
        if (m_sensitive)
            text = quoted(kRedactedValue);
        m_parameterTexts[index] = m_config->markParameters ? fmt::format("(({}))", text) : std::move(text);
    }

    // Puts the recorded texts in place of the question marks, left to right: a = ? AND b = ? with
    // 5 and 'x' gives a = 5 AND b = 'x' when parameters are not marked. A slot that was not set
    // yields nothing, and slots keep their values between executions until set again. The returned
    // reference may point to m_buffer, which the next call overwrites.
    const std::string& substitutedText()
    {
        if (!m_config->substituteArgumentValues || m_parameterTexts.empty())
            return m_text;
        m_buffer.clear();
        std::size_t parameter = 0;
        for (const char c : m_text)
        {
            if (c != '?')
                m_buffer += c;
            else if (parameter < m_parameterTexts.size())
                m_buffer += m_parameterTexts[parameter++];
        }
        return m_buffer;
    }

    // The execution line is written before the call, so it is in the log even if the call fails.
    // Long-query and error lines do not depend on the selection.
    template <typename Call>
    auto run(const char* action, Call&& call) -> std::invoke_result_t<Call&>
    {
        if (m_selected && m_config->reportPreparedStatements && writes(*m_config))
            writeExecution(action, m_statementId, [&] { return substitutedText(); });
        return reported(
            m_statementId, [this] { return m_sensitive; }, call);
    }

    std::int32_t m_statementId;
    std::string m_text;
    bool m_sensitive;
    std::vector<std::string> m_parameterTexts;
    bool m_selected;
    std::string m_buffer;
};

}  // namespace

// Starts from the initial settings; onConfigChanged brings the configured ones.
ConnectionWithReporting::ConnectionWithReporting(std::shared_ptr<Connection> wrapped, IReporting& sink,
                                                 utils::ITimeSource& time)
    : ConnectionTransparentWrapper(std::move(wrapped)),
      m_config(ConnectionReportingConfig::initial(sink)),
      m_connectionNumber(++g_connectionCounter),
      m_time(time)
{
}

ConnectionWithReporting::~ConnectionWithReporting()
{
    try
    {
        // A connection that never reached the opened step writes no closed line, nor does one
        // whose life reporting has been switched off since.
        if (m_openedWritten && m_config->reportConnectionLife && writes(*m_config))
            m_config->sink.get().info("(C{}) Connection {}", m_connectionNumber, "closed");
    }
    catch (...)  // a destructor never throws
    {
    }
}

void ConnectionWithReporting::onConfigChanged(utils::ConfigurationManager& configuration)
{
    auto next = ConnectionReportingConfig::read(configuration, m_config->sink);
    // Compared by value, so a configuration change that leaves these settings alone keeps the
    // cached statements.
    if (!(*next == *m_config))
    {
        // The swap comes before the cache is cleared, so statements prepared from then on get the
        // new settings.
        m_config = std::move(next);
        // Cached statements were wrapped with the old snapshot; they are prepared again with the new one.
        clearStatementCache();
    }
    wrapped().onConfigChanged(configuration);
    if (!m_openedWritten && m_config->reportConnectionLife)
    {
        // Set even when the sink's level holds the line back, so a later level change brings no
        // late opened line.
        m_openedWritten = true;
        if (writes(*m_config))
            m_config->sink.get().info("(C{}) Connection {}", m_connectionNumber, "opened");
    }
}

PreparedStatementPtr ConnectionWithReporting::prepareStatement(const SqlRequest& request)
{
    // One snapshot serves the whole call, so the checks and the new wrapper agree.
    const auto config = m_config;
    if (config->reportStatementPreparation && writes(*config))
        config->sink.get().info("Prepare statement: {}",
                                carriesSecrets(request.text) ? redactLiterals(request.text) : request.text);
    auto prepared = wrapped().prepareStatement(request);
    // Without the wrapper this statement gets no error, long-query or life lines either.
    if (!config->reportPreparedStatements)
        return prepared;
    return makePreparedStatement<PreparedStatementWithReporting>(std::move(prepared), request, config,
                                                                 m_connectionNumber, m_time);
}

StatementPtr ConnectionWithReporting::createStatement()
{
    auto statement = wrapped().createStatement();
    // Life reporting alone still needs the wrapper, and errors and long executions can then be
    // reported as well.
    if (!m_config->reportStatements && !m_config->reportStatementLife)
        return statement;
    return std::make_unique<StatementWithReporting>(std::move(statement), m_config, m_connectionNumber, m_time);
}

}  // namespace dbc
