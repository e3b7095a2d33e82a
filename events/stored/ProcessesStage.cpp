/*
 * Loads the processes named by a reading pass and then the metadata of their image modules. Each
 * step writes its ids to a temporary table and reads the answer with one statement joined to it.
 * The process step must run first: it creates the empty metadata records, keyed by module id, that
 * the module step looks up and fills. Processes and modules share those records through shared
 * pointers, so filling one record serves every process that has the same image.
 */
#include "events/stored/ProcessesStage.h"

#include "common/memory/PolymorphicAllocatorDeleter.h"
#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/ModuleMetadata.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/parser/ProcessInfoBuilder.h"
#include "events/stored/EventContainer.h"
#include "events/stored/ReadingContext.h"
#include "events/stored/StageTempTable.h"
#include "events/stored/StoredColumns.h"

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <unordered_set>

namespace da
{
namespace
{

namespace columns = stored_columns;

constexpr const char* kProcessesStageTable = "processes_to_collect_temp";
// The id column holds the position in the container's id list, which collectProcesses relies on to
// pair rows with ids.
constexpr const char* kProcessesStageColumns = "id INT PRIMARY KEY, processId BIGINT";
constexpr const char* kModulesStageTable = "modules_to_collect_temp";
constexpr const char* kModulesStageColumns = "moduleId BIGINT";

// Bits of the process row's flags column (15) and state column (18).
constexpr std::int32_t kFlagCompromised = 1 << 0;
constexpr std::int32_t kFlagFakeHash = 1 << 2;
constexpr std::int32_t kFlagPerformanceExcluded = 1 << 5;
constexpr std::int32_t kStateEnded = 1 << 1;

// Process row columns.
enum ProcessColumn : std::uint32_t
{
    // These numbers are positions in the select list of GET_PROCESSES_DATA and must change
    // together with it. Column 17 is not read here, so the numbering goes from 16 to 18.
    ProcessId = 1,
    ImageModuleId = 2,
    ImageKind = 3,
    SystemPid = 4,
    StartTime = 5,
    WorkingDirectoryKind = 6,
    IntegrityLevel = 7,
    OwnerSid = 8,
    OwnerSidNameUse = 9,
    OwnerName = 10,
    OwnerPrincipalName = 11,
    ImageDirectory = 12,
    ImageName = 13,
    WorkingDirectory = 14,
    Flags = 15,
    ImageSha1 = 16,
    State = 18,
    ShortcutName = 19,
    ShortcutDirectory = 20,
    ShortcutKind = 21,
    CommandLine = 22,
    TrafficClientId = 23,
    TrafficBytes = 24,
    TrafficSeconds = 25,
    LogonId = 26,
    ProcessUuid = 27,
};

// Takes its text by value, so a temporary can be lowered in place and handed back.
std::u16string lowered(std::u16string text)
{
    utils::toLowerInPlace(text);
    return text;
}

}  // namespace

void ProcessesStage::collectProcesses(const ReadingContext& context, EventContainer& container)
{
    const auto& ids = container.processIds();
    // Each row is "position,process id": the ids 70 and 90 become "0,70" and "1,90".
    auto table = fillStageTempTable(context, kProcessesStageTable, kProcessesStageColumns, ids.size(),
                                    [&](std::size_t i) { return fmt::format("{},{}", i, ids[i]); });
    auto statement = context.connection.createStatement();
    auto rows = statement->executeQuery(context.statements.formatStatement(dbc::sqlStatement<"GET_PROCESSES_DATA">(),
                                                                           dbc::SqlIdentifier(table->tableName())));

    // The process list may grow below (no: only events are appended), so the ids are walked by index.
    bool rowsLeft = rows != nullptr;
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        const std::int64_t id = ids[i];
        // The cursor moves once per id, even when the row is then rejected, so row i is always
        // compared with ids[i]. That needs one row per id, in position order; a row out of step
        // names another id and is dropped by readProcessRow.
        if (rowsLeft)
            rowsLeft = rows->next();
        if (!rowsLeft)
            continue;
        auto process = readProcessRow(context, *rows, id, container);
        if (!process)
            continue;
        container.processes()[id] = process;

        // Only processes that have an entry in the path map are tied to module metadata; the
        // others are still in the process map.
        const auto path = container.processPaths().find(id);
        if (path == container.processPaths().end() || !path->second)
            continue;
        const std::int64_t moduleId = rows->getInt64(ImageModuleId);
        // The lookup inserts a null pointer for a module seen for the first time, and the next
        // step replaces it with an empty record. A second process with the same module id finds
        // that record and shares it.
        ModuleMetadataPtr& metadata = container.moduleMetadata()[moduleId];
        if (!metadata)
            metadata = std::make_shared<ModuleMetadata>(utils::UniqueModuleIdentifier{});
        container.processImageMetadata()[id] = metadata;
    }
}

