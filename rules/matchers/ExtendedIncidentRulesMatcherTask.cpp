/*
 * Runs the threshold and sequence matchers one after the other and keeps their errors from
 * reaching the caller. Both matchers share the log, stores, clock and one block resource, which
 * draws its memory from the task object itself.
 */
#include "rules/matchers/ExtendedIncidentRulesMatcherTask.h"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "db/SQLException.h"

namespace vqr
{

// Relies on the member order in the class: m_blocks exists before the matchers that use it, and
// m_threshold takes writers before m_sequence moves it away.
ExtendedIncidentRulesMatcherTask::ExtendedIncidentRulesMatcherTask(IReporting& log, IMatchesStoreFactory& stores,
                                                                   EventsWriterFactory writers,
                                                                   utils::ITimeSource& clock)
    : m_blocks(this),
      m_log(log),
      m_threshold(MatcherBase::Collaborators{log, stores, writers, clock}, m_blocks),
      m_sequence(MatcherBase::Collaborators{log, stores, std::move(writers), clock}, m_blocks)
{
}

ExtendedIncidentRulesMatcherTask::~ExtendedIncidentRulesMatcherTask() = default;

void ExtendedIncidentRulesMatcherTask::run() noexcept
{
    try
    {
        // An exception here skips the sequence pass for this period.
        m_threshold.run();
        m_sequence.run();
    }
    catch (const dbc::SQLException& e)
    {
        m_log.error("{}. {}", fmt::format("{}: SQL Query failed", taskName), e.what());
    }
    catch (const std::exception& e)
    {
        m_log.error("{}. {}",
                    fmt::format("{}: Unknown error occurred when trying to match extended incident rules", taskName),
                    e.what());
    }
    catch (...)
    {
        // The function is noexcept, so an exception slipping past the handlers would terminate the
        // process.
        m_log.error("{}: Unknown error occurred when trying to match extended incident rules", taskName);
    }
}

}  // namespace vqr
