#include "common/utils/TimingStatistics.h"

#include <utility>

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"

#include <fmt/format.h>

namespace utils
{
namespace
{

double secondsBetween(std::int64_t from, std::int64_t to)
{
    return static_cast<double>(to - from) / static_cast<double>(kTicksPerSecond);
}

}  // namespace

TimingStatistics::TimingStatistics(const ITimeSource& timeSource) : m_timeSource(timeSource) {}

void TimingStatistics::restart(std::string title)
{
    if (!m_enabled)
        return;
    m_title = std::move(title);
    m_points.clear();
    m_points.push_back({m_timeSource.now().time_since_epoch().count(), std::string()});
}

void TimingStatistics::checkpoint(std::string label)
{
    if (!m_enabled)
        return;
    m_points.push_back({m_timeSource.now().time_since_epoch().count(), std::move(label)});
}

void TimingStatistics::logEmpty(IReporting& reporting) const
{
    reporting.log(Debug, "{}: empty", m_title);
}

bool TimingStatistics::readyToLog(IReporting& reporting) const
{
    if (!m_enabled || !reporting.passes(Debug))
        return false;
    if (m_points.size() <= 1)
    {
        logEmpty(reporting);
        return false;
    }
    return true;
}

void TimingStatistics::startLine(std::string& text) const
{
    if (text.empty())
        text = fmt::format("{}:\n  ", m_title);
    else
        text += "\n  ";
}

void TimingStatistics::appendLine(std::string& text, const std::string& label, double seconds) const
{
    startLine(text);
    text += fmt::format("{}: {:.6}s", label, seconds);
}

void TimingStatistics::appendTotal(std::string& text) const
{
    text += "\n  ";
    text += fmt::format("TOTAL: {:.6}s", secondsBetween(m_points.front().time, m_points.back().time));
}

void TimingStatistics::logDetailed(IReporting& reporting) const
{
    if (!readyToLog(reporting))
        return;
    std::string text;
    for (std::size_t i = 1; i < m_points.size(); ++i)
        appendLine(text, m_points[i].label, secondsBetween(m_points[i - 1].time, m_points[i].time));
    appendTotal(text);
    reporting.log(Debug, "{}", text);
}

std::map<std::string, TimingStatistics::LabelTotal> TimingStatistics::aggregateByLabel() const
{
    std::map<std::string, LabelTotal> totals;
    for (std::size_t i = 1; i < m_points.size(); ++i)
    {
        LabelTotal& total = totals[m_points[i].label];
        total.seconds += secondsBetween(m_points[i - 1].time, m_points[i].time);
        ++total.count;
    }
    return totals;
}

void TimingStatistics::logAggregated(IReporting& reporting) const
{
    if (!readyToLog(reporting))
        return;
    std::string text;
    for (const auto& [label, total] : aggregateByLabel())
    {
        startLine(text);
        text += fmt::format("{} {{time: {:.6}s, count: {}, avg time: {:.6}s}}", label, total.seconds, total.count,
                            total.seconds / static_cast<double>(total.count));
    }
    appendTotal(text);
    reporting.log(Debug, "{}", text);
}

}  // namespace utils
