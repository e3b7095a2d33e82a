/*
 * Keeps metadata, reputation, safe flags and their targets of executable modules in memory in
 * front of the storage, finding a module by its SHA-1, its SHA-256 or both. A typical call pins
 * its identifiers, takes the one mutex, lets getOrLoad find or load the entry, and then reads or
 * changes it. Storage loads and reputation queries run with the mutex released, so whatever was
 * looked up before must be looked up again or held by shared pointer afterwards. Metadata edits
 * and delivered reputation answers are captured under the mutex and written to the storage after
 * it is released, together with their version.
 */
#include "cloud/modinfo/ModuleInfoCache.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include <boost/multi_index/global_fun.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index_container.hpp>

#include "cloud/modinfo/CloudInfoCollector.h"
#include "cloud/modinfo/ModuleInfoStorageServer.h"
#include "cloud/reputation/ICloudUtils.h"
#include "common/memory/LoggingMemoryResource.h"
#include "common/utils/ITimeSource.h"

namespace cloudutils
{

namespace module_info_cache_detail
{

namespace modinfo_mi = boost::multi_index;

using SteadyTime = std::chrono::steady_clock::time_point;

// A reputation record without one is looked up on demand at most this often.
constexpr utils::Ticks kOnDemandQueryInterval{900 * utils::kTicksPerSecond};
// After a failed on-demand lookup none is made for this long, for any module: each lookup of a service that
// cannot be reached waits through all its attempts, and the callers are the threads that store events.
constexpr utils::Ticks kOnDemandFailurePause{60 * utils::kTicksPerSecond};
// A record older than this (by the steady clock) is outdated.
constexpr std::chrono::nanoseconds kRepunetFreshness = std::chrono::hours(4);
// The whitelist type of modules the reputation service calls known-good.
constexpr std::uint32_t kModuleCacheCloudWhitelist = 2;
// The service's detection status of a known-good module.
constexpr std::uint32_t kModuleCacheStatusWhitelisted = 1;

// The key of the primary index: the SHA-256 alone when there is one, else the SHA-1 alone.
utils::UniqueModuleIdentifier modulePrimaryKeyOf(const utils::UniqueModuleIdentifier& id)
{
    // For {sha1 s, sha256 h} the key is {none, h}; for {sha1 s} alone it is {s, none}. An
    // identifier without hashes gives the empty identifier, which is a key like the others.
    return id.sha256 ? utils::UniqueModuleIdentifier(std::nullopt, id.sha256)
                     : utils::UniqueModuleIdentifier(id.sha1, std::nullopt);
}

// The key of the secondary index: the SHA-1 alone when there is one, else the SHA-256 alone.
utils::UniqueModuleIdentifier moduleSecondaryKeyOf(const utils::UniqueModuleIdentifier& id)
{
    // The mirror image: {sha1 s, sha256 h} gives {s, none}. A module known by one hash has the
    // same key in both indexes, so it can be found through either.
    return id.sha1 ? utils::UniqueModuleIdentifier(id.sha1, std::nullopt)
                   : utils::UniqueModuleIdentifier(std::nullopt, id.sha256);
}

// The entry is held by shared pointer: a caller that released the lock can go on using it even
// when the element was evicted or merged away meanwhile.
struct ModuleEntryElement
{
    utils::UniqueModuleIdentifier id;
    CacheEntryPtr entry;
};

// The count is the number of pins held on the module by operations under way; the element is
// removed when the last one ends.
struct ModulePinElement
{
    utils::UniqueModuleIdentifier id;
    std::uint32_t count = 0;
};

// The keys are computed from the element's identifier and not stored beside it, so changing the
// identifier through modify re-files the element in both indexes.
template <typename Element>
utils::UniqueModuleIdentifier elementPrimaryKey(const Element& element)
{
    return modulePrimaryKeyOf(element.id);
}

template <typename Element>
utils::UniqueModuleIdentifier elementSecondaryKey(const Element& element)
{
    return moduleSecondaryKeyOf(element.id);
}

struct ModuleInfoPrimaryKey
{
};
struct ModuleInfoSecondaryKey
{
};

// Both indexes are unique, so an insert is refused when either key is already taken, and the
// returned iterator then points to the element in the way. Entries and pins share this shape and
// therefore the same lookup rules.
template <typename Element>
using ModuleIdentityMap = modinfo_mi::multi_index_container<
    Element,
    modinfo_mi::indexed_by<
        modinfo_mi::hashed_unique<
            modinfo_mi::tag<ModuleInfoPrimaryKey>,
            modinfo_mi::global_fun<const Element&, utils::UniqueModuleIdentifier, &elementPrimaryKey<Element>>,
            std::hash<utils::UniqueModuleIdentifier>>,
        modinfo_mi::hashed_unique<
            modinfo_mi::tag<ModuleInfoSecondaryKey>,
            modinfo_mi::global_fun<const Element&, utils::UniqueModuleIdentifier, &elementSecondaryKey<Element>>,
            std::hash<utils::UniqueModuleIdentifier>>>,
    vqalloc::track::LoggingAllocator<Element, ModuleInfoCache>>;

using ModuleEntryMap = ModuleIdentityMap<ModuleEntryElement>;
using ModulePinMap = ModuleIdentityMap<ModulePinElement>;

// Finds the element of the identifier. An element found by the SHA-1 wins over one found by the SHA-256,
// which is then erased; an identifier with both hashes re-keys the element it found, so that a module
// first seen by one hash and later by both ends up as one element with both.
template <typename Map>
typename Map::iterator lookupModuleIdentifier(Map& map, const utils::UniqueModuleIdentifier& id)
{
    // A lookup can erase and re-key elements, so the lock must be held and iterators kept from
    // earlier lookups may be invalid afterwards.
    auto& primary = map.template get<ModuleInfoPrimaryKey>();
    auto& secondary = map.template get<ModuleInfoSecondaryKey>();
    // A module without any hash has the one key made of nothing.
    if (id.empty())
        return map.template project<0>(primary.find(id));
    // Example: the map holds A {s, none} and B {none, h}, and {s, h} is looked up. The primary
    // index finds B and the secondary finds A; B is erased, A gets the identifier {s, h}, and A is
    // returned.
    auto bySha256 = map.end();
    auto bySha1 = map.end();
    if (id.sha256)
    {
        auto found = primary.find(utils::UniqueModuleIdentifier(std::nullopt, id.sha256));
        if (found != primary.end())
            bySha256 = map.template project<0>(found);
    }
    if (id.sha1)
    {
        auto found = secondary.find(utils::UniqueModuleIdentifier(id.sha1, std::nullopt));
        if (found != secondary.end())
            bySha1 = map.template project<0>(found);
    }
    auto result = bySha1 != map.end() ? bySha1 : bySha256;
    // When both searches reach the same element there is nothing to merge. Two different ones must
    // be reduced to one before the re-keying below, or the new SHA-256 key would collide with the
    // element still holding it.
    if (bySha1 != map.end() && bySha256 != map.end() && bySha1 != bySha256)
        map.erase(bySha256);
    // An identifier with one hash never re-keys, so a lookup by {s} does not strip the SHA-256
    // from an element known as {s, h}.
    if (result != map.end() && id.sha1 && id.sha256 && !(result->id == id))
    {
        const auto previous = result->id;
        // Nothing else can hold the new keys once the other element is gone; should that ever not hold,
        // the element keeps its old identity rather than being dropped.
        map.modify(
            result, [&](auto& element) { element.id = id; }, [&](auto& element) { element.id = previous; });
    }
    return result;
}

// Whether the identifier is pinned, without merging anything.
bool isModulePinned(const ModulePinMap& pins, const utils::UniqueModuleIdentifier& id)
{
    // Either hash is enough: an entry known as {s, h} counts as pinned when the pin was made with
    // s or with h alone. The map is const here because evict asks this for many entries while it
    // holds iterators.
    const auto& primary = pins.get<ModuleInfoPrimaryKey>();
    const auto& secondary = pins.get<ModuleInfoSecondaryKey>();
    if (id.sha256 && primary.find(utils::UniqueModuleIdentifier(std::nullopt, id.sha256)) != primary.end())
        return true;
    if (id.sha1 && secondary.find(utils::UniqueModuleIdentifier(id.sha1, std::nullopt)) != secondary.end())
        return true;
    return id.empty() && primary.find(id) != primary.end();
}

// allocate_shared puts the entry and its reference count into one block, obtained through the
// logging allocator.
CacheEntryPtr makeCacheEntry()
{
    return std::allocate_shared<CacheEntry>(vqalloc::track::LoggingAllocator<CacheEntry>{});
}

}  // namespace module_info_cache_detail

using namespace module_info_cache_detail;

// The mutex guards the two maps, the statistics, the fields of the entries and the on-demand
// pause. The storage, the collector pointer, the clock and the capacity do not change after
// construction and are read without it.
struct ModuleInfoCache::State
{
    State(std::uint64_t capacity, std::shared_ptr<IModuleInfoStorage> storage, CloudInfoCollector* collector,
          Clock clock)
        : capacity(capacity), storage(std::move(storage)), collector(collector), clock(std::move(clock))
    {
    }

