#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corelib
{

// A text held as UTF-8, as UTF-16, or as both; the missing form is made on demand and then kept. It may point
// into a binary JSON document's buffer, whose ownership it then shares, so it outlives the handle it came from.
class SharedText
{
public:
    SharedText() = default;

    // Points at a caller's text, which must outlive this one.
    static SharedText borrowNarrow(std::string_view text);
    static SharedText borrowWide(std::u16string_view text);
    // Owns a copy.
    static SharedText ownNarrow(std::string text);
    static SharedText ownWide(std::u16string text);
    // Points into a buffer whose ownership it shares.
    static SharedText intoDocument(std::shared_ptr<const void> document, std::string_view text);
    static SharedText intoDocument(std::shared_ptr<const void> document, std::u16string_view text);

    // The UTF-8 form, made from the UTF-16 one when missing; the fallback when there is none or the
    // conversion fails (the fallback must then outlive this text). An empty text converts to an empty text.
    std::string_view narrow(std::string_view fallback);
    std::u16string_view wide(std::u16string_view fallback);
    // The forms as they stand (empty when not made).
    std::string_view narrowView() const noexcept { return {m_narrow, m_narrowLength}; }
    std::u16string_view wideView() const noexcept { return {m_wide, m_wideLength}; }
    // The length of the form the text was made from.
    std::uint32_t length() const noexcept { return m_madeFromWide ? m_wideLength : m_narrowLength; }
    bool madeFromWide() const noexcept { return m_madeFromWide; }

private:
    std::shared_ptr<const void> m_document;
    std::shared_ptr<const std::string> m_narrowOwner;
    std::shared_ptr<const std::u16string> m_wideOwner;
    const char* m_narrow = nullptr;
    const char16_t* m_wide = nullptr;
    std::uint32_t m_narrowLength = 0;
    std::uint32_t m_wideLength = 0;
    bool m_madeFromWide = false;
};

}  // namespace corelib
