/*
 * Turns the exception being handled into one log line, and owns the sink used by code that has
 * none of its own. The sink is a shared pointer behind a mutex; readers take a copy, so it stays
 * alive while they log even if another thread replaces it. While none is installed, a standard
 * error sink takes its place. The logging functions swallow their own failures, so they can be
 * called from any catch block.
 */
#include "common/errors/LogCaught.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "common/errors/Bug.h"
#include "common/errors/DomainError.h"
#include "common/reporting/IReporting.h"

namespace utils
{

namespace
{

// Before the server has a sink of its own, what must not be lost goes to standard error.
class StandardErrorReporting : public IReporting
{
public:
    StandardErrorReporting() : IReporting(Error) {}

    void report(int level, const std::string& text) override
    {
        std::fprintf(stderr, "%s: %s\n", reportingLevelName(level), text.c_str());
    }
};

std::mutex processReportingMutex;
std::shared_ptr<IReporting> processReportingSink;

std::shared_ptr<IReporting> standardErrorReporting()
{
    // Built at first use and then shared; the construction can throw, which processReporting
    // catches.
    static const std::shared_ptr<IReporting> sink = std::make_shared<StandardErrorReporting>();
    return sink;
}

}  // namespace

int logLevelFor(ErrorCode code) noexcept
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when ErrorCode grows.
    switch (code)
    {
    case ErrorCode::Unavailable:
    case ErrorCode::Internal:
        return Error;
    case ErrorCode::InvalidInput:
    case ErrorCode::NotFound:
    case ErrorCode::Forbidden:
    case ErrorCode::Unauthenticated:
    case ErrorCode::Conflict:
    case ErrorCode::TooLarge:
    case ErrorCode::Busy:
    case ErrorCode::Unsupported:
        return Info;
    }
    VQ_BUG_IF(true, "an error code outside its enumeration");
    // Reached in release builds, where the broken invariant is only logged; a value outside the
    // enum then counts as an error.
    return Error;
}

void logCaughtException(IReporting& reporting, std::string_view context) noexcept
{
    try
    {
        const std::exception_ptr current = std::current_exception();
        try
        {
            // Outside a catch block the pointer is null, and rethrowing null is undefined, so that
            // case falls through to the line below.
            if (current)
                std::rethrow_exception(current);
            reporting.log(Error, "{}: unknown error", context);
        }
        catch (const DomainError& e)
        {
            // DomainError derives from std::exception, so its handler has to stay ahead of the
            // general one, or level and detail would be lost.
            if (e.detail().empty())
                reporting.log(logLevelFor(e.code()), "{}: {}", context, exceptionTextForLog(e.what()));
            else
                reporting.log(logLevelFor(e.code()), "{}: {} ({})", context, exceptionTextForLog(e.what()),
                              exceptionTextForLog(e.detail()));
        }
        catch (const std::exception& e)
        {
            reporting.log(Error, "{}: {}", context, exceptionTextForLog(e.what()));
        }
        catch (...)
        {
            reporting.log(Error, "{}: unknown error", context);
        }
    }
    catch (...)
    {
        // A sink that fails cannot report its own failure; the caller carries on.
    }
}

void logCaughtException(std::string_view context) noexcept
{
    const std::shared_ptr<IReporting> sink = processReporting();
    if (sink)
        logCaughtException(*sink, context);
}

void setProcessReporting(std::shared_ptr<IReporting> reporting) noexcept
{
    std::lock_guard lock(processReportingMutex);
    processReportingSink = std::move(reporting);
}

void resetProcessReporting(const IReporting* installed) noexcept
{
    // Declared outside the locked block so that the sink is destroyed after the mutex is free; a
    // sink whose destructor logs through processReporting would otherwise lock the same mutex
    // twice.
    std::shared_ptr<IReporting> released;
    {
        std::lock_guard lock(processReportingMutex);
        if (processReportingSink.get() == installed)
            released = std::move(processReportingSink);
    }
}

std::shared_ptr<IReporting> processReporting() noexcept
{
    try
    {
        {
            std::lock_guard lock(processReportingMutex);
            if (processReportingSink)
                return processReportingSink;
        }
        return standardErrorReporting();
    }
    catch (...)
    {
        // Callers must check for null: it means that not even the standard error sink could be
        // had.
        return nullptr;
    }
}

}  // namespace utils