// Both rejections come before beginProcess, so a refused row leaves no half-built process in the
// builder. From there on the fields are filled through a reference into the builder, until
// takeProcess hands over the finished object.
events::ProcessInfoPtr ProcessesStage::readProcessRow(const ReadingContext& context, dbc::ResultSet& rows,
                                                      std::int64_t processId, EventContainer& container)
{
    if (rows.isNull(ProcessId) || rows.getInt64(ProcessId) != processId)
        return nullptr;
    const auto startTime = columns::time(rows, StartTime);
    if (!startTime)
        return nullptr;

    // Not from the reader's arena: consumers that keep events keep their processes, which must outlive the reader.
    events::ProcessInfo& process =
        context.processBuilder.beginProcess(static_cast<std::uint32_t>(rows.getInt64(SystemPid)));
    process.uniqueIdentifier = processId;
    process.startTime = *startTime;
    process.imagePath = columns::path(rows, ImageKind, ImageDirectory, ImageName);
    process.workingDirectory = events::PrefixedPath(static_cast<std::uint32_t>(rows.getInt32(WorkingDirectoryKind)),
                                                    columns::text(rows, WorkingDirectory));
    process.shortcutPath = columns::path(rows, ShortcutKind, ShortcutDirectory, ShortcutName);
    // A null column leaves the integrity level at the value beginProcess gave it, rather than
    // storing a level that was not recorded.
    if (!rows.isNull(IntegrityLevel))
        process.integrityLevel = rows.getUInt32(IntegrityLevel);
    process.owner.sid = columns::text(rows, OwnerSid);
    process.owner.sidNameUse = static_cast<std::uint32_t>(rows.getInt32(OwnerSidNameUse));
    // Both owner names are kept in lower case, while the SID text stays as stored.
    process.owner.userName = lowered(columns::text(rows, OwnerName));
    process.owner.userPrincipalName = lowered(columns::text(rows, OwnerPrincipalName));
    // Each bit is tested by itself: a value of 5 is 1 + 4, so it sets compromised and fakeHash and
    // leaves performanceExcluded, bit value 32, false.
    const std::int32_t flags = rows.getInt32(Flags);
    process.compromised = (flags & kFlagCompromised) != 0;
    process.fakeHash = (flags & kFlagFakeHash) != 0;
    process.performanceExcluded = (flags & kFlagPerformanceExcluded) != 0;
    process.imageIdentity = columns::hashPair(rows, ImageSha1);
    process.ended = (rows.getInt32(State) & kStateEnded) != 0;
    const std::u16string commandLine = columns::text(rows, CommandLine);
    process.commandLine.assign(commandLine.begin(), commandLine.end());
    process.logonId = columns::optionalUInt64(rows, LogonId);
    if (!rows.isNull(ProcessUuid))
    {
        const std::string bytes = rows.getString(ProcessUuid);
        boost::uuids::uuid uuid{};
        // The column holds raw bytes, not text. A value that is not exactly 16 bytes long is
        // ignored and the process keeps no uuid from the row, which also keeps the copy inside the
        // array.
        if (bytes.size() == uuid.size())
        {
            std::copy(bytes.begin(), bytes.end(), uuid.begin());
            process.uuid = uuid;
        }
    }
    // Taken before the traffic event is made, because that event is constructed with the finished
    // process.
    events::ProcessInfoPtr result = context.processBuilder.takeProcess();

    const std::uint64_t trafficBytes = rows.getUInt64(TrafficBytes);
    // A total of zero bytes produces no event.
    if (trafficBytes != 0)
    {
        // The column counts seconds from the process start: 90 places the event a minute and a
        // half after startTime.
        const auto time = *startTime + utils::Ticks(rows.getInt64(TrafficSeconds) * utils::kTicksPerSecond);
        // Unlike the process, the event is allocated from the context's memory resource, so it
        // must not be used after that resource is gone.
        auto traffic =
            vqalloc::makePolymorphic<events::BaseEvent, events::OutboundTrafficEvent>(context.resource, result, time);
        auto& event = static_cast<events::OutboundTrafficEvent&>(*traffic);
        event.dataSize = trafficBytes;
        event.sentBytes = trafficBytes;
        event.clientId = rows.getInt32(TrafficClientId);
        // Appended under this process's id, with kNoProcess standing for the absent second
        // process. The container takes ownership here, so the reference to the event is not used
        // afterwards.
        container.addEvent(std::move(traffic), processId, EventContainer::kNoProcess);
    }
    return result;
}

