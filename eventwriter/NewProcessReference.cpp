#include "eventwriter/NewProcessReference.h"

#include <memory>

#include "common/memory/LoggingMemoryResource.h"
#include "db/Connection.h"
#include "db/bulk/SqlBulkSerializer.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "eventwriter/ModuleReference.h"
#include "eventwriter/ProcessCache.h"
#include "eventwriter/SqlValueRenderer.h"
#include "eventwriter/SqlWriterError.h"
#include "eventwriter/UserReference.h"

namespace eventwriter
{

namespace
{

void newProcessWriteTokenId(dbc::SqlBulkSerializer& serializer, const std::shared_ptr<PathTokenReference>& token)
{
    if (token && token->getId() != -1)
        serializer.writeInt(token->getId(), 4, true);
    else
        serializer.writeNull(dbc::BulkColumnType_Int32);
}

}  // namespace

NewProcessReference::NewProcessReference(std::shared_ptr<ProcessReference> parent,
                                         std::shared_ptr<ModuleReference> module, utils::TimePoint eventTime,
                                         std::int64_t pid, PathTokens image, std::shared_ptr<UserReference> owner,
                                         CommandLineHandle commandLine, PathTokens currentDirectory,
                                         std::optional<std::uint32_t> integrityLevel, utils::TimePoint startTime,
                                         PathTokens linkFile, std::optional<std::array<std::uint8_t, 16>> uuid,
                                         std::optional<std::uint64_t> logonId, bool used, std::uint64_t sequence)
    : m_parent(std::move(parent)), m_module(std::move(module)), m_used(used), m_sequence(sequence)
{
    depth = (m_parent ? m_parent->getDepth() : 0) + 1;
    m_details = std::make_unique<NewProcessDetails>();
    m_details->eventTime = eventTime;
    m_details->pid = pid;
    m_details->image = std::move(image);
    m_details->owner = std::move(owner);
    m_details->commandLine = std::move(commandLine);
    m_details->currentDirectory = std::move(currentDirectory);
    m_details->integrityLevel = integrityLevel;
    m_details->startTime = startTime;
    m_details->linkFile = std::move(linkFile);
    m_details->uuid = uuid;
    m_details->logonId = logonId;
}

const std::string& NewProcessReference::bulkColumns()
{
    static const std::string columns =
        "systemPid,moduleId,clientId,start,stop,parentId,ownerId,flags,fileId,dirId,mountPoint,status,"
        "alarmsResolved,alarmsUnresolved,depth,cmdLineId,realStop,p_last_used,currDirMountPoint,currDirId,"
        "integrityLevel,processId,lnkFileId,lnkDirId,lnkMountPoint,processUuid,logonId";
    return columns;
}

void NewProcessReference::hideCommandLine()
{
    if (m_details)
        m_details->commandLine = std::make_shared<const std::u16string>();
}

void NewProcessReference::keepPendingRecords(const SqlEventRecords& queue, KeptEventRecords& store)
{
    // A stored process waits for nothing: its records were written with it.
    if (m_stored)
        return;
    for (auto& slot : m_pending)
    {
        if (!slot.queuePosition || slot.keptIndex || *slot.queuePosition >= queue.size())
            continue;
        store.push_back(queue[*slot.queuePosition]);
        slot.keptIndex = store.size() - 1;
    }
}

void NewProcessReference::adoptKeptRecords()
{
    for (auto& slot : m_pending)
    {
        // A position of the earlier worker's queue means nothing in the new one.
        slot.queuePosition = slot.keptIndex;
        slot.keptIndex.reset();
    }
}

std::int64_t NewProcessReference::getCommandLineId(dbc::Connection& connection,
                                                   const dbc::ISqlStatementsHandler& statements, ProcessCache& cache)
{
    if (!m_details)
        throwSqlWriterError("The command line of a stored process is no longer known");
    CommandLineHandle& commandLine = m_details->commandLine;
    if (!commandLine)
        commandLine = std::make_shared<const std::u16string>();
    if (commandLine->size() > sql_values::kCommandLineWidth)
        commandLine = std::make_shared<const std::u16string>(
            sql_values::truncatedKeepingPairs(*commandLine, sql_values::kCommandLineWidth));
    if (const auto known = cache.findCommandLineId(commandLine))
        return *known;

    auto insert = connection.prepareStatement(statements.getStatement(dbc::sqlStatement<"PROC_INSERT_CMDLINE">()));
    insert->setWString(0, *commandLine);
    sql_values::bindOptionalDateTime(*insert, 1, m_details->eventTime);
    insert->setInt64(2, 0);
    auto rows = insert->executeQuery();
    if (!rows || !rows->next())
        throwSqlWriterError("Failed to insert cmdline");
    const std::int64_t id = rows->getInt64(0);
    // The procedure's status result is read to its end before the connection runs anything else.
    while (rows->next())
    {
    }
    rows.reset();
    cache.storeCommandLineId(commandLine, id);
    return id;
}

void NewProcessReference::writeBulkRow(dbc::SqlBulkSerializer& serializer, dbc::Connection& connection,
                                       const dbc::ISqlStatementsHandler& statements, ProcessCache& cache,
                                       std::int32_t computerId, const LastUsedCommandLineSink& lastUsed)
{
    const std::int64_t commandLineId = getCommandLineId(connection, statements, cache);
    const NewProcessDetails& d = *m_details;
    if (lastUsed)
        lastUsed(commandLineId, d.eventTime);

    serializer.writeInt(static_cast<std::int64_t>(static_cast<std::uint32_t>(d.pid)), 4, false);
    serializer.writeInt(m_module ? m_module->getId() : -1, 8, false);
    serializer.writeInt(computerId, 4, false);
    serializer.setDateTime(d.startTime);
    serializer.writeDateTime(false);
    if (d.endTime)
    {
        serializer.setDateTime(*d.endTime);
        serializer.writeDateTime(false);
    }
    else
        serializer.writeNull(dbc::BulkColumnType_DateTime);
    if (m_parent && m_parent->getId() != -1)
        serializer.writeInt(m_parent->getId(), 8, true);
    else
        serializer.writeNull(dbc::BulkColumnType_Int64);
    serializer.writeInt(d.owner ? d.owner->id : -1, 4, false);
    serializer.writeInt(flags, 4, true);
    newProcessWriteTokenId(serializer, d.image.fileName);
    newProcessWriteTokenId(serializer, d.image.directory);
    serializer.writeInt(d.image.locationKind, 4, true);
    serializer.writeInt(0, 1, true);
    serializer.writeInt(0, 4, true);
    serializer.writeInt(0, 4, true);
    serializer.writeInt(depth, 4, true);
    serializer.writeInt(commandLineId, 8, false);
    serializer.writeInt(d.endFlag, 1, true);
    serializer.setDate(d.eventTime);
    serializer.writeDate(false);
    serializer.writeInt(d.currentDirectory.locationKind, 4, true);
    newProcessWriteTokenId(serializer, d.currentDirectory.directory);
    if (d.integrityLevel)
        serializer.writeInt(*d.integrityLevel, 4, true);
    else
        serializer.writeNull(dbc::BulkColumnType_Int32);
    serializer.writeInt(id, 8, false);
    newProcessWriteTokenId(serializer, d.linkFile.fileName);
    newProcessWriteTokenId(serializer, d.linkFile.directory);
    serializer.writeInt(d.linkFile.locationKind, 4, true);
    if (d.uuid)
        serializer.writeBytes(d.uuid->data(), d.uuid->size());
    else
        serializer.writeNull(dbc::BulkColumnType_Uuid);
    if (d.logonId)
        serializer.writeInt(static_cast<std::int64_t>(*d.logonId), 8, true);
    else
        serializer.writeNull(dbc::BulkColumnType_Int64);
    serializer.endRow();
}

void NewProcessReference::markStored()
{
    m_stored = true;
    m_details.reset();
}

}  // namespace eventwriter
