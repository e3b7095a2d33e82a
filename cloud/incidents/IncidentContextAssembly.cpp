/*
 * Gathers the database records that describe an incident. The work runs from detections to
 * processes to modules, because a detection can name processes and modules the incident itself
 * does not list; these join the incident's own in two work lists, and each list is read once the
 * last detection has been handled. Detections are also completed in place on the way, with
 * techniques, a process tree and repaired trigger-event JSON. The incident's own identifiers are
 * kept apart from the records found, so that a later step can tell which objects belong to it.
 */
#include "cloud/incidents/IncidentContextAssembly.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/IIncidentContextData.h"
#include "db/access/IProcessesData.h"
#include "db/access/ProcessTree.h"
#include "db/access/RulesContentRecords.h"

namespace kelvo_incidents
{

namespace
{

// Fills one UUID member from its numeric partner. The member has to be present and empty: an
// absent one is not added, and one that already holds text is not replaced. An id the database
// does not know leaves the member empty.
void fillProcessUuid(utils::JsonObject& root, const char* uuidMember, const char* idMember,
                     da::IProcessesData& processes)
{
    const utils::JsonValuePtr uuid = root.find(uuidMember);
    if (!uuid || !uuid->asString().empty())
        return;
    const utils::JsonValuePtr id = root.find(idMember);
    if (!id)
        return;
    if (const auto process = processes.getProcessKelvoUuidById(id->asInt()))
        root.set(uuidMember, utils::JsonValue::fromUuid(process->processUuid()));
}

// Adds a module to the modules to read, once: an identifier that shares a digest with one already there names
// the same module, and the one with both digests is kept. A detection's computer joins the computers the
// module's statistics are taken over; the incident's own modules add none.
void addModuleToRead(std::vector<da::ModuleAndDevices>& modules, const utils::UniqueModuleIdentifier& module,
                     const boost::uuids::uuid* computer)
{
    // An identifier with neither digest could match nothing and would only add a useless entry to
    // the query.
    if (module.empty())
        return;
    da::ModuleAndDevices* entry = nullptr;
    // The first entry that shares a digest wins. With {sha1 A} in the list, {sha1 A, sha256 B}
    // matches on A and replaces the identifier, so a later {sha256 B} finds the same entry. Absent
    // digests are tested for first, since two empty optionals compare equal and would join
    // unrelated modules.
    for (da::ModuleAndDevices& known : modules)
        if ((module.sha1 && known.identifier.sha1 == module.sha1) ||
            (module.sha256 && known.identifier.sha256 == module.sha256))
        {
            if (module.sha1 && module.sha256)
                known.identifier = module;
            entry = &known;
            break;
        }
    // The pointer refers into the vector, so it must not be kept past the next insertion; here it
    // is used once more and dropped.
    if (!entry)
        entry = &modules.emplace_back(da::ModuleAndDevices{module, {}});
    if (computer)
        entry->devices.push_back(*computer);
}

// The record of a process's own executable, with its statistics on the process's computer, or none when the
// database has no such module.
std::optional<ModuleContext> readProcessModule(da::IIncidentContextData& context, const ProcessContext& process)
{
    if (process.moduleIdentifier.empty())
        return std::nullopt;
    // A request for one module on one computer, so at most the first record of the answer is of
    // interest.
    std::optional<std::vector<ModuleContext>> found =
        context.getModulesForIncidentContext({{process.moduleIdentifier, {process.identifier.computerUuid()}}});
    // A failed read and an empty answer are treated alike, without a log line: the process is then
    // kept without its executable.
    if (!found || found->empty())
        return std::nullopt;
    return std::move(found->front());
}

}  // namespace

std::vector<ProcessTreeNode> toProcessTree(const da::ProcessTreeNodes& tree)
{
    std::vector<ProcessTreeNode> nodes;
    nodes.reserve(tree.nodes.size());
    for (const auto& [id, info] : tree.nodes)
    {
        ProcessTreeNode& node = nodes.emplace_back();
        node.processUuid = info.uuid;
        node.name = info.node.name;
        node.pid = info.node.pid;
        node.timeStarted = info.startTime;
        // Parents are looked up among the tree's own nodes by database id. For nodes 10 (parent 4)
        // and 12 (parent 10), with no node 4, node 12 gets the UUID of 10 and node 10 gets none.
        // The comparison of ids keeps a process recorded as its own parent from pointing at
        // itself.
        const auto parent = tree.nodes.find(info.parentId);
        if (parent != tree.nodes.end() && parent->first != id)
            node.parentProcessUuid = parent->second.uuid;
    }
    return nodes;
}

void fixTriggerEventProcessUuids(std::string& json, da::IProcessesData& processes, IReporting& reporting)
{
    try
    {
        const utils::JsonValuePtr document = utils::JsonValue::parseTextDefault(json);
        utils::JsonObject& root = document->asObject();
        fillProcessUuid(root, "sourceProcessUuid", "sourceProcessId", processes);
        fillProcessUuid(root, "targetProcessUuid", "targetProcessId", processes);
        // The caller's text is assigned last, after both members were handled, so a parser error
        // on the way leaves it untouched. It is written anew even when neither member was filled.
        json = utils::JsonValue::writeShared(document);
    }
    catch (const utils::JsonParserError& error)
    {
        reporting.debug("KelvoIncidents: error veryfing UUIDs in the trigger event json: {}",
                        error.describe("parseVersion", json));
    }
}

ProcessTreeLimits readProcessTreeLimits(const utils::ConfigurationManager& configuration)
{
    ProcessTreeLimits limits;
    // The fallbacks repeat the defaults of ProcessTreeLimits, so the two places have to change
    // together. A configured -5 becomes 0.
    limits.maxAncestorsDistance =
        std::max(0, configuration.getIntAtPath("KelvoIncidentManagement.ProcessTreeMaxAncestorsDistance", 100));
    limits.maxDescendantsDistance =
        std::max(0, configuration.getIntAtPath("KelvoIncidentManagement.ProcessTreeMaxDescendantsDistance", 100));
    limits.maxDescendantsCount =
        std::max(0, configuration.getIntAtPath("KelvoIncidentManagement.ProcessTreeMaxDescendantsCount", 1000));
    return limits;
}

IncidentContext fetchIncidentContext(const IncidentContextSources& sources, IReporting& reporting,
                                     const ProcessTreeLimits& limits, const IncidentObjects& objects)
{
    IncidentContext context;
    // Kept as given, before detections widen the lists below; the serializer gives modules and
    // processes entries of their own from these two sets.
    context.incidentModules = objects.modules;
    context.incidentProcesses = objects.processes;
    // A copy, because processes named by detections are added to it and must not count as the
    // incident's own.
    std::unordered_set<da::KelvoProcessIdentifier, da::KelvoProcessIdentifierHash> processesToFetch = objects.processes;
    std::vector<da::ModuleAndDevices> modulesToFetch;
    for (const utils::UniqueModuleIdentifier& module : objects.modules)
        addModuleToRead(modulesToFetch, module, nullptr);

    std::vector<boost::uuids::uuid> detections;
    detections.reserve(objects.indicators.size());
    // The query takes detection UUIDs alone; the computer of each pair is not needed for it.
    for (const auto& [computer, detection] : objects.indicators)
        detections.push_back(detection);
    if (!detections.empty())
        context.indicators = sources.context.getIndicatorsForIncidentContext(detections);

    for (IndicatorContext& indicator : context.indicators)
    {
        // Rule ids are compared after narrowing to 32 bits, the same form in which they are passed
        // on. Zero or less means there is no rule to ask techniques for.
        if (static_cast<std::int32_t>(indicator.details.ruleId) > 0)
        {
            for (da::MitreField& technique :
                 sources.alarms.getMitreNames(static_cast<std::int32_t>(indicator.details.ruleId)))
                indicator.mitreTechniques.emplace_back(std::move(technique.id), std::move(technique.name));
        }
        // The detection's computer goes along, so that the module's statistics cover the computers
        // it was detected on.
        if (indicator.moduleIdentifier)
            addModuleToRead(modulesToFetch, *indicator.moduleIdentifier, &indicator.computerUuid);
        if (indicator.processIdentifier)
        {
            indicator.processTree.clear();
            // The tree query works on the database id, while the detection carries the Kelvo
            // identifier, hence this lookup first. Without an id the tree stays empty and the
            // detection is kept.
            const std::optional<std::int64_t> processId =
                sources.processes.getProcessIdByKelvoUuid(*indicator.processIdentifier);
            if (!processId)
                reporting.error("Kelvo incidents - failed to fetch process DB ID by Kelvo ID");
            else
            {
                indicator.processTree = toProcessTree(sources.processes.getProcessTreeForKelvo(
                    *processId, limits.maxAncestorsDistance, limits.maxDescendantsDistance,
                    limits.maxDescendantsCount));
            }
            // Added even when the id lookup above failed; the set drops a process that several
            // detections share.
            processesToFetch.insert(*indicator.processIdentifier);
        }
        if (!indicator.triggerEventJson.empty())
            fixTriggerEventProcessUuids(indicator.triggerEventJson, sources.processes, reporting);
    }

    if (!processesToFetch.empty())
    {
        const std::vector<std::int64_t> ids = sources.processes.getProcessIdsByKelvoUuids(processesToFetch);
        for (ProcessContext& process : sources.context.getProcessesForIncidentContext(ids))
        {
            // Read separately for each process rather than through the list of modules, because
            // these statistics are to cover this process's computer alone.
            process.module = readProcessModule(sources.context, process);
            process.loadedLibraries = sources.context.getLoadedLibrariesForIncidentContext(process.processId);
            const da::KelvoProcessIdentifier identifier = process.identifier;
            // Stored under the identifier that detections use to find it; a second record with the
            // same identifier would replace the first.
            context.processes[identifier] = std::move(process);
        }
    }

    if (!modulesToFetch.empty())
    {
        std::optional<std::vector<ModuleContext>> modules =
            sources.context.getModulesForIncidentContext(modulesToFetch);
        // A failed read costs the incident its module records, but detections and processes are
        // still returned. On success the findModule test drops a record that shares a digest with
        // one already kept. That can happen when {sha1 A} and {sha256 B} were listed separately
        // before it was known that they are one module.
        if (!modules)
            reporting.error("Kelvo incidents - failed to fetch modules for incident context");
        else
            for (ModuleContext& module : *modules)
                if (!context.findModule(module.identifier))
                    context.modules.push_back(std::move(module));
    }
    return context;
}

}  // namespace kelvo_incidents
