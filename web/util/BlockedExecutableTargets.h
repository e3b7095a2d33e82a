#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

class IReporting;

namespace web
{

// One response action of the cloud's blocked-executable list: the executable's digests as hexadecimal
// text (absent when the message lacks them) and what to do: 0 unspecified, 1 block, 2 block and clean.
struct BlockedExecutableResponseAction
{
    std::optional<std::string> sha1;
    std::optional<std::string> sha256;
    std::int32_t responseAction = 0;
};

// The cloud's response for one target.
struct BlockedExecutableResponse
{
    std::string targetUuid;
    std::vector<BlockedExecutableResponseAction> actions;
};

struct BlockedExecutableEntry
{
    std::string sha1;
    std::string sha256;
    bool block = false;
    bool clean = false;
    std::vector<boost::uuids::uuid> targets;

    friend bool operator==(const BlockedExecutableEntry&, const BlockedExecutableEntry&) = default;
};

struct BlockedExecutableTargets
{
    boost::uuids::uuid target{};
    std::vector<BlockedExecutableEntry> entries;
};

// The response in the server's own form. An action of an unknown kind is left out and logged as an error;
// the others keep their order. A target UUID that is not 8-4-4-4-12 hexadecimal text (braces allowed)
// throws std::runtime_error.
BlockedExecutableTargets convertBlockedExecutableTargets(const BlockedExecutableResponse& response,
                                                         IReporting& reporting);

}  // namespace web
