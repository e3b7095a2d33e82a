/*
 * Provides identifiers, a module storage and a reputation client for tests that need neither a
 * database nor a network. The identifier helpers turn small numbers into repeatable hashes. The
 * storage answers loads from a map, records writes without applying them to that map, and can hold
 * single loads at a gate or make them fail. The client gives the same record or the same error
 * code to whatever it is asked. Tests set the public fields to script answers and read them back
 * to check calls; while other threads are running, that takes the object's mutex.
 */
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "cloud/modinfo/IModuleInfoStorage.h"
#include "cloud/reputation/ICloudUtils.h"

namespace modinfo_test
{

// The seed fills all bytes but the first, which is 0x01 here and 0x02 for a SHA-256. Seed 20 gives
// 01 14 14 and so on.
inline utils::UniqueModuleIdentifier sha1Id(std::uint8_t seed)
{
    utils::UniqueModuleIdentifier::Sha1Digest digest{};
    digest.fill(seed);
    digest[0] = 0x01;
    return utils::UniqueModuleIdentifier(digest, std::nullopt);
}

inline utils::UniqueModuleIdentifier sha256Id(std::uint8_t seed)
{
    utils::UniqueModuleIdentifier::Sha256Digest digest{};
    digest.fill(seed);
    digest[0] = 0x02;
    return utils::UniqueModuleIdentifier(std::nullopt, digest);
}

// Carries the same digests as sha1Id and sha256Id give for these seeds, so it matches entries made
// with either one alone.
inline utils::UniqueModuleIdentifier bothIds(std::uint8_t sha1Seed, std::uint8_t sha256Seed)
{
    return utils::UniqueModuleIdentifier(sha1Id(sha1Seed).sha1, sha256Id(sha256Seed).sha256);
}

// Module n of a large set: a SHA-1 made of the number's bytes.
inline utils::UniqueModuleIdentifier numberedId(std::uint32_t n)
{
    utils::UniqueModuleIdentifier::Sha1Digest digest{};
    // The lowest byte comes first: 10000 is 0x2710, so the digest starts with 10 27 00 00.
    for (int i = 0; i < 4; ++i)
        digest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    digest[19] = 0xAA;
    return utils::UniqueModuleIdentifier(digest, std::nullopt);
}

// An in-memory storage that records what the cache asks of it.
class FakeModuleInfoStorage : public cloudutils::IModuleInfoStorage
{
public:
    struct MetadataWrite
    {
        utils::UniqueModuleIdentifier id;
        // The only metadata field that is recorded; a test that needs another one has to add it
        // here.
        std::optional<std::uint32_t> whitelistType;
        std::int64_t version;
    };
    struct CloudWrite
    {
        utils::UniqueModuleIdentifier id;
        cloudutils::RepunetRecord record;
        bool create;
        std::int64_t version;
    };

    void store(const utils::UniqueModuleIdentifier& id, cloudutils::ModuleInfo info)
    {
        std::lock_guard lock(mutex);
        stored.insert_or_assign(id, std::move(info));
    }

    // Every load waits until the gate opens (concurrency tests).
    void closeGate()
    {
        std::lock_guard lock(mutex);
        gateOpen = false;
    }
    void openGate()
    {
        {
            std::lock_guard lock(mutex);
            gateOpen = true;
        }
        // Several threads may be waiting, so all are woken. The lock is released first, so they do
        // not wake up only to block on it.
        gate.notify_all();
    }

    void updateModuleMetadata(const utils::UniqueModuleIdentifier& id, const da::ModuleMetadata& metadata,
                              std::int64_t version) override
    {
        std::lock_guard lock(mutex);
        metadataWrites.push_back({id, metadata.whitelistType, version});
    }

