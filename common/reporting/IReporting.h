#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace boost::system
{
class error_code;
}

// Log levels: the names appear in log lines exactly as written here.
enum ReportingLevel : int
{
    Debug = 0,
    Info = 1,
    Error = 2,
    Critical = 3,
    Persistent = 4,
};

// Name of a level as written in log lines ("Debug" .. "Persistent"); "Unknown" outside 0..4.
const char* reportingLevelName(int level) noexcept;

// A caught exception's text as it goes into a log line. The text often quotes what a peer sent (a JSON
// member, a path, a header), so line breaks and control bytes are escaped (utils::escapeForLog) and a
// long text is cut: it can neither start a forged line nor flood the log.
std::string exceptionTextForLog(std::string_view text);

// The one logging interface. Helpers test the threshold before formatting, so a dropped message costs
// no formatting; sinks only write finished text.
class IReporting
{
public:
    explicit IReporting(int level = 0) { m_threshold.exchange(level); }
    virtual ~IReporting() = default;

    virtual void setLevel(int level) { m_threshold.exchange(level); }
    int level() const noexcept { return m_threshold.load(); }
    bool passes(int level) const noexcept { return level >= m_threshold.load(); }

    // Writes one finished text; sinks do not test the threshold here.
    virtual void report(int level, const std::string& text) = 0;

    // Writes a size alone, as some callers log counters this way.
    void report(int level, std::size_t value)
    {
        if (passes(level))
            report(level, std::to_string(value));
    }

    template <typename... Args>
    void log(int level, fmt::format_string<Args...> format, Args&&... args)
    {
        if (passes(level))
            report(level, fmt::format(format, std::forward<Args>(args)...));
    }

    template <typename Arg, typename Formatter>
    void logFormatted(int level, const Arg& arg, Formatter&& formatter)
    {
        if (passes(level))
            report(level, formatter(arg));
    }

    template <typename... Args>
    void debug(fmt::format_string<Args...> format, Args&&... args)
    {
        log(Debug, format, std::forward<Args>(args)...);
    }

    template <typename... Args>
    void info(fmt::format_string<Args...> format, Args&&... args)
    {
        log(Info, format, std::forward<Args>(args)...);
    }

    template <typename... Args>
    void error(fmt::format_string<Args...> format, Args&&... args)
    {
        log(Error, format, std::forward<Args>(args)...);
    }

    template <typename... Args>
    void critical(fmt::format_string<Args...> format, Args&&... args)
    {
        log(Critical, format, std::forward<Args>(args)...);
    }

    // "{}. {}": the formatted message and the exception's text, escaped by exceptionTextForLog.
    template <typename... Args>
    void logWithException(int level, const std::exception& e, fmt::format_string<Args...> format, Args&&... args)
    {
        if (passes(level))
            report(level, fmt::format("{}. {}", fmt::format(format, std::forward<Args>(args)...),
                                      exceptionTextForLog(e.what())));
    }

    template <typename... Args>
    void logException(int level, const std::exception& e, fmt::format_string<Args...> format, Args&&... args)
    {
        logWithException(level, e, format, std::forward<Args>(args)...);
    }

    template <typename... Args>
    void errorWithException(const std::exception& e, fmt::format_string<Args...> format, Args&&... args)
    {
        logWithException(Error, e, format, std::forward<Args>(args)...);
    }

    void logWithDetail(const std::exception& e, fmt::format_string<unsigned> format, unsigned detail)
    {
        logWithException(Error, e, format, std::move(detail));
    }

    // For errors of the TLS category writes "{}. {}: {}" (context, OpenSSL's text, category message) and
    // returns true; for any other category writes nothing and returns false.
    bool logSystemError(const boost::system::error_code& code, int level, std::string_view context);
    bool logSystemError(const std::error_code& code, int level, std::string_view context);

    template <typename Code, typename... Args>
    void logErrorCodeFormatted(const Code& code, int level, fmt::format_string<Args...> format, Args&&... args)
    {
        if (passes(level))
            writeErrorCode(code, level, fmt::format(format, std::forward<Args>(args)...));
    }

    template <typename Code, typename... Args>
    void logErrorCode(const Code& code, fmt::format_string<Args...> format, Args&&... args)
    {
        logErrorCodeFormatted(code, Error, format, std::forward<Args>(args)...);
    }

    // The operating system's error: -1 stands for the calling thread's last error (errno), 0 writes the text alone.
    template <typename... Args>
    void logSystemErrorNumber(int level, int code, fmt::format_string<Args...> format, Args&&... args)
    {
        if (code == -1)
            code = lastSystemError();  // before formatting, which may overwrite it
        if (passes(level))
            writeSystemErrorNumber(level, code, fmt::format(format, std::forward<Args>(args)...));
    }

private:
    static int lastSystemError() noexcept;
    void writeErrorCode(const boost::system::error_code& code, int level, const std::string& text);
    void writeErrorCode(const std::error_code& code, int level, const std::string& text);
    void writeSystemErrorNumber(int level, int code, const std::string& text);

    std::atomic<int> m_threshold{0};
};

// A sink that drops everything. Components always get a sink; the shared instance stands in where none
// exists yet (the configuration read to make the sink) or where nothing is to be logged.
class DummyIReporting : public IReporting
{
public:
    using IReporting::IReporting;
    void report(int, const std::string&) override {}
    static DummyIReporting& instance();
};

namespace utils
{

// Secondary sink of the console and event-log sinks: writes nowhere.
class DebugReporter : public IReporting
{
public:
    using IReporting::IReporting;
    void report(int, const std::string&) override {}
};

}  // namespace utils
