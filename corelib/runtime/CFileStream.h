#pragma once

#include "corelib/runtime/CStream.h"

#include <cstdint>

namespace corelib
{

// Attribute-list tags the file stream reads.
inline constexpr std::uint32_t kAttributeScrambled = 2;
inline constexpr std::uint32_t kAttributeFileIndex = 8;
inline constexpr std::uint32_t kAttributeVolumeSerial = 9;
// The metadata record that carries a FileTimesRecord.
inline constexpr std::uint32_t kMetadataFileTimes = 145072;
// remove and rename: until the next restart.
inline constexpr std::uint32_t kStreamAtRestart = 0x200;

// A stream over a file. Once the stream knows its file's identity (device and inode), it stays bound to that
// file: a later open of a path that now names another file fails with 9016, and deletions and truncations
// spare a file that replaced it. Files it creates are readable by the owner only.
class CFileStream : public CStream
{
public:
    CFileStream() = default;
    ~CFileStream() override;

    // With a null path a temporary file named "ZLK..." is made in the system's temporary folder. The list
    // is the tagged attribute list ended by a tag 0 record (null: none).
    int open(const char* path, const void* attributeList, std::uint32_t flags) override;
    int openHandle(std::uint32_t flags) override;
    int close() override;
    void flush() override;
    // A write of 0 bytes cuts the file at the position.
    std::int64_t read(std::int64_t offset, void* buffer, std::uint64_t size) override;
    std::int64_t write(std::int64_t offset, const void* data, std::uint64_t size) override;
    std::int64_t seek(std::int64_t offset, int origin) override;
    std::int64_t size() override;
    bool query(int kind, int subkind, const void* input, std::uint64_t inputSize, int* out) override;
    bool exists() override;
    int remove(std::uint32_t flags) override;
    int rename(const char* newPath, const void* reserved, std::uint32_t flags) override;
    // One tag-145072 record holding the file's FileTimesRecord, without a terminating record: 0, 7010
    // without a size, 7009 (with the size needed) when the buffer is too small, or the failure's status.
    int exportMetadata(void* buffer, std::uint64_t* sizeInOut, std::uint32_t flags) override;
    // Applies every tag-145072 record that fits the list; other records are skipped.
    int importMetadata(const void* list, std::uint64_t size) override;

    // The path's FileTimesRecord, and setting it (getFileTimes and setFileTimes): 0, or -1 with the last
    // error (11 without a path).
    int getTimes(void* record, std::uint32_t* sizeInOut);
    int setTimes(const void* record, std::uint32_t size);

    // Deletes the path (only the bound file when the identity is known): 0 or -1 with the last error.
    int deleteFile();
    // Empties the bound file; true when it did.
    bool truncateSameFile();

    bool isOpen() const noexcept { return m_fd >= 0; }

private:
    // Keeps the identity of the open file, or answers 9016 when it is another than the bound one.
    int bindIdentity();

    int m_fd = -1;
    std::int64_t m_position = 0;
    bool m_identityKnown = false;
    std::uint64_t m_fileIndex = 0;
    std::uint64_t m_volumeSerial = 0;
};

// The size of a tagged attribute list up to and including its terminating record; 0 for a null list.
std::uint64_t attrListSize(const void* list) noexcept;
// The data and length of the first record with the tag: 0, 7010 for a null list or out pointer, 7016 when
// no record has the tag.
int attrListFind(const void* list, std::uint32_t tag, const std::uint8_t** dataOut, std::uint32_t* lengthOut) noexcept;
bool attrListContains(const void* list, std::uint32_t tag) noexcept;

}  // namespace corelib