    mutable std::mutex mutex;
    const std::uint64_t capacity;
    ModulePinMap pins;
    ModuleEntryMap entries;
    ModuleInfoCacheStatistics statistics;
    const std::shared_ptr<IModuleInfoStorage> storage;
    // Not owned and may be null; it serves to reach the reputation client, and without it there
    // are no on-demand lookups.
    CloudInfoCollector* const collector;
    const Clock clock;
    // No on-demand lookup before this time (the system clock's): the last one failed.
    utils::TimePoint onDemandPausedUntil{};

    // Lock held: getStatistics copies and resets the same counters.
    void count(ModuleInfoCacheStatistics::Counter counter) { ++statistics.counters[counter]; }

    // Lock held. Erases the least recently used half capacity of unpinned entries once the capacity is
    // exceeded.
    void evict()
    {
        // Example: with a capacity of 1000 the 1001st entry triggers a run that removes the 500
        // least recently used ones and leaves 501, so the next run is about 500 new entries away.
        // With just 300 unpinned entries, those 300 go and the map stays above the halfway mark
        // until pins are released.
        if (entries.size() <= capacity)
            return;
        count(ModuleInfoCacheStatistics::EvictionRuns);
        // Erasing an element leaves the iterators to the others valid, which lets the loop below
        // work through a list collected beforehand.
        std::vector<std::pair<SteadyTime, ModuleEntryMap::iterator>> candidates;
        candidates.reserve(entries.size());
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (!isModulePinned(pins, it->id))
                candidates.emplace_back(it->entry->lastAccess, it);
        // The comparison uses the access time alone, as the iterators of a hashed index have no
        // order.
        std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const std::size_t remove = std::min<std::uint64_t>(capacity / 2, candidates.size());
        for (std::size_t i = 0; i < remove; ++i)
            entries.erase(candidates[i].second);
    }

