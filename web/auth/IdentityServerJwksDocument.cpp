/*
 * Turns a parsed key set into a map from key id to key material, which findKey serves while the
 * base class decides when to fetch. Each element is judged by itself, so one that cannot be used
 * is skipped and the rest still load. The new map replaces the old one in a single step under the
 * base class's mutex.
 */
#include "web/auth/IdentityServerJwksDocument.h"

#include <mutex>
#include <string>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"

namespace web
{

namespace identity_jwks_detail
{

std::optional<std::string> optionalString(const utils::JsonObject& object, std::string_view name)
{
    auto member = object.find(name);
    if (member && member->isString())
        return member->text();
    return std::nullopt;
}

// The key of one element, or none when it is skipped.
std::optional<std::pair<std::string, IdentityServerJwksKey>> parseKey(IReporting& reporting,
                                                                      const std::shared_ptr<utils::JsonValue>& element)
{
    std::string keyId;
    std::string algorithm;
    // A JsonParserError here costs this element alone; the loop in update goes on with the next.
    try
    {
        utils::JsonObject::getString(element, "kid", keyId);
        utils::JsonObject::getString(element, "alg", algorithm);
    }
    catch (const utils::JsonParserError& e)
    {
        reporting.error("{}", e.describe("Unable to get jwks key value", {}));
        return std::nullopt;
    }
    // Folds ASCII letters only, so "rs256" passes the comparison below.
    for (char& c : algorithm)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (algorithm != "RS256")
    {
        reporting.debug("Unsupported public key algorithm {} for key {}", algorithm, keyId);
        return std::nullopt;
    }
    const utils::JsonObject& object = element->asObject();
    IdentityServerJwksKey key;
    if (auto chain = object.find("x5c"); chain && chain->isArray() && !chain->asArray().elements().empty())
    {
        const auto& first = chain->asArray().elements().front();
        if (first && first->isString())
            key.certificate = first->text();
    }
    key.n = optionalString(object, "n");
    key.e = optionalString(object, "e");
    // A certificate is enough by itself, but "n" without "e", or the reverse, is not.
    if (!key.certificate && !(key.n && key.e))
        return std::nullopt;
    return std::make_pair(std::move(keyId), std::move(key));
}

}  // namespace identity_jwks_detail

std::optional<IdentityServerJwksKey> IdentityServerJwksDocument::findKey(const std::string& keyId) const
{
    // The key is returned as a copy, so it stays usable after a later update replaces the map.
    std::lock_guard lock(m_mutex);
    auto found = m_keys.find(keyId);
    if (found == m_keys.end())
        return std::nullopt;
    return found->second;
}

bool IdentityServerJwksDocument::update(const std::shared_ptr<utils::JsonValue>& value)
{
    if (!value)
        return false;
    // The keys are gathered aside, so a parser error in the list leaves m_keys untouched.
    std::unordered_map<std::string, IdentityServerJwksKey> keys;
    std::vector<std::string> order;
    try
    {
        const auto list = utils::JsonObject::get(value, "keys");
        for (const auto& element : list->asArray().elements())
        {
            auto parsed = identity_jwks_detail::parseKey(m_reporting, element);
            // When a key id occurs twice the first element wins, and the name is listed once. Only
            // the key is moved from; the id is copied and can still be read on the next line.
            if (parsed && keys.emplace(parsed->first, std::move(parsed->second)).second)
                order.push_back(parsed->first);
        }
    }
    catch (const utils::JsonParserError& e)
    {
        m_reporting.error("{}", e.describe("Unable to get jwks document value", {}));
        return false;
    }
    // A well-formed list without usable keys also replaces the map: update returns true and
    // isValid then reports false.
    m_keys = std::move(keys);
    std::string names;
    for (const auto& name : order)
        names += (names.empty() ? "" : ", ") + name;
    m_reporting.info("Jwks updated to: {}", names);
    return true;
}

bool IdentityServerJwksDocument::isValid() const
{
    return !m_keys.empty();
}

}  // namespace web
