/*
 * Keeps typed values by key path and name in one text file, which is parsed anew for each
 * operation; nothing is cached between calls. Reads take the object's mutex, load a Store and
 * search it. Changes go through changeRegistryStore, which holds the mutex and a lock file while
 * it loads, edits and replaces the file. Entries are found by folded key and name but keep the
 * spelling they were written with. There is no tree: a key exists because an entry carries its
 * path or a path below it, and a marker entry stands in for a key without values.
 */
#include "platform/Registry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

// Works byte by byte under the current C locale; in the "C" locale only A to Z change, so other
// letters must match exactly.
std::string folded(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// One line per value: key, name and value separated by TAB, with backslash escapes.
std::string escape(const std::string& text)
{
    // A raw TAB or line feed in a field would be taken for a separator by loadStore, so neither
    // may reach the file; the backslash is doubled to keep the escapes unambiguous.
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reverses escape(). A lone backslash at the end or an unknown escape letter fails, and loadStore
// then rejects the whole file.
bool unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i])
        {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

// Strings have three fields on their line; a fourth holds another type's number, or "k" for a key kept
// without values.
constexpr std::uint32_t kMarkerType = 0xFFFFFFFF;

struct Entry
{
    std::string key;
    std::string name;
    std::string value;
    std::uint32_t type = Registry::kTypeString;
};

bool isString(const Entry& entry)
{
    // Type 2 counts as a string for readString, but saveStore still writes its number, since only
    // type 1 is implied by a missing fourth field.
    return entry.type == Registry::kTypeString || entry.type == 2;
}

// Folded (key, name) -> entry as written.
using Store = std::map<std::pair<std::string, std::string>, Entry>;

// False means the file cannot be used, and the store may then be partly filled, so callers must
// drop it.
bool loadStore(const std::filesystem::path& file, Store& store)
{
    store.clear();
    std::error_code ec;
    // A missing file is an empty store and a success; only a failure to find out whether it exists
    // sets ec and answers false.
    if (!std::filesystem::exists(file, ec))
        return !ec;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty())
            continue;
        // Separators are the raw TABs, as those inside fields are escaped. For A, B, C and 4
        // joined by TABs they lie at 1, 3 and 5, so the name is substr(2, 1) and the type text is
        // "4". With fewer than two TABs the line is refused.
        const auto first = line.find('\t');
        const auto second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos)
            return false;
        const auto third = line.find('\t', second + 1);
        Entry entry;
        if (!unescape(line.substr(0, first), entry.key) ||
            !unescape(line.substr(first + 1, second - first - 1), entry.name) ||
            !unescape(line.substr(second + 1, third == std::string::npos ? third : third - second - 1), entry.value))
            return false;
        if (third != std::string::npos)
        {
            const std::string type = line.substr(third + 1);
            if (type == "k")
                entry.type = kMarkerType;
            else
            {
                char* end = nullptr;
                const unsigned long number = std::strtoul(type.c_str(), &end, 10);
                // The end check refuses text such as "7x". An empty field needs its own test,
                // because strtoul then stops at the terminator as if all was read. The marker's
                // number may not come in as an ordinary type.
                if (type.empty() || *end != '\0' || number >= kMarkerType)
                    return false;
                entry.type = static_cast<std::uint32_t>(number);
            }
        }
        // A marker's name is empty; it never meets a value of the empty name.
        store[{folded(entry.key), entry.type == kMarkerType ? std::string("\t") : folded(entry.name)}] =
            std::move(entry);
    }
    // The loop ends on end of file or on an error. A read error must not pass for a short file, or
    // the next save would drop the entries not read.
    return !in.bad();
}