    // Lock held; storage and the loaded information go in outside it. Null when the module is unknown and
    // create is false.
    CacheEntryPtr getOrLoad(std::unique_lock<std::mutex>& lock, const utils::UniqueModuleIdentifier& id, bool create)
    {
        // Callers pin the identifier first, so that an eviction by another thread does not remove
        // the entry while the lock is released here or later. The lock is held again on return,
        // also when the result is null; with create true the result is not null.
        CacheEntryPtr entry;
        auto found = lookupModuleIdentifier(entries, id);
        if (found != entries.end())
        {
            entry = found->entry;
        }
        else
        {
            count(ModuleInfoCacheStatistics::StorageLoads);
            count(ModuleInfoCacheStatistics::LoadsAndOnDemandQueries);
            // The database call can be slow and would otherwise block the whole cache. Other
            // threads may insert, merge or evict in the meantime, so the iterator found above is
            // not used again.
            lock.unlock();
            std::optional<ModuleInfo> loaded = storage->loadModuleInfo(id);
            lock.lock();
            if (!loaded && !create)
                return nullptr;
            auto again = lookupModuleIdentifier(entries, id);
            if (again != entries.end())
            {
                // Another thread was first: its entry stays and this load is dropped.
                entry = again->entry;
            }
            else
            {
                // A module the storage does not know gets an empty entry when create is true. That
                // remembers the miss, so later requests do not ask the storage again while the
                // entry stays cached.
                auto [position, inserted] = entries.insert(ModuleEntryElement{id, makeCacheEntry()});
                entry = position->entry;
                if (inserted && loaded)
                    initializeEntry(*entry, *loaded);
            }
        }
        // Hits and fresh loads are both stamped before the eviction, so the order evict sorts by
        // includes this access.
        entry->lastAccess = clock.steadyNow();
        // Runs on hits too, which also catches the entries preloadModules added without checking
        // the capacity.
        evict();
        return entry;
    }

