#pragma once

#include <cstddef>
#include <functional>

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/utils/TypedUuid.h"

namespace web
{

// Names one console session of one user in the session cache. The client chooses the session id, so the
// user is part of the key: two users that send the same id never share entries.
struct SessionKey
{
    boost::uuids::uuid sessionId{};
    utils::uuidtags::TypedUuid<utils::uuidtags::UserTag> userId;

    friend bool operator==(const SessionKey& a, const SessionKey& b) noexcept
    {
        return a.sessionId == b.sessionId && a.userId == b.userId;
    }
};

struct SessionKeyHash
{
    std::size_t operator()(const SessionKey& key) const noexcept
    {
        std::size_t seed = boost::hash_range(key.sessionId.begin(), key.sessionId.end());
        boost::hash_combine(seed, utils::uuidtags::hash_value(key.userId));
        return seed;
    }
};

}  // namespace web
