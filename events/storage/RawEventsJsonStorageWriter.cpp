#include "events/storage/RawEventsJsonStorageWriter.h"

#include <cstdint>
#include <ctime>
#include <exception>
#include <random>
#include <utility>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/reporting/LogRateLimiter.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "events/model/BaseEvent.h"
#include "events/reporters/LogLineText.h"

namespace events
{
namespace
{

// Runs of the same second on several threads must not pick the same name: each thread draws from
// its own generator, seeded from the system's entropy.
std::string randomHexDigits(std::size_t count)
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::uniform_int_distribution<int> digit(0, 15);
    std::string text(count, '0');
    for (char& c : text)
        c = kDigits[digit(generator)];
    return text;
}

}  // namespace

RawEventsJsonStorageWriter::RawEventsJsonStorageWriter(utils::MachineKey computer, SaveFunction save,
                                                       IReporting& reporting, std::shared_ptr<LogRateLimiter> failures,
                                                       utils::ITimeSource& time)
    : m_json(computer),
      m_computer(std::move(computer)),
      m_save(std::move(save)),
      m_reporting(reporting),
      m_failures(std::move(failures)),
      m_time(time)
{
}

std::u16string RawEventsJsonStorageWriter::makeFileName(utils::TimePoint now)
{
    const auto seconds = static_cast<std::time_t>(now.time_since_epoch().count() / utils::kTicksPerSecond);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr)
        local = std::tm{};
    return utils::toWide(fmt::format("raw_events_{:%Y_%m_%d_%H_%M_%S}_{}.jsonl", local, randomHexDigits(9)));
}

bool RawEventsJsonStorageWriter::consume(BaseEvent& event)
{
    try
    {
        event.accept(m_json);
    }
    catch (const std::exception& error)
    {
        reportFailure("collecting an event", error);
    }
    return true;
}

void RawEventsJsonStorageWriter::flush()
{
    try
    {
        const std::string text = m_json.text();
        m_save(makeFileName(m_time.now()), text);
    }
    catch (const std::exception& error)
    {
        reportFailure("saving the events", error);
    }
}

void RawEventsJsonStorageWriter::reportFailure(const char* action, const std::exception& error)
{
    std::uint64_t suppressed = 0;
    if (!m_failures->allow(suppressed))
        return;
    m_reporting.log(Error,
                    "Raw events JSON export of computer {} failed while {}: {} ({} similar failures not logged "
                    "since the last one)",
                    reporters::escapeLineBreaks(m_computer.toUtf8String()), action,
                    reporters::escapeLineBreaks(error.what()), suppressed);
}

}  // namespace events
