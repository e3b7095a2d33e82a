#include "web/grid/CsvExporterTask.h"

#include <utility>

#include "common/system/ThreadName.h"

namespace json_generator
{

CsvExporterTask::CsvExporterTask(int number, std::function<void()> work)
    : IBackgroundTask(number), m_work(std::move(work))
{
}

CsvExporterTask::~CsvExporterTask()
{
    // The work's captures (the serializer, the request's data) go before the thread is joined.
    m_work = nullptr;
}

std::shared_future<int> CsvExporterTask::requestStop(bool)
{
    return {};
}

void CsvExporterTask::threadBody(FinishedCallback onFinished)
{
    utils::setThreadName(0, "Csv Exporter Task");
    m_work();
    onFinished(id(), true);
}

}  // namespace json_generator
