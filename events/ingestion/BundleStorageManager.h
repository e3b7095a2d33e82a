/*
 * Decides whether another bundle may be stored, from the free space of the volumes involved and
 * from a running count of used bytes. The constructor reduces the configured directories to
 * distinct volumes, each with the strictest percentage asked of it. After that the checks stay
 * fixed and only the atomic counter changes. tryReserve looks at the volumes first and then claims
 * the bytes, add counts bytes without any check, and release gives them back.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "events/ingestion/BundleStorageLimits.h"
#include "events/ingestion/IBundleStorageManager.h"
#include "events/ingestion/IFullDiskNotifier.h"
#include "events/ingestion/SystemDiskSpaceApi.h"

namespace events
{

// DiskSpaceApi answers rootOf(directory) and space(root) -> {capacity, free}; SystemDiskSpaceApi asks the
// operating system, tests give fixed volumes.
template <typename DiskSpaceApi = SystemDiskSpaceApi>
class BundleStorageManager : public IBundleStorageManager
{
public:
    explicit BundleStorageManager(BundleStorageLimits limits, DiskSpaceApi api = DiskSpaceApi())
        : m_limits(std::move(limits)), m_api(std::move(api))
    {
        // The percentage stays 0 here because the merges below can still raise it; it is filled in
        // once they are done.
        m_unprocessedCheck = Check{m_api.rootOf(m_limits.unprocessedDirectory), 0};
        if (m_limits.localDatabase)
        {
            auto& database = *m_limits.localDatabase;
            const auto unprocessedRoot = m_unprocessedCheck.root;
            const auto temporaryRoot = m_api.rootOf(database.temporaryDirectory);
            const auto dataRoot = m_api.rootOf(database.dataDirectory);
            // Writes the maximum to both sides, so limits() reports the merged numbers too.
            // Requirements of 5, 3 and 8 percent for unprocessed, temporary and data directories
            // on one volume all end up as 8.
            const auto merge = [](std::int64_t& a, std::int64_t& b) { a = b = std::max(a, b); };
            // Directories on one volume share one requirement: the largest of theirs.
            if (unprocessedRoot == temporaryRoot)
                merge(m_limits.unprocessedFreePercent, database.temporaryFreePercent);
            if (unprocessedRoot == dataRoot)
                merge(m_limits.unprocessedFreePercent, database.dataFreePercent);
            if (unprocessedRoot == temporaryRoot)
                merge(m_limits.unprocessedFreePercent, database.temporaryFreePercent);
            // Has to run before m_temporaryCheck copies its percentage: when these two share a
            // volume apart from the unprocessed one, the data directory gets no check of its own
            // and relies on this value.
            if (temporaryRoot == dataRoot)
                merge(database.temporaryFreePercent, database.dataFreePercent);
            // Each volume is checked once.
            if (temporaryRoot != unprocessedRoot)
                m_temporaryCheck = Check{temporaryRoot, database.temporaryFreePercent};
            if (dataRoot != unprocessedRoot && dataRoot != temporaryRoot)
                m_dataCheck = Check{dataRoot, database.dataFreePercent};
        }
        m_unprocessedCheck.percent = m_limits.unprocessedFreePercent;
        m_used = m_limits.initialUsed;
    }

    std::uint64_t getMaxSize() const override { return m_limits.maxSize; }

    // True means the bytes are counted and stay so until release is called; after false the
    // counter holds nothing for this request.
    bool tryReserve(std::uint64_t size, IFullDiskNotifier* notificationHandler) override
    {
        if (!hasFreeSpace(m_unprocessedCheck, notificationHandler))
            return false;
        if (m_temporaryCheck && !hasFreeSpace(*m_temporaryCheck, notificationHandler))
            return false;
        if (m_dataCheck && !hasFreeSpace(*m_dataCheck, notificationHandler))
            return false;
        // Adding first and testing the previous value lets concurrent callers see each other's
        // claims, so they cannot all pass on the same old total. The limit itself is not
        // reachable: with a maximum of 100 and 60 used, 39 is accepted and 40 is refused and taken
        // back.
        const std::uint64_t old = m_used.fetch_add(size);
        if (size + old < m_limits.maxSize)
            return true;
        m_used.fetch_sub(size);
        return false;
    }

    void add(std::uint64_t size) override { m_used.fetch_add(size); }

    // Returns the count from before the release. The counter stops at 0 instead of wrapping:
    // releasing 150 of 100 leaves 0 and returns 100.
    std::uint64_t release(std::uint64_t size) override
    {
        std::uint64_t old = m_used.load();
        // A failed exchange reloads old, so the new value is computed again from the current
        // count.
        while (!m_used.compare_exchange_weak(old, old < size ? 0 : old - size))
        {
        }
        return old;
    }

    // What the manager ended up with, for the start-up log and tests.
    const BundleStorageLimits& limits() const noexcept { return m_limits; }
    std::uint64_t used() const noexcept { return m_used.load(); }
    // The volumes checked by tryReserve, in order, with their required free percentage.
    std::vector<std::pair<std::filesystem::path, std::int64_t>> checkedVolumes() const
    {
        std::vector<std::pair<std::filesystem::path, std::int64_t>> result{
            {m_unprocessedCheck.root, m_unprocessedCheck.percent}};
        for (const auto* check : {&m_temporaryCheck, &m_dataCheck})
            if (*check)
                result.emplace_back((*check)->root, (*check)->percent);
        return result;
    }

private:
    struct Check
    {
        std::filesystem::path root;
        std::int64_t percent = 0;
    };

    bool hasFreeSpace(const Check& check, IFullDiskNotifier* notificationHandler) const
    {
        const auto space = m_api.space(check.root);
        const auto percent = static_cast<std::uint64_t>(check.percent);
        // Cross-multiplied to avoid losing fractions in a division. The comparison is strict: at 5
        // percent of a capacity of 1000, 50 free fails and 51 passes.
        if (percent * space.capacity < space.free * 100)
            return true;
        // The figure reported is for one percent more than required, 60 in that example, which is
        // an amount that would pass the strict test.
        if (notificationHandler != nullptr)
            notificationHandler->onFullDisk(check.root.string(), space.capacity * (percent + 1) / 100);
        return false;
    }

    BundleStorageLimits m_limits;
    DiskSpaceApi m_api;
    Check m_unprocessedCheck;
    std::optional<Check> m_temporaryCheck;
    std::optional<Check> m_dataCheck;
    std::atomic<std::uint64_t> m_used{0};
};

}  // namespace events
