#pragma once

#include <cstdint>
#include <string_view>

namespace console
{

// The built-in display texts of the management console's symbols (report data sources and columns, value
// labels, task and audit texts...), one table per console language that has its own texts. A symbol id has
// its group in the high 32 bits and its number in the low 32 bits, and is compared as a whole.
//
// An id with an entry gives its text, which lives for the whole run (an entry may hold the empty text: then
// the view is empty but its data() is not null). Any other id gives the null view (data() == nullptr). The
// texts are ICU message patterns handed on unformatted. A lookup allocates nothing and keeps no state, so
// any thread may call it. A translated table never answers with English: the caller falls back.
std::string_view symbolTextEnUs(std::uint64_t id) noexcept;
std::string_view symbolTextJaJp(std::uint64_t id) noexcept;
std::string_view symbolTextUkUa(std::uint64_t id) noexcept;
std::string_view symbolTextZhCn(std::uint64_t id) noexcept;

}  // namespace console
