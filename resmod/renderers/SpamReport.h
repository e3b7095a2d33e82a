#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace resmod
{
// The reasons of a spam verdict from the spam filter's report (its blocklist hits and score sum) and its list of
// rule scores ("<code> <score>,..."): at most ten localised texts, highest score first, or only the first with
// `single`. None when the report is absent or does not reach its DNS part.
std::optional<std::vector<std::u16string>> parseSpamReport(std::u16string_view report, std::u16string_view scores,
                                                           bool single);
// The text id of a spam rule code, 0 for a code without one.
std::uint32_t spamReasonTextId(std::int32_t code) noexcept;
}  // namespace resmod
