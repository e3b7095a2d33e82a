#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "resmod/runtime/BoundaryContainers.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/TextBlockCache.h"

namespace resmod
{
// The module's texts: blocks from the cache, decoded through the word dictionary of the language they were found
// in, with American English as the fallback of every lookup.
class TextContainer
{
public:
    TextContainer();
    ~TextContainer();
    TextContainer(const TextContainer&) = delete;
    TextContainer& operator=(const TextContainer&) = delete;

    bool ready() const noexcept { return m_cache.ready(); }

    std::uint32_t currentLanguage() const noexcept { return m_currentLanguage.load(); }
    std::uint32_t setCurrentLanguage(std::uint32_t lcid);

    // 0, 5000 (a stored text cannot be decoded), 7000 (unknown form), 18003, 18008.
    std::uint32_t getText(std::uint32_t textId, std::uint32_t lcid, std::uint32_t form, std::u16string& out);
    std::uint32_t getItemBytes(std::uint32_t textId, std::uint32_t lcid, BoundaryVector<std::uint8_t>& out);
    std::uint32_t listBlockTextIds(std::uint8_t family, std::uint8_t sub, BoundaryVector<std::uint32_t>& out);

private:
    struct ItemRef
    {
        std::uint32_t reply = reply::kSuccess;
        std::uint32_t lcidUsed = 0;
        std::shared_ptr<BlockHolder> holder;
        bool found = false;
    };
    struct Dictionary
    {
        std::uint32_t lcid = 0;
        std::shared_ptr<BlockHolder> holder;
        const std::uint8_t* words = nullptr;
        std::uint32_t wordsLength = 0;
        std::uint16_t wordCount = 0;
        const std::uint8_t* offsets = nullptr;
    };

    ItemRef findTextItem(std::uint32_t textId, std::uint32_t lcid);
    bool selectDictionary(std::uint32_t lcid);
    // None when no dictionary is available or a token does not name a word of it.
    std::optional<std::u16string> decodeTokens(const std::uint8_t* tokens, std::uint32_t count, std::uint32_t lcid);
    std::uint32_t resolveLanguage(std::uint32_t lcid) const noexcept;
    std::uint32_t builtinItemBytes(std::uint32_t textId, std::uint32_t lcid, BoundaryVector<std::uint8_t>& out);

    std::unique_ptr<HostLock> m_lock;
    Dictionary m_dictionary;
    TextBlockCache m_cache;
    std::atomic<std::uint32_t> m_currentLanguage{1033};
};

// The module's one container, or null before the module is loaded.
TextContainer* textContainer() noexcept;

// HTML form of a text: markup characters escaped, line breaks as <br>.
std::u16string escapeHtml(std::u16string_view text);
}  // namespace resmod
