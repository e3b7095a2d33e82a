/*
 * Wraps one write in two nested try blocks: the inner one turns a failure of the write into a log
 * entry, the outer one swallows a failure of that logging. The caller learns the outcome from the
 * result alone.
 */
#include "eventwriter/delayed/DelayedWriteGuard.h"

#include <exception>

#include "common/reporting/IReporting.h"
#include "db/SQLException.h"
#include "db/statements/RetrySqlCall.h"

namespace eventwriter
{

bool runDelayedWrite(IReporting& reporting, const char* message, const std::function<void()>& write) noexcept
{
    try
    {
        try
        {
            write();
            return true;
        }
        catch (const dbc::SQLException& e)
        {
            dbc::errorLocalized(reporting, e);
        }
        catch (const std::exception& e)
        {
            reporting.error("{}. {}", message, e.what());
        }
        catch (...)
        {
            reporting.error("{}. {}", message, "unknown exception");
        }
    }
    catch (...)
    {
        // The log itself failed; the write is given up all the same.
    }
    return false;
}

}  // namespace eventwriter
