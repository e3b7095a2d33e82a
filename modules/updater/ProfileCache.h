#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>

namespace ini
{
class IniFile;

// The process-wide cache of profile files the updater reads and writes (version files, server lists, its settings),
// behind functions shaped like the system's profile functions. Every function holds cacheLock() while it works;
// the lock is re-entrant, so a caller that must see one state across several calls holds it around them. Texts are
// zero-terminated UTF-16; a null section or key is refused as described.
std::recursive_mutex& cacheLock() noexcept;

// (With cacheLock() held.) The cached file of the path, loaded again when its last load failed, or a new one
// loaded and appended to the cache even when the file does not exist; null for an empty path.
IniFile* openCached(const std::filesystem::path& path);

// The value read as a decimal integer, or the default.
std::int32_t getPrivateProfileInt(const char16_t* section, const char16_t* key, std::int32_t defaultValue,
                                  const std::filesystem::path& path);
// "key=value" strings, each followed by a zero unit, then a final zero; the units written without the final zero.
// An entry that does not fit ends the copy with the result size - 2 and no final zero. 0 (the buffer untouched)
// when the file or the section is missing.
std::uint32_t getPrivateProfileSection(const char16_t* section, char16_t* buffer, std::uint32_t size,
                                       const std::filesystem::path& path);
// The value (without enclosing double quotes when they fit) or the default (empty when null), cut to the buffer
// and terminated; the units copied, or size - 2 when the value does not fit. 0 without writing for a null section
// or key.
std::uint32_t getPrivateProfileString(const char16_t* section, const char16_t* key, const char16_t* defaultValue,
                                      char16_t* buffer, std::uint32_t size, const std::filesystem::path& path);
// Sets the key in the section (created when missing) and writes the whole file; the result of that write. A null
// section with a null key and value drops the cached copy (true); other null arguments change nothing (false).
bool writePrivateProfileString(const char16_t* section, const char16_t* key, const char16_t* value,
                               const std::filesystem::path& path);
// Drops the cached copy of the path without writing it.
void forget(const std::filesystem::path& path);
// Drops every cached file.
void releaseAll();

}  // namespace ini
