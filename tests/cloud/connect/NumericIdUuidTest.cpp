/*
 * Checks that a 64-bit id packed into a uuid together with its kind comes back unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "cloud/connect/NumericIdUuid.h"
#include "common/utils/UuidText.h"

namespace
{

namespace connect = vq::server::connect_integration;

TEST(NumericIdUuid, AnIdTravelsInsideItsUuidAndBack)
{
    EXPECT_EQ(utils::toUuidString(connect::idToUuid(1, connect::NumericIdKind::Process)),
              "01000000-0000-4000-8000-040000000000");
    // The bytes go in lowest first: 08 to 03 fill bytes 0 to 5, then 02 and 01 go to bytes 7 and
    // 9, around the marker bytes 40 and 80. Byte 10 holds the kind.
    EXPECT_EQ(utils::toUuidString(connect::idToUuid(0x0102030405060708, connect::NumericIdKind::Device)),
              "08070605-0403-4002-8001-030000000000");
    // Negative ids and both limits show that no bit, the sign included, is lost.
    for (const std::int64_t id : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{0x0102030405060708},
                                  std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})
        for (const connect::NumericIdKind kind :
             {connect::NumericIdKind::Executable, connect::NumericIdKind::Device, connect::NumericIdKind::Process})
            EXPECT_EQ(connect::uuidToId(connect::idToUuid(id, kind)), id) << id;
}

TEST(NumericIdUuid, MarkerAndKindBytesDoNotChangeTheId)
{
    boost::uuids::uuid uuid = connect::idToUuid(4242, connect::NumericIdKind::Process);
    uuid.data[6] = 0;
    uuid.data[8] = 0xff;
    uuid.data[10] = 9;
    EXPECT_EQ(connect::uuidToId(uuid), 4242);
}

}  // namespace
