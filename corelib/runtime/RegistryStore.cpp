#include "corelib/runtime/RegistryStore.h"

#include "corelib/runtime/ErrorNumbers.h"
#include "corelib/runtime/Utf8Codec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <vector>

namespace corelib
{

namespace
{

// The scrambler's six key rows; the lengths are coprime, so the combined key repeats only after their product.
constexpr std::uint8_t kRow0[] = {0x54, 0x45, 0xB5, 0xD1, 0xB8, 0x8D, 0x7F, 0xB4, 0x0E, 0x09, 0x1E};
constexpr std::uint8_t kRow1[] = {0x62, 0x72, 0x9C, 0xB8, 0x82, 0x1A, 0x9A, 0x0F, 0xD0, 0xDB, 0x7A, 0x83, 0xEF};
constexpr std::uint8_t kRow2[] = {0x3E, 0xBE, 0xE5, 0x6B, 0x68, 0xAA, 0x97, 0x20, 0xE7,
                                  0x29, 0x17, 0xD5, 0x39, 0x2F, 0xB9, 0xD7, 0x6A};
constexpr std::uint8_t kRow3[] = {0x05, 0x93, 0xE1, 0xB6, 0x0A, 0x47, 0x42, 0x78, 0xAE, 0x82, 0xAA, 0xF1,
                                  0x50, 0x88, 0xB1, 0x02, 0x6C, 0x85, 0xB7, 0xB4, 0x02, 0x0B, 0x93};
constexpr std::uint8_t kRow4[] = {0x4E, 0x64, 0x0D, 0x94, 0x81, 0xEC, 0x97, 0x24, 0x71, 0x87,
                                  0x15, 0x82, 0xC9, 0x1C, 0x59, 0xB2, 0x61, 0x1F, 0xBD, 0xE7,
                                  0xA0, 0xB0, 0x8C, 0x48, 0x61, 0xCF, 0xC2, 0x5A, 0x7E};
constexpr std::uint8_t kRow5[] = {0x56, 0x68, 0x08, 0x59, 0xC7, 0x90, 0x87, 0xA2, 0x88, 0x95, 0x65,
                                  0x26, 0x05, 0xDB, 0x09, 0x9A, 0x52, 0x32, 0xD5, 0x0E, 0x4E, 0x1F,
                                  0x2B, 0x52, 0x06, 0x63, 0xE3, 0xDC, 0x4E, 0x9B, 0x80};

// A key path as the machine registry keeps it: the components, joined by backslashes ("/" separates too).
std::string joinKey(const RegistryKey* parent, std::string_view subkey)
{
    std::string path = parent != nullptr ? parent->path : std::string();
    std::size_t start = 0;
    while (start <= subkey.size())
    {
        std::size_t end = subkey.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = subkey.size();
        if (end > start)
        {
            if (!path.empty())
                path.push_back('\\');
            path += subkey.substr(start, end - start);
        }
        start = end + 1;
    }
    return path;
}

std::uint32_t codeOf(platform::Registry::Result result)
{
    switch (result)
    {
    case platform::Registry::Result::Ok:
        return kRegSuccess;
    case platform::Registry::Result::NotFound:
        return kRegNotFound;
    case platform::Registry::Result::Damaged:
        return kRegInvalidData;
    case platform::Registry::Result::WriteFailed:
        return kRegWriteFault;
    case platform::Registry::Result::HasSubkeys:
        return kRegAccessDenied;
    }
    return kRegInvalidData;
}

bool fail(std::uint32_t code)
{
    setLastError(code);
    return false;
}

bool succeed()
{
    setLastError(kRegSuccess);
    return true;
}

}  // namespace

void scrambleBuffer(void* buffer, std::uint32_t seed, std::size_t length) noexcept
{
    struct Row
    {
        const std::uint8_t* bytes;
        std::size_t length;
    };
    const Row rows[6] = {{kRow0, sizeof kRow0}, {kRow1, sizeof kRow1}, {kRow2, sizeof kRow2},
                         {kRow3, sizeof kRow3}, {kRow4, sizeof kRow4}, {kRow5, sizeof kRow5}};
    std::size_t index[6];
    for (int r = 0; r < 6; ++r)
        index[r] = seed % rows[r].length;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < length; ++i)
    {
        std::uint8_t key = 0;
        for (int r = 0; r < 6; ++r)
        {
            key ^= rows[r].bytes[index[r]];
            index[r] = index[r] + 1 == rows[r].length ? 0 : index[r] + 1;
        }
        bytes[i] ^= key;
    }
}