bool saveStore(const std::filesystem::path& file, const Store& store)
{
    std::string text;
    for (const auto& [id, entry] : store)
    {
        text += escape(entry.key) + '\t' + escape(entry.name) + '\t' + escape(entry.value);
        if (entry.type == kMarkerType)
            text += "\tk";
        else if (entry.type != Registry::kTypeString)
            text += '\t' + std::to_string(entry.type);
        text += '\n';
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // The temporary file lies in the same directory because rename() cannot cross file systems.
    std::string temp = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());  // O_EXCL, mode 0600
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();)
    {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    // The calls stand before "&& ok" so that both run even after a failed write; otherwise the
    // descriptor would leak. The data is flushed before the rename makes it the current content.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), file.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

// Serialises read-modify-write between processes sharing the file.
class FileLock
{
public:
    explicit FileLock(const std::filesystem::path& file)
    {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        // The lock is on a separate file because saveStore replaces the registry file: a lock on
        // that one would stay with the old file, while the next process locked the new one.
        m_fd = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~FileLock()
    {
        // Closing the descriptor releases the flock; the lock file itself stays in place.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd = -1;
};

// A change of the registry file under the process lock and the file lock. change edits the loaded store and
// answers nothing to have it saved (then Ok, or WriteFailed), or the answer to give without saving; a file that
// does not load answers Damaged.
template <typename Change>
Registry::Result changeRegistryStore(std::mutex& mutex, const std::filesystem::path& file, Change change)
{
    // Both locks span load, change and save, so a change is made to the latest content and no
    // other locked writer's update is lost between. The file lock is released first, then the
    // mutex.
    std::lock_guard lock(mutex);
    FileLock fileLock(file);
    Store store;
    if (!loadStore(file, store))
        return Registry::Result::Damaged;
    if (const std::optional<Registry::Result> answer = change(store))
        return *answer;
    return saveStore(file, store) ? Registry::Result::Ok : Registry::Result::WriteFailed;
}

}  // namespace

Registry::Registry(std::filesystem::path file) : m_file(std::move(file)) {}

std::optional<std::string> Registry::readString(const std::string& key, const std::string& name) const
{
    // Readers skip the file lock: the file is replaced by rename, so they open either the old
    // content or the new, never a half-written one.
    std::lock_guard lock(m_mutex);
    Store store;
    if (!loadStore(m_file, store))
        return std::nullopt;
    auto it = store.find({folded(key), folded(name)});
    if (it == store.end() || !isString(it->second))
        return std::nullopt;
    return it->second.value;
}

bool Registry::writeString(const std::string& key, const std::string& name, const std::string& value)
{
    return changeRegistryStore(m_mutex, m_file, [&](Store& store) -> std::optional<Result> {
               // The entry's type defaults to kTypeString, so a value of another type under this
               // name becomes a string. Unlike writeValue, this needs no existing key.
               store[{folded(key), folded(name)}] = Entry{key, name, value};
               return std::nullopt;
           }) == Result::Ok;
}

bool Registry::deleteValue(const std::string& key, const std::string& name)
{
    return changeRegistryStore(m_mutex, m_file, [&](Store& store) -> std::optional<Result> {
               // Nothing was there, so the file is not rewritten. Unlike removeValue, this leaves
               // no marker, so a key that held only this value is gone afterwards.
               if (store.erase({folded(key), folded(name)}) == 0)
                   return Result::Ok;
               return std::nullopt;
           }) == Result::Ok;
}

bool Registry::keyExists(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    Store store;
    if (!loadStore(m_file, store))
        return false;
    const std::string wanted = folded(key);
    for (const auto& [id, entry] : store)
        if (id.first == wanted && entry.type != kMarkerType)
            return true;
    return false;
}

namespace
{

// Whether a folded key is the wanted one or below it.
bool registryIsBelow(const std::string& key, const std::string& wanted)
{
    // The character after the prefix must be a backslash: "soft\app" is below "soft", but
    // "software" has 'w' at index 4 and is not. An empty wanted path does not match ordinary keys,
    // so registryKeyIn and subKeys treat the root themselves.
    return key.size() > wanted.size() && key.compare(0, wanted.size(), wanted) == 0 && key[wanted.size()] == '\\';
}

bool registryKeyIn(const Store& store, const std::string& wanted)
{
    if (wanted.empty())
        return true;  // the root
    for (const auto& [id, entry] : store)
        if (id.first == wanted || registryIsBelow(id.first, wanted))
            return true;
    return false;
}

}  // namespace

Registry::Result Registry::createKey(const std::string& key)
{
    return changeRegistryStore(m_mutex, m_file, [&](Store& store) -> std::optional<Result> {
        if (registryKeyIn(store, folded(key)))
            return Result::Ok;
        // Only the key itself gets a marker. Its parents exist through the path: after creating
        // "a\b", "a" is present too.
        store[{folded(key), "\t"}] = Entry{key, std::string(), std::string(), kMarkerType};
        return std::nullopt;
    });
}

Registry::Result Registry::keyPresent(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    Store store;
    if (!loadStore(m_file, store))
        return Result::Damaged;
    return registryKeyIn(store, folded(key)) ? Result::Ok : Result::NotFound;
}

Registry::Result Registry::deleteKey(const std::string& key)
{
    return changeRegistryStore(m_mutex, m_file, [&](Store& store) -> std::optional<Result> {
        const std::string wanted = folded(key);
        bool found = false;
        // The whole store is scanned before anything is erased, so a key with subkeys is refused
        // untouched.
        for (const auto& [id, entry] : store)
        {
            if (registryIsBelow(id.first, wanted))
                return Result::HasSubkeys;
            found = found || id.first == wanted;
        }
        if (!found)
            return Result::NotFound;
        // Takes the values and the marker alike. A parent that existed only through this key
        // disappears with it.
        for (auto it = store.begin(); it != store.end();)
            it = it->first.first == wanted ? store.erase(it) : std::next(it);
        return std::nullopt;
    });
}

Registry::Result Registry::subKeys(const std::string& key, std::vector<std::string>& names) const
{
    names.clear();
    std::lock_guard lock(m_mutex);
    Store store;
    if (!loadStore(m_file, store))
        return Result::Damaged;
    const std::string wanted = folded(key);
    bool found = wanted.empty();
    for (const auto& [id, entry] : store)
    {
        // A key without subkeys is still found, so it answers Ok with an empty list.
        found = found || id.first == wanted;
        if (!wanted.empty() && !registryIsBelow(id.first, wanted))
            continue;
        const std::size_t start = wanted.empty() ? 0 : wanted.size() + 1;
        // Cuts out the component after the wanted path: for "soft\app\x" under "soft", start is 5
        // and the next backslash is at 8, giving "app". Without a further backslash the count is
        // huge and substr runs to the end.
        const std::string name = id.first.substr(start, id.first.find('\\', start) - start);
        found = true;
        if (!name.empty() && (names.empty() || names.back() != name))
            names.push_back(name);
    }
    // The check against the last name catches only neighbours. At the root, keys "a", "a b" and
    // "a\c" come in that order, as a space sorts before a backslash, and give "a", "a b", "a";
    // sorting brings the two "a" together for unique.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return found ? Result::Ok : Result::NotFound;
}

Registry::Result Registry::readValue(const std::string& key, const std::string& name, std::uint32_t& type,
                                     std::string& data) const
{
    std::lock_guard lock(m_mutex);
    Store store;
    if (!loadStore(m_file, store))
        return Result::Damaged;
    const auto it = store.find({folded(key), folded(name)});
    // The type test is needed because a name of a single TAB would find the key's marker. Type and
    // data are set only when the answer is Ok.
    if (it == store.end() || it->second.type == kMarkerType)
        return Result::NotFound;
    type = it->second.type;
    data = it->second.value;
    return Result::Ok;
}

Registry::Result Registry::writeValue(const std::string& key, const std::string& name, std::uint32_t type,
                                      const std::string& data)
{
    // This number is reserved for markers; a value saved with it would come back as a key without
    // values.
    if (type == kMarkerType)
        return Result::WriteFailed;
    return changeRegistryStore(m_mutex, m_file, [&](Store& store) -> std::optional<Result> {
        if (!registryKeyIn(store, folded(key)))
            return Result::NotFound;
        store[{folded(key), folded(name)}] = Entry{key, name, data, type};
        return std::nullopt;
    });
}

Registry::Result Registry::removeValue(const std::string& key, const std::string& name)
{
    return changeRegistryStore(m_mutex, m_file, [&](Store& store) -> std::optional<Result> {
        if (!registryKeyIn(store, folded(key)))
            return Result::NotFound;
        const std::string wanted = folded(key);
        // A missing value leaves the file unwritten; the key's existence was checked first, so a
        // missing key answers NotFound instead.
        if (store.erase({wanted, folded(name)}) == 0)
            return Result::Ok;
        // The key stays when its last value goes.
        if (!registryKeyIn(store, wanted))
            store[{wanted, "\t"}] = Entry{key, std::string(), std::string(), kMarkerType};
        return std::nullopt;
    });
}

}  // namespace platform
