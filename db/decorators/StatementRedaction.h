#pragma once

#include <string>
#include <string_view>

namespace dbc
{

// Statement logs must not carry passwords, keys or tokens. A statement whose text names such a thing
// (a column, a parameter or a clause like IDENTIFIED BY) is logged with its values hidden.
bool carriesSecrets(std::string_view sql);

// The text with every quoted literal ('...', "...") replaced by '***'.
std::string redactLiterals(std::string_view sql);

inline constexpr const char* kRedactedValue = "***";

}  // namespace dbc
