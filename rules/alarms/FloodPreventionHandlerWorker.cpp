/*
 * Loads exclusion hashes and forbidden rules from the database into tables that many threads
 * query, beside caches of mute decisions and rule families. A reload builds its new table without
 * a lock and swaps it in under one, so a query sees either the old table or the new one, and a
 * failed read leaves the old one in place. Exclusions stored in the database can be found only
 * after a refresh, which the factory runs when it is given a data supplier.
 */
#include "rules/alarms/FloodPreventionHandlerWorker.h"

#include "common/reporting/IReporting.h"
#include "common/utils/FileUtils.h"
#include "common/utils/ITimeSource.h"
#include "db/SQLException.h"
#include "db/access/IAlarmFloodData.h"

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>

namespace rules
{
namespace
{

// Tests ASCII characters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// never match and stay whole when white space is removed.
bool floodPreventionIsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Ignores ASCII case: "Definition" matches, "definitions" does not. The length check comes first
// and keeps name[i] within the string.
bool floodPreventionIsDefinitionName(const char* name)
{
    constexpr std::string_view expected = "definition";
    if (std::strlen(name) != expected.size())
        return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != expected[i])
            return false;
    }
    return true;
}

}  // namespace

FloodPreventionHandlerWorker::FloodPreventionHandlerWorker(IReporting& reporting, FloodPreventionSettings settings,
                                                           utils::ITimeSource& time)
    : m_reporting(reporting), m_settings(std::move(settings)), m_time(time)
{
}

bool FloodPreventionHandlerWorker::refresh(const da::DataAreaSupplier<da::IAlarmFloodData>& data, bool reloadHashes)
{
    const utils::TimePoint now = m_time.now();
    // The clean-up comes before the database is reached, so it happens even when the reload fails.
    // An entry ending exactly now survives it, but getMuteDecision no longer returns it.
    m_muteCache.eraseIf([now](std::uint64_t, const MuteEntry& entry) { return entry.muteUntil < now; });
    m_familyCache.clear();

    std::shared_ptr<da::IAlarmFloodData> dataAccess;
    try
    {
        dataAccess = data();
    }
    catch (const std::exception& e)
    {
        m_reporting.error("Flood prevention cannot reach the database: {}", e.what());
        return false;
    }
    if (!dataAccess)
        return false;

    // Both results are stored before they are combined, so a failed hash reload does not keep the
    // forbidden rules from being reloaded. Hashes that were not asked for count as a success.
    const bool hashes = !reloadHashes || reloadExclusionHashes(*dataAccess);
    const bool forbidden = reloadForbiddenRules(*dataAccess);
    return hashes && forbidden;
}

