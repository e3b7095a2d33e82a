#include "events/parser/FileRegistryRecords.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/FileTarget.h"
#include "events/model/PrefixedPath.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ReferencedModuleEvent.h"
#include "events/model/RegistryEvent.h"
#include "events/parser/ExactWidthHash.h"
#include "events/parser/IRecordContext.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/schema/FileIoDeliveries.h"
#include "events/schema/RecordOpcodes.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

// File-local names sit in a namespace of their own: unity builds put several handler files into one
// translation unit, where their anonymous namespaces merge.
namespace
{
namespace file_registry
{

constexpr std::string_view kInvalidOpcode = "an invalid opcode ({}) was found";
constexpr std::string_view kUnknownPath = "an unknown path id was found";

// The path of a path id, or nullopt after reporting an id that does not resolve.
std::optional<PrefixedPath> pathOf(IRecordContext& context, std::uint32_t pathId)
{
    PrefixedPath path;
    if (!context.resolvePath(pathId, path))
    {
        context.reportRecordError(kUnknownPath);
        return std::nullopt;
    }
    return path;
}

// What a record naming an opcode and a path tells of its event: the current process and the path.
struct ProcessAndPath
{
    ProcessInfoPtr process;
    PrefixedPath path;
};

// The process and path of a record with an opcode and a path id, or nullopt (reported when the record is
// at fault) when either field is missing, the opcode is not one of the event's, there is no current
// process or the path id does not resolve.
template <typename Record>
std::optional<ProcessAndPath> processAndPathOf(IRecordContext& context, const Record& record, int caseNumber,
                                               std::string_view invalidText)
{
    if (!record.has_opcode() || !record.has_pathid())
    {
        context.reportRecordError(invalidText);
        return std::nullopt;
    }
    if (!bundle::RecordOpcodes::accepts(caseNumber, record.opcode()))
    {
        context.reportRecordError(kInvalidOpcode, record.opcode());
        return std::nullopt;
    }
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return std::nullopt;
    std::optional<PrefixedPath> path = pathOf(context, record.pathid());
    if (!path)
        return std::nullopt;
    return ProcessAndPath{std::move(process), std::move(*path)};
}

std::optional<RegistryValue> registryValueOf(IRecordContext& context, const pbEvents::RegistryRecord& record)
{
    // The size says whether the agent sent a value at all; the data alone does not.
    if (!record.has_valuesize())
        return std::nullopt;
    RegistryValue value;
    value.valueSize = record.valuesize();
    switch (record.value_case())
    {
    case pbEvents::RegistryRecord::kStringValue:
        value.value = context.stringById(record.stringvalue());
        break;
    case pbEvents::RegistryRecord::kIntValue:
        value.value = static_cast<std::int64_t>(record.intvalue());
        break;
    case pbEvents::RegistryRecord::kBinaryValue:
        value.value = std::vector<std::uint8_t>(record.binaryvalue().begin(), record.binaryvalue().end());
        break;
    default:
        break;
    }
    return value;
}

bool handleRegistry(IRecordContext& context, const pbEvents::RegistryRecord& record)
{
    std::optional<ProcessAndPath> found =
        processAndPathOf(context, record, pbEvents::Event::kRegistry, "invalid RegistryRecord");
    if (!found)
        return false;

    RegistryEvent event(std::move(found->process), context.currentTimestamp());
    event.type = static_cast<std::int32_t>(record.opcode());
    event.registryKey = FileTarget(std::move(found->path));
    event.registryValue = registryValueOf(context, record);
    context.consume(event);
    return true;
}

// FileIoCreateRecord and FileIoInfoRecord: an opcode and the file it acted on.
template <typename FileEvent, typename FileRecord>
bool handleFileOperation(IRecordContext& context, const FileRecord& record, int caseNumber,
                         std::string_view invalidText)
{
    std::optional<ProcessAndPath> found = processAndPathOf(context, record, caseNumber, invalidText);
    if (!found)
        return false;

    FileEvent event(std::move(found->process), context.currentTimestamp());
    event.type = static_cast<std::int32_t>(record.opcode());
    event.targetFile = FileTarget(std::move(found->path));
    context.consume(event);
    return true;
}

// The legacy `sha1` is deprecated for writers; older agents still send it instead of `umid`.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// The hashes of a renamed file: its umid when present, else the legacy SHA-1. Hashes of the wrong
// width count as absent.
utils::UniqueModuleIdentifier renamedFileHash(IRecordContext& context, const pbEvents::FileRenameRecord& record)
{
    if (record.has_umid())
        return context.toUniqueModuleIdentifier(record.umid());
    if (record.has_sha1())
        return utils::UniqueModuleIdentifier(exactWidthHash<20>(record.sha1()), std::nullopt);
    return {};
}

#pragma GCC diagnostic pop

bool handleFileRename(IRecordContext& context, const pbEvents::FileRenameRecord& record)
{
    if (!record.has_fileioinforecord() || !record.has_newpathid())
        return context.reportRecordError("invalid FileRenameRecord");
    // The inner record's own fields are not required: an absent opcode reads 0 and fails here, an
    // absent path id reads 0, the empty path of location kind 0.
    const pbEvents::FileIoInfoRecord& info = record.fileioinforecord();
    if (info.opcode() != bundle::RecordOpcodes::kFileRename)
        return context.reportRecordError(kInvalidOpcode, info.opcode());
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return false;
    std::optional<PrefixedPath> origin = pathOf(context, info.pathid());
    if (!origin)
        return false;
    std::optional<PrefixedPath> target = pathOf(context, record.newpathid());
    if (!target)
        return false;

    FileRenameEvent event(std::move(process), context.currentTimestamp());
    event.type = FileRenameEvent::kRenameType;
    event.targetFile = FileTarget(std::move(*origin));
    event.newFile = FileTarget(std::move(*target));
    event.fileHash = renamedFileHash(context, record);
    context.consume(event);
    return true;
}

bool handleFileIoReadWrite(IRecordContext& context, const pbEvents::FileIoReadWriteRecord& record)
{
    std::optional<ProcessAndPath> found =
        processAndPathOf(context, record, pbEvents::Event::kFileIoReadWrite, "invalid FileIoReadWriteRecord");
    if (!found)
        return false;
    ProcessInfoPtr& process = found->process;

    // File activity ties the process's executable to the module tables, in the module pass as well.
    ReferencedModuleEvent referenced(process, context.currentTimestamp());
    referenced.moduleIdentifier = process->imageIdentity;
    context.consume(referenced);

    FileIoReadWriteEvent event(std::move(process), context.currentTimestamp());
    event.type = static_cast<std::int32_t>(record.opcode());
    event.targetFile = FileTarget(std::move(found->path));
    // The agent folds repeated operations into one record with a count; each is one event to the
    // rules, so the one event goes out that many times, the same event (and UUID) each time.
    const std::uint32_t deliveries = bundle::FileIoDeliveries::count(record, context.fileIoDeliveryLimit(),
                                                                     context.reporting(), context.buildNumber());
    for (std::uint32_t i = 0; i < deliveries; ++i)
        context.consume(event);
    return true;
}

bool handleFileAttribute(IRecordContext& context, const pbEvents::FileAttributeRecord& record)
{
    if (!record.has_pathid() || !record.has_mode())
        return context.reportRecordError("invalid FileAttributeRecord");
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return false;
    FileAttributeEvent event(std::move(process), context.currentTimestamp());
    event.mode = record.mode();
    // The change of attributes matters even when its path cannot be told: it goes on with an empty one.
    if (std::optional<PrefixedPath> target = pathOf(context, record.pathid()))
        event.targetFile = FileTarget(std::move(*target));
    context.consume(event);
    return true;
}

}  // namespace file_registry
}  // namespace

