#include "resmod/texts/TextContainer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "resmod/texts/SubstitutionTable.h"

#include "resmod/texts/BuiltinTexts.h"
#include "resmod/texts/CharacterEscapes.h"
#include "resmod/texts/LanguageTable.h"
#include "resmod/texts/TextEncoding.h"

namespace resmod
{
namespace
{
// The HTML form of a text: markup characters as entities, line breaks as <br>, a tab as one blank, carriage
// returns dropped and the direction marks as their entities.
constexpr CharacterEscape kHtmlEscapes[] = {
    {u'<', u"&lt;"},  {u'>', u"&gt;"}, {u'"', u"&quot;"}, {u'\'', u"&apos;"},    {u'&', u"&amp;"},
    {u'\n', u"<br>"}, {u'\t', u" "},   {u'\r', u""},      {u'\u200E', u"&lrm;"}, {u'\u200F', u"&rlm;"},
};

constexpr std::uint32_t kDictionaryTextId = 0x31010000;
constexpr std::uint32_t kSetLanguageRussianAlias = 64537;
constexpr std::uint32_t kRussian = 1049;

BlockKey keyOf(std::uint32_t textId, std::uint32_t lcid) noexcept
{
    return BlockKey{static_cast<std::uint8_t>(textId >> 24), static_cast<std::uint8_t>(textId >> 16),
                    static_cast<std::uint16_t>(lcid)};
}

std::uint32_t readU32At(const std::uint8_t* at) noexcept
{
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value;
}
}  // namespace

TextContainer::TextContainer() : m_lock(std::make_unique<HostLock>()) {}

TextContainer::~TextContainer()
{
    m_dictionary = Dictionary{};
}

std::uint32_t TextContainer::resolveLanguage(std::uint32_t lcid) const noexcept
{
    if (lcid == kSerbianLatinAlias)
        return kSerbianLatin;
    if (lcid == 0)
        return m_currentLanguage.load();
    return lcid;
}

TextContainer::ItemRef TextContainer::findTextItem(std::uint32_t textId, std::uint32_t lcid)
{
    std::uint32_t language = lcid == 0 ? m_currentLanguage.load() : lcid;
    for (;;)
    {
        ItemRef ref;
        ref.reply = m_cache.acquire(keyOf(textId, language), ref.holder);
        if (ref.reply == reply::kModuleChanged)
        {
            ref.found = true;
            return ref;
        }
        if (ref.holder && TextBlockView(ref.holder->block()).hasItem(textId & 0xFFFF))
        {
            ref.found = true;
            ref.lcidUsed = language;
            return ref;
        }
        if (language == kFallbackLanguage)
            return ItemRef{reply::kSuccess, 0, nullptr, false};
        language = kFallbackLanguage;
    }
}

bool TextContainer::selectDictionary(std::uint32_t lcid)
{
    if (lcid != 0 && lcid != kSerbianLatinAlias && findLanguage(lcid) == nullptr)
        return false;
    if (lcid == m_dictionary.lcid && m_dictionary.holder)
        return true;
    ItemRef ref = findTextItem(kDictionaryTextId, lcid);
    if (!ref.found || ref.reply != reply::kSuccess)
        return false;
    std::uint32_t size = 0;
    const std::uint8_t* item = TextBlockView(ref.holder->block()).itemData(0, size);
    if (item == nullptr || size < 2)
        return false;
    std::uint16_t count = 0;
    std::memcpy(&count, item, sizeof(count));
    const std::uint64_t head = 2ull + 4ull * count;
    if (head > size)
        return false;
    m_dictionary.holder = std::move(ref.holder);
    m_dictionary.lcid = lcid;
    m_dictionary.wordCount = count;
    m_dictionary.offsets = item + 2;
    m_dictionary.words = item + head;
    m_dictionary.wordsLength = static_cast<std::uint32_t>(size - head);
    return true;
}

std::optional<std::u16string> TextContainer::decodeTokens(const std::uint8_t* tokens, std::uint32_t count,
                                                          std::uint32_t lcid)
{
    const HostLockGuard guard(*m_lock);
    if (!selectDictionary(lcid))
        return std::nullopt;
    const Dictionary& words = m_dictionary;
    std::string text;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (i > 0)
            text.push_back(' ');
        std::uint16_t token = 0;
        std::memcpy(&token, tokens + 2ull * i, sizeof(token));
        // A token that names no word, or a word outside the word data, means the stored text is damaged: the text
        // is not answered, and the rest of the module goes on.
        if (token >= words.wordCount)
            return std::nullopt;
        const std::uint32_t start = readU32At(words.offsets + 4ull * token);
        if (start > words.wordsLength)
            return std::nullopt;
        std::uint32_t end = words.wordsLength;
        if (token + 1u < words.wordCount)
        {
            end = readU32At(words.offsets + 4ull * (token + 1u));
            if (end > words.wordsLength)
                end = words.wordsLength;
        }
        if (end > start)
            text.append(reinterpret_cast<const char*>(words.words + start), end - start);
    }
    return utf8ToWide(text);
}

