#pragma once

#include <functional>
#include <future>

#include "common/threads/IBackgroundTask.h"

namespace json_generator
{

// One CSV export on a thread of its own. An export cannot be stopped: a stop request has no effect and the
// export runs to its end.
class CsvExporterTask : public utils::IBackgroundTask
{
public:
    // The work must not throw.
    CsvExporterTask(int number, std::function<void()> work);
    ~CsvExporterTask() override;

    std::shared_future<int> requestStop(bool remove) override;
    void threadBody(FinishedCallback onFinished) override;

private:
    std::function<void()> m_work;
};

}  // namespace json_generator