RegistryStore::RegistryStore(std::filesystem::path root) : m_registry(std::move(root) / kRegistryFileName) {}

bool RegistryStore::openKey(const RegistryKey* parent, std::string_view subkey, RegistryKey& out, std::uint32_t access)
{
    return openKeyEx(parent, subkey, out, access, (access & kKeyWrite) != kKeyWrite);
}

bool RegistryStore::openKeyEx(const RegistryKey* parent, std::string_view subkey, RegistryKey& out, std::uint32_t,
                              bool openOnly)
{
    try
    {
        RegistryKey key{joinKey(parent, subkey)};
        const platform::Registry::Result result =
            openOnly ? m_registry.keyPresent(key.path) : m_registry.createKey(key.path);
        if (result != platform::Registry::Result::Ok)
            return fail(openOnly || result == platform::Registry::Result::Damaged ? codeOf(result) : kRegAccessDenied);
        out = std::move(key);
        return succeed();
    }
    catch (const std::bad_alloc&)
    {
        return fail(8);
    }
}

bool RegistryStore::deleteKey(const RegistryKey* parent, std::string_view subkey)
{
    try
    {
        const RegistryKey key{joinKey(parent, subkey)};
        if (key.path.empty())
            return fail(kRegAccessDenied);  // never the root
        const platform::Registry::Result result = m_registry.deleteKey(key.path);
        return result == platform::Registry::Result::Ok ? succeed() : fail(codeOf(result));
    }
    catch (const std::exception&)
    {
        return fail(kRegAccessDenied);
    }
}

bool RegistryStore::enumSubKey(const RegistryKey& key, std::uint32_t index, char16_t* name, std::size_t capacity)
{
    try
    {
        std::vector<std::string> names;
        const platform::Registry::Result result = m_registry.subKeys(key.path, names);
        if (result != platform::Registry::Result::Ok)
            return fail(codeOf(result));
        if (index >= names.size())
            return fail(kRegNoMoreItems);
        const std::u16string chosen = utf8ToWideReplacing(names[index]);
        if (name == nullptr || capacity <= chosen.size())
            return fail(kRegInsufficientBuffer);
        std::copy(chosen.begin(), chosen.end(), name);
        name[chosen.size()] = 0;
        return succeed();
    }
    catch (const std::exception&)
    {
        return fail(kRegInvalidData);
    }
}

bool RegistryStore::readValue(const RegistryKey& key, std::string_view name, std::uint32_t& type, std::string& data)
{
    try
    {
        const platform::Registry::Result result = m_registry.readValue(key.path, std::string(name), type, data);
        if (result != platform::Registry::Result::Ok)
            return fail(codeOf(result));
        if (type == kRegString || type == kRegExpandString)
        {
            // Texts are kept as UTF-8: here they are the terminated UTF-16 the helpers hand out.
            const std::u16string text = utf8ToWideReplacing(data);
            data.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
            data.append(2, '\0');
        }
        return succeed();
    }
    catch (const std::bad_alloc&)
    {
        return fail(8);
    }
}

bool RegistryStore::writeValue(const RegistryKey& key, std::string_view name, std::uint32_t type, std::string_view data)
{
    try
    {
        if (type == 0 && data.data() == nullptr)
        {
            const platform::Registry::Result result = m_registry.removeValue(key.path, std::string(name));
            return result == platform::Registry::Result::Ok ? succeed() : fail(codeOf(result));
        }
        std::string stored(data);
        if (type == kRegString || type == kRegExpandString)
        {
            std::u16string text(data.size() / 2, u'\0');
            std::memcpy(text.data(), data.data(), text.size() * 2);
            while (!text.empty() && text.back() == 0)
                text.pop_back();
            stored = wideToUtf8(text);
        }
        const platform::Registry::Result result = m_registry.writeValue(key.path, std::string(name), type, stored);
        return result == platform::Registry::Result::Ok ? succeed() : fail(codeOf(result));
    }
    catch (const std::bad_alloc&)
    {
        return fail(8);
    }
}

bool RegistryStore::valueExists(const RegistryKey& key, std::string_view name)
{
    std::uint32_t type = 0;
    std::string data;
    return readValue(key, name, type, data);
}