std::uint32_t TextContainer::getText(std::uint32_t textId, std::uint32_t lcid, std::uint32_t form, std::u16string& out)
{
    const std::uint32_t language = resolveLanguage(lcid);
    const ItemRef ref = findTextItem(textId, language);
    if (ref.found && ref.reply != reply::kSuccess)
        return ref.reply;
    if (!ref.found)
    {
        const std::uint32_t family = textId >> 24;
        const BuiltinTexts builtins(*this);
        if (family == 7 || (family == 19 && ((textId >> 16) & 0xFF) == 29))
            return builtins.aliasText(textId, language, form, out);
        if (family == 14)
            return builtins.composedText(textId, language, form, out);
        return reply::kNoSuchText;
    }
    if (form > 2)
        return reply::kNotHandled;
    std::uint32_t size = 0;
    const std::uint8_t* item = TextBlockView(ref.holder->block()).itemData(textId & 0xFFFF, size);
    auto decoded = decodeTokens(item, size / 2, ref.lcidUsed);
    if (!decoded)
        return reply::kUndecodable;
    out = form == 2 ? escapeHtml(*decoded) : std::move(*decoded);
    return reply::kSuccess;
}

std::uint32_t TextContainer::getItemBytes(std::uint32_t textId, std::uint32_t lcid, BoundaryVector<std::uint8_t>& out)
{
    const ItemRef ref = findTextItem(textId, resolveLanguage(lcid));
    if (ref.found && ref.reply != reply::kSuccess)
        return ref.reply;
    if (!ref.found)
        return builtinItemBytes(textId, lcid, out);
    std::uint32_t size = 0;
    const std::uint8_t* item = TextBlockView(ref.holder->block()).itemData(textId & 0xFFFF, size);
    return appendToVector(out, item, size) ? reply::kSuccess : reply::kNoMemory;
}

std::uint32_t TextContainer::builtinItemBytes(std::uint32_t textId, std::uint32_t lcid,
                                              BoundaryVector<std::uint8_t>& out)
{
    if ((textId >> 24) != 9)
        return reply::kNoSuchText;
    out.count = 0;
    if (((textId >> 16) & 0xFF) != 1)
        return reply::kNoSuchText;
    constexpr std::uint32_t kPages[] = {0x09010000, 0x09010003, 0x09010004, 0x09010005, 0x09010007, 0x09010008};
    if (std::find(std::begin(kPages), std::end(kPages), textId) != std::end(kPages))
    {
        std::string page;
        const std::uint32_t answer = BuiltinTexts(*this).pageTemplate(textId, lcid, page);
        if (answer != reply::kSuccess)
            return answer;
        return appendToVector(out, page.data(), page.size()) ? reply::kSuccess : reply::kNoMemory;
    }
    // Another wording of the item, looked up once.
    const std::uint32_t substitute = substituteTextId(textId);
    if (substitute == textId)
        return reply::kNoSuchText;
    const ItemRef ref = findTextItem(substitute, resolveLanguage(lcid));
    if (ref.found && ref.reply != reply::kSuccess)
        return ref.reply;
    if (!ref.found)
        return reply::kNoSuchText;
    std::uint32_t size = 0;
    const std::uint8_t* item = TextBlockView(ref.holder->block()).itemData(substitute & 0xFFFF, size);
    return appendToVector(out, item, size) ? reply::kSuccess : reply::kNoMemory;
}

std::uint32_t TextContainer::listBlockTextIds(std::uint8_t family, std::uint8_t sub, BoundaryVector<std::uint32_t>& out)
{
    std::shared_ptr<BlockHolder> holder;
    const std::uint32_t answer = m_cache.acquire(BlockKey{family, sub, kFallbackLanguage}, holder);
    if (answer != reply::kSuccess)
        return answer;
    std::vector<std::uint32_t> ids;
    if (holder)
    {
        const TextBlockView view(holder->block());
        if (view.usable())
        {
            for (std::uint32_t i = 0; i < view.itemCount(); ++i)
            {
                if (view.hasItem(i))
                    ids.push_back((std::uint32_t{view.family()} << 24) | (std::uint32_t{view.sub()} << 16) | i);
            }
        }
    }
    return appendToVector(out, ids.data(), ids.size()) ? reply::kSuccess : reply::kNoMemory;
}

std::uint32_t TextContainer::setCurrentLanguage(std::uint32_t lcid)
{
    std::uint32_t language = lcid == kSetLanguageRussianAlias ? kRussian : lcid;
    if (language == 0)
        return reply::kUnknownLanguage;
    if (language == kSerbianLatinAlias)
        language = kSerbianLatin;
    if (findLanguage(language) == nullptr)
        return reply::kUnknownLanguage;
    if (m_currentLanguage.load() == language)
        return reply::kSuccess;
    m_currentLanguage.exchange(language);
    const HostLockGuard guard(*m_lock);
    return selectDictionary(language) ? reply::kSuccess : reply::kUnknownLanguage;
}

std::u16string escapeHtml(std::u16string_view text)
{
    std::u16string out;
    for (const char16_t unit : text)
    {
        if (const std::u16string_view* replacement = findEscape(kHtmlEscapes, unit))
            out += *replacement;
        else
            out.push_back(unit);
    }
    return out;
}
}  // namespace resmod
