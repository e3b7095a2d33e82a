#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "tasks/search/ISearchStep.h"

namespace utils
{
class ITimeSource;
}  // namespace utils

namespace tasks
{

// What every step keeps: how it matches, its pattern, the size of its next slice and the range it walks
// (shared with the other steps over the same table).
struct SearchStepRecord
{
    // 0 exact, 1 leading, 2 middle, 3 joined path or argument
    std::int32_t matchKind = 0;
    std::string pattern;
    std::int64_t stepSize = 0;
    std::string name;
    IdRange* range = nullptr;
};

// A step whose slices adapt to the time they take, so that a pause or stop of the task takes effect soon.
class SearchStep : public ISearchStep
{
public:
    static constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();
    static constexpr std::int64_t kSmallestStep = 1000;
    static constexpr std::int64_t kLargestStep = 100'000'000;

    // time measures the slices the step's next sizes follow.
    SearchStep(SearchStepRecord record, const utils::ITimeSource& time) : m_record(std::move(record)), m_time(time) {}

    void run(da::IEventSearchData& data, const da::SearchTaskInfo& record, std::int64_t allowance) override;
    IdRange* range() override { return m_record.range; }
    double progress() const override { return m_progress; }
    bool isFinished() const override { return m_finished; }
    std::string_view name() const override { return m_record.name; }

    std::int32_t matchKind() const { return m_record.matchKind; }
    const std::string& pattern() const { return m_record.pattern; }
    std::int64_t stepSize() const { return m_record.stepSize; }

    // The size of the next slice after one that took the seconds given: slices of 1 to 3 seconds keep
    // their size, others are scaled towards 2 seconds within [1,000, 100,000,000].
    static std::int64_t nextStepSize(std::int64_t size, double seconds);

private:
    SearchStepRecord m_record;
    const utils::ITimeSource& m_time;
    double m_progress = 0.0;
    bool m_finished = false;
};

}  // namespace tasks
