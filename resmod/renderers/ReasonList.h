#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace resmod
{
// The reasons of a mail verdict, read from an 8-bit key/value text such as "RN=5:0:1,7;RNP=first,second": reason
// codes ("RN", each with ':'-introduced indexes into the parameters) and the parameter texts ("RNP", empty pieces
// dropped).
class ReasonList
{
public:
    struct Reason
    {
        std::uint32_t code = 0;
        std::vector<std::uint32_t> paramIndexes;
    };

    // False when the text is absent or its reasons break off; the reasons read before the break stay.
    bool parse(const char* text);

    const std::vector<Reason>& reasons() const noexcept { return m_reasons; }
    const std::vector<std::string>& params() const noexcept { return m_params; }
    // The n-th parameter of a reason, or "N/A" when it has none.
    std::u16string parameter(const Reason& reason, std::size_t n) const;
    // A reason's template filled with its parameters, cut to fit `capacity` units with a NUL; none for a reason
    // not there, or a template with no or more than five placeholders.
    std::optional<std::u16string> formatText(std::size_t reasonIndex, std::u16string_view textTemplate,
                                             std::size_t capacity) const;
    // The text a reason is shown with in a language: its localised text (or "Reason (<code>)") filled with its
    // parameters within `capacity` units; none when the text cannot be fetched.
    std::optional<std::u16string> lineText(std::size_t reasonIndex, std::uint32_t lcid, std::size_t capacity) const;

private:
    std::vector<Reason> m_reasons;
    std::vector<std::string> m_params;
};

// The value of the first `key` followed by '=' (up to ';' or the end); empty for a key at the very end; none
// otherwise. The key need not start a field.
std::optional<std::string_view> findKeyValue(std::string_view text, std::string_view key) noexcept;
// The "%s" and "%<digits>$s" placeholders of a template.
std::size_t countTextPlaceholders(std::u16string_view textTemplate) noexcept;
}  // namespace resmod
