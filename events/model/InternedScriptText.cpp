#include "events/model/InternedScriptText.h"

#include <map>
#include <mutex>

namespace events
{

namespace
{

// The texts live as the keys of the table; holders share them through a shared pointer whose
// release erases the key, unless the text was interned afresh after the last holder let go.
using Storage = vqalloc::track::TrackedU16String<utils::ScriptContentTag>;

struct ScriptTable
{
    std::mutex mutex;
    std::map<Storage, std::weak_ptr<const Storage>, std::less<>> entries;
};

ScriptTable& table()
{
    // Never destroyed: events may release their texts during static destruction.
    static auto* instance = new ScriptTable();
    return *instance;
}

}  // namespace

InternedScriptText InternedScriptText::intern(std::u16string_view text)
{
    auto& tbl = table();
    std::lock_guard lock(tbl.mutex);
    auto it = tbl.entries.find(text);
    if (it == tbl.entries.end())
    {
        it = tbl.entries.emplace(Storage(text), std::weak_ptr<const Storage>()).first;
    }
    if (auto existing = it->second.lock())
    {
        return InternedScriptText(std::move(existing));
    }
    const Storage* key = &it->first;
    std::shared_ptr<const Storage> holder(key, [](const Storage* released) {
        auto& t = table();
        std::lock_guard releaseLock(t.mutex);
        auto found = t.entries.find(*released);
        if (found != t.entries.end() && found->second.expired())
        {
            t.entries.erase(found);
        }
    });
    it->second = holder;
    return InternedScriptText(std::move(holder));
}

std::u16string_view InternedScriptText::text() const noexcept
{
    return text_ ? std::u16string_view(*text_) : std::u16string_view();
}

std::size_t InternedScriptText::tableSize()
{
    auto& tbl = table();
    std::lock_guard lock(tbl.mutex);
    return tbl.entries.size();
}

}  // namespace events
