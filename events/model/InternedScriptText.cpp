#include "events/model/InternedScriptText.h"

#include <map>
#include <mutex>

namespace
{

// The texts live as the keys of the table; holders share them through a shared pointer whose
// release erases the key, unless the text was interned afresh after the last holder let go.
struct ScriptTable
{
    std::mutex mutex;
    std::map<std::u16string, std::weak_ptr<const std::u16string>, std::less<>> entries;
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
        it = tbl.entries.emplace(std::u16string(text), std::weak_ptr<const std::u16string>()).first;
    }
    if (auto existing = it->second.lock())
    {
        return InternedScriptText(std::move(existing));
    }
    const std::u16string* key = &it->first;
    std::shared_ptr<const std::u16string> holder(key, [](const std::u16string* released) {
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

const std::u16string& InternedScriptText::text() const noexcept
{
    static const std::u16string empty;
    return text_ ? *text_ : empty;
}

std::size_t InternedScriptText::tableSize()
{
    auto& tbl = table();
    std::lock_guard lock(tbl.mutex);
    return tbl.entries.size();
}
