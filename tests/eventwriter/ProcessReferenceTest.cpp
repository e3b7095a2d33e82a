#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EventReferencesDb.h"
#include "common/utils/ITimeSource.h"
#include "db/bulk/BulkLoadFile.h"
#include "events/model/ProcessInfo.h"
#include "eventwriter/ExistingModuleReference.h"
#include "eventwriter/ExistingPathTokenReference.h"
#include "eventwriter/ExistingProcessReference.h"
#include "eventwriter/ExistingUserReference.h"
#include "eventwriter/NewProcessReference.h"
#include "eventwriter/ParentProcessReference.h"
#include "eventwriter/ProcessCache.h"
#include "eventwriter/SqlWriterError.h"
#include "eventwriter/UserReference.h"

using events::ProcessInfo;

namespace
{

using ProcessReferenceDb = vqtest::EventReferencesDb;

utils::TimePoint processReferenceTime(std::int64_t seconds)
{
    return utils::TimePoint(utils::Ticks(seconds * utils::kTicksPerSecond));
}

std::shared_ptr<eventwriter::NewProcessReference> processReferenceNew(std::shared_ptr<ProcessReference> parent,
                                                                      std::u16string commandLine)
{
    auto module = std::make_shared<eventwriter::ExistingModuleReference>(55, utils::UniqueModuleIdentifier());
    auto owner = std::make_shared<eventwriter::ExistingUserReference>(12, u"alice", u"");
    eventwriter::PathTokens image{3, std::make_shared<eventwriter::ExistingPathTokenReference>(21),
                                  std::make_shared<eventwriter::ExistingPathTokenReference>(22)};
    eventwriter::PathTokens current{4, std::make_shared<eventwriter::ExistingPathTokenReference>(23), nullptr};
    std::array<std::uint8_t, 16> uuid{};
    uuid.fill(0xAA);
    return std::make_shared<eventwriter::NewProcessReference>(
        std::move(parent), module, processReferenceTime(1714571109), 4321, image, owner,
        std::make_shared<const std::u16string>(std::move(commandLine)), current, std::uint32_t{8192},
        processReferenceTime(1714571000), eventwriter::PathTokens{}, uuid, std::uint64_t{999}, false, 0);
}

TEST(ProcessReference, UseReachesAncestorsUpToTheStoredParent)
{
    auto stored = std::make_shared<eventwriter::ParentProcessReference>(5);
    auto existing = std::make_shared<eventwriter::ExistingProcessReference>(6, 0, 1, stored, nullptr);
    auto child = processReferenceNew(existing, u"a");
    auto grandchild = processReferenceNew(child, u"b");
    EXPECT_EQ(child->getDepth(), 2);
    EXPECT_EQ(grandchild->getDepth(), 3);
    EXPECT_FALSE(child->isUsed());
    grandchild->markUsedWithAncestors();
    EXPECT_TRUE(grandchild->isUsed());
    EXPECT_TRUE(child->isUsed());
    EXPECT_TRUE(existing->isUsed());
    EXPECT_EQ(stored->getParent(), nullptr);
    EXPECT_EQ(eventwriter::noProcessReference()->getId(), -1);
    EXPECT_EQ(eventwriter::noProcessReference().get(), eventwriter::noProcessReference().get());
}

TEST_F(ProcessReferenceDb, CommandLinesAreStoredOnceAndLongOnesCut)
{
    eventwriter::ProcessCache cache(1'000'000, 1'000'000,
                                    eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    auto first = processReferenceNew(nullptr, u"cmd.exe /c \"echo \U0001F600\"");
    const std::int64_t id = first->getCommandLineId(*connection, *catalogue, cache);
    EXPECT_GT(id, 0);
    // Another process with the same line finds it in the cache; a new cache finds it in the table.
    EXPECT_EQ(processReferenceNew(nullptr, u"cmd.exe /c \"echo \U0001F600\"")
                  ->getCommandLineId(*connection, *catalogue, cache),
              id);
    eventwriter::ProcessCache fresh(1'000'000, 1'000'000,
                                    eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    EXPECT_EQ(processReferenceNew(nullptr, u"cmd.exe /c \"echo \U0001F600\"")
                  ->getCommandLineId(*connection, *catalogue, fresh),
              id);
    EXPECT_EQ(single("SELECT COUNT(*) FROM processes_command_lines"), "1");

    std::u16string longLine(16383, u'x');
    longLine += u"\U0001F600";
    auto cut = processReferenceNew(nullptr, longLine);
    const std::int64_t cutId = cut->getCommandLineId(*connection, *catalogue, cache);
    EXPECT_EQ(single("SELECT CHAR_LENGTH(cmdLineData) FROM processes_command_lines WHERE cmdLineId = " +
                     std::to_string(cutId)),
              "16383");
    auto exact = processReferenceNew(nullptr, std::u16string(16385, u'y'));
    const std::int64_t exactId = exact->getCommandLineId(*connection, *catalogue, cache);
    EXPECT_EQ(single("SELECT CHAR_LENGTH(cmdLineData) FROM processes_command_lines WHERE cmdLineId = " +
                     std::to_string(exactId)),
              "16384");
}

TEST_F(ProcessReferenceDb, ABulkRowLoadsIntoTheProcessesTable)
{
    eventwriter::ProcessCache cache(1'000'000, 1'000'000,
                                    eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    auto parent = std::make_shared<eventwriter::ParentProcessReference>(10000000001);
    auto process = processReferenceNew(parent, u"app.exe --flag");
    process->id = 10000000002;
    process->flags = ProcessReference::kFlagScriptHost | ProcessReference::kFlagInfoMarker;
    std::int64_t toldId = 0;
    utils::TimePoint toldTime{};
    dbc::BulkLoadFile file(*catalogue, nullptr);
    file.write([&](dbc::SqlBulkSerializer* serializer) {
        process->writeBulkRow(*serializer, *connection, *catalogue, cache, 7,
                              [&](std::int64_t id, utils::TimePoint time) {
                                  toldId = id;
                                  toldTime = time;
                              });
        return true;
    });
    file.loadIntoTable(connection.get(), "processes", eventwriter::NewProcessReference::bulkColumns());
    EXPECT_GT(toldId, 0);
    EXPECT_EQ(toldTime, processReferenceTime(1714571109));
    EXPECT_EQ(single("SELECT CONCAT_WS('|', systemPid, moduleId, clientId, start, IFNULL(stop, 'none'), parentId, "
                     "ownerId, flags, fileId, dirId, mountPoint, status, depth, cmdLineId, p_last_used, "
                     "currDirMountPoint, currDirId, integrityLevel, IFNULL(lnkFileId, 'none'), lnkMountPoint, "
                     "HEX(processUuid), logonId) FROM processes WHERE processId = 10000000002"),
              "4321|55|7|2024-05-01 13:43:20|none|10000000001|12|5|22|21|3|0|1|" + std::to_string(toldId) +
                  "|2024-05-01|4|23|8192|none|0|" + std::string(32, 'A') + "|999");

    process->markStored();
    EXPECT_TRUE(process->isStored());
    EXPECT_EQ(process->details(), nullptr);
}

TEST_F(ProcessReferenceDb, AStoredProcessIsFoundByUuidOrByNumber)
{
    run(*connection,
        "INSERT INTO processes (systemPid, moduleId, clientId, start, stop, realStop, parentId, ownerId, flags, "
        "depth, cmdLineId, p_last_used, processId, processUuid) VALUES "
        "(100, 55, 7, '2024-05-01 13:43:20', NULL, NULL, 10000000001, 1, 2, 3, 1, '2024-05-01', 10000000010, "
        "UNHEX('0102030405060708090A0B0C0D0E0F10')), "
        "(200, 55, 7, '2024-05-01 13:43:20', '2024-05-01 14:00:00', 1, NULL, 1, 0, 1, 1, '2024-05-01', "
        "10000000011, NULL)");
    ProcessInfo info;
    info.pid = 100;
    info.startTime = processReferenceTime(1714570999) + utils::Ticks(5'000'000);
    boost::uuids::uuid uuid{};
    for (std::size_t i = 0; i < 16; ++i)
        uuid.data[i] = static_cast<std::uint8_t>(i + 1);
    info.uuid = uuid;
    auto row = ProcessReference::findStored(*connection, *catalogue, info, 7, 55);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->id, 10000000010);
    EXPECT_EQ(row->parentId, 10000000001);
    EXPECT_EQ(row->depth, 3);
    EXPECT_FALSE(row->ended);
    EXPECT_EQ(row->flags, 2);
    EXPECT_FALSE(row->hasStoredEnd);
    auto reference = eventwriter::ExistingProcessReference::fromStoredRow(*row, nullptr);
    EXPECT_EQ(reference->getParent()->getId(), 10000000001);
    EXPECT_EQ(reference->getDepth(), 3);

    // A UUID of zeros is looked up as NULL, then the process is found by its number.
    ProcessInfo ended;
    ended.pid = 200;
    ended.startTime = processReferenceTime(1714571000);
    ended.uuid = boost::uuids::uuid{};
    auto endedRow = ProcessReference::findStored(*connection, *catalogue, ended, 7, 55);
    ASSERT_TRUE(endedRow.has_value());
    EXPECT_EQ(endedRow->id, 10000000011);
    EXPECT_TRUE(endedRow->ended);
    EXPECT_TRUE(endedRow->hasStoredEnd);
    EXPECT_EQ(endedRow->parentId, -1);

    ended.pid = 201;
    EXPECT_FALSE(ProcessReference::findStored(*connection, *catalogue, ended, 7, 55).has_value());
    EXPECT_FALSE(ProcessReference::findStored(*connection, *catalogue, info, 8, 55).has_value());
}

}  // namespace
