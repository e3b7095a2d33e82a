/*
 * Rebuilds the history of recent purges from the progress rows of the debug table and estimates
 * from it how far a running purge has got. Reading is a small state machine over the rows: a start
 * row opens a purge, phase rows add durations, and an end row closes it and keeps it only if it
 * finished well. A purge still open after the last row becomes the current one. The estimate then
 * weighs its finished phases by the average durations of the kept purges, so it depends on phases
 * keeping the same position from purge to purge.
 */
#include "tasks/database/PurgeDurationStats.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "db/access/DataAccessTime.h"
#include "db/access/IDatabaseServerData.h"

namespace tasks
{

namespace
{

constexpr std::string_view kPurgeLog = "purge_log:";
// Five days of 86400 seconds.
constexpr std::int64_t kLookBackSeconds = 432000;

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Whether a purge's end row says it finished well: the status token "0" and a second token that is not "0".
bool countsAsCompleted(const std::string& message)
{
    // 20 is the length of "purge_log:purge_end" and one separator. For "purge_log:purge_end:0 12"
    // the text is "0 12", which counts; "0 0", "1 12" and a lone "0" do not.
    const std::string text = message.size() > 20 ? message.substr(20) : std::string();
    const auto space = text.find(' ');
    if (space == std::string::npos)
        return false;
    return text.substr(0, space) == "0" && text.substr(space + 1) != "0";
}

}  // namespace

PurgeDurationStats getPreviousPurgeDurations(da::IDatabaseServerData& data, utils::TimePoint now)
{
    PurgeDurationStats stats;
    bool open = false;
    std::vector<std::int64_t> phases;
    std::optional<utils::TimePoint> lastPhase;

    data.getDatabaseDebugInfoSince(
        now - utils::Ticks(kLookBackSeconds * utils::kTicksPerSecond),
        [&](const da::DebugTableEntry& entry) {
            const std::string& message = entry.message;
            if (message.size() < 10 || !startsWith(message, kPurgeLog))
                return;
            const std::string_view rest = std::string_view(message).substr(kPurgeLog.size());
            const auto time = da::fromUtcTm(entry.time);
            if (startsWith(rest, "purge_start"))
            {
                // A start row also discards the phases of an earlier purge that never got its end
                // row.
                open = true;
                phases.clear();
                lastPhase = time;
            }
            else if (startsWith(rest, "purge_end"))
            {
                // An end whose start lies before the queried time is ignored, since its phases
                // would be incomplete.
                if (open && countsAsCompleted(message))
                    stats.previousPurges.push_back(phases);
                open = false;
            }
            else if (startsWith(rest, "purge_phase") && open)
            {
                // A phase whose start or end time is unknown still counts, as one of no measurable time,
                // so that the phases of one purge keep their places.
                phases.push_back(time && lastPhase ? (*time - *lastPhase).count() / utils::kTicksPerMillisecond : 0);
                // A row without a time leaves the mark where it was, so the next phase covers the
                // gap. With a start at 0 s and phases at 10 s, unknown and 25 s, the durations are
                // 10000, 0 and 15000 ms.
                if (time)
                    lastPhase = time;
            }
        },
        {0});

    if (open)
        stats.currentPurge =
            PurgeDurationStats::CurrentPurge{static_cast<std::int32_t>(phases.size()),
                                             lastPhase ? (now - *lastPhase).count() / utils::kTicksPerMillisecond : 0};
    return stats;
}

std::optional<PurgeProgressEstimate> PurgeDurationStats::estimateProgress() const
{
    // Past this point there is at least one previous purge, which back() and the division by their
    // number rely on.
    if (!currentPurge || previousPurges.empty())
        return std::nullopt;
    // The latest completed purge sets the expected number of phases; extra phases of older purges
    // are left out.
    const std::size_t n = previousPurges.back().size();
    const auto k = static_cast<std::size_t>(std::max(currentPurge->phasesDone, 0));
    // Also keeps averages[k] below within range, and covers a previous purge without phases.
    if (k >= n)
        return PurgeProgressEstimate{100.0, 0};

    // A previous purge with fewer phases counts its missing phases as taking no time.
    std::vector<std::uint64_t> averages(n, 0);
    for (std::size_t i = 0; i < n; ++i)
    {
        std::uint64_t sum = 0;
        for (const auto& purge : previousPurges)
            if (i < purge.size())
                sum += static_cast<std::uint64_t>(std::max<std::int64_t>(purge[i], 0));
        averages[i] = sum / previousPurges.size();
    }
    std::uint64_t total = 0;
    for (auto average : averages)
        total += average;
    if (total == 0)
        return PurgeProgressEstimate{100.0, 0};

    // Example: purges of {1000, 3000} and {3000, 5000} ms average to 2000 and 4000, 6000 in total.
    // With one phase done and 1000 ms since, d is 4000 and e is 0.25, so the result is 2000/6000 +
    // 1000/6000, or 50 percent, with 3000 ms left.
    const double d = static_cast<double>(averages[k]);
    // The elapsed time is capped at the average, so a phase that overruns counts as complete at
    // most and the time left never turns negative.
    const double e =
        d == 0 ? 0.0 : std::min(static_cast<double>(std::max<std::int64_t>(currentPurge->msSinceLastPhase, 0)), d) / d;
    double done = 0;
    for (std::size_t i = 0; i < k; ++i)
        done += static_cast<double>(averages[i]) / static_cast<double>(total);
    done += e * d / static_cast<double>(total);

    std::int64_t left = 0;
    for (std::size_t i = k + 1; i < n; ++i)
        left += static_cast<std::int64_t>(averages[i]);
    left += static_cast<std::int64_t>(d * (1 - e));
    return PurgeProgressEstimate{done * 100.0, left};
}

}  // namespace tasks
