#pragma once

#include <boost/container_hash/hash.hpp>

#include <cstdint>
#include <string>

namespace da
{

// One kind of detection as alarm flood prevention counts and mutes it. Two keys are the same kind
// only when every member is equal.
struct AlarmKindInfo
{
    std::int32_t alarmType = 0;
    // The computer's node id for a per-computer key, the groups tree's root node id for a global one.
    std::int32_t groupId = 0;
    // The rule family for rule alarms, 0 otherwise.
    std::int32_t kindId = 0;
    std::int64_t kindValue = 0;
    std::u16string kindText;

    bool operator==(const AlarmKindInfo&) const = default;
};

// The members combined in declaration order of the key (type, scope, family, kind, text), starting
// from 0; this value is what the shared mute cache and the console notification know a key by.
inline std::uint64_t hashAlarmKindInfo(const AlarmKindInfo& key)
{
    std::size_t seed = 0;
    boost::hash_combine(seed, key.alarmType);
    boost::hash_combine(seed, key.groupId);
    boost::hash_combine(seed, key.kindId);
    boost::hash_combine(seed, key.kindValue);
    boost::hash_combine(seed, key.kindText);
    return static_cast<std::uint64_t>(seed);
}

struct AlarmKindInfoHash
{
    std::size_t operator()(const AlarmKindInfo& key) const { return static_cast<std::size_t>(hashAlarmKindInfo(key)); }
};

}  // namespace da
