#include "tasks/search/SearchStep.h"

#include <algorithm>
#include <chrono>

#include "common/utils/ITimeSource.h"

namespace tasks
{

std::int64_t SearchStep::nextStepSize(std::int64_t size, double seconds)
{
    if (size == kUnlimited || (seconds >= 1.0 && seconds <= 3.0))
        return size;
    if (seconds <= 0.0)
        return kLargestStep;
    const double scaled = static_cast<double>(size) * 2.0 / seconds;
    if (scaled >= static_cast<double>(kLargestStep))
        return kLargestStep;
    return std::max(kSmallestStep, static_cast<std::int64_t>(scaled));
}

void SearchStep::run(da::IEventSearchData& data, const da::SearchTaskInfo& record, std::int64_t allowance)
{
    m_finished = false;
    IdRange& range = *m_record.range;
    const std::int64_t to =
        range.end - range.position > m_record.stepSize ? range.position + m_record.stepSize : range.end;

    const auto started = m_time.steadyNow();
    // A slice whose search fails throws before the range moves: it keeps its place, so that the next run (or
    // a resumed task) searches it again instead of losing what it holds.
    search(range.position, to, data, record, allowance);
    const double seconds = std::chrono::duration<double>(m_time.steadyNow() - started).count();

    range.position = to;
    const double span = static_cast<double>(range.end - range.begin);
    m_progress = span > 0 ? std::clamp(static_cast<double>(range.position - range.begin) / span, 0.0, 1.0) : 1.0;
    if (range.position >= range.end)
    {
        range.position = -1;
        m_finished = true;
    }
    else
        m_record.stepSize = nextStepSize(m_record.stepSize, seconds);
}

}  // namespace tasks
