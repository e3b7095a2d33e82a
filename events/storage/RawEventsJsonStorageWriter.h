#pragma once

#include <exception>
#include <memory>
#include <string>

#include "common/identifiers/MachineKey.h"
#include "events/model/IEventsConsumer.h"
#include "events/storage/RawEventJsonWriter.h"

class IReporting;
namespace utils
{
class LogRateLimiter;
}

namespace utils
{
class ITimeSource;
}

namespace events
{

class RawEventsJsonSaveQueue;

// Collects one processing run's events as JSON lines and hands them over as one file when flushed.
// The export is a side road: the file is saved behind the run's back, and a failure to render or store
// is logged (throttled through the limiter the storage shares between its writers) and never reaches
// the pipeline that feeds this consumer. Used by the one thread of its run.
class RawEventsJsonStorageWriter : public IEventsConsumer
{
public:
    RawEventsJsonStorageWriter(utils::MachineKey computer, std::shared_ptr<RawEventsJsonSaveQueue> saves,
                               IReporting& reporting, std::shared_ptr<utils::LogRateLimiter> failures,
                               utils::ITimeSource& time);

    bool consume(BaseEvent& event) override;
    // Hands over everything collected since the writer was made, even when that is nothing.
    void flush() override;

    // "raw_events_<local time>_<9 random hex digits>.jsonl"
    static std::u16string makeFileName(utils::TimePoint now);

private:
    void reportFailure(const char* action, const std::exception& error);

    RawEventJsonWriter m_json;
    utils::MachineKey m_computer;
    std::shared_ptr<RawEventsJsonSaveQueue> m_saves;
    IReporting& m_reporting;
    std::shared_ptr<utils::LogRateLimiter> m_failures;
    utils::ITimeSource& m_time;
};

}  // namespace events
