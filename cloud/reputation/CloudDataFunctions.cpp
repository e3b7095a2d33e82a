/*
 * Supplies a fallback reputation record, turns a record's volume into a small popularity number,
 * and writes a record out through the serializer.
 */
#include "cloud/reputation/CloudDataFunctions.h"

#include "common/serialization/ISerializer.h"
#include "common/serialization/OptionalMembers.h"

namespace cloudutils
{

CloudData defaultCloudData()
{
    CloudData data;
    data.age = 0;
    data.reputation = 7;
    data.status = 0;
    data.volume = 1;
    return data;
}

std::optional<int> popularity(const CloudData& data)
{
    if (!data.volume)
        return std::nullopt;
    if (*data.volume == 0)
        return 0;
    std::uint64_t power = 1;
    // A volume of 1000 matches at k = 3 and gives 4, while 1500 equals no power of ten and falls
    // through to 11. The last step leaves 10^10 in the variable, which needs more than 32 bits.
    for (int k = 0; k <= 9; ++k, power *= 10)
        if (*data.volume == power)
            return k + 1;
    return 11;
}

void writeCloudData(utils::ISerializer& serializer, const CloudData& data)
{
    serializer.beginObject();
    utils::writeOptionalNumber(serializer, "age", data.age);
    utils::writeOptionalNumber(serializer, "reputation", data.reputation);
    utils::writeOptionalNumber(serializer, "status", data.status);
    utils::writeOptionalNumber(serializer, "volume", data.volume);
    serializer.writeName("absoluteAgeTimestamp");
    if (data.absoluteAgeTimestamp)
        serializer.writeTimePoint(*data.absoluteAgeTimestamp);
    else
        serializer.writeRaw("null");
    serializer.endObject();
}

}  // namespace cloudutils
