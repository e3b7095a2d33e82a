#include "web/handlers/ErrorReply.h"

#include <string>

#include "common/localization/Language.h"
#include "common/serialization/JsonSerializer.h"

namespace web
{

HttpReply makeErrorReply(const utils::LocalizedString& message, std::int32_t language,
                         const utils::LocalizedString& details)
{
    utils::JsonSerializer json(static_cast<Localization::Language>(language), std::string());
    json.beginObject();
    json.writeName("message");
    json.writeLocalizedString(message);
    if (!details.empty())
    {
        json.writeName("details");
        json.writeLocalizedString(details);
    }
    json.endObject();
    return HttpReply::jsonReply(400, json.takeText());
}

}  // namespace web
