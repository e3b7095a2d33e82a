#pragma once

#include <dirent.h>

#include <cstdint>
#include <string>

namespace corelib
{

// Runtime file-attribute bits.
inline constexpr std::uint32_t kAttrReadOnly = 0x001;
inline constexpr std::uint32_t kAttrHidden = 0x002;
inline constexpr std::uint32_t kAttrDirectory = 0x008;
inline constexpr std::uint32_t kAttrReparsePoint = 0x010;
inline constexpr std::uint32_t kAttrRegular = 0x040;

// fileOpenEx flags and dispositions.
inline constexpr std::uint32_t kFileRead = 0x1;
inline constexpr std::uint32_t kFileWrite = 0x2;
inline constexpr std::uint32_t kFileRestrictedSharing = 0x100;
inline constexpr std::uint32_t kFileShareReadWhileWriting = 0x10000;
inline constexpr int kCreateNew = 1;
inline constexpr int kCreateAlways = 2;
inline constexpr int kOpenExisting = 3;
inline constexpr int kOpenAlways = 4;
inline constexpr int kTruncateExisting = 5;

// Opens a file (a descriptor, or -1 with the runtime error as the last error). Without restricted sharing
// files are shared for everything; with it an flock keeps other restricted opens out: a shared lock for a
// reader, an exclusive one for a writer (shared with readers when 0x10000 is also given), and a conflict is a
// sharing violation. While the open fails with a sharing violation or a missing file and retry time remains,
// it is tried again after min(step, remaining) ms, the step being the larger of 200 ms and a fifth of the
// retry time. Created files are readable by the owner only.
using RetrySleeper = void (*)(std::uint32_t milliseconds);
int fileOpenEx(const char* path, std::uint32_t flags, int disposition, std::uint32_t retryMs,
               RetrySleeper sleeper = nullptr);
int fileOpen(const char* path, std::uint32_t flags, int disposition);
int fileClose(int fd);

// One entry of a directory listing.
struct FindEntryInfo
{
    std::uint64_t lastWriteTime = 0;  // 100-ns units since 1601-01-01 UTC
    std::uint64_t size = 0;
    std::uint32_t attributes = 0;  // runtime attribute bits
    std::uint32_t reparseTag = 0;
};

// A listing in progress; "." and ".." are listed as the system reports them.
struct FindState
{
    DIR* directory = nullptr;
    std::string folder;
    std::string pattern;
    std::string current;
    char name[261] = {};
    bool ended = false;
};

// Lists the entries of a folder whose names match the pattern's last part (shell wildcards); null when the
// folder cannot be read or nothing matches.
FindState* findFirst(const char* pattern);
FindState* findFirstInDirectory(const char* directory);
// The current entry's name (valid until the next call) and information; -1 past the last entry.
int findNext(FindState* state, const char** nameOut, FindEntryInfo* info);
int findClose(FindState* state);

// Creates the folder and its missing parents; an existing folder counts as success.
int createDirectory(const char* path);
int removeDirectory(const char* path);

// Copies from the current positions in reads of at most 512 bytes (count -1: to the end); bytes copied or -1.
std::int64_t copyFileData(int source, int destination, std::int64_t count);
// Removes length bytes at offset, moving the rest down in blocks of 2048 bytes; the length, or -1.
std::int64_t fileCutRange(int fd, std::uint64_t offset, std::uint64_t length);
// Reads until count bytes or the end of the file.
std::int64_t fileReadFully(int fd, void* buffer, std::uint64_t count);
// Truncates at position unless the file is another than the expected one (runtime error 96). Null
// expectations, or an identity that cannot be read, truncate.
int fileTruncateIfSame(int fd, std::uint64_t position, const std::uint64_t* fileIndex,
                       const std::uint64_t* volumeSerial);
// Linux files have no alternate data streams.
bool hasAlternateStreams(int fd) noexcept;

// Copies a range of the file through a read-only mapping: the bytes copied (an offset at or past the end
// gives 0, a length past the end is cut there), or -1.
std::int64_t fileReadMapped(int fd, void* buffer, std::uint64_t length, std::uint64_t offset);

// The path's FileTimesRecord: the creation time is the birth time where the file system keeps one, else the
// last change; the size is set to 32 and a smaller one fails with runtime error 8.
int getFileTimes(const char* path, void* record, std::uint32_t* sizeInOut);
// Sets the record's last-write and last-access times (a time of 0 stays as it is) and its read-only
// attribute; Linux keeps no settable creation time.
int setFileTimes(const char* path, const void* record, std::uint32_t size);

// The temporary folder (TMPDIR, else /tmp) with a closing "/"; -1 with runtime error 8 when it does not fit.
int getTempPath(char* buffer, std::size_t capacity);
// Creates a new empty file, readable by the owner only, named by up to 3 characters of the prefix and a
// unique part in the folder (the temporary folder when null), and writes its full name into the buffer.
int makeTempFileName(const char* prefix, char* buffer, std::size_t capacity, const char* directory);
// The same, left open for reading and writing: the descriptor or -1.
int createTempFile(const char* prefix, char* buffer, std::size_t capacity, const char* directory);

// Moves a descriptor's position from origin 0 (the start), 1 (the position) or 2 (the end): the new position, or -1
// for a closed descriptor (below 0), another origin or a failed seek.
std::int64_t descriptorSeek(int fd, std::int64_t offset, int origin) noexcept;
// The size of a descriptor's file, or -1 for a closed descriptor or a failed query.
std::int64_t descriptorSize(int fd) noexcept;

}  // namespace corelib
