/*
 * Allocates and frees signer records and fills their buffers, reusing a buffer when the new value
 * fits. The setters allocate before they release, so a failed call leaves the old value intact.
 */
#include "corelib/pki/verify/FileTrustInfo.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace corelib
{

FileTrustInfo* FileTrustInfo::create(std::uint32_t wanted) noexcept
{
    // Zeroed memory gives null buffers and zero sizes, which the setters and free rely on.
    auto* record = static_cast<FileTrustInfo*>(std::calloc(1, sizeof(FileTrustInfo)));
    if (record == nullptr)
        return nullptr;
    record->status = -1;
    record->infoResult = -1;
    record->wanted = wanted;
    return record;
}

int FileTrustInfo::free(FileTrustInfo* record) noexcept
{
    if (record == nullptr)
        return 0;
    std::free(record->text);
    std::free(record->serial);
    std::free(record->issuer);
    std::free(record->thumbprint);
    std::free(record);
    return 1;
}

bool FileTrustInfo::setText(wchar_t*& buffer, std::uint64_t& capacity, const wchar_t* text) noexcept
{
    if (text == nullptr)
        return false;
    const std::uint64_t length = std::wcslen(text);
    // Capacity counts the terminator: "abc" has length 3, so a capacity of 3 grows to 4, while 4
    // is enough.
    if (capacity <= length)
    {
        auto* grown = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
        if (grown == nullptr)
            return false;
        std::free(buffer);
        buffer = grown;
        capacity = length + 1;
    }
    std::wmemcpy(buffer, text, length + 1);
    return true;
}

bool FileTrustInfo::setBytes(std::uint8_t*& buffer, std::uint64_t& length, const std::uint8_t* bytes,
                             std::uint64_t count) noexcept
{
    if (bytes == nullptr && count != 0)
        return false;
    // The length doubles as the known capacity. After 20 bytes and then 8, storing 16 allocates
    // again although the block would hold them.
    if (length < count)
    {
        auto* grown = static_cast<std::uint8_t*>(std::malloc(count));
        if (grown == nullptr)
            return false;
        std::free(buffer);
        buffer = grown;
    }
    // An empty value may come with null bytes, which memcpy must not be given; the buffer is kept
    // and only the length drops to 0.
    if (count != 0)
        std::memcpy(buffer, bytes, count);
    length = count;
    return true;
}

}  // namespace corelib