void registerFileRegistryRecords(RecordHandlerTable& table)
{
    table.add(pbEvents::Event::kRegistry, [](IRecordContext& context, const pbEvents::Event& record) {
        return file_registry::handleRegistry(context, record.registry());
    });
    table.add(pbEvents::Event::kFileIoCreate, [](IRecordContext& context, const pbEvents::Event& record) {
        return file_registry::handleFileOperation<FileIoCreateEvent>(
            context, record.fileiocreate(), pbEvents::Event::kFileIoCreate, "invalid FileIoCreateRecord");
    });
    table.add(pbEvents::Event::kFileIoInfo, [](IRecordContext& context, const pbEvents::Event& record) {
        return file_registry::handleFileOperation<FileIoInfoEvent>(
            context, record.fileioinfo(), pbEvents::Event::kFileIoInfo, "invalid FileIoInfoRecord");
    });
    table.add(pbEvents::Event::kFileRename, [](IRecordContext& context, const pbEvents::Event& record) {
        return file_registry::handleFileRename(context, record.filerename());
    });
    table.add(pbEvents::Event::kFileIoReadWrite, [](IRecordContext& context, const pbEvents::Event& record) {
        return file_registry::handleFileIoReadWrite(context, record.fileioreadwrite());
    });
    table.add(pbEvents::Event::kFileAttributeRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return file_registry::handleFileAttribute(context, record.fileattributerecord());
    });
}

}  // namespace events
