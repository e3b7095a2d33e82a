#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <type_traits>

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>

namespace utils::uuidtags
{

// Tags for what a UUID identifies, so that a user's UUID cannot be passed where a node's is wanted.
struct UserTag
{
};
struct SessionTag
{
};
struct NodeTag
{
};
struct DownloadTag
{
};

// A 16-byte UUID typed by a tag. It is stored and bound as the plain 16 bytes of its base.
template <typename Tag>
struct TypedUuid : boost::uuids::uuid
{
    TypedUuid() noexcept : boost::uuids::uuid{} {}
    explicit TypedUuid(const boost::uuids::uuid& uuid) noexcept : boost::uuids::uuid(uuid) {}

    const boost::uuids::uuid& uuid() const noexcept { return *this; }

    friend bool operator==(const TypedUuid& a, const TypedUuid& b) noexcept { return a.uuid() == b.uuid(); }
    friend bool operator!=(const TypedUuid& a, const TypedUuid& b) noexcept { return !(a == b); }
    friend bool operator<(const TypedUuid& a, const TypedUuid& b) noexcept { return a.uuid() < b.uuid(); }
};

// UUIDs of different kinds never compare.
template <typename A, typename B, typename = std::enable_if_t<!std::is_same_v<A, B>>>
bool operator==(const TypedUuid<A>&, const TypedUuid<B>&) = delete;

template <typename Tag>
std::size_t hash_value(const TypedUuid<Tag>& uuid) noexcept
{
    return boost::hash_range(uuid.begin(), uuid.end());
}

}  // namespace utils::uuidtags

template <typename Tag>
struct std::hash<utils::uuidtags::TypedUuid<Tag>>
{
    std::size_t operator()(const utils::uuidtags::TypedUuid<Tag>& uuid) const noexcept
    {
        return utils::uuidtags::hash_value(uuid);
    }
};
