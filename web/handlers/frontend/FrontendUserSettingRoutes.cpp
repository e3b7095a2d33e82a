/*
 * Serves the console's requests to read and write a user's settings and presets and the external
 * search pages. A route starts a timing sample, checks its input and answers a bad request with an
 * error reply before it asks m_data for the IConsoleUsersData access. Settings and presets are
 * stored under the user UUID from the token together with a section, which readSection takes from
 * the request. Storing and deleting a preset share modifyPreset. Nothing here catches exceptions,
 * so one thrown by the database access leaves the route for its caller to answer.
 */
#include "web/handlers/frontend/FrontendUserSettingRoutes.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/errors/ErrorCode.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/localization/LocalizedString.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "db/access/ConsoleUserRecords.h"
#include "db/access/IConsoleUsersData.h"
#include "web/auth/Token.h"
#include "web/handlers/ErrorReply.h"
#include "web/handlers/FeatureSwitch.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/IUserProfileSource.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/TimingSample.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/util/TrimmedText.h"

namespace web
{

namespace
{

// "One of the specified search engine links is invalid."
constexpr std::int32_t kInvalidSearchEngineMessage = 136;
// The widths of the stored names; a longer one is refused rather than failing in the database.
constexpr std::size_t kMaxSectionLength = 128;
// Bounds both a search engine's label and a preset's name. It is compared with
// std::string::size(), so it counts bytes: 200 characters of two UTF-8 bytes each make 400 and are
// refused.
constexpr std::size_t kMaxNameLength = 255;
// Counted in bytes too: a link of 2048 passes, one of 2049 does not.
constexpr std::size_t kMaxLinkLength = 2048;

// Ties a section to the feature bits handed to isFeatureEnabled. Sections with the same mask are
// switched off together.
struct FeatureSection
{
    // Compared with the requested section as a whole and case-sensitively.
    std::string_view section;
    std::uint32_t mask;
};

// Sections of the console's features that can be switched off; their settings then read as missing.
constexpr FeatureSection kFeatureSections[] = {
    {"eventFilters", 0x4},
    {"complex_eventFilters", 0x4},
    {"dashboardEventsPerExecutableInstance", 0x2},
    {"dashboardEventsPerExecutable", 0x2},
};

// An external search engine as the console describes it: a label, and an http or https link with "<>"
// where the searched text goes.
struct SearchEngine
{
    std::string label;
    std::string link;
    // Already narrowed: setExternalSearchPages checks the range before it casts, so the value here
    // is the one the client sent.
    std::int8_t order = 0;
};

// Decides whether an engine may be stored; the first test that fails refuses it. Both strings must
// be filled and within their limits.
bool isValidSearchEngine(const std::string& label, const std::string& link)
{
    if (label.empty() || label.size() > kMaxNameLength || link.empty() || link.size() > kMaxLinkLength)
        return false;
    // At least one "<>" is needed, as a link without it has no place for the searched text. Its
    // position is not checked, nor is a second one refused.
    if (link.find("<>") == std::string::npos)
        return false;
    return link.starts_with("https://") || link.starts_with("http://");
}

// The section the route names, or none (logged) when the request has none or one too long to store.
std::optional<std::string> readSection(const HttpRequest& request, IReporting& reporting)
{
    std::string section;
    // A parameter that is absent and one that is present but empty are treated alike.
    if (!request.getParameter(section, "SECTION") || section.empty())
    {
        reporting.debug("Request doesn't contain section name!");
        return std::nullopt;
    }
    // A section of 128 bytes passes and one of 129 does not. This refusal returns without a log
    // line.
    if (section.size() > kMaxSectionLength)
        return std::nullopt;
    return section;
}

// Stores (or with remove, deletes) the preset the body describes: the body, trimmed, is the preset's data
// and its member "name" names it.
HttpReply modifyPreset(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                       IReporting& reporting, const FrontendUserSettingRoutes::Data& access, bool remove)
{
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::optional<std::string> section = readSection(request, reporting);
    if (!section)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // A body of nothing but whitespace passes the first check and is caught here, after trimming.
    const std::string_view data = trimmedText(body.text());
    if (data.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The name is read from a member, so a body that is valid JSON but not an object, such as an
    // array, is refused.
    const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(data);
    if (!root || !root->isObject())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The data is the whole trimmed text and not a re-serialized object, so member order and inner
    // spacing stay as sent. For the body {"name":"a","x":1} the name is "a" and the data is all of
    // that text, the name included.
    da::Preset preset{utils::JsonObject::get(root, "name")->asString(), std::string(data)};
    if (preset.name.size() > kMaxNameLength)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);

    // Created after the last check, so a refused request never gets this far.
    const std::shared_ptr<da::IConsoleUsersData> database = access.createData<da::IConsoleUsersData>(token);
    if (!remove)
    {
        database->updatePreset(token.getUserUuid(), *section, preset);
        return HttpReply::stockReply(200);
    }
    // Storing answers 200 once updatePreset returns, while deleting depends on the result: false
    // from deletePreset becomes 500.
    return HttpReply::stockReply(database->deletePreset(token.getUserUuid(), *section, preset) ? 200 : 500);
}

}  // namespace

// The context is kept by reference and must outlive this object; the data and the collaborators
// are moved in.
FrontendUserSettingRoutes::FrontendUserSettingRoutes(const FrontendRouteContext& context, Data data,
                                                     Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

HttpReply FrontendUserSettingRoutes::getSettings(const HttpRequest& request, HttpRequestBodyView,
                                                 const jwt::Token& token)
{
    // Held in a named local so that the sample lives until the route returns, through the database
    // call and the building of the reply. As an unnamed temporary it would end on this line.
    const std::optional<TimingSample> timing = m_context.startTiming("getSettings");
    const std::optional<std::string> section = readSection(request, m_context.reporting());
    if (!section)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // May be null, as the collaborators default to no configuration; the pointer is passed on as
    // it is.
    const utils::ConfigurationManager* configuration = m_collaborators.configuration;
    // Runs before the database is asked. With the feature of mask 0x4 off, "eventFilters" and
    // "complex_eventFilters" both answer 404, while a section that is not in the table goes
    // straight on. setSettings has no such test, so a switched-off section can still be written.
    for (const FeatureSection& gated : kFeatureSections)
        if (gated.section == *section && !isFeatureEnabled(configuration, gated.mask))
            return replyForErrorCode(utils::ErrorCode::NotFound);

    // The user comes from the token and not from the request, so a caller reads only settings
    // stored under their own UUID.
    const std::optional<std::string> value =
        m_data.createData<da::IConsoleUsersData>(token)->getUserSettings(token.getUserUuid(), *section);
    // A section with nothing stored answers 200 with an empty body, which keeps it apart from the
    // 404 of a switched-off feature. The stored text is sent as it is, without a check that it is
    // JSON.
    return HttpReply::jsonReply(200, value.value_or(std::string()));
}

HttpReply FrontendUserSettingRoutes::setSettings(const HttpRequest& request, HttpRequestBodyView body,
                                                 const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("setSettings");
    // Checked before the section, so a request that lacks both logs only the missing settings.
    if (body.empty())
    {
        m_context.reporting().debug("Request doesn't contain settings!");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const std::optional<std::string> section = readSection(request, m_context.reporting());
    if (!section)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The text is copied out of the body view unparsed and untrimmed, unlike a preset's data, so
    // getSettings can hand back the same bytes.
    m_data.createData<da::IConsoleUsersData>(token)->setUserSettings(token.getUserUuid(), *section,
                                                                     std::string(body.text()));
    return HttpReply::stockReply(200);
}

HttpReply FrontendUserSettingRoutes::getExternalSearchPages(const HttpRequest&, HttpRequestBodyView,
                                                            const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("getExternalSearchPages");
    // No user UUID is passed here: the token serves to create the access, but the list is not one
    // user's own.
    const std::vector<da::SearchPageInfo> pages =
        m_data.createData<da::IConsoleUsersData>(token)->getExternalSearchPages(da::ExternalSearchType::WebSearch);

    utils::JsonSerializer json(false, "");
    json.beginArray();
    for (const da::SearchPageInfo& page : pages)
    {
        // Called before each object, the first included, to start a new array element. With no
        // pages the loop is skipped and the reply is an empty array.
        json.nextElement();
        json.beginObject();
        json.writeName("searchPageId");
        json.writeNumber(page.searchPageId);
        json.writeName("order");
        json.writeNumber(page.order);
        json.writeName("label");
        json.writeString(page.label);
        json.writeName("link");
        json.writeString(page.link);
        json.endObject();
    }
    json.endArray();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendUserSettingRoutes::setExternalSearchPages(const HttpRequest&, HttpRequestBodyView body,
                                                            const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("setExternalSearchPages");
    // A null result is refused at once, as the members below are read through this pointer.
    const utils::JsonValuePtr json = parseJsonBody(body);
    if (!json)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);

    // Every engine is read and checked before the first is stored, so a refused request changes nothing.
    std::vector<SearchEngine> engines;
    for (const utils::JsonValuePtr& element : utils::JsonObject::get(json, "engines")->asArray().elements())
    {
        std::string label = utils::JsonObject::get(element, "label")->asString();
        std::string link = utils::JsonObject::get(element, "link")->asString();
        // Kept in 64 bits until the range check below has seen it. Narrowed to a signed byte
        // first, an order of 300 would become 44 and pass.
        const std::int64_t order = utils::JsonObject::get(element, "order")->asInt();
        if (!isValidSearchEngine(label, link))
        {
            // Unlike the other refusals, which send a stock page, this one carries a message in
            // the caller's language, so the user can be told what is wrong with the link.
            utils::LocalizedString message;
            utils::addLocalizedMessage(message, kInvalidSearchEngineMessage);
            return makeErrorReply(message, m_data.users().getLanguage(token));
        }
        // The order is stored in one signed byte: a larger one would come back as another number.
        if (order < std::numeric_limits<std::int8_t>::min() || order > std::numeric_limits<std::int8_t>::max())
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        // The strings are moved away here, so label and link must not be used after this line.
        engines.push_back({std::move(label), std::move(link), static_cast<std::int8_t>(order)});
    }

    const std::shared_ptr<da::IConsoleUsersData> data = m_data.createData<da::IConsoleUsersData>(token);
    // Each engine is a separate call, made in the order of the request. If one throws, those after
    // it are not stored. An empty list stores nothing and still answers 200.
    for (const SearchEngine& engine : engines)
        data->setExternalSearchPage(da::ExternalSearchType::WebSearch, engine.order, engine.label, engine.link);
    return HttpReply::stockReply(200);
}

HttpReply FrontendUserSettingRoutes::deleteExternalSearchPages(const HttpRequest&, HttpRequestBodyView body,
                                                               const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("deleteExternalSearchPages");
    const utils::JsonValuePtr json = parseJsonBody(body);
    if (!json)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The ids are collected first, so one that is out of range refuses the request before any page
    // is deleted.
    std::vector<std::int32_t> ids;
    for (const utils::JsonValuePtr& element : utils::JsonObject::get(json, "ids")->asArray().elements())
    {
        // Read in 64 bits for the range check: cut to 32 bits unchecked, 4294967297 would become 1
        // and delete another page.
        const std::int64_t id = element->asInt();
        if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        ids.push_back(static_cast<std::int32_t>(id));
    }
    const std::shared_ptr<da::IConsoleUsersData> data = m_data.createData<da::IConsoleUsersData>(token);
    // With the ids 5, 6 and 7 and a failure at 6, page 5 has been deleted and 7 is not tried. The
    // reply does not say which id failed.
    for (const std::int32_t id : ids)
        if (!data->deleteExternalSearchPage(id))
            return replyForErrorCode(utils::ErrorCode::Internal);
    return HttpReply::stockReply(200);
}

HttpReply FrontendUserSettingRoutes::selectPresets(const HttpRequest& request, HttpRequestBodyView,
                                                   const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("selectPresets");
    const std::optional<std::string> section = readSection(request, m_context.reporting());
    if (!section)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::vector<da::Preset> presets =
        m_data.createData<da::IConsoleUsersData>(token)->selectPresets(token.getUserUuid(), *section);

    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("totalCount");
    // The number of presets in this same reply; the route does no paging.
    json.writeNumber(presets.size());
    json.writeName("presets");
    json.beginArray();
    for (const da::Preset& preset : presets)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("name");
        json.writeString(preset.name);
        json.writeName("data");
        // Written as a JSON string and not as a nested object, so the client has to parse it a
        // second time: the stored {"name":"a"} arrives as "{\"name\":\"a\"}".
        json.writeString(preset.data);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendUserSettingRoutes::updatePreset(const HttpRequest& request, HttpRequestBodyView body,
                                                  const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("updatePreset");
    // The last argument chooses between storing and deleting; false stores.
    return modifyPreset(request, body, token, m_context.reporting(), m_data, false);
}

HttpReply FrontendUserSettingRoutes::deletePreset(const HttpRequest& request, HttpRequestBodyView body,
                                                  const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("deletePreset");
    // A delete goes through the same body checks as a store, because the preset's name is taken
    // from the body and the route gives only the section.
    return modifyPreset(request, body, token, m_context.reporting(), m_data, true);
}

}  // namespace web
