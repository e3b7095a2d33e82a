#include "corelib/runtime/CStream.h"

#include "corelib/runtime/ErrorNumbers.h"
#include "corelib/runtime/RuntimeStatus.h"

#include <algorithm>
#include <new>

namespace corelib
{

namespace
{

constexpr std::uint64_t kCopyBlock = 0x20000;

}  // namespace

int CStream::open(const char*, const void*, std::uint32_t)
{
    return kStatusFailure;
}

int CStream::openHandle(std::uint32_t)
{
    return kStatusFailure;
}

std::int64_t CStream::read(std::int64_t, void*, std::uint64_t)
{
    return -1;
}

std::int64_t CStream::write(std::int64_t, const void*, std::uint64_t)
{
    return -1;
}

std::int64_t CStream::seek(std::int64_t, int)
{
    return -1;
}

std::int64_t CStream::size()
{
    return -1;
}

bool CStream::describe(std::string* pathOut, std::vector<std::uint8_t>* listOut) const
{
    try
    {
        if (pathOut != nullptr)
            *pathOut = m_hasPath ? m_path : std::string();
        if (listOut != nullptr)
            *listOut = m_attributes;
    }
    catch (const std::bad_alloc&)
    {
        setLastErrorNumber(kErrorOutOfMemory);
        return false;
    }
    return true;
}

int CStream::exportMetadata(void*, std::uint64_t*, std::uint32_t)
{
    return kStatusNotSupported;
}

bool CStream::query(int, int, const void*, std::uint64_t, int*)
{
    return false;
}

int CStream::importMetadata(const void*, std::uint64_t)
{
    return kStatusNotSupported;
}

bool CStream::getAttributes(std::uint32_t*)
{
    return false;
}

bool CStream::setAttributes(std::uint32_t)
{
    return false;
}

bool CStream::exists()
{
    return false;
}

int CStream::remove(std::uint32_t)
{
    return kStatusFailure;
}

int CStream::rename(const char*, const void*, std::uint32_t)
{
    return kStatusFailure;
}

int CStream::extension(const void*, void*)
{
    return kStatusNotSupported;
}

int CStream::copyTo(CStream* destination, std::uint32_t flags)
{
    if (destination == nullptr)
        return kStatusInvalidArgument;
    const int sourceOpen = openHandle(kStreamRead);
    if (sourceOpen != kStatusSuccess && sourceOpen != kStatusAlreadyOpen)
        return kStatusFailure;
    const std::uint32_t destinationFlags =
        kStreamWrite | ((flags & kCopyReplace) != 0 ? kStreamCreateAlways : kStreamCreateNew);
    const int destinationOpen = destination->openHandle(destinationFlags);
    if (destinationOpen != kStatusSuccess && destinationOpen != kStatusAlreadyOpen)
    {
        if (sourceOpen == kStatusSuccess)
            close();
        return kStatusFailure;
    }
    std::vector<std::uint8_t> block;
    try
    {
        block.resize(kCopyBlock);
    }
    catch (const std::bad_alloc&)
    {
        if (sourceOpen == kStatusSuccess)
            close();
        if (destinationOpen == kStatusSuccess)
            destination->close();
        return kStatusOutOfMemory;
    }
    const std::int64_t sourcePosition = sourceOpen == kStatusAlreadyOpen ? seek(0, 1) : 0;
    const std::int64_t destinationPosition = destinationOpen == kStatusAlreadyOpen ? destination->seek(0, 1) : 0;
    int result = kStatusFailure;
    const std::int64_t total = size();
    if (total >= 0 && seek(0, 0) == 0 && destination->seek(0, 0) == 0)
    {
        std::int64_t copied = 0;
        while (copied < total)
        {
            const auto chunk = static_cast<std::uint64_t>(std::min<std::int64_t>(total - copied, kCopyBlock));
            const std::int64_t got = read(-1, block.data(), chunk);
            if (got <= 0)
                break;
            if (destination->write(-1, block.data(), static_cast<std::uint64_t>(got)) != got)
                break;
            copied += got;
        }
        if (copied == total)
            result = kStatusSuccess;
    }
    if (sourceOpen == kStatusAlreadyOpen)
        seek(sourcePosition, 0);
    else
        close();
    if (destinationOpen == kStatusAlreadyOpen)
        destination->seek(destinationPosition, 0);
    else
        destination->close();
    return result;
}

}  // namespace corelib