bool RegistryStore::deleteValue(const RegistryKey& key, std::string_view name)
{
    return writeValue(key, name, 0, std::string_view());
}

bool RegistryStore::readString(const RegistryKey& key, std::string_view name, char16_t* buffer, std::size_t capacity,
                               std::uint32_t* lengthOut)
{
    std::uint32_t type = 0;
    std::string data;
    if (!readValue(key, name, type, data))
        return false;
    if (type != kRegString && type != kRegExpandString)
        return fail(kRegInvalidData);
    const std::size_t units = data.size() / 2;
    if (lengthOut != nullptr)
        *lengthOut = static_cast<std::uint32_t>(units);
    if (buffer == nullptr || capacity < units ||
        (capacity == units && (units == 0 || data[data.size() - 1] != 0 || data[data.size() - 2] != 0)))
        return fail(kRegInsufficientBuffer);
    std::memcpy(buffer, data.data(), units * 2);
    // A stored text without its terminator still reads as a terminated one.
    if (units == 0 || buffer[units - 1] != 0)
        buffer[units] = 0;
    return succeed();
}

bool RegistryStore::readBinary(const RegistryKey& key, std::string_view name, void* buffer, std::uint32_t* sizeInOut)
{
    if (sizeInOut == nullptr)
        return fail(87);
    std::uint32_t type = 0;
    std::string data;
    if (!readValue(key, name, type, data))
        return false;
    if (type != kRegBinary)
        return fail(kRegInvalidData);
    if (buffer == nullptr || *sizeInOut < data.size())
    {
        *sizeInOut = static_cast<std::uint32_t>(data.size());
        return fail(kRegInsufficientBuffer);
    }
    std::memcpy(buffer, data.data(), data.size());
    *sizeInOut = static_cast<std::uint32_t>(data.size());
    return succeed();
}

bool RegistryStore::readFixed(const RegistryKey& key, std::string_view name, std::uint32_t expectedType, void* out,
                              std::size_t size)
{
    std::uint32_t type = 0;
    std::string data;
    if (!readValue(key, name, type, data))
        return false;
    if (type != expectedType || data.size() != size || out == nullptr)
        return fail(kRegInvalidData);
    std::memcpy(out, data.data(), size);
    return succeed();
}

bool RegistryStore::readDword(const RegistryKey& key, std::string_view name, std::uint32_t* out)
{
    return readFixed(key, name, kRegDword, out, sizeof(*out));
}

bool RegistryStore::readQword(const RegistryKey& key, std::string_view name, std::uint64_t* out)
{
    return readFixed(key, name, kRegQword, out, sizeof(*out));
}

bool RegistryStore::writeString(const RegistryKey& key, std::string_view name, std::u16string_view text)
{
    std::string data(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    data.append(2, '\0');
    return writeValue(key, name, kRegString, data);
}

bool RegistryStore::writeBinary(const RegistryKey& key, std::string_view name, const void* data, std::uint32_t size)
{
    if (data == nullptr && size > 0)
        return fail(87);
    return writeValue(key, name, kRegBinary, std::string_view(size > 0 ? static_cast<const char*>(data) : "", size));
}

bool RegistryStore::writeDword(const RegistryKey& key, std::string_view name, std::uint32_t value)
{
    return writeValue(key, name, kRegDword, std::string_view(reinterpret_cast<const char*>(&value), 4));
}

bool RegistryStore::writeQword(const RegistryKey& key, std::string_view name, std::uint64_t value)
{
    return writeValue(key, name, kRegQword, std::string_view(reinterpret_cast<const char*>(&value), 8));
}

bool RegistryStore::readScrambledString(const RegistryKey& key, std::string_view name, char16_t* buffer,
                                        std::size_t capacity, std::uint32_t* lengthOut)
{
    std::uint32_t type = 0;
    std::string data;
    if (!readValue(key, name, type, data))
        return false;
    if (type != kRegBinary)
        return fail(kRegInvalidData);
    scrambleBuffer(data.data(), 0, data.size());
    const std::size_t units = data.size() / 2;
    if (lengthOut != nullptr)
        *lengthOut = static_cast<std::uint32_t>(units + 1);
    if (buffer == nullptr || capacity < units + 1)
        return fail(kRegInsufficientBuffer);
    std::memcpy(buffer, data.data(), units * 2);
    buffer[units] = 0;
    return succeed();
}

}  // namespace corelib
