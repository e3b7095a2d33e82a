/*
 * Navigates the directory of an OLE2 compound file and reads or overwrites its streams. readEntry
 * loads directory entries into one shared buffer, m_entry, which the accessors decode, so a value
 * must be taken before the next entry is read. The members of a storage form a binary tree:
 * findEntry searches it by order, falls back to a full walkTree and keeps the names met in a
 * sorted cache, which is dropped when the storage changes. OpenStreamW records size and start of
 * the stream it finds, and ReadAt and WriteAt work on that one.
 */
#include "corelib/pki/ole2/COle2.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace corelib
{

namespace
{

constexpr std::uint32_t kEntrySize = 128;
constexpr std::uint8_t kTypeStorage = 1;
constexpr std::uint8_t kTypeStream = 2;

// Folding to upper case also fixes the order: '_' lies after 'Z' but before 'a', so folding to
// lower case would sort differently. Units outside a to z are compared as they are.
char16_t foldAscii(char16_t unit) noexcept
{
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

std::uint32_t nameLength(const char16_t* name) noexcept
{
    std::uint32_t length = 0;
    while (name[length] != 0 && length < 0xFFFF)
        ++length;
    return length;
}

struct ListingWalk
{
    CArrayNoThrow<Ole2DirectoryRecord>* records;
    // True at first only when no cache exists yet; cleared when the cache cannot be completed.
    bool buildCache;
};

struct ScanWalk
{
    const char16_t* name;
    std::uint32_t found;
    std::uint32_t parent;
    bool cacheFailed;
};

}  // namespace

COle2::COle2(streams::CStream* underlying) noexcept : COle2Shared(underlying) {}

std::uint32_t COle2::entryValue(std::uint32_t offset) const noexcept
{
    return static_cast<std::uint32_t>(m_entry[offset]) | static_cast<std::uint32_t>(m_entry[offset + 1]) << 8 |
           static_cast<std::uint32_t>(m_entry[offset + 2]) << 16 |
           static_cast<std::uint32_t>(m_entry[offset + 3]) << 24;
}

std::uint64_t COle2::entryStreamSize() const noexcept
{
    const std::uint64_t low = entryValue(0x78);
    // Files with 512-byte sectors count only the low half of the size.
    if (COle2Shared::sectorSize() == 512)
        return low;
    return low | static_cast<std::uint64_t>(entryValue(0x7C)) << 32;
}

// Orders by length first and then by folded units: "Zed" comes before "Data" because 3 is less
// than 4. Tree search, cache sort and cache lookup must share this order.
std::int32_t COle2::compareNames(const char16_t* first, const char16_t* second) noexcept
{
    const std::uint32_t firstLength = nameLength(first);
    const std::uint32_t secondLength = nameLength(second);
    if (firstLength != secondLength)
        return firstLength < secondLength ? -1 : 1;
    for (std::uint32_t i = 0; i < firstLength; ++i)
    {
        const char16_t a = foldAscii(first[i]);
        const char16_t b = foldAscii(second[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

std::int32_t COle2::readEntry(std::uint32_t id, bool counted) noexcept
{
    if (id == kNoEntry)
        return -1;
    // The count bounds searches in trees whose links form a loop. Single reads of a known id are
    // not counted.
    if (counted)
    {
        if (m_visits > kVisitLimit)
            return -10;
        ++m_visits;
    }
    // Entries lie back to back in the directory chain: id 5 starts at byte 640.
    const std::uint64_t position = static_cast<std::uint64_t>(id) * kEntrySize;
    if (Transfer(false, firstDirectorySector(), position, m_entry, kEntrySize, false, 0) < kEntrySize)
        return -2;
    for (std::uint32_t i = 0; i < 32; ++i)
        m_entryName[i] = static_cast<char16_t>(m_entry[2 * i] | m_entry[2 * i + 1] << 8);
    // At most 31 characters, whatever the file holds.
    m_entryName[31] = 0;
    return 0;
}

std::int32_t COle2::Open() noexcept
{
    m_opened = false;
    m_visits = 0;
    m_treeRoot = 0;
    m_depth = 0;
    m_nameCache.SetSize(0);
    m_foundId = kNoEntry;
    m_foundParent = kNoEntry;
    m_streamSize = 0;
    m_streamStart = kNoEntry;
    const std::int32_t parsed = ParseHeader();
    if (parsed < 0)
        return parsed;
    const std::int32_t entered = enterStorage(0);
    if (entered < 0)
        return entered;
    // m_entry still holds the root entry read by enterStorage, whose start field locates the mini
    // stream, so no other entry may be read in between.
    m_miniStreamStart = entryValue(0x74);
    m_opened = true;
    return 0;
}

std::int32_t COle2::enterStorage(std::uint32_t id) noexcept
{
    if (id == kNoEntry)
        return -1;
    if (readEntry(id, false) < 0)
        return -2;
    if (m_depth >= kStackDepth)
        return -11;
    const std::uint32_t child = entryValue(0x4C);
    // A child of 0 points back at the root.
    if (child == 0)
        return -9;
    // State changes only after the checks have passed, so a failed call leaves the current storage
    // and its cache in place.
    m_treeRoot = child;
    m_stack[m_depth++] = id;
    m_nameCache.SetSize(0);
    return 0;
}

std::int32_t COle2::leaveStorage() noexcept
{
    if (m_depth <= 1)
        return -1;
    // The top of the stack is the current storage and the parent lies below it: with {0, 7} and
    // depth 2, entry 0 becomes current again. At depth 1 only the root is left.
    const std::uint32_t parent = m_stack[m_depth - 2];
    if (readEntry(parent, false) < 0)
        return -2;
    --m_depth;
    m_treeRoot = entryValue(0x4C);
    m_nameCache.SetSize(0);
    return 0;
}

bool COle2::currentStorageClassId(std::uint8_t (&classId)[16]) noexcept
{
    // Read again because lookups and walks since entering the storage have replaced m_entry.
    if (!m_opened || m_depth == 0 || readEntry(m_stack[m_depth - 1], false) < 0)
        return false;
    std::memcpy(classId, m_entry + 0x50, 16);
    return true;
}

std::int32_t COle2::ChangeDirectoryW(const char16_t* name) noexcept
{
    if (!m_opened || name == nullptr)
        return -1;
    if (name[0] == u'.' && name[1] == u'.' && name[2] == 0)
        return leaveStorage();
    const std::int32_t found = findEntry(name);
    if (found < 0)
        return found;
    return enterStorage(m_foundId);
}

// Visits a node before its children, left before right, with its own stack instead of recursion so
// that a deep tree does not use up the call stack. The stack holds the ancestors of the current
// node, and its top is the parent given to the visitor. A node that cannot be read is passed over
// with what hangs below it; a negative visitor result ends the walk.
std::int32_t COle2::walkTree(std::uint32_t root, Visitor visitor, void* context) noexcept
{
    CArrayNoThrow<WalkEntry> stack;
    std::uint32_t node = root;
    for (;;)
    {
        bool descended = false;
        if (readEntry(node, true) == 0)
        {
            const std::uint32_t left = entryValue(0x44);
            const std::uint32_t right = entryValue(0x48);
            for (std::int64_t i = 0; i < stack.GetSize(); ++i)
            {
                // A child that is also an ancestor would close a loop.
                if (stack[i].node == left || stack[i].node == right)
                    return -9;
            }
            const std::uint32_t parent = stack.GetSize() > 0 ? stack[stack.GetSize() - 1].node : kNoEntry;
            const std::int32_t result = visitor(*this, node, parent, context);
            if (result < 0)
                return result;
            if (left != kNoEntry && left != node)
            {
                // The last member notes that the right side still waits until the left one is
                // done.
                if (stack.Add(WalkEntry{node, right, right != kNoEntry && right != node}))
                {
                    node = left;
                    descended = true;
                }
            }
            if (!descended && right != kNoEntry && right != node)
            {
                if (stack.Add(WalkEntry{node, right, false}))
                {
                    node = right;
                    descended = true;
                }
            }
        }
        if (descended)
            continue;
        // Back up to the nearest node whose right side is still to be visited.
        bool resumed = false;
        while (stack.GetSize() > 0)
        {
            // The node stays on the stack while its right side is walked, so that it is reported
            // as the parent there, and is removed on the next way up.
            WalkEntry& top = stack[stack.GetSize() - 1];
            if (top.pending)
            {
                top.pending = false;
                node = top.right;
                resumed = true;
                break;
            }
            stack.SetSize(stack.GetSize() - 1);
        }
        if (!resumed)
            return 0;
    }
}

// Copies m_entryName, so it must run while entry id is the last one read. If the array cannot
// grow, the whole cache goes, because findEntry takes a name missing from a cache as absent.
bool COle2::cacheCurrentEntry(std::uint32_t id, std::uint32_t parent) noexcept
{
    NameCacheEntry entry{};
    std::memcpy(entry.name, m_entryName, sizeof entry.name);
    entry.id = id;
    entry.parent = parent;
    const std::int64_t count = m_nameCache.GetSize();
    if (!m_nameCache.SetSize(count + 1, 100))
    {
        m_nameCache.SetSize(0);
        return false;
    }
    m_nameCache[count] = entry;
    return true;
}

void COle2::sortNameCache() noexcept
{
    std::sort(m_nameCache.GetData(), m_nameCache.GetData() + m_nameCache.GetSize(),
              [](const NameCacheEntry& first, const NameCacheEntry& second) {
                  return compareNames(first.name, second.name) < 0;
              });
}

std::int32_t COle2::findEntry(const char16_t* name) noexcept
{
    // Stored names have at most 31 characters, so a longer one cannot match.
    if (nameLength(name) >= 32)
        return -12;
    m_visits = 0;
    m_foundId = kNoEntry;
    m_foundParent = kNoEntry;

    // A cache that is not empty covers the current storage, so a miss is final and no entry is
    // read.
    if (m_nameCache.GetSize() > 0)
    {
        const NameCacheEntry* begin = m_nameCache.GetData();
        const NameCacheEntry* end = begin + m_nameCache.GetSize();
        const NameCacheEntry* found =
            std::lower_bound(begin, end, name, [](const NameCacheEntry& entry, const char16_t* wanted) {
                return compareNames(entry.name, wanted) < 0;
            });
        if (found == end || compareNames(found->name, name) != 0)
            return -14;
        m_foundId = found->id;
        m_foundParent = found->parent;
        return 0;
    }

    // The ordered search reads one path of the member tree.
    std::uint32_t node = m_treeRoot;
    while (node != kNoEntry)
    {
        const std::int32_t read = readEntry(node, true);
        if (read < 0)
            break;
        const std::int32_t order = compareNames(name, entryName());
        if (order == 0)
        {
            m_foundId = node;
            return 0;
        }
        m_foundParent = node;
        const std::uint32_t next = order < 0 ? entryValue(0x44) : entryValue(0x48);
        // Stops at a node linked to itself; longer loops end through the visit count in readEntry.
        if (next == node)
            break;
        node = next;
    }

    // A tree out of order is still searched completely, and the names met serve later lookups.
    if (m_treeRoot == kNoEntry)
        return -6;
    // The full walk starts with a fresh visit count, not with what the ordered search left.
    m_visits = 0;
    m_foundParent = kNoEntry;
    m_nameCache.SetSize(0);
    ScanWalk scan{name, kNoEntry, kNoEntry, false};
    const std::int32_t walked = walkTree(
        m_treeRoot,
        [](COle2& reader, std::uint32_t id, std::uint32_t parent, void* context) -> std::int32_t {
            auto* state = static_cast<ScanWalk*>(context);
            if (!state->cacheFailed && !reader.cacheCurrentEntry(id, parent))
                state->cacheFailed = true;
            if (compareNames(state->name, reader.entryName()) == 0)
            {
                // While caching works, the walk goes on after a match to complete the cache, so a
                // later equal name replaces an earlier one.
                state->found = id;
                state->parent = parent;
                // Found with no cache to complete: a negative result of our own ends the walk early.
                if (state->cacheFailed)
                    return -100;
            }
            return 0;
        },
        &scan);
    if ((walked < 0 && walked != -100) || scan.cacheFailed)
        m_nameCache.SetSize(0);
    else
        sortNameCache();
    if (scan.found != kNoEntry)
    {
        m_foundId = scan.found;
        m_foundParent = scan.parent;
        return 0;
    }
    // -100 does not get here, as the callback returns it only after recording a match.
    return walked < 0 ? walked : -1;
}

std::int32_t COle2::ListDirectoryW(CArrayNoThrow<Ole2DirectoryRecord>& records) noexcept
{
    if (!m_opened)
        return -1;
    records.SetSize(0);
    m_visits = 0;
    ListingWalk listing{&records, m_nameCache.GetSize() == 0};
    const std::int32_t walked = walkTree(
        m_treeRoot,
        [](COle2& reader, std::uint32_t id, std::uint32_t parent, void* context) -> std::int32_t {
            auto* state = static_cast<ListingWalk*>(context);
            Ole2DirectoryRecord record{};
            std::memcpy(record.name, reader.entryName(), sizeof record.name);
            const std::uint8_t type = reader.entryType();
            record.kind = type == kTypeStream ? 0 : (type == kTypeStorage ? 1 : 2);
            record.size = type == kTypeStream ? reader.entryStreamSize() : 0;
            // A listing must be whole, so a record that cannot be added ends the walk and empties
            // the result; a failed cache only stops the caching.
            if (!state->records->Add(record))
                return -7;
            if (state->buildCache && !reader.cacheCurrentEntry(id, parent))
                state->buildCache = false;
            return 0;
        },
        &listing);
    if (walked < 0)
    {
        records.SetSize(0);
        m_nameCache.SetSize(0);
        return walked;
    }
    if (listing.buildCache)
        sortNameCache();
    return 0;
}

COle2Stream* COle2::OpenStreamW(const char16_t* name) noexcept
{
    if (!m_opened || name == nullptr || findEntry(name) < 0)
        return nullptr;
    // Reset first, so that an entry that is no stream or cannot be read gives a stream object of
    // size 0, not one over the previous stream's data.
    m_streamSize = 0;
    m_streamStart = kNoEntry;
    // The match has to be read again: a cache hit reads no entry, and a full walk moves on past
    // it.
    if (readEntry(m_foundId, false) == 0 && entryType() == kTypeStream)
    {
        m_streamSize = entryStreamSize();
        m_streamStart = entryValue(0x74);
    }
    auto* stream = new (std::nothrow) COle2Stream(this);
    if (stream != nullptr)
        stream->aim(m_streamSize);
    return stream;
}

std::uint32_t COle2::ReadAt(std::uint64_t position, std::uint32_t length, std::uint8_t* buffer) noexcept
{
    if (position >= m_streamSize)
        return 0;
    // Comparing with the remainder avoids an overflow in position + length: size 5000, position
    // 4990 and length 100 give 10.
    if (length > m_streamSize - position)
        length = static_cast<std::uint32_t>(m_streamSize - position);
    // Streams below the cutoff lie inside the mini stream, so the chain followed is that of the
    // mini stream and m_streamStart counts in its small sectors.
    if (m_streamSize < kMiniStreamCutoff)
        return Transfer(false, m_miniStreamStart, position, buffer, length, true, m_streamStart);
    return Transfer(false, m_streamStart, position, buffer, length, false, 0);
}

// Overwrites existing bytes only: a write across the end is cut there and one starting beyond it
// returns 0, so the stream does not grow.
std::uint32_t COle2::WriteAt(std::uint64_t position, std::uint32_t length, const std::uint8_t* buffer) noexcept
{
    if (position >= m_streamSize)
        return 0;
    if (length > m_streamSize - position)
        length = static_cast<std::uint32_t>(m_streamSize - position);
    // Transfer only reads from the buffer when writing.
    auto* bytes = const_cast<std::uint8_t*>(buffer);
    if (m_streamSize < kMiniStreamCutoff)
        return Transfer(true, m_miniStreamStart, position, bytes, length, true, m_streamStart);
    return Transfer(true, m_streamStart, position, bytes, length, false, 0);
}

}  // namespace corelib
