#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corelib
{

// Stream open flags.
inline constexpr std::uint32_t kStreamScrambledTemporary = 0x2;
inline constexpr std::uint32_t kStreamRead = 0x10;
inline constexpr std::uint32_t kStreamWrite = 0x20;
inline constexpr std::uint32_t kStreamCreateNew = 0x40;
inline constexpr std::uint32_t kStreamCreateAlways = 0x80;
// copyTo: replace an existing destination.
inline constexpr std::uint32_t kCopyReplace = 0x100;
// rename: replace an existing target.
inline constexpr std::uint32_t kRenameReplace = 0x1;

// An abstract stream of the runtime: operations answer status codes or -1 with the thread's last error and
// never throw. The base class answers what a stream without storage can; copyTo works for any two streams.
// Paths are UTF-8.
class CStream
{
public:
    CStream() = default;
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;
    virtual ~CStream() = default;

    virtual void hint(int) {}
    virtual int open(const char* path, const void* attributeList, std::uint32_t flags);
    virtual int openHandle(std::uint32_t flags);
    virtual int close() { return 0; }
    virtual void flush() {}
    // Offset -1: at the current position. Bytes read or written, or -1.
    virtual std::int64_t read(std::int64_t offset, void* buffer, std::uint64_t size);
    virtual std::int64_t write(std::int64_t offset, const void* data, std::uint64_t size);
    // Origins 0 start, 1 current position, 2 end.
    virtual std::int64_t seek(std::int64_t offset, int origin);
    virtual std::int64_t size();
    // The stream's path (empty when it has none) and its attribute list.
    virtual bool describe(std::string* pathOut, std::vector<std::uint8_t>* listOut) const;
    virtual int exportMetadata(void* buffer, std::uint64_t* sizeInOut, std::uint32_t flags);
    virtual bool query(int kind, int subkind, const void* input, std::uint64_t inputSize, int* out);
    virtual int importMetadata(const void* list, std::uint64_t size);
    virtual bool getAttributes(std::uint32_t* out);
    virtual bool setAttributes(std::uint32_t bits);
    virtual bool exists();
    virtual int copyTo(CStream* destination, std::uint32_t flags);
    virtual int remove(std::uint32_t flags);
    virtual int rename(const char* newPath, const void* reserved, std::uint32_t flags);
    virtual int extension(const void* a, void* b);

protected:
    bool hasPath() const noexcept { return m_hasPath; }
    const std::string& path() const noexcept { return m_path; }
    void setPath(std::string path)
    {
        m_path = std::move(path);
        m_hasPath = true;
    }

    std::vector<std::uint8_t> m_attributes;

private:
    std::string m_path;
    bool m_hasPath = false;
};

}  // namespace corelib
