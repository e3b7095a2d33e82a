#pragma once

#include <cstdint>
#include <optional>

namespace pbEvents
{
class SetProcessIdRecord;
}

namespace bundle
{

// The key under which records name a process: the pid and the unique identifier, −1 meaning none.
struct ProcessKey
{
    static constexpr std::uint32_t kNoPid = 0xFFFFFFFF;
    static constexpr std::int64_t kNoUniqueIdentifier = -1;

    std::uint32_t pid = kNoPid;
    std::int64_t uniqueIdentifier = kNoUniqueIdentifier;

    friend bool operator==(const ProcessKey&, const ProcessKey&) = default;

    // A target pid of a wider field (int64 or uint64 on the wire): only its low 32 bits name the process.
    static std::uint32_t lowPid(std::uint64_t widePid) noexcept { return static_cast<std::uint32_t>(widePid); }

    // The key a SetProcessIdRecord sets. nullopt: the record is invalid, the reader reports it and
    // continues with the key (−1, −1).
    static std::optional<ProcessKey> fromRecord(const pbEvents::SetProcessIdRecord& record,
                                                bool useProcessUniqueIdentifier);
};

}  // namespace bundle
