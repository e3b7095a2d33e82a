/*
 * Answers an agent's question about what changed since the version it holds, as JSON that may be
 * compressed. The public routes differ in the data set they pick and in whether the computer must
 * be named; they all lead through answer, which reads the computer's key and turns JSON errors
 * into replies, to answerVersion, which does the work. There the changes are loaded, narrowed to
 * the computer's groups, adjusted by configuration, encoded if asked, then written and compressed.
 * That order matters, since the filters work by dropping bodies and the encoder replaces the
 * bodies that are left.
 */
#include "agents/control/AgentDiffHandler.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <zlib.h>

#include "agents/control/MachineKeyArgument.h"
#include "common/config/ConfigurationManager.h"
#include "common/errors/Bug.h"
#include "common/identifiers/MachineKey.h"
#include "common/json/JsonParserError.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/XorBase64.h"
#include "db/access/ChangedRuleEngineData.h"
#include "db/access/IRulesVersionsData.h"
#include "db/groups/IMachineDirectory.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "rules/loading/RuleLoadingFilter.h"
#include "rules/targets/RuleTargets.h"
#include "web/serialization/AgentChangeListWriters.h"

namespace control_channel
{
namespace
{

// Computers seen first on a diff route are registered with this kind.
constexpr int kDiffRouteMachineKind = 0;

// The words stand in the order of the DataSet enumerators, which callers cast to int: 0 gives
// "rules" and 3 gives "modules tags". A new data set needs its word at the same position; a value
// outside the table, such as 4, gives "data".
const char* dataSetWord(int set)
{
    static constexpr const char* words[] = {"rules", "exclusions", "safe flags", "modules tags"};
    if (VQ_BUG_IF(set < 0 || set >= static_cast<int>(std::size(words)), "a diff data set without its word"))
        return "data";
    return words[set];
}

// Compares whole values with case, so "Deflate" does not match "deflate". A header sent several
// times matches when one of its values does.
bool diffRequestHasHeader(const web::HttpRequest& request, std::string_view name, std::string_view value)
{
    const std::vector<std::string> values = request.getHeaderValues(name);
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The ids of the groups a computer belongs to, kept as a set because one request tests them
// against the targets of many entries.
class MachineGroups
{
public:
    explicit MachineGroups(std::vector<std::int32_t> ids) : m_ids(ids.begin(), ids.end()) {}
    // True when at least one target is among the computer's groups. An empty target list gives
    // false, so an entry without targets applies to no computer.
    bool targets(const std::vector<std::int32_t>& targetIds) const
    {
        return std::any_of(targetIds.begin(), targetIds.end(), [this](std::int32_t id) { return m_ids.count(id); });
    }

private:
    std::unordered_set<std::int32_t> m_ids;
};

// A rule that does not target the computer loses its body but stays in the list, so the reply
// still reports it as changed.
void filterRulesForMachine(da::ChangedRuleEngineData<da::ChangedRule>& diff,
                           rules::ITargetsForRulesAndExclusionsHandler& targets, const MachineGroups& machine)
{
    for (da::ChangedRule& rule : diff.changed)
        if (!machine.targets(targets.getRuleFamilyTargets(rule.familyId)))
            rule.body.reset();
}

// An exclusion keeps its body when its own targets include the computer and at least one of its
// rule families does too. With families 1 and 2, of which just 2 targets the computer, the list
// sent becomes 2 alone.
void filterExclusionsForMachine(da::ChangedRuleEngineData<da::ChangedExclusion>& diff,
                                rules::ITargetsForRulesAndExclusionsHandler& targets, const MachineGroups& machine)
{
    for (da::ChangedExclusion& exclusion : diff.changed)
    {
        std::erase_if(exclusion.ruleFamilyIds,
                      [&](std::int32_t family) { return !machine.targets(targets.getRuleFamilyTargets(family)); });
        // Tested after the families are pruned, so the emptiness check sees what is left for this
        // computer. An exclusion that came without families loses its body as well.
        if (exclusion.ruleFamilyIds.empty() || !machine.targets(targets.getExclusionTargets(exclusion.id)))
            exclusion.body.reset();
    }
}

// These entries have no body to drop, so a flag that does not target the computer is sent as not
// safe. A flag that does target it keeps its stored value.
void filterSafeFlagsForMachine(da::ChangedRuleEngineData<da::ChangedModuleSafeFlag>& diff, const MachineGroups& machine)
{
    for (da::ChangedModuleSafeFlag& flag : diff.changed)
        if (!machine.targets(flag.targets))
            flag.safe = false;
}

// Overwrites the stored action of every changed rule, also of those whose body was dropped.
// Without the setting the mode is off and the rules stay as loaded.
void applyDetectOnlyMode(const utils::ConfigurationManager& configuration,
                         da::ChangedRuleEngineData<da::ChangedRule>& diff)
{
    if (!configuration.getBoolAtPath("Server.DetectOnlyMode", false))
        return;
    for (da::ChangedRule& rule : diff.changed)
        rule.usersActions = 1;
}

// Entries without a body are skipped, so a dropped body stays absent and does not turn into an
// encoded empty text. Must run once and after the filters, since a second pass would encode the
// encoded text again.
template <typename Entry>
void encodeBodies(da::ChangedRuleEngineData<Entry>& diff)
{
    for (Entry& entry : diff.changed)
        if (entry.body)
            entry.body = utils::xorBase64Encode(*entry.body);
}

// Builds the envelope {"lastVersion":7,"changed":...} for a last version of 7. writeChanged is
// called right after the name "changed" and has to write exactly one value there, or the JSON is
// malformed.
template <typename Writer>
std::string diffJson(std::int32_t lastVersion, const Writer& writeChanged)
{
    utils::JsonSerializer serializer(true);
    serializer.beginObject();
    serializer.writeName("lastVersion");
    serializer.writeNumber(lastVersion);
    serializer.writeName("changed");
    writeChanged(serializer);
    serializer.endObject();
    return serializer.takeText();
}

std::string rulesJson(const da::ChangedRuleEngineData<da::ChangedRule>& diff)
{
    return diffJson(diff.lastVersion, [&](utils::ISerializer& serializer) {
        serializer.beginArray();
        for (const da::ChangedRule& rule : diff.changed)
        {
            serializer.nextElement();
            web::serializeChangedRule(serializer, rule);
        }
        serializer.endArray();
    });
}

// The writer here takes the whole diff, last version included, so this text does not go through
// diffJson.
std::string exclusionsJson(const da::ChangedRuleEngineData<da::ChangedExclusion>& diff)
{
    utils::JsonSerializer serializer(true);
    web::serializeChangedExclusions(serializer, diff);
    return serializer.takeText();
}

// Plain JSON unless the agent asked for zlib with an exact "Accept-Encoding: deflate" line.
web::HttpReply diffReply(IReporting& reporting, const web::HttpRequest& request, std::string json)
{
    if (!diffRequestHasHeader(request, "Accept-Encoding", "deflate"))
        return web::HttpReply::jsonReply(200, std::move(json));
    // compressBound gives the largest size the output can need, so the buffer is big enough for
    // data that does not shrink. compress then replaces size with the number of bytes it wrote.
    uLongf size = compressBound(static_cast<uLong>(json.size()));
    std::string compressed(size, '\0');
    const int result = compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
                                reinterpret_cast<const Bytef*>(json.data()), static_cast<uLong>(json.size()));
    if (result != Z_OK)
    {
        // json was only read by compress, so it can still be sent as it is; a compression failure
        // costs the agent bandwidth, not its answer.
        reporting.error("Failed to compress changed data ({}), sending uncompressed", result);
        return web::HttpReply::jsonReply(200, std::move(json));
    }
    // Cuts off the unused tail: if 1000 bytes of JSON shrink to 300, the body must be 300 bytes
    // long and not the size of the buffer. The uncompressed length is passed on beside it.
    compressed.resize(size);
    return web::HttpReply::deflatedJsonReply(std::move(compressed), json.size());
}

web::HttpReply diffEmptyBadRequest()
{
    return web::HttpReply(400, std::string());
}

}  // namespace

// The supplier is taken over, while the other arguments are kept as references and must outlive
// the handler.
AgentDiffHandler::AgentDiffHandler(IReporting& reporting, da::DataAreaSupplier<da::IRulesVersionsData> versions,
                                   rules::ITargetsForRulesAndExclusionsHandler& targets,
                                   groups::IMachineDirectory& machines,
                                   const utils::ConfigurationManager& configuration)
    : m_reporting(reporting),
      m_versions(std::move(versions)),
      m_targets(targets),
      m_machines(machines),
      m_configuration(configuration)
{
}

// The key is read just for the routes that name a computer, and a key that cannot be read is
// answered with 400 before any data is loaded. JSON errors become a 500 with their text; other
// exceptions pass through to the caller.
web::HttpReply AgentDiffHandler::answer(DataSet set, const web::HttpRequest& request, bool forMachine)
{
    utils::MachineKey machine;
    if (forMachine && !getMachineKey(request, machine))
        return web::HttpReply::htmlReply(400, std::string(web::HttpReply::stockContent(400)));
    try
    {
        return answerVersion(set, request, forMachine ? &machine : nullptr);
    }
    catch (const utils::JsonParserError& e)
    {
        m_reporting.logException<const char*>(Error, e, "Failed to get {} version diff",
                                              dataSetWord(static_cast<int>(set)));
        return web::HttpReply(500, e.what());
    }
}

// A null machine means the unfiltered diff. A missing or unreadable VERSION ends the request
// before the computer is looked up, so such a request registers nothing.
web::HttpReply AgentDiffHandler::answerVersion(DataSet set, const web::HttpRequest& request,
                                               const utils::MachineKey* machine)
{
    std::int32_t version = 0;
    if (!request.getUriArgument(version, "VERSION"))
        return diffEmptyBadRequest();
    const std::shared_ptr<da::IRulesVersionsData> data = m_versions();
    const auto databaseError = [set] {
        return web::HttpReply(500, fmt::format("Error getting {} from database", dataSetWord(static_cast<int>(set))));
    };
    // Left empty when no computer is named, which is different from a computer without groups: the
    // first skips the filters, the second fails every target test. The lookup adds a computer the
    // server does not know yet, so a diff request can write to the directory.
    std::optional<MachineGroups> groups;
    if (machine)
        groups.emplace(rules::collectAncestorGroupIds(m_machines.findOrAddMachine(*machine, kDiffRouteMachineKind)));
    const bool scramble = diffRequestHasHeader(request, "VQ-Xml-Encoding", "base64-with-xor");

    switch (set)
    {
    case DataSet::Rules: {
        da::ChangedRuleEngineData<da::ChangedRule> diff = data->getRulesListChangedSinceVersion(version);
        if (groups)
            filterRulesForMachine(diff, m_targets, *groups);
        // Applies to the routes without a computer too. Rules that already lost their body to the
        // group filter are skipped, as there is nothing more to drop.
        const std::unique_ptr<rules::IRuleLoadingFilter> filter = rules::createRuleLoadingFilter(m_configuration);
        for (da::ChangedRule& rule : diff.changed)
            if (rule.body && !filter->shouldLoad(static_cast<std::uint32_t>(rule.flags), rule.enabled))
                rule.body.reset();
        applyDetectOnlyMode(m_configuration, diff);
        // The last change to the diff before it is written, so the filters above have already
        // settled which bodies exist.
        if (scramble)
            encodeBodies(diff);
        web::HttpReply reply = diffReply(m_reporting, request, rulesJson(diff));
        // Tells the agent to decode the bodies. It follows the request header alone, so it is set
        // even when no entry has a body left.
        if (scramble)
            reply.addHeader("VQ-Xml-Encoding", "base64-with-xor");
        return reply;
    }
    case DataSet::Exclusions: {
        da::ChangedRuleEngineData<da::ChangedExclusion> diff = data->getExclusionsInfo(version);
        // Has to come before the encoding, which then touches just the bodies this computer
        // receives.
        if (groups)
            filterExclusionsForMachine(diff, m_targets, *groups);
        if (scramble)
            encodeBodies(diff);
        web::HttpReply reply = diffReply(m_reporting, request, exclusionsJson(diff));
        if (scramble)
            reply.addHeader("VQ-Xml-Encoding", "base64-with-xor");
        return reply;
    }
    // There are no bodies in this set, so the encoding the agent may have asked for is not applied
    // and its header is not sent back.
    case DataSet::SafeFlags: {
        da::ChangedRuleEngineData<da::ChangedModuleSafeFlag> diff = data->getModulesSafeFlagInfo(version);
        if (groups)
            filterSafeFlagsForMachine(diff, *groups);
        return diffReply(m_reporting, request, diffJson(diff.lastVersion, [&](utils::ISerializer& serializer) {
                             web::serializeChangedSafeFlags(serializer, diff.changed);
                         }));
    }
    // Tags are not narrowed by groups; the one route to this set names no computer.
    case DataSet::ModulesTags: {
        da::ChangedRuleEngineData<da::ChangedModuleTags> diff = data->getModulesTagsChangedSinceVersion(version);
        return diffReply(m_reporting, request, diffJson(diff.lastVersion, [&](utils::ISerializer& serializer) {
                             web::serializeChangedModuleTags(serializer, diff.changed);
                         }));
    }
    }
    // The routes name one of the data sets above.
    VQ_BUG_IF(true, "a diff of a data set without its answer");
    // Each case above returns, so this is reached just for a value outside the enumeration.
    return databaseError();
}

// This and the routes below return their reply directly, so they leave the body and the connection
// unused.
web::HttpReply AgentDiffHandler::getRulesDiff(const web::HttpRequest& request, web::HttpRequestBodyView,
                                              std::shared_ptr<web::IConnection>)
{
    return answer(DataSet::Rules, request, false);
}

web::HttpReply AgentDiffHandler::getRulesDiffForMachine(const web::HttpRequest& request, web::HttpRequestBodyView,
                                                        std::shared_ptr<web::IConnection>)
{
    return answer(DataSet::Rules, request, true);
}

web::HttpReply AgentDiffHandler::getExclusionsDiff(const web::HttpRequest& request, web::HttpRequestBodyView,
                                                   std::shared_ptr<web::IConnection>)
{
    return answer(DataSet::Exclusions, request, false);
}

web::HttpReply AgentDiffHandler::getExclusionsDiffForMachine(const web::HttpRequest& request, web::HttpRequestBodyView,
                                                             std::shared_ptr<web::IConnection>)
{
    return answer(DataSet::Exclusions, request, true);
}

web::HttpReply AgentDiffHandler::getModuleSafeFlagsDiff(const web::HttpRequest& request, web::HttpRequestBodyView,
                                                        std::shared_ptr<web::IConnection>)
{
    return answer(DataSet::SafeFlags, request, false);
}

web::HttpReply AgentDiffHandler::getModuleSafeFlagsDiffForMachine(const web::HttpRequest& request,
                                                                  web::HttpRequestBodyView,
                                                                  std::shared_ptr<web::IConnection>)
{
    return answer(DataSet::SafeFlags, request, true);
}

web::HttpReply AgentDiffHandler::getModulesTagsDiff(const web::HttpRequest& request, web::HttpRequestBodyView,
                                                    std::shared_ptr<web::IConnection>)
{
    return answer(DataSet::ModulesTags, request, false);
}

}  // namespace control_channel
