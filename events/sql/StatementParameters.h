#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "db/SQLException.h"

namespace utils
{
class UniqueModuleIdentifier;
}

namespace dbc
{
class PreparedStatement;
}

namespace sql_common
{

// Runs the action; a duplicate key is no failure here, every other error passes on unchanged.
template <typename Action>
void runIgnoringDuplicateKey(Action&& action)
{
    try
    {
        std::forward<Action>(action)();
    }
    catch (const dbc::SQLException& e)
    {
        if (!e.isDuplicateKey())
            throw;
    }
}

// Binds SHA-256, SHA-1 and SHA-1 again from position on (binary NULL for a missing hash) and moves the
// position past them.
void bindModuleHashParameters(dbc::PreparedStatement& statement, const utils::UniqueModuleIdentifier& module,
                              std::uint32_t& position);

// Binds a text NULL, or the text cut to limit UTF-16 units without splitting a surrogate pair.
void bindTruncatedOptionalWString(dbc::PreparedStatement& statement, std::uint32_t position,
                                  const std::optional<std::u16string>& text, std::size_t limit);

}  // namespace sql_common
