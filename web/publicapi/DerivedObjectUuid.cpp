#include "web/publicapi/DerivedObjectUuid.h"

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/utils/UuidText.h"
#include "db/access/ObjectUuid.h"

namespace api_helper
{

boost::uuids::uuid derivedObjectUuid(std::int64_t id, std::uint8_t kind)
{
    return da::objectUuidFromId(id, kind);
}

std::string derivedObjectUuidText(std::int64_t id, std::uint8_t kind)
{
    return utils::toUuidString(derivedObjectUuid(id, kind));
}

std::optional<std::int64_t> derivedObjectId(const boost::uuids::uuid& uuid, std::uint8_t kind)
{
    if (uuid.data[6] != 0x40 || uuid.data[8] != 0x80 || uuid.data[10] != kind)
        return std::nullopt;
    for (int i = 11; i < 16; ++i)
        if (uuid.data[i] != 0)
            return std::nullopt;
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<std::uint64_t>(uuid.data[i]) << (8 * i);
    bits |= static_cast<std::uint64_t>(uuid.data[7]) << 48;
    bits |= static_cast<std::uint64_t>(uuid.data[9]) << 56;
    return static_cast<std::int64_t>(bits);
}

void writeDerivedUuid(utils::JsonValue& object, std::uint8_t kind, std::string_view idMember,
                      std::string_view uuidMember)
{
    if (!object.isObject())
        return;
    const utils::JsonValuePtr id = object.asObject().find(idMember);
    if (!id)
        return;
    if (id->isNull())
    {
        object.asObject().set(std::string(uuidMember), utils::JsonValue::makeNull());
        return;
    }
    object.asObject().set(std::string(uuidMember),
                          utils::JsonValue::makeString(derivedObjectUuidText(id->asInt(), kind)));
}

void writeDerivedUuids(utils::JsonValue& reply, std::uint8_t kind, std::string_view idMember,
                       std::string_view uuidMember)
{
    if (!reply.isObject())
        return;
    const utils::JsonValuePtr entities = reply.asObject().find("entities");
    if (!entities || !entities->isArray())
        return;
    for (const utils::JsonValuePtr& element : entities->asArray().elements())
        if (element)
            writeDerivedUuid(*element, kind, idMember, uuidMember);
}

}  // namespace api_helper