    std::optional<cloudutils::ModuleInfo> loadModuleInfo(const utils::UniqueModuleIdentifier& id) override
    {
        std::unique_lock lock(mutex);
        // Counted before the wait, so a test can see how many loads are blocked. The wait releases
        // the mutex, which lets further loads arrive and be counted too.
        ++loads;
        gate.wait(lock, [this] { return gateOpen; });
        // Checked after the gate, so a failing load is still counted.
        if (failLoads)
            throw std::runtime_error("storage is down");
        // Scans with matches instead of using the map's own lookup, so the identifier asked for
        // need not equal the stored key.
        for (const auto& [key, info] : stored)
            if (key.matches(id))
                return info;
        return std::nullopt;
    }

    // Unknown modules are left out, so the result can be shorter than the request and positions do
    // not correspond.
    std::vector<cloudutils::ModuleInfo> loadModuleInfos(const std::vector<utils::UniqueModuleIdentifier>& ids) override
    {
        std::lock_guard lock(mutex);
        ++batchLoads;
        std::vector<cloudutils::ModuleInfo> found;
        for (const auto& id : ids)
            for (const auto& [key, info] : stored)
                if (key.matches(id))
                    found.push_back(info);
        return found;
    }

    void updateModuleCloudInfo(const utils::UniqueModuleIdentifier& id, const cloudutils::RepunetRecord& record,
                               bool create, std::int64_t version) override
    {
        std::lock_guard lock(mutex);
        cloudWrites.push_back({id, record, create, version});
    }

    void getModulesWithStaleRepunetInfo(std::unordered_set<utils::UniqueModuleIdentifier>& modules) override
    {
        std::lock_guard lock(mutex);
        ++refills;
        // Replaces whatever the caller's set held. With A and B stale and a write recorded for A,
        // only B is returned.
        modules = stale;
        // A module is stale until its answer was written.
        for (const auto& write : cloudWrites)
            modules.erase(write.id);
    }

    std::vector<std::int32_t> loadSafeFlagTargets(const utils::UniqueModuleIdentifier&) override
    {
        std::lock_guard lock(mutex);
        ++targetLoads;
        return targets;
    }

    // Flag changes leave no trace here, so tests observe them through the cache.
    void onModulesSafeFlagsSet(const std::vector<cloudutils::ModuleSafeFlag>&) override {}
    bool reservedQuery8(const utils::UniqueModuleIdentifier&) override { return false; }
    void onModulesSafeFlagsCleared() override {}
    void reservedHook10() override {}
    std::optional<da::ModuleTagSet> getModuleTags(const utils::UniqueModuleIdentifier&) override
    {
        return std::nullopt;
    }
    void reservedHook12(const utils::UniqueModuleIdentifier&) override {}
    bool reservedQuery13(const utils::UniqueModuleIdentifier&) override { return false; }

    void reportRepunetFailure() override
    {
        std::lock_guard lock(mutex);
        ++failures;
    }

    void reservedHook15() override {}

    // Guards the fields below and is the mutex that waiting loads release.
    std::mutex mutex;
    std::condition_variable gate;
    bool gateOpen = true;
    bool failLoads = false;
    std::unordered_map<utils::UniqueModuleIdentifier, cloudutils::ModuleInfo> stored;
    std::unordered_set<utils::UniqueModuleIdentifier> stale;
    std::vector<std::int32_t> targets;
    std::vector<MetadataWrite> metadataWrites;
    std::vector<CloudWrite> cloudWrites;
    int loads = 0;
    int batchLoads = 0;
    int targetLoads = 0;
    int refills = 0;
    int failures = 0;
};

// A reputation client that answers every module with one record, or fails with a code.
class FakeCloudUtils : public cloudutils::ICloudUtils
{
public:
    int getCloudData(std::span<const utils::UniqueModuleIdentifier> modules, cloudutils::CloudDataMap& results) override
    {
        std::lock_guard lock(mutex);
        // Failed calls are counted as well, along with their batch size.
        ++calls;
        batchSizes.push_back(modules.size());
        if (status != 0)
            return status;
        for (const auto& id : modules)
            if (answer)
                results.emplace(id, *answer);
        return 0;
    }

    std::mutex mutex;
    int status = 0;
    std::optional<cloudutils::CloudData> answer;
    int calls = 0;
    std::vector<std::size_t> batchSizes;
};

}  // namespace modinfo_test
