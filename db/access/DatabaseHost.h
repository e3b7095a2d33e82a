#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/utils/IpAddress.h"

namespace da
{

// The unicast addresses of one network adapter of this machine.
struct LocalAdapter
{
    std::vector<utils::IpV4Bytes> ipv4;
    std::vector<utils::IpV6Bytes> ipv6;
};

// The adapters that are up and have a hardware address (so not the loopback), with their addresses;
// empty when they cannot be listed.
std::optional<std::vector<LocalAdapter>> enumerateLocalAdapters();

// Whether a database server host names this machine: "localhost", "(local)" (any case, an instance
// name after a backslash dropped), "127..." and "::1", or a name resolving to an address of one of
// the adapters.
bool isLocalHost(std::string host);
bool isLocalHost(std::string host, const std::optional<std::vector<LocalAdapter>>& adapters);

// The sizes of the files given by a temporary-tablespace setting ("ibtmp1:12M:autoextend;..."),
// summed; empty when the sum is 0.
std::optional<std::int64_t> sumTempDataFileSizes(const std::string& setting);

// A signed decimal from the start of a setting's text: an optional '-', digits up to the first other
// character. Empty without a digit or when the value does not fit.
std::optional<std::int64_t> parseSettingNumber(const std::string& text);

}  // namespace da
