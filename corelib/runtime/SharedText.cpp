/*
 * Keeps a text as pointer and length per encoding, with an optional shared owner behind each
 * pointer. The factories set one form; narrow and wide convert from the other on first use and
 * store the result, so they change the object and concurrent calls on one object need a lock. A
 * null pointer, not a length of 0, marks a form as missing.
 */
#include "corelib/runtime/SharedText.h"

#include "corelib/runtime/Utf8Codec.h"

#include <new>

namespace corelib
{

SharedText SharedText::borrowNarrow(std::string_view text)
{
    SharedText result;
    result.m_narrow = text.data();
    result.m_narrowLength = static_cast<std::uint32_t>(text.size());
    return result;
}

SharedText SharedText::borrowWide(std::u16string_view text)
{
    SharedText result;
    result.m_wide = text.data();
    result.m_wideLength = static_cast<std::uint32_t>(text.size());
    result.m_madeFromWide = true;
    return result;
}

SharedText SharedText::ownNarrow(std::string text)
{
    SharedText result;
    // The text moves into its owner before the pointer is taken: a short string keeps its
    // characters inside the object, so an earlier pointer would not follow the move. Copies of the
    // SharedText share this owner and the pointer stays good.
    auto owner = std::make_shared<const std::string>(std::move(text));
    result.m_narrow = owner->data();
    result.m_narrowLength = static_cast<std::uint32_t>(owner->size());
    result.m_narrowOwner = std::move(owner);
    return result;
}

SharedText SharedText::ownWide(std::u16string text)
{
    SharedText result;
    auto owner = std::make_shared<const std::u16string>(std::move(text));
    result.m_wide = owner->data();
    result.m_wideLength = static_cast<std::uint32_t>(owner->size());
    result.m_wideOwner = std::move(owner);
    result.m_madeFromWide = true;
    return result;
}

// The text must lie in memory that the document keeps alive; nothing is copied.
SharedText SharedText::intoDocument(std::shared_ptr<const void> document, std::string_view text)
{
    SharedText result = borrowNarrow(text);
    result.m_document = std::move(document);
    return result;
}

SharedText SharedText::intoDocument(std::shared_ptr<const void> document, std::u16string_view text)
{
    SharedText result = borrowWide(text);
    result.m_document = std::move(document);
    return result;
}

std::string_view SharedText::narrow(std::string_view fallback)
{
    if (m_narrow != nullptr)
        return narrowView();
    std::string converted;
    if (m_wide != nullptr)
    {
        try
        {
            converted = wideToUtf8(wideView());
        }
        catch (const std::bad_alloc&)
        {
            converted.clear();
        }
    }
    // Only a conversion that failed falls back: an empty text stays empty.
    if (converted.empty() && (m_wide == nullptr || m_wideLength > 0))
    {
        // The fallback is stored as the form itself, so later calls return it even when they pass
        // another one. If the text had no form at all, wide would then convert this fallback.
        m_narrow = fallback.data();
        m_narrowLength = static_cast<std::uint32_t>(fallback.size());
        return narrowView();
    }
    try
    {
        auto owner = std::make_shared<const std::string>(std::move(converted));
        m_narrow = owner->data();
        m_narrowLength = static_cast<std::uint32_t>(owner->size());
        m_narrowOwner = std::move(owner);
    }
    catch (const std::bad_alloc&)
    {
        // Nothing has been stored at this point, so the next call tries the conversion again.
        return fallback;
    }
    return narrowView();
}

// Mirrors narrow, with the same rules for a stored fallback and for a retry after memory ran out.
std::u16string_view SharedText::wide(std::u16string_view fallback)
{
    if (m_wide != nullptr)
        return wideView();
    std::u16string converted;
    if (m_narrow != nullptr)
    {
        try
        {
            converted = utf8ToWide(narrowView());
        }
        catch (const std::bad_alloc&)
        {
            converted.clear();
        }
    }
    if (converted.empty() && (m_narrow == nullptr || m_narrowLength > 0))
    {
        m_wide = fallback.data();
        m_wideLength = static_cast<std::uint32_t>(fallback.size());
        return wideView();
    }
    try
    {
        auto owner = std::make_shared<const std::u16string>(std::move(converted));
        m_wide = owner->data();
        m_wideLength = static_cast<std::uint32_t>(owner->size());
        m_wideOwner = std::move(owner);
    }
    catch (const std::bad_alloc&)
    {
        return fallback;
    }
    return wideView();
}

}  // namespace corelib