    // Lock held. The results of the two update calls are dropped, since what came from the storage
    // need not be written back to it.
    static void initializeEntry(CacheEntry& entry, const ModuleInfo& loaded)
    {
        // The loaded metadata replaces the entry's whole working copy, and returning true reports
        // it as a change.
        entry.updateMetadata(loaded.metadata.identifier, [&](da::ModuleMetadata* metadata) {
            *metadata = loaded.metadata;
            return true;
        });
        entry.safeFlag = loaded.safeFlag;
        if (loaded.repunet)
            entry.updateRepunet(*loaded.repunet);
        entry.storageValue = loaded.storageValue;
        // The entry continues the numbering kept in the database.
        entry.metadataVersion = loaded.metadataVersion;
        // Both versions are assigned after the update calls, so the stored numbers stand whatever
        // those calls did to them.
        entry.repunetVersion = loaded.repunetVersion;
    }
};

// Pins identifiers for the life of an operation, each phase under the lock taken anew.
class ModuleInfoCache::Pins
{
public:
    // In each method the Pins object is declared before the lock. Locals are destroyed in reverse
    // order, so the lock is released before the destructor below takes the same mutex; the other
    // way round the thread would block itself.
    Pins(State& state, std::vector<utils::UniqueModuleIdentifier> ids) : m_state(state), m_ids(std::move(ids))
    {
        std::lock_guard lock(m_state.mutex);
        // An identifier listed twice is counted twice and released twice, so duplicates in a batch
        // balance out.
        for (const auto& id : m_ids)
        {
            auto found = lookupModuleIdentifier(m_state.pins, id);
            if (found != m_state.pins.end())
                m_state.pins.modify(found, [](ModulePinElement& element) { ++element.count; });
            else
                m_state.pins.insert(ModulePinElement{id, 1});
        }
    }

    Pins(State& state, const utils::UniqueModuleIdentifier& id)
        : Pins(state, std::vector<utils::UniqueModuleIdentifier>{id})
    {
    }

    // Goes through its own copy of the identifiers, so what the caller does to its list meanwhile
    // has no effect. The entry itself is not touched; it merely becomes a candidate for the next
    // eviction.
    ~Pins()
    {
        std::lock_guard lock(m_state.mutex);
        for (const auto& id : m_ids)
        {
            auto found = lookupModuleIdentifier(m_state.pins, id);
            if (found == m_state.pins.end())
                continue;
            if (found->count <= 1)
                m_state.pins.erase(found);
            else
                m_state.pins.modify(found, [](ModulePinElement& element) { --element.count; });
        }
    }

