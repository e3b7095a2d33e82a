#pragma once

#include <cstdint>

namespace updater
{
// Statuses of the updater's input streams.
namespace streamstatus
{
inline constexpr int kOk = 0;
inline constexpr int kNoBuffer = 2;
inline constexpr int kEnd = 3;
inline constexpr int kNoInnerStream = 12;
inline constexpr int kInvalidArgument = 13;
inline constexpr int kShortRead = 15;
}  // namespace streamstatus

class IInputStream;

// Handed the bytes a stream has ready: source holds length of them, meant for the caller's destination at offset;
// count says how many it took. A status other than 0 is a failure of the callback.
using StreamReadCallback = int (*)(IInputStream* stream, void* context, const std::uint8_t* source,
                                   std::uint64_t offset, std::uint64_t length, std::uint64_t& count);

// A source of bytes the updater reads signed update data from. Every operation answers a status and never throws.
class IInputStream
{
public:
    virtual ~IInputStream() = default;
    virtual int close() = 0;
    virtual int available(std::uint64_t& count) = 0;
    // Up to length bytes into destination; count says how many came (0 at the end).
    virtual int read(void* destination, std::uint64_t length, std::uint64_t& count) = 0;
    // Up to maximum bytes handed to the callback where they lie, without a copy; count says how many it took.
    virtual int readWith(StreamReadCallback callback, void* context, std::uint64_t maximum, std::uint64_t& count) = 0;
    // Origins 0 from the start, 1 from the position, 2 from the end.
    virtual int seek(std::int64_t offset, int origin) = 0;
    virtual int tell(std::uint64_t& position) = 0;
};

}  // namespace updater
