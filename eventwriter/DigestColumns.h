#pragma once

#include <cstdint>
#include <optional>

#include "common/identifiers/UniqueModuleIdentifier.h"

namespace dbc
{

class ResultSet;

// A binary digest column read back: NULL, a length other than the digest's and a failed read all give
// an empty result; these never throw.
std::optional<utils::UniqueModuleIdentifier::Sha1Digest> readSha1Column(ResultSet& resultSet, std::uint32_t column);
std::optional<utils::UniqueModuleIdentifier::Sha256Digest> readSha256Column(ResultSet& resultSet, std::uint32_t column);

}  // namespace dbc
