#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "EventReferencesDb.h"
#include "events/model/PrefixedPath.h"
#include "eventwriter/ExistingPathTokenReference.h"
#include "eventwriter/NewPathTokenReference.h"
#include "eventwriter/PathTokenReference.h"
#include "eventwriter/PathTokens.h"
#include "eventwriter/SqlWriterError.h"

using events::PrefixedPath;

namespace
{

using PathTokenReferenceDb = vqtest::EventReferencesDb;

TEST_F(PathTokenReferenceDb, ANewTokenIsInsertedOnceAndFoundAfterwards)
{
    for (const bool isFile : {true, false})
    {
        const std::u16string name = isFile ? u"Cmd.EXE" : u"windows\\system32\\";
        auto created = eventwriter::PathTokenReference::find(*connection, *catalogue, name, isFile);
        ASSERT_NE(dynamic_cast<eventwriter::NewPathTokenReference*>(created.get()), nullptr);
        EXPECT_EQ(created->getId(), -1);
        created->save(*connection, *catalogue);
        const std::int32_t id = created->getId();
        EXPECT_GT(id, 0);
        // A second save of a saved token does nothing.
        created->save(*connection, *catalogue);
        EXPECT_EQ(created->getId(), id);

        auto found = eventwriter::PathTokenReference::find(*connection, *catalogue, name, isFile);
        ASSERT_NE(dynamic_cast<eventwriter::ExistingPathTokenReference*>(found.get()), nullptr);
        EXPECT_EQ(found->getId(), id);
        found->forgetId();
        EXPECT_EQ(found->getId(), id);
    }
    EXPECT_EQ(single("SELECT COUNT(*) FROM modules_file"), "1");
    EXPECT_EQ(single("SELECT COUNT(*) FROM modules_directory"), "1");
    // Case matters: a name differing only in case is another row.
    auto other = eventwriter::PathTokenReference::find(*connection, *catalogue, u"cmd.exe", true);
    EXPECT_EQ(other->getId(), -1);
}

TEST_F(PathTokenReferenceDb, NamesUpToTheirColumnWidthsAreAcceptedAndLongerOnesRefused)
{
    const std::u16string file260(260, u'f');
    const std::u16string directory330(330, u'd');
    eventwriter::NewPathTokenReference file(file260, true);
    eventwriter::NewPathTokenReference directory(directory330, false);
    file.save(*connection, *catalogue);
    directory.save(*connection, *catalogue);
    EXPECT_EQ(single("SELECT CHAR_LENGTH(mfName) FROM modules_file"), "260");
    EXPECT_EQ(single("SELECT CHAR_LENGTH(mdName) FROM modules_directory"), "330");

    try
    {
        eventwriter::NewPathTokenReference tooLong(std::u16string(261, u'f'), true);
        FAIL() << "a file name of 261 units was accepted";
    }
    catch (const eventwriter::SqlWriterError& e)
    {
        EXPECT_EQ(
            std::string(e.what()).rfind("Exceeded db column length for file token: '" + std::string(261, 'f') + "'", 0),
            0u);
    }
    try
    {
        eventwriter::NewPathTokenReference tooLong(std::u16string(331, u'd'), false);
        FAIL() << "a directory of 331 units was accepted";
    }
    catch (const eventwriter::SqlWriterError& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("Exceeded db column length for directory token: '", 0), 0u);
    }
}

TEST_F(PathTokenReferenceDb, TheSecondWriterOfANameReadsTheFirstsId)
{
    auto other = newConnection();
    eventwriter::NewPathTokenReference first(u"shared.dll", true);
    eventwriter::NewPathTokenReference second(u"shared.dll", true);
    first.save(*connection, *catalogue);
    second.save(*other, *catalogue);
    EXPECT_GT(first.getId(), 0);
    EXPECT_EQ(second.getId(), first.getId());
}

TEST_F(PathTokenReferenceDb, WritersRacingForOneNameAllGetOneId)
{
    constexpr int kWriters = 6;
    std::vector<dbc::ConnectionPtr> connections;
    for (int i = 0; i < kWriters; ++i)
        connections.push_back(newConnection());
    std::vector<std::int32_t> ids(kWriters, -1);
    std::vector<std::string> errors(kWriters);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i)
        threads.emplace_back([&, i] {
            try
            {
                eventwriter::NewPathTokenReference token(u"raced\\dir\\", false);
                token.save(*connections[i], *catalogue);
                ids[i] = token.getId();
            }
            catch (const std::exception& e)
            {
                errors[i] = e.what();
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < kWriters; ++i)
    {
        EXPECT_EQ(errors[i], "");
        EXPECT_EQ(ids[i], ids[0]);
    }
    EXPECT_GT(ids[0], 0);
    EXPECT_EQ(single("SELECT COUNT(*) FROM modules_directory"), "1");
}

TEST_F(PathTokenReferenceDb, ARolledBackInsertIsForgottenAndInsertedAgain)
{
    eventwriter::NewPathTokenReference token(u"rolled.exe", true);
    run(*connection, "START TRANSACTION");
    token.save(*connection, *catalogue);
    EXPECT_GT(token.getId(), 0);
    run(*connection, "ROLLBACK");
    token.forgetId();
    EXPECT_EQ(token.getId(), -1);
    EXPECT_EQ(single("SELECT COUNT(*) FROM modules_file"), "0");
    token.save(*connection, *catalogue);
    EXPECT_EQ(single("SELECT mfId FROM modules_file WHERE mfName = 'rolled.exe'"), std::to_string(token.getId()));
}

TEST(PathTokens, SplitAPathIntoDirectoryAndFileName)
{
    const PrefixedPath path(0, u"windows\\system32\\cmd.exe");
    EXPECT_EQ(eventwriter::PathTokens::directoryPart(path), u"windows\\system32\\");
    EXPECT_EQ(eventwriter::PathTokens::fileNamePart(path), u"cmd.exe");
    const PrefixedPath bare(0, u"cmd.exe");
    EXPECT_EQ(eventwriter::PathTokens::directoryPart(bare), u"");
    EXPECT_EQ(eventwriter::PathTokens::fileNamePart(bare), u"cmd.exe");
}

}  // namespace
