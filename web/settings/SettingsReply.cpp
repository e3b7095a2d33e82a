#include "web/settings/SettingsReply.h"

#include "common/json/JsonObject.h"
#include "common/serialization/JsonSerializer.h"
#include "web/settings/JsonSwitch.h"

namespace web
{

HttpReply buildSettingsReply(SettingsReplyStatus status, bool restartRequired, const std::string& message)
{
    utils::JsonSerializer json(false, "");
    json.beginObject();
    writeSwitch(json.writeName("success"), status == SettingsReplyStatus::Success);
    writeSwitch(json.writeName("serverError"), status == SettingsReplyStatus::ServerError);
    json.writeName("message").writeString(message);
    writeSwitch(json.writeName("restartRequired"), restartRequired);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

utils::JsonValuePtr getChangedSection(const utils::JsonObject& body, const char* name)
{
    const utils::JsonValuePtr section = body.find(name);
    if (!section || !section->isObject())
        return nullptr;
    const utils::JsonValuePtr changed = section->asObject().find("changed");
    if (!changed || changed->kind() != utils::JsonValue::True)
        return nullptr;
    return section;
}

}  // namespace web
