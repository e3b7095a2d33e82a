/*
 * Assembles the lists of objects related to a detection, from process information or from rows
 * already read. Each candidate becomes a reference through makeRelatedObject, which answers with
 * an empty one when the id or digests are unusable, and makeRelatedObjectList drops the empty
 * ones. The collectors can therefore name every candidate in the wanted order without checking
 * which are filled in.
 */
#include "events/incidents/RelatedObjectWriters.h"

#include <utility>

#include <fmt/format.h>

#include "events/incidents/IProcessBasicsReader.h"
#include "events/model/ProcessInfo.h"

namespace events
{
namespace related_objects_detail
{

da::ModuleDigests digestsOf(const events::ProcessInfo& process)
{
    return da::ModuleDigests{process.imageIdentity.sha1, process.imageIdentity.sha256};
}

da::DbObjectAuxiliaryInfo computerOf(const da::IdAndName& computer)
{
    return makeRelatedObject(da::NamedDbObject{computer.id, ah::DatabaseObjectType::Computer, computer.name});
}

da::DbObjectAuxiliaryInfo moduleOf(const da::IdAndName& module)
{
    return makeRelatedObject(da::NamedDbObject{module.id, ah::DatabaseObjectType::Executable, module.name});
}

// The display name is formatted even when the row holds no process; makeRelatedObject then
// discards it because the id is not positive.
da::DbObjectAuxiliaryInfo processOf(const da::RelatedProcess& process)
{
    return makeRelatedObject(da::NamedDbObject{process.id, ah::DatabaseObjectType::Process,
                                               formatProcessDisplayName(process.name, process.systemProcessId)});
}

}  // namespace related_objects_detail

std::string formatProcessDisplayName(const std::string& name, std::int32_t systemProcessId)
{
    return fmt::format("{} ({})", name, systemProcessId);
}

da::DbObjectAuxiliaryInfo makeRelatedObject(da::NamedDbObject&& object)
{
    // An id of zero or below stands for no object, so an unfilled column of a row disappears from
    // the list instead of showing as an entry.
    if (object.id <= 0)
        return {};
    return da::DbObjectAuxiliaryInfo{std::move(object)};
}

da::DbObjectAuxiliaryInfo makeRelatedObject(const events::ProcessInfo& process)
{
    auto digests = related_objects_detail::digestsOf(process);
    // Both parts are required: the id identifies the process, and the digests are the key by which
    // makeGenericObjectInfo finds its module's name. A process with id 7 but no digests is left
    // out.
    if (process.uniqueIdentifier <= 0 || digests.empty())
        return {};
    return da::DbObjectAuxiliaryInfo{
        da::ProcessReference{process.uniqueIdentifier, static_cast<std::int32_t>(process.pid), std::move(digests)}};
}

da::DbObjectAuxiliaryInfo makeRelatedObject(const da::ModuleDigests& digests)
{
    if (digests.empty())
        return {};
    return da::DbObjectAuxiliaryInfo{digests};
}

std::vector<da::DbObjectAuxiliaryInfo> makeRelatedObjectList(std::initializer_list<da::DbObjectAuxiliaryInfo> elements)
{
    std::vector<da::DbObjectAuxiliaryInfo> list;
    // Enough for the longest list built here, the nine candidates of
    // collectAllAlarmRelatedObjects, so adding them never reallocates.
    list.reserve(10);
    // Order is kept and duplicates are not removed. Elements of an initializer list are const, so
    // they are copied, not moved.
    for (const auto& element : elements)
        if (!element.empty())
            list.push_back(element);
    return list;
}

std::vector<da::DbObjectAuxiliaryInfo> relatedObjectsOfDigests(const da::ModuleDigests& digests)
{
    return makeRelatedObjectList({makeRelatedObject(digests)});
}

std::vector<da::DbObjectAuxiliaryInfo> relatedObjectsOfProcess(const events::ProcessInfo* process,
                                                               const da::ModuleDigests& digests)
{
    // Without a process the module can still be listed from its digests alone.
    if (!process)
        return relatedObjectsOfDigests(digests);
    return makeRelatedObjectList({makeRelatedObject(*process), makeRelatedObject(digests)});
}

std::vector<da::DbObjectAuxiliaryInfo> relatedObjectsOfProcessTree(const events::ProcessInfo* process)
{
    using related_objects_detail::digestsOf;
    if (!process)
        return {};
    if (!process->parent)
        return relatedObjectsOfProcess(process, digestsOf(*process));
    // Only the direct parent is followed. Both processes come before both modules, and when parent
    // and child run the same image, its digests appear twice.
    const events::ProcessInfo& parent = *process->parent;
    return makeRelatedObjectList({makeRelatedObject(*process), makeRelatedObject(parent),
                                  makeRelatedObject(digestsOf(*process)), makeRelatedObject(digestsOf(parent))});
}

std::vector<da::DbObjectAuxiliaryInfo> collectAlarmRelatedObjects(const da::AlarmRelatedObjectsInfo& info)
{
    using namespace related_objects_detail;
    // The type decides which columns are used and in what order. A type 8 row whose parent process
    // id is 0 gives at most four objects: computer, first module, process and third module.
    switch (info.alarmType)
    {
    case 2:  // malware found on disk
        return makeRelatedObjectList({computerOf(info.computer), moduleOf(info.firstModule)});
    case 3:  // malware found in memory: the module is known only by its digests
        return makeRelatedObjectList({computerOf(info.computer), makeRelatedObject(info.moduleDigests)});
    case 4:  // exploit
        return makeRelatedObjectList({computerOf(info.computer), processOf(info.process), processOf(info.parentProcess),
                                      moduleOf(info.thirdModule)});
    case 8:  // crypto-blocker
        return makeRelatedObjectList({computerOf(info.computer), moduleOf(info.firstModule), processOf(info.process),
                                      processOf(info.parentProcess), moduleOf(info.thirdModule)});
    // Any type without its own case lands here, so a newly added type yields computer, process and
    // first module until it gets one.
    default:
        return makeRelatedObjectList({computerOf(info.computer), processOf(info.process), moduleOf(info.firstModule)});
    }
}

// Ignores the alarm type and tries every column, so a module present both by id and by digests is
// listed in both forms.
std::vector<da::DbObjectAuxiliaryInfo> collectAllAlarmRelatedObjects(const da::AlarmRelatedObjectsInfo& info)
{
    using namespace related_objects_detail;
    return makeRelatedObjectList({computerOf(info.computer), processOf(info.process), processOf(info.secondProcess),
                                  processOf(info.parentProcess), moduleOf(info.firstModule),
                                  moduleOf(info.secondModule), moduleOf(info.thirdModule), moduleOf(info.fourthModule),
                                  makeRelatedObject(info.moduleDigests)});
}

std::vector<da::DbObjectAuxiliaryInfo>
collectIncidentAlarmObjects(IProcessBasicsReader& reader, const da::AlarmInfoForIncidentWriter& info, std::int32_t kind)
{
    using namespace related_objects_detail;
    if (kind == 0)
        return makeRelatedObjectList({computerOf(info.computer), processOf(info.process), moduleOf(info.module)});
    if (kind == 1)
    {
        // Only kind 1 reads the process through the reader; when no process is found, the computer
        // alone is kept.
        const std::optional<da::Process> stored = reader.getProcessBasics(info.processToLookUpId);
        if (!stored)
            return makeRelatedObjectList({computerOf(info.computer)});
        const da::Process& process = *stored;
        // The module name serves twice: process 5 with system id 88 and module 9 named x.exe gives
        // "x.exe (88)" and "x.exe". A module id of 0 drops only the module.
        return makeRelatedObjectList({computerOf(info.computer),
                                      makeRelatedObject(da::NamedDbObject{
                                          process.processId, ah::DatabaseObjectType::Process,
                                          formatProcessDisplayName(process.moduleName, process.systemProcessId)}),
                                      moduleOf(da::IdAndName{process.moduleId, process.moduleName})});
    }
    // Kinds other than 0 and 1 yield just the computer, or an empty list when its id is not
    // positive.
    return makeRelatedObjectList({computerOf(info.computer)});
}

}  // namespace events