void ProcessesStage::collectModulesMetadata(const ReadingContext& context, EventContainer& container)
{
    // The keys are copied to a vector because the table is filled by index, and the map offers no
    // access by position.
    std::vector<std::int64_t> moduleIds;
    moduleIds.reserve(container.moduleMetadata().size());
    for (const auto& [moduleId, metadata] : container.moduleMetadata())
        moduleIds.push_back(moduleId);
    auto table = fillStageTempTable(context, kModulesStageTable, kModulesStageColumns, moduleIds.size(),
                                    [&](std::size_t i) { return std::to_string(moduleIds[i]); });
    auto statement = context.connection.createStatement();
    auto rows = statement->executeQuery(context.statements.formatStatement(dbc::sqlStatement<"GET_MODULES_METADATA">(),
                                                                           dbc::SqlIdentifier(table->tableName())));
    // Rows are matched by the module id they carry, so their order does not matter here, and a
    // module without a row keeps its empty record.
    while (rows && rows->next())
        readModuleMetadataRow(*rows, container);
}

void ProcessesStage::readModuleMetadataRow(dbc::ResultSet& rows, EventContainer& container)
{
    if (rows.isNull(0))
        return;
    // Looked up with find so that an id outside the map is skipped instead of adding a record to
    // it.
    const auto found = container.moduleMetadata().find(rows.getInt64(0));
    if (found == container.moduleMetadata().end() || !found->second)
        return;
    // The record was made by the process stage for this pass alone; nobody else holds it yet.
    auto& metadata = const_cast<ModuleMetadata&>(*found->second);
    metadata.identifier = utils::UniqueModuleIdentifier(columns::sha1(rows, 1), columns::sha256(rows, 3));
    // Cleared first, so a null column or a digest that is not 16 bytes long ends as no MD5.
    metadata.md5.reset();
    if (!rows.isNull(2))
    {
        const std::string md5 = rows.getString(2);
        if (md5.size() == 16)
        {
            std::array<std::uint8_t, 16> value{};
            std::copy(md5.begin(), md5.end(), value.begin());
            metadata.md5 = value;
        }
    }
    if (const auto size = columns::optionalInt64(rows, 4))
        metadata.fileSize = static_cast<std::uint64_t>(*size);
    // Gathers the version texts and the emulation status, which do not go into the record
    // directly. It has to be complete before fromStored combines it with the module flags at the
    // end.
    PEMetadata stored;
    stored.fileVersionInfo.companyName = columns::optionalText(rows, 5);
    stored.fileVersionInfo.fileDescription = columns::optionalText(rows, 6);
    stored.fileVersionInfo.productName = columns::optionalText(rows, 7);
    stored.fileVersionInfo.fileVersion = columns::optionalText(rows, 8);
    stored.fileVersionInfo.productVersion = columns::optionalText(rows, 9);
    stored.fileVersionInfo.internalName = columns::optionalText(rows, 10);
    stored.fileVersionInfo.originalFileName = columns::optionalText(rows, 11);
    metadata.signerName = columns::optionalText(rows, 12);
    if (!rows.isNull(13))
        metadata.signatureType = rows.getInt32(13);
    metadata.packerName = columns::optionalText(rows, 14);
    metadata.sfxName = columns::optionalText(rows, 15);
    if (!rows.isNull(16))
        stored.emulationStatus = rows.getUInt32(16);
    if (!rows.isNull(17))
        metadata.whitelistType = rows.getUInt32(17);
    metadata.lastNearMissReport = columns::time(rows, 18);
    // A stored time of zero counts as no report, the same as a null column.
    if (metadata.lastNearMissReport && metadata.lastNearMissReport->time_since_epoch().count() == 0)
        metadata.lastNearMissReport.reset();
    if (!rows.isNull(19))
        metadata.foreskScore = rows.getUInt32(19);
    // Stays optional so that a null column remains distinct from flags of 0, both in the record
    // and in fromStored.
    std::optional<std::uint32_t> moduleFlags;
    if (!rows.isNull(20))
        moduleFlags = rows.getUInt32(20);
    metadata.moduleFlags = moduleFlags;
    metadata.moduleTypeMetadata = ModuleTypeMetadata::fromStored(stored, moduleFlags);
}

}  // namespace da
