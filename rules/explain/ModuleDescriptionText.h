#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "db/access/ModuleMetadata.h"
#include "events/model/CloudData.h"

namespace rules
{

// The texts of the alarm diagnostic description. "NONE" stands for every absent optional value.

// Upper-case hexadecimal digits of a digest; "<null>" when every byte is zero.
std::string diagnosticHashText(const std::uint8_t* bytes, std::size_t size);

// "Sha1 = ..., Sha256 = ..., ..., moduleTypeMetaData = ...". Throws fmt::format_error for a time
// outside the calendar conversion's range.
std::string moduleMetadataText(const da::ModuleMetadata& metadata);

// "age = ..., reputation = ..., status = ..., volume = ..., vqReputation = ..., vqPopularity = ...".
std::string reputationText(const cloudutils::CloudData& data);

// The product's reputation score: 9 for status 1, 1 for status 128 or 129, otherwise 10 minus the
// reputation; absent unless both are known.
std::optional<std::int64_t> vqReputationOf(const cloudutils::CloudData& data);

// The popularity level of a volume: 0 for none, 1-10 for an exact power of ten from 1 to 10^9 (one
// more than the exponent), 11 for any other volume.
std::uint32_t vqPopularityOf(std::uint64_t volume);

}  // namespace rules