    // A copy would release the same pins a second time.
    Pins(const Pins&) = delete;
    Pins& operator=(const Pins&) = delete;

private:
    State& m_state;
    std::vector<utils::UniqueModuleIdentifier> m_ids;
};

// Both functions keep a reference to the time source, which must therefore outlive the cache built
// with this clock.
ModuleInfoCache::Clock ModuleInfoCache::Clock::of(utils::ITimeSource& time)
{
    return Clock{[&time] { return time.now(); }, [&time] { return time.steadyNow(); }};
}

ModuleInfoCache::ModuleInfoCache(std::uint64_t capacity, std::shared_ptr<IModuleInfoStorage> storage,
                                 CloudInfoCollector* collector, Clock clock)
    : m_state(std::make_unique<State>(capacity, std::move(storage), collector, std::move(clock)))
{
}

// Defined here because destroying the state needs its complete type, which this source file
// provides.
ModuleInfoCache::~ModuleInfoCache() = default;

// A first request for an unknown module creates an empty entry, whose metadata pointer is null.
da::ModuleMetadataPtr ModuleInfoCache::getModuleMetadata(const utils::UniqueModuleIdentifier& identifier)
{
    Pins pins(*m_state, identifier);
    std::unique_lock lock(m_state->mutex);
    m_state->count(ModuleInfoCacheStatistics::MetadataRequests);
    return m_state->getOrLoad(lock, identifier, true)->metadata;
}

da::ModuleMetadataPtr ModuleInfoCache::updateModuleMetadataUnderLock(const utils::UniqueModuleIdentifier& identifier,
                                                                     const MetadataEdit& edit)
{
    Pins pins(*m_state, identifier);
    std::unique_lock lock(m_state->mutex);
    auto entry = m_state->getOrLoad(lock, identifier, true);
    // What the edit reports in changed becomes the result of the update and decides whether the
    // storage is written below.
    const auto update = entry->updateMetadata(identifier, [&](da::ModuleMetadata* metadata) {
        SynchronizedModuleMetadataEditor editor{metadata, false};
        edit(editor);
        return editor.changed;
    });
    // Pointer and version are taken under the same lock, so they belong together. After the
    // unlock, writes by two threads may reach the storage in either order; the version sent along
    // tells which change each one carries.
    da::ModuleMetadataPtr metadata = entry->metadata;
    lock.unlock();
    if (update.changed && metadata)
        m_state->storage->updateModuleMetadata(identifier, *metadata, update.version);
    return metadata;
}

CloudDataPtr ModuleInfoCache::getModuleRepunet(const utils::UniqueModuleIdentifier& identifier,
                                               SteadyTime* receivedSteady, utils::TimePoint* receivedAt)
{
    Pins pins(*m_state, identifier);
    std::unique_lock lock(m_state->mutex);
    m_state->count(ModuleInfoCacheStatistics::RepunetRequests);
    auto entry = m_state->getOrLoad(lock, identifier, true);

    // The client is null until the collector has been started, and then a missing record is simply
    // returned as null.
    cloudutils::ICloudUtils* cloud = m_state->collector ? m_state->collector->cloudUtils() : nullptr;
    const utils::TimePoint now = m_state->clock.systemNow();
    // Example: a module asked about at 12:00:00 is not asked about again at 12:15:00 exactly, but
    // just after it. A pause ending at 12:01:00 allows lookups from 12:01:00 on.
    if (!entry->repunet && cloud && now - entry->lastOnDemandQuery > kOnDemandQueryInterval &&
        now >= m_state->onDemandPausedUntil)
    {
        m_state->count(ModuleInfoCacheStatistics::LoadsAndOnDemandQueries);
        m_state->count(ModuleInfoCacheStatistics::OnDemandQueries);
        // Set before the lock is released, so that other threads wanting the same module during
        // the query do not send it too; they get null at once instead of waiting.
        entry->lastOnDemandQuery = now;
        lock.unlock();
        std::optional<cloudutils::CloudData> answer;
        const int status = cloud->getModuleCloudData(identifier, answer);
        lock.lock();
        if (status == 0)
        {
            // A success without a record is kept as a record of nothing, as the collector counts it:
            // a module the service does not recognise.
            const cloudutils::CloudData data = answer.value_or(cloudutils::CloudData{});
            // An answer without an age, or with age 0, is counted as unrecognised, but it is kept
            // as a record and so ends the on-demand lookups for this entry.
            if (!data.age || *data.age == 0)
                m_state->count(ModuleInfoCacheStatistics::UnrecognisedAnswers);
            // The receive times are read after the query, not reused from before it. An on-demand
            // answer stays in memory: this method does not write it to the storage.
            entry->updateRepunet(RepunetRecord{data, m_state->clock.systemNow(), m_state->clock.steadyNow()});
        }
        else
        {
            // The time is read anew because the failed call may itself have taken long; the pause
            // runs from its end. The module that failed also waits out its own 900 seconds, since
            // its query time was set before the call.
            m_state->onDemandPausedUntil = m_state->clock.systemNow() + kOnDemandFailurePause;
        }
    }
    // Checked again after the query, as the lock was released and another thread may have
    // delivered a record. Without one the out values are left as the caller set them.
    if (entry->repunet)
    {
        if (receivedSteady)
            *receivedSteady = entry->repunetReceivedSteady;
        if (receivedAt)
            *receivedAt = entry->repunetReceivedAt;
    }
    return entry->repunet;
}

// The path by which the collector delivers its batch answers. Reputation and whitelist type are
// changed under one lock, but written to the storage as two separate updates, each made when its
// part changed.
CloudDataPtr ModuleInfoCache::updateModuleRepunet(const utils::UniqueModuleIdentifier& identifier,
                                                  const cloudutils::CloudData& data, utils::TimePoint receivedAt,
                                                  SteadyTime receivedSteady, bool create)
{
    Pins pins(*m_state, identifier);
    std::unique_lock lock(m_state->mutex);
    auto entry = m_state->getOrLoad(lock, identifier, create);
    if (!entry)
        return nullptr;
    // The entry decides whether the new answer replaces the kept one; unless it reports a change,
    // the reputation is not written to the storage.
    const auto repunetUpdate = entry->updateRepunet(RepunetRecord{data, receivedAt, receivedSteady});
    CacheEntry::Update metadataUpdate;
    // A known-good answer marks the module even when the answer itself was older than the kept one.
    if (data.status && *data.status == kModuleCacheStatusWhitelisted)
        metadataUpdate = entry->updateMetadata(identifier, [](da::ModuleMetadata* metadata) {
            // A module already marked reports no change, so repeated known-good answers cause no
            // further metadata writes.
            if (metadata->whitelistType == kModuleCacheCloudWhitelist)
                return false;
            metadata->whitelistType = kModuleCacheCloudWhitelist;
            return true;
        });
    CloudDataPtr result = entry->repunet;
    // Built from what the entry holds now, not from the arguments, so the record written and its
    // times match the version that goes with them.
    const RepunetRecord stored{result ? *result : cloudutils::CloudData{}, entry->repunetReceivedAt,
                               entry->repunetReceivedSteady};
    da::ModuleMetadataPtr metadata = entry->metadata;
    lock.unlock();
    if (repunetUpdate.changed)
        m_state->storage->updateModuleCloudInfo(identifier, stored, create, repunetUpdate.version);
    if (metadataUpdate.changed && metadata)
        m_state->storage->updateModuleMetadata(identifier, *metadata, metadataUpdate.version);
    return result;
}

// Works in two locked phases with one unlocked storage call between them, and without pins. The
// capacity is not checked here; the next getOrLoad does that.
void ModuleInfoCache::preloadModules(const std::unordered_set<utils::UniqueModuleIdentifier>& identifiers)
{
    std::vector<utils::UniqueModuleIdentifier> missing;
    {
        std::lock_guard lock(m_state->mutex);
        for (const auto& id : identifiers)
            if (lookupModuleIdentifier(m_state->entries, id) == m_state->entries.end())
                missing.push_back(id);
    }
    if (missing.empty())
        return;
    const auto loaded = m_state->storage->loadModuleInfos(missing);
    std::lock_guard lock(m_state->mutex);
    for (const auto& info : loaded)
    {
        const auto& id = info.metadata.identifier;
        // Another thread may have loaded the module during the storage call; its entry may already
        // carry newer changes and must not be replaced.
        if (lookupModuleIdentifier(m_state->entries, id) != m_state->entries.end())
            continue;
        auto [position, inserted] = m_state->entries.insert(ModuleEntryElement{id, makeCacheEntry()});
        if (inserted)
            State::initializeEntry(*position->entry, info);
    }
    // Modules the storage did not return get empty entries, so the single requests that follow
    // find them cached and do not load them one by one. For those already inserted, the lookup
    // adds the second hash when the requested identifier has both.
    for (const auto& id : missing)
        if (lookupModuleIdentifier(m_state->entries, id) == m_state->entries.end())
            m_state->entries.insert(ModuleEntryElement{id, makeCacheEntry()});
}

bool ModuleInfoCache::isRepunetInfoOutdated(const utils::UniqueModuleIdentifier& identifier, SteadyTime now)
{
    Pins pins(*m_state, identifier);
    std::unique_lock lock(m_state->mutex);
    auto entry = m_state->getOrLoad(lock, identifier, true);
    if (!entry->repunet)
        return true;
    // Example: a record received at steady time 10 h is still fresh at exactly 14 h and outdated
    // just after. The caller's now must come from the same steady clock.
    return now > entry->repunetReceivedSteady + kRepunetFreshness;
}

bool ModuleInfoCache::getModuleMetadata(const utils::UniqueModuleIdentifier& identifier, da::ModuleMetadata& out)
{
    // The shared pointer keeps the metadata alive while it is copied without the lock; out is
    // untouched when nothing is known.
    auto metadata = getModuleMetadata(identifier);
    if (!metadata)
        return false;
    out = *metadata;
    return true;
}

std::optional<da::ModuleTagSet> ModuleInfoCache::getModuleTags(const utils::UniqueModuleIdentifier& identifier)
{
    return m_state->storage->getModuleTags(identifier);
}

std::optional<std::int32_t> ModuleInfoCache::getModuleFileOrigin(const utils::UniqueModuleIdentifier& identifier,
                                                                 std::int32_t computerId)
{
    // The origin is per computer, which only the database knows.
    if (auto* server = dynamic_cast<ModuleInfoStorageServer*>(m_state->storage.get()))
        return server->moduleFileOrigin(identifier, computerId);
    // With another kind of storage the origin comes from the module's metadata, and the computer
    // id plays no part.
    Pins pins(*m_state, identifier);
    std::unique_lock lock(m_state->mutex);
    auto entry = m_state->getOrLoad(lock, identifier, true);
    if (!entry->metadata)
        return std::nullopt;
    return entry->metadata->fileOrigin;
}

bool ModuleInfoCache::getModuleRepunet(const utils::UniqueModuleIdentifier& identifier, cloudutils::CloudData& out)
{
    // Takes the full path of the other overload, so this call too can wait for an on-demand query.
    auto record = getModuleRepunet(identifier, nullptr, nullptr);
    if (!record)
        return false;
    out = *record;
    return true;
}

void ModuleInfoCache::setModulesSafeFlags(const std::vector<ModuleSafeFlag>& flags)
{
    std::vector<utils::UniqueModuleIdentifier> ids;
    ids.reserve(flags.size());
    for (const auto& flag : flags)
        ids.push_back(flag.identifier);
    // The whole list is pinned up front; otherwise loading the later modules could evict the
    // earlier ones whose flags were just set.
    Pins pins(*m_state, std::move(ids));
    std::unique_lock lock(m_state->mutex);
    // getOrLoad may release the lock between two modules, so other threads can see part of the
    // flags set and the rest still old.
    for (const auto& flag : flags)
        if (auto entry = m_state->getOrLoad(lock, flag.identifier, false))
            entry->safeFlag = flag.flag;
    // Called under the lock with the full list, including modules for which no entry was found or
    // loaded.
    m_state->storage->onModulesSafeFlagsSet(flags);
}

bool ModuleInfoCache::reservedQueryA(const utils::UniqueModuleIdentifier& identifier)
{
    return m_state->storage->reservedQuery8(identifier);
}

void ModuleInfoCache::clearModulesSafeFlags()
{
    // Lock and hook form one step: no flag can be set between clearing the entries and telling the
    // storage.
    std::lock_guard lock(m_state->mutex);
    for (const auto& element : m_state->entries)
        element.entry->safeFlag.reset();
    m_state->storage->onModulesSafeFlagsCleared();
}

bool ModuleInfoCache::getModuleSafeFlagTargets(const utils::UniqueModuleIdentifier& identifier,
                                               std::vector<std::int32_t>& out)
{
    Pins pins(*m_state, identifier);
    std::unique_lock lock(m_state->mutex);
    m_state->count(ModuleInfoCacheStatistics::SafeFlagTargetRequests);
    auto entry = m_state->getOrLoad(lock, identifier, true);
    // A separate marker is needed because an empty target list is a valid result; testing the list
    // for emptiness would reload it on each request.
    if (entry->targetsLoaded)
    {
        out = entry->safeFlagTargets;
        return true;
    }
    m_state->count(ModuleInfoCacheStatistics::SafeFlagTargetLoads);
    lock.unlock();
    out = m_state->storage->loadSafeFlagTargets(identifier);
    lock.lock();
    // The entry is still valid after the unlocked load, as the shared pointer holds it and the pin
    // keeps it from eviction.
    entry->safeFlagTargets = out;
    entry->targetsLoaded = true;
    return true;
}

std::optional<std::uint8_t> ModuleInfoCache::getModuleSafeFlag(const utils::UniqueModuleIdentifier& identifier)
{
    Pins pins(*m_state, identifier);
    std::unique_lock lock(m_state->mutex);
    return m_state->getOrLoad(lock, identifier, true)->safeFlag;
}

void ModuleInfoCache::invalidateModuleSafeFlagTargets(const utils::UniqueModuleIdentifier& identifier)
{
    Pins pins(*m_state, identifier);
    std::unique_lock lock(m_state->mutex);
    // The old list stays in the entry but is no longer served; the next getModuleSafeFlagTargets
    // loads it anew. An unknown module gets an entry here as well.
    m_state->getOrLoad(lock, identifier, true)->targetsLoaded = false;
}

void ModuleInfoCache::reservedHookB(const utils::UniqueModuleIdentifier& identifier)
{
    m_state->storage->reservedHook12(identifier);
}

bool ModuleInfoCache::reservedQueryC(const utils::UniqueModuleIdentifier& identifier)
{
    return m_state->storage->reservedQuery13(identifier);
}

std::optional<std::int64_t> ModuleInfoCache::getModuleStorageValue(const utils::UniqueModuleIdentifier& identifier)
{
    Pins pins(*m_state, identifier);
    std::unique_lock lock(m_state->mutex);
    return m_state->getOrLoad(lock, identifier, true)->storageValue;
}

ModuleInfoCacheStatistics ModuleInfoCache::getStatistics()
{
    std::lock_guard lock(m_state->mutex);
    // Copy and reset happen under one lock, so a count made by another thread falls into this
    // result or the next and is not lost between them.
    ModuleInfoCacheStatistics statistics = m_state->statistics;
    m_state->statistics = ModuleInfoCacheStatistics{};
    return statistics;
}

std::size_t ModuleInfoCache::entryCount() const
{
    std::lock_guard lock(m_state->mutex);
    // Includes the empty entries kept for modules the storage does not know.
    return m_state->entries.size();
}

std::size_t ModuleInfoCache::pinnedCount() const
{
    std::lock_guard lock(m_state->mutex);
    // Counts pinned modules, not pins: one module pinned by three operations counts as one.
    return m_state->pins.size();
}

}  // namespace cloudutils
