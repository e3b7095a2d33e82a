/*
 * Collects one run's events as JSON text and turns them into one named file for the save queue.
 * consume lets the event call back into m_json, which appends its line; flush copies the text,
 * makes a file name from the clock and random digits, and queues both.
 */
#include "events/storage/RawEventsJsonStorageWriter.h"

#include <cstdint>
#include <ctime>
#include <exception>
#include <random>
#include <utility>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "common/reporting/LogRateLimiter.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "events/model/BaseEvent.h"
#include "events/storage/RawEventsJsonSaveQueue.h"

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

// m_json is declared before m_computer, so it gets its copy of the key before the move.
RawEventsJsonStorageWriter::RawEventsJsonStorageWriter(utils::MachineKey computer,
                                                       std::shared_ptr<RawEventsJsonSaveQueue> saves,
                                                       IReporting& reporting,
                                                       std::shared_ptr<utils::LogRateLimiter> failures,
                                                       utils::ITimeSource& time)
    : m_json(computer),
      m_computer(std::move(computer)),
      m_saves(std::move(saves)),
      m_reporting(reporting),
      m_failures(std::move(failures)),
      m_time(time)
{
}

std::u16string RawEventsJsonStorageWriter::makeFileName(utils::TimePoint now)
{
    const auto seconds = static_cast<std::time_t>(now.time_since_epoch().count() / utils::kTicksPerSecond);
    std::tm local{};
    // localtime_r writes to the caller's buffer, so threads naming files at once do not share one
    // as with localtime. If it fails, zeroed fields go into the name.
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

// m_json keeps its text, so a second flush would queue the same events again under another name. A
// full queue is logged by enqueue itself, so its result needs no check here.
void RawEventsJsonStorageWriter::flush()
{
    try
    {
        m_saves->enqueue(m_computer.toUtf8String(), makeFileName(m_time.now()), m_json.text());
    }
    catch (const std::exception& error)
    {
        reportFailure("handing the events over", error);
    }
}

void RawEventsJsonStorageWriter::reportFailure(const char* action, const std::exception& error)
{
    RawEventsJsonSaveQueue::reportFailure(m_reporting, *m_failures, m_computer.toUtf8String(), action, error.what());
}

}  // namespace events
