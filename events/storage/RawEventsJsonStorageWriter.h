#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "common/identifiers/MachineKey.h"
#include "events/model/IEventsConsumer.h"
#include "events/storage/RawEventJsonWriter.h"

class IReporting;
class LogRateLimiter;

namespace utils
{
class ITimeSource;
}

namespace events
{

// Collects one processing run's events as JSON lines and hands them over as one file when flushed.
// The export is a side road: a failure to render or store is logged (throttled through the limiter the
// storage shares between its writers) and never reaches the pipeline that feeds this consumer.
// Used by the one thread of its run.
class RawEventsJsonStorageWriter : public IEventsConsumer
{
public:
    // Stores the text under the file name on every back end; throws what the back ends throw.
    using SaveFunction = std::function<void(const std::u16string& fileName, const std::string& text)>;

    RawEventsJsonStorageWriter(utils::MachineKey computer, SaveFunction save, IReporting& reporting,
                               std::shared_ptr<LogRateLimiter> failures, utils::ITimeSource& time);

    bool consume(BaseEvent& event) override;
    // Writes everything collected since the writer was made, even when that is nothing.
    void flush() override;

    // "raw_events_<local time>_<9 random hex digits>.jsonl"
    static std::u16string makeFileName(utils::TimePoint now);

private:
    void reportFailure(const char* action, const std::exception& error);

    RawEventJsonWriter m_json;
    utils::MachineKey m_computer;
    SaveFunction m_save;
    IReporting& m_reporting;
    std::shared_ptr<LogRateLimiter> m_failures;
    utils::ITimeSource& m_time;
};

}  // namespace events
