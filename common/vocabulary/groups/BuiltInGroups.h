#pragma once

#include <boost/uuid/uuid.hpp>

#include <string_view>

namespace utils
{

// One of the three computer groups every server has. The name is UTF-16 because the groups tree
// keeps wide names; the UUID bytes are in the order of its text form.
struct BuiltInGroup
{
    std::u16string_view name;
    boost::uuids::uuid uuid;
};

// Constants, so they exist before any static constructor runs and need no lock to read.
inline constexpr BuiltInGroup builtInGroupAll{
    u"All", boost::uuids::uuid{{0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x01, 0, 0, 0, 0, 0, 0x01}}};
inline constexpr BuiltInGroup builtInGroupLostAndFound{
    u"Lost & Found", boost::uuids::uuid{{0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x01, 0, 0, 0, 0, 0, 0x02}}};
inline constexpr BuiltInGroup builtInGroupUnmanaged{
    u"Unmanaged", boost::uuids::uuid{{0x0c, 0xa0, 0x61, 0x4c, 0xf6, 0xd2, 0x49, 0x48, 0xb7, 0x9c, 0x59, 0x7f, 0x9d,
                                      0x8e, 0x45, 0x49}}};

// True when the UUID is that of one of the three built-in groups.
bool isBuiltInGroup(const boost::uuids::uuid& uuid);

}  // namespace utils
