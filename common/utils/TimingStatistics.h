#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/utils/Ticks.h"

class IReporting;

namespace utils
{

class ITimeSource;

// Labelled time points of one long database job, logged at its end as one Debug text. A label names the
// work that ended at its point, so the first point only marks the start. A disabled recorder records
// nothing and logs nothing. Belongs to one job's thread.
class TimingStatistics
{
public:
    struct Point
    {
        std::int64_t time = 0;  // ticks
        std::string label;
    };

    struct LabelTotal
    {
        double seconds = 0.0;
        std::uint64_t count = 0;
    };

    explicit TimingStatistics(const ITimeSource& timeSource);

    bool enabled() const noexcept { return m_enabled; }
    void setEnabled(bool enabled) noexcept { m_enabled = enabled; }

    // Starts a new record under the title: one unlabelled point at the current time. Nothing while disabled.
    void restart(std::string title);
    void checkpoint(std::string label);

    void logDetailed(IReporting& reporting) const;
    void logAggregated(IReporting& reporting) const;

    const std::vector<Point>& points() const noexcept { return m_points; }
    // The intervals summed per label, ordered by the label's characters.
    std::map<std::string, LabelTotal> aggregateByLabel() const;

private:
    void logEmpty(IReporting& reporting) const;
    // False when there is nothing to log: disabled, Debug filtered out, or too few points (then logged as empty).
    bool readyToLog(IReporting& reporting) const;
    // The title before the first line, a line break before any other.
    void startLine(std::string& text) const;
    void appendLine(std::string& text, const std::string& label, double seconds) const;
    void appendTotal(std::string& text) const;

    const ITimeSource& m_timeSource;
    std::string m_title;
    bool m_enabled = false;
    std::vector<Point> m_points;
};

}  // namespace utils