bool FloodPreventionHandlerWorker::reloadExclusionHashes(da::IAlarmFloodData& dataAccess)
{
    const auto started = m_time.steadyNow();
    HashTable table;
    try
    {
        const std::vector<std::pair<std::int32_t, std::string>> bodies = dataAccess.getEnabledExclusionsBody();
        for (const auto& [exclusionId, body] : bodies)
        {
            // An exclusion whose body gives no hash is left out without failing the reload.
            // Exclusions with equal definitions share one table entry.
            ExclusionFamilies entry{exclusionId, dataAccess.getExclusionRuleFamilyIds(exclusionId)};
            if (const auto hash = hashExclusionDefinition(body))
                table[*hash].push_back(std::move(entry));
        }
    }
    catch (const dbc::SQLException& e)
    {
        // Database errors are logged at debug level, other exceptions as errors; either way
        // m_hashes is untouched.
        m_reporting.debug("Unable to get exclusions: {}", e.what());
        return false;
    }
    catch (const std::exception& e)
    {
        m_reporting.error("Unable to get exclusions: {}", e.what());
        return false;
    }
    {
        // The lock covers only the swap. The previous table is now in `table` and is destroyed
        // after the lock is released.
        std::unique_lock lock(m_hashesMutex);
        m_hashes.swap(table);
    }
    const auto elapsed = m_time.steadyNow() - started;
    m_reporting.debug("Exclusion hashes loaded in {}ms.",
                      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    return true;
}

bool FloodPreventionHandlerWorker::reloadForbiddenRules(da::IAlarmFloodData& dataAccess)
{
    // The union of both sources, with duplicates merged. If the second query throws, the result of
    // the first is dropped too; if neither source is configured, the empty set replaces the old
    // one.
    std::unordered_set<std::int32_t> forbidden;
    try
    {
        if (m_settings.silentRulesForbidden)
        {
            const std::vector<std::int32_t> silent = dataAccess.getSilentRuleIds();
            forbidden.insert(silent.begin(), silent.end());
        }
        if (!m_settings.autoexclusionForbidden.empty())
        {
            const std::vector<sql_common::RuleIds> ids =
                dataAccess.getRuleIdsFamilyIdsByUuids(m_settings.autoexclusionForbidden);
            for (const auto& id : ids)
                forbidden.insert(id.ruleId);
        }
    }
    catch (const std::exception& e)
    {
        m_reporting.error("{}", e.what());
        return false;
    }
    std::lock_guard lock(m_forbiddenMutex);
    m_forbidden.swap(forbidden);
    return true;
}

std::optional<DefinitionHash>
FloodPreventionHandlerWorker::hashExclusionDefinition(const std::string& exclusionXml) const
{
    pugi::xml_document document;
    if (!document.load_buffer(exclusionXml.data(), exclusionXml.size()))
        return std::nullopt;
    pugi::xml_node definition;
    // Only direct children of the document's first node are searched, and the first match wins.
    for (pugi::xml_node child : document.first_child().children())
    {
        if (child.type() == pugi::node_element && floodPreventionIsDefinitionName(child.name()))
        {
            definition = child;
            break;
        }
    }
    if (!definition)
        return std::nullopt;

    std::ostringstream out;
    definition.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    std::string text = std::move(out).str();
    // White space goes everywhere, even inside attribute values: <Definition> <Process name="A
    // B"/> </Definition> becomes <definition><processname="ab"/></definition>. Letters outside
    // ASCII keep their case.
    std::erase_if(text, floodPreventionIsAsciiSpace);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');

    DefinitionHash hash{};
    if (!utils::computeSha1(hash, text.data(), text.size()))
        return std::nullopt;
    return hash;
}

std::vector<ExclusionFamilies> FloodPreventionHandlerWorker::findExclusionsByHash(const DefinitionHash& hash) const
{
    std::shared_lock lock(m_hashesMutex);
    const auto found = m_hashes.find(hash);
    return found == m_hashes.end() ? std::vector<ExclusionFamilies>{} : found->second;
}

bool FloodPreventionHandlerWorker::addExclusionHash(const std::optional<DefinitionHash>& hash,
                                                    ExclusionFamilies exclusion)
{
    if (!hash)
        return false;
    std::unique_lock lock(m_hashesMutex);
    // The exclusion is appended whether or not the hash was known, so false for a known hash still
    // means that it was stored.
    auto [entry, inserted] = m_hashes.try_emplace(*hash);
    entry->second.push_back(std::move(exclusion));
    return inserted;
}

bool FloodPreventionHandlerWorker::isRuleForbidden(std::int32_t ruleId) const
{
    std::lock_guard lock(m_forbiddenMutex);
    return m_forbidden.count(ruleId) > 0;
}

std::optional<std::uint8_t> FloodPreventionHandlerWorker::getMuteDecision(std::uint64_t alarmKeyHash) const
{
    const utils::TimePoint now = m_time.now();
    std::optional<std::uint8_t> decision;
    m_muteCache.visit(alarmKeyHash, [&](const MuteEntry& entry) {
        // An expired entry may still be in the cache until the next refresh, so the end is checked
        // here as well.
        if (entry.muteUntil > now)
            decision = entry.decision;
    });
    return decision;
}

bool FloodPreventionHandlerWorker::setMuteDecision(std::uint64_t alarmKeyHash, utils::Ticks lifetime,
                                                   std::uint8_t decision)
{
    // A repeated key gets the new decision and end time, even an earlier end. A 60-second lifetime
    // set at 12:00:00 ends at 12:01:00, and at that very moment the decision is no longer
    // returned.
    return m_muteCache.insertOrAssign(alarmKeyHash, MuteEntry{m_time.now() + lifetime, decision});
}

std::int32_t FloodPreventionHandlerWorker::getRuleFamilyId(da::IAlarmFloodData& dataAccess, std::int32_t ruleId)
{
    std::optional<std::int32_t> cached;
    m_familyCache.visit(ruleId, [&](std::int32_t family) { cached = family; });
    if (cached)
        return *cached;
    // The query runs outside the cache's visit callback, so two threads that miss together may
    // both ask the database. A rule without a family, say 7, is cached as 7 and not asked for
    // again until refresh clears the cache.
    const std::int32_t family = dataAccess.getRuleFamilyIdFromRuleId(ruleId).value_or(ruleId);
    m_familyCache.insertOrAssign(ruleId, family);
    return family;
}

std::unique_ptr<FloodPreventionHandler>
createFloodPreventionHandler(IReporting& reporting, const utils::ConfigurationManager& configuration,
                             const da::DataAreaSupplier<da::IAlarmFloodData>& data, utils::ITimeSource& time)
{
    auto handler =
        std::make_unique<FloodPreventionHandlerWorker>(reporting, readFloodPreventionConfig(configuration), time);
    // The result is not checked: if this first load fails, the handler is still returned, with
    // whatever could not be loaded left empty.
    if (data)
        handler->refresh(data, true);
    return handler;
}

}  // namespace rules
