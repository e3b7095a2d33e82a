#include "corelib/runtime/RegistryStore.h"

#include "corelib/runtime/ErrorNumbers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

constexpr const char* kValuesFile = ".values";
constexpr const char* kLockFile = ".lock";
// Far above what any key holds: a larger file is not one this store wrote.
constexpr std::uintmax_t kLargestValuesFile = 64u << 20;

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

struct StoredValue
{
    std::string name;
    std::uint32_t type = 0;
    std::string data;
};

char foldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    return true;
}

// A key name as a folder name: folded, and every byte outside letters, digits, "-" and "_" written as %XX,
// so that no name climbs out of the store or meets its own files.
std::string folderName(std::string_view component)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char raw : component)
    {
        const char c = foldAscii(raw);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            out.push_back(c);
        else
        {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 15]);
        }
    }
    return out;
}

std::string keyName(std::string_view folder)
{
    std::string out;
    for (std::size_t i = 0; i < folder.size(); ++i)
    {
        if (folder[i] == '%' && i + 2 < folder.size())
        {
            out.push_back(static_cast<char>(std::stoi(std::string(folder.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        }
        else
            out.push_back(folder[i]);
    }
    return out;
}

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
                path.push_back('/');
            path += folderName(subkey.substr(start, end - start));
        }
        start = end + 1;
    }
    return path;
}

void put32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

bool take32(std::string_view& in, std::uint32_t& value)
{
    if (in.size() < 4)
        return false;
    value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(in[i]);
    in.remove_prefix(4);
    return true;
}

// The values of a key's file; false when it is damaged (every read stays inside the file).
bool parseValues(std::string_view in, std::vector<StoredValue>& values)
{
    while (!in.empty())
    {
        StoredValue value;
        std::uint32_t length = 0;
        if (!take32(in, length) || length > in.size())
            return false;
        value.name.assign(in.substr(0, length));
        in.remove_prefix(length);
        if (!take32(in, value.type) || !take32(in, length) || length > in.size())
            return false;
        value.data.assign(in.substr(0, length));
        in.remove_prefix(length);
        values.push_back(std::move(value));
    }
    return true;
}

// The last-error code of a failed load: missing key or damaged file.
bool loadValues(const std::filesystem::path& folder, std::vector<StoredValue>& values, std::uint32_t& error)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
    {
        error = kRegNotFound;
        return false;
    }
    const auto file = folder / kValuesFile;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
        return true;  // a key without values
    if (size > kLargestValuesFile)
    {
        error = kRegInvalidData;
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !parseValues(bytes, values))
    {
        error = kRegInvalidData;
        return false;
    }
    return true;
}

bool saveValues(const std::filesystem::path& folder, const std::vector<StoredValue>& values)
{
    std::string bytes;
    for (const StoredValue& value : values)
    {
        put32(bytes, static_cast<std::uint32_t>(value.name.size()));
        bytes += value.name;
        put32(bytes, value.type);
        put32(bytes, static_cast<std::uint32_t>(value.data.size()));
        bytes += value.data;
    }
    std::string temp = (folder / kValuesFile).string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());  // O_EXCL, mode 0600
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();)
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), (folder / kValuesFile).c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

// Serialises the read-modify-write of one key's values between processes.
class KeyLock
{
public:
    explicit KeyLock(const std::filesystem::path& folder)
        : m_fd(::open((folder / kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~KeyLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    KeyLock(const KeyLock&) = delete;
    KeyLock& operator=(const KeyLock&) = delete;

private:
    int m_fd;
};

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

RegistryStore::RegistryStore(std::filesystem::path root) : m_root(std::move(root)) {}

std::filesystem::path RegistryStore::folderOf(const RegistryKey& key) const
{
    return key.path.empty() ? m_root : m_root / key.path;
}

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
        const auto folder = folderOf(key);
        std::error_code ec;
        if (openOnly)
        {
            if (!std::filesystem::is_directory(folder, ec))
                return fail(kRegNotFound);
        }
        else
        {
            std::filesystem::create_directories(folder, ec);
            if (ec || !std::filesystem::is_directory(folder, ec))
                return fail(kRegAccessDenied);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
        }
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
        std::lock_guard lock(m_mutex);
        const auto folder = folderOf(key);
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec))
            return fail(kRegNotFound);
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec))
                return fail(kRegAccessDenied);
        std::filesystem::remove_all(folder, ec);
        return ec ? fail(kRegAccessDenied) : succeed();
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
        std::error_code ec;
        std::vector<std::string> names;
        for (std::filesystem::directory_iterator it(folderOf(key), ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec))
                names.push_back(keyName(it->path().filename().string()));
        if (ec && names.empty())
            return fail(kRegNotFound);
        std::sort(names.begin(), names.end());
        if (index >= names.size())
            return fail(kRegNoMoreItems);
        const std::string& chosen = names[index];
        if (name == nullptr || capacity <= chosen.size())
            return fail(kRegInsufficientBuffer);
        for (std::size_t i = 0; i < chosen.size(); ++i)
            name[i] = static_cast<unsigned char>(chosen[i]);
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
        std::lock_guard lock(m_mutex);
        std::vector<StoredValue> values;
        std::uint32_t error = 0;
        if (!loadValues(folderOf(key), values, error))
            return fail(error);
        for (StoredValue& value : values)
            if (sameName(value.name, name))
            {
                type = value.type;
                data = std::move(value.data);
                return succeed();
            }
        return fail(kRegNotFound);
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
        std::lock_guard lock(m_mutex);
        const auto folder = folderOf(key);
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec))
            return fail(kRegNotFound);
        KeyLock fileLock(folder);
        std::vector<StoredValue> values;
        std::uint32_t error = 0;
        if (!loadValues(folder, values, error))
            return fail(error);
        const auto found =
            std::find_if(values.begin(), values.end(), [&](const StoredValue& v) { return sameName(v.name, name); });
        if (type == 0 && data.data() == nullptr)
        {
            // Deletion.
            if (found == values.end())
                return succeed();
            values.erase(found);
        }
        else if (found != values.end())
        {
            found->type = type;
            found->data.assign(data);
        }
        else
            values.push_back(StoredValue{std::string(name), type, std::string(data)});
        return saveValues(folder, values) ? succeed() : fail(kRegWriteFault);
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

bool RegistryStore::readDword(const RegistryKey& key, std::string_view name, std::uint32_t* out)
{
    std::uint32_t type = 0;
    std::string data;
    if (!readValue(key, name, type, data))
        return false;
    if (type != kRegDword || data.size() != 4 || out == nullptr)
        return fail(kRegInvalidData);
    std::memcpy(out, data.data(), 4);
    return succeed();
}

bool RegistryStore::readQword(const RegistryKey& key, std::string_view name, std::uint64_t* out)
{
    std::uint32_t type = 0;
    std::string data;
    if (!readValue(key, name, type, data))
        return false;
    if (type != kRegQword || data.size() != 8 || out == nullptr)
        return fail(kRegInvalidData);
    std::memcpy(out, data.data(), 8);
    return succeed();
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
