#include "web/handlers/frontend/FrontendAboutRoutes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json/JsonValue.h"
#include "common/serialization/JsonSerializer.h"
#include "modules/exports/TranslatorExports.h"
#include "modules/framework/IKorvanModulesFramework.h"
#include "modules/framework/KorvanModuleManager.h"
#include "modules/framework/KorvanModulesFramework.h"
#include "web/auth/Token.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/IUserProfileSource.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{
namespace
{

// The Windows locale ids the resource module keys its texts by, in the order of the language indexes.
constexpr std::array<std::uint32_t, 6> kLocaleOfLanguage{1033, 1045, 8201, 1041, 1058, 2052};

std::uint32_t localeOfLanguage(std::int32_t language)
{
    return language >= 0 && static_cast<std::size_t>(language) < kLocaleOfLanguage.size()
               ? kLocaleOfLanguage[static_cast<std::size_t>(language)]
               : 0;
}

struct ReportedModule
{
    std::uint32_t id = 0;
    std::string name;
    std::string version;
};

}  // namespace

FrontendAboutRoutes::FrontendAboutRoutes(const FrontendRouteContext& context, IUserProfileSource& users,
                                         Collaborators collaborators)
    : m_context(context), m_users(users), m_collaborators(std::move(collaborators))
{
}

HttpReply FrontendAboutRoutes::about(const HttpRequest&, HttpRequestBodyView, const jwt::Token& token)
{
    korvan_modules_framework::IKorvanModulesFramework* framework = m_collaborators.modules;
    std::vector<ReportedModule> modules;
    if (framework)
    {
        framework->status(
            [&modules](std::string_view name, korvan_modules_framework::ScopedModuleHandleLocked& module) {
                if (const auto version = korvan_modules_framework::moduleVersion(module.manager()))
                    modules.push_back(ReportedModule{module.manager().id(), std::string(name), version->text});
            });
    }

    utils::JsonSerializer json(false, "");
    json.beginObject();
    if (!modules.empty())
    {
        // The names are looked up once the enumeration is over: it may reload the resource module, which
        // waits for every reader of the module to let it go.
        const korvan_modules_framework::TranslatorExports translator(*framework);
        const std::uint32_t locale = localeOfLanguage(m_users.getLanguage(token));
        for (const ReportedModule& module : modules)
        {
            const std::optional<std::string> displayName =
                translator.getText(translator.moduleNameTextId(module.id).value_or(0), locale);
            json.writeName(displayName && !displayName->empty() ? *displayName : module.name);
            json.writeString(module.version);
        }
    }
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace web
