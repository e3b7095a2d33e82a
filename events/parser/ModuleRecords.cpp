/*
 * Turns protobuf records about modules and opened processes into events and passes them to the
 * context's consumer. registerModuleRecords ties five record kinds to lambdas that pick out the
 * matching submessage and call its handler. A handler checks the fields it needs, looks up paths,
 * strings or processes through IRecordContext, then builds the event and returns what consume
 * answered. The handlers hold no state of their own: the time, the current process and the id
 * tables all come from the context, so the records that set the time and pid must come earlier in
 * the bundle.
 */
#include "events/parser/ModuleRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/CloudData.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/FileTarget.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/OriginUrlEvent.h"
#include "events/model/PrefixedPath.h"
#include "events/model/ReferencedModuleEvent.h"
#include "events/model/RepunetEvent.h"
#include "events/parser/ExactWidthHash.h"
#include "events/parser/IRecordContext.h"
#include "events/parser/RecordFieldValues.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/schema/ProcessKey.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

// Named apart: the unity build compiles the record families side by side.
namespace module_records_detail
{

// Fields deprecated for writers are still honoured from older agents.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

constexpr std::string_view kUnknownPath = "an unknown path id was found";

// The module a record names: its UniqueModuleIdentifier when sent, else the deprecated bare SHA-1.
// A bare SHA-1 of the wrong width counts as absent, so a record with nothing else names no module.
template <typename Record>
std::optional<utils::UniqueModuleIdentifier> namedModule(const IRecordContext& context, const Record& record)
{
    // A umid that was sent settles the matter: the bare SHA-1 is not consulted as a fallback, even
    // when the hashes inside the umid turn out to be unusable.
    if (record.has_umid())
        return context.toUniqueModuleIdentifier(record.umid());
    if (record.has_sha1())
        if (auto sha1 = exactWidthHash<20>(record.sha1()))
            return utils::UniqueModuleIdentifier(std::move(sha1), std::nullopt);
    return std::nullopt;
}

// The first pass learns every module that the bundle names from these events; DLL-load and
// module-drop records take part in both passes, so they hand it on in both.
bool consumeReferencedModule(IRecordContext& context, const ProcessInfoPtr& process,
                             const utils::UniqueModuleIdentifier& module)
{
    // Copies the process pointer and the module, because both callers still move them into their
    // own event afterwards. They also ignore the result, so a consumer that declines the reference
    // does not hold back the main event.
    ReferencedModuleEvent event(process, context.currentTimestamp());
    event.moduleIdentifier = module;
    return context.consume(event);
}

// Nothing is consumed until module, type, path and process have all been found, so a load with an
// unknown path id leaves no module reference either. handleModuleDrop differs on this point.
bool handleDllLoad(IRecordContext& context, const pbEvents::DllLoadRecord& record)
{
    auto module = namedModule(context, record);
    if (!module || !record.has_type() || !record.has_modulepathid())
        return context.reportRecordError("invalid DllLoadRecord");

    PrefixedPath path;
    if (!context.resolvePath(record.modulepathid(), path))
        return context.reportRecordError(kUnknownPath);
    // A pid that is set but unknown has already been reported by findProcess. With no pid set,
    // findProcess is silent, and the line below is the one that tells of the refusal.
    auto process = context.currentProcess();
    if (!process)
        return context.reportRecordError("invalid DllLoadRecord: process info");

    // Has to come before the event is built, since the constructor call below moves both process
    // and *module away.
    consumeReferencedModule(context, process, *module);
    DllLoadEvent event(std::move(process), context.currentTimestamp(), static_cast<std::int32_t>(record.type()),
                       FileTarget(std::move(path)), std::move(*module), record.fakehash());
    return context.consume(event);
}

bool handleModuleDrop(IRecordContext& context, const pbEvents::ModuleDropRecord& record)
{
    auto module = namedModule(context, record);
    if (!module || !record.has_opcode() || !record.has_pathid())
        return context.reportRecordError("invalid ModuleDropRecord");
    // Opcode 0 is the one accepted value. An opcode of 1, for example, is reported with its
    // number, and the module is then not referenced either.
    if (record.opcode() != 0)
        return context.reportRecordError("an invalid opcode ({}) was found", record.opcode());
    auto process = context.currentProcess();
    if (!process)
        return false;

    // The module was written whatever its path: the first pass must learn it even when the path
    // cannot be told.
    consumeReferencedModule(context, process, *module);
    // Built before the path is known so that resolvePath can write straight into its targetPath.
    // When that fails, the half-filled event is dropped with the scope.
    ModuleDropEvent event(std::move(process), context.currentTimestamp(), std::move(*module));
    if (!context.resolvePath(record.pathid(), event.targetPath.path))
        return context.reportRecordError(kUnknownPath);
    return context.consume(event);
}

// Needs no current process: the event ties the URL to the module alone, so it is produced even
// while no pid is set.
bool handleOriginUrl(IRecordContext& context, const pbEvents::OriginUrlRecord& record)
{
    auto module = namedModule(context, record);
    if (!module || !record.has_urlid())
        return context.reportRecordError("invalid OriginUrlRecord");

    OriginUrlEvent event(context.currentTimestamp());
    event.executableHash = std::move(*module);
    event.url = context.stringById(record.urlid());
    return context.consume(event);
}

bool handleRepunet(IRecordContext& context, const pbEvents::RepunetRecord& record)
{
    auto module = namedModule(context, record);
    if (!module)
        return context.reportRecordError("invalid RepunetRecord");

    auto cloudData = std::make_shared<const cloudutils::CloudData>(cloudDataOf(record));
    RepunetEvent event(context.currentTimestamp(), std::move(*module), std::move(cloudData));
    return context.consume(event);
}

bool handleOpenProcess(IRecordContext& context, const pbEvents::OpenProcessRecord& record)
{
    // The target's unique identifier is mandatory just in bundles that key processes by it,
    // because findProcess then ignores the pid.
    if (!record.has_processaccessrights() || !record.has_targetprocesspid() ||
        (context.useUniqueIdentifier() && !record.has_targetprocessuniqueidentifier()))
        return context.reportRecordError("invalid OpenProcessRecord");

    auto process = context.currentProcess();
    if (!process)
        return false;
    // The -1 stands for "no identifier", which processByUniqueIdentifier answers with null. It can
    // be passed here only when lookups go by pid, as the check above has refused the other case.
    auto target =
        context.findProcess(bundle::ProcessKey::lowPid(static_cast<std::uint64_t>(record.targetprocesspid())),
                            record.has_targetprocessuniqueidentifier() ? record.targetprocessuniqueidentifier() : -1);
    if (!target)
        return false;

    OpenProcessEvent event(std::move(process), context.currentTimestamp());
    event.accessRights = static_cast<std::uint32_t>(record.processaccessrights());
    event.targetProcess = std::move(target);
    return context.consume(event);
}

#pragma GCC diagnostic pop

}  // namespace module_records_detail

// The keys are the numbers of the eventType oneof. PBEParser looks a handler up by eventType_case,
// so the submessage a lambda reads is the one that is set and needs no check here.
void registerModuleRecords(RecordHandlerTable& table)
{
    using namespace module_records_detail;
    table.add(pbEvents::Event::kDllLoad, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleDllLoad(context, record.dllload());
    });
    table.add(pbEvents::Event::kModuleDrop, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleModuleDrop(context, record.moduledrop());
    });
    table.add(pbEvents::Event::kOriginUrl, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleOriginUrl(context, record.originurl());
    });
    table.add(pbEvents::Event::kRepunet, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleRepunet(context, record.repunet());
    });
    table.add(pbEvents::Event::kOpenProcessRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleOpenProcess(context, record.openprocessrecord());
    });
}

}  // namespace events
