#pragma once

#include <cstdint>
#include <string>

namespace resmod
{
class TextContainer;

// Texts the container does not hold as items of their own: aliases of other texts, texts composed from a pattern
// text, and texts composed from a format item and argument texts. Every text they fetch is substituted first.
class BuiltinTexts
{
public:
    explicit BuiltinTexts(TextContainer& container) noexcept : m_container(container) {}

    // Family 7 and family 19 sub 29.
    std::uint32_t aliasText(std::uint32_t textId, std::uint32_t lcid, std::uint32_t form, std::u16string& out) const;
    // The composed texts of family 14; 18003 for any other id.
    std::uint32_t composedText(std::uint32_t textId, std::uint32_t lcid, std::uint32_t form, std::u16string& out) const;

    // The notification pages of family 9 sub 1: a skeleton item whose placeholders are replaced by texts, as UTF-8
    // bytes without a NUL; 18003 for any other id.
    std::uint32_t pageTemplate(std::uint32_t templateId, std::uint32_t lcid, std::string& out) const;

private:
    std::uint32_t substitutedText(std::uint32_t textId, std::uint32_t lcid, std::uint32_t form,
                                  std::u16string& out) const;

    TextContainer& m_container;
};
}  // namespace resmod
