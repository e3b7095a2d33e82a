#pragma once

#include <cstdint>
#include <optional>

namespace console_sync
{

// A console tag compared with the previous snapshot.
inline constexpr std::int32_t kConsoleTagInBoth = 0;
inline constexpr std::int32_t kConsoleTagAdded = 1;
inline constexpr std::int32_t kConsoleTagRemoved = 2;

// What to do with one tag of one computer.
struct TagDecision
{
    bool addInDatabase = false;
    bool removeInDatabase = false;
    bool addOnConsole = false;
    bool removeOnConsole = false;

    bool operator==(const TagDecision&) const = default;
};

// From the tag's state in the database since the last synchronisation (da::MachineTagState, absent when the
// database has no record of it) and its kind on the console (absent when the console never had it). When both
// sides changed the tag in opposite directions, the server's change wins.
TagDecision decideTag(std::optional<std::int32_t> databaseState, std::optional<std::int32_t> consoleKind);

}  // namespace console_sync
