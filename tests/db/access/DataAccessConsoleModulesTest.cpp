// What the console reads and changes about one module: its safe flag's targets, its origins as seen on
// chosen computers, its type flags, and the computer of a process.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/access/IModuleDetailsData.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/ModuleFileFacts.h"
#include "db/access/ModuleInformationRecords.h"
#include "db/access/ModuleOrigins.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// Every test begins with these six tables empty, so an assertion may list a whole table and expect
// just the rows the test itself inserted.
class ConsoleModulesData : public DataAccessTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs before the deletes, so rows it may put into these tables are gone
        // too when the test inserts its own.
        DataAccessTest::SetUp();
        query("DELETE FROM object_targets; DELETE FROM modules; DELETE FROM module_origin_urls;"
              "DELETE FROM module_origin_emails; DELETE FROM module_origin_executables; DELETE FROM processes;");
    }
};

TEST_F(ConsoleModulesData, SafeFlagTargetsAreReplacedWithoutTouchingOtherObjects)
{
    // The two neighbours each differ from the changed object in one key part: (8, 5) in the type
    // and (0, 6) in the id. A delete that forgot either condition would remove one of them.
    query("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (0, 5, 1), (0, 5, 2), (8, 5, 3), "
          "(0, 6, 1)");
    const auto data = make();
    // The object goes from groups {1, 2} to {2, 4}: 1 has to go, 2 has to remain once and not
    // twice, and 4 has to come in.
    data.area<da::IModuleDetailsData>()->updateTargetsForModuleSafeFlag(5, {2, 4});
    // ORDER BY 1, 2, 3 sorts by the selected columns in turn, which makes the text comparable.
    // query() gives tabs between columns and a newline after each row.
    EXPECT_EQ(query("SELECT object_type, object_id, group_id FROM object_targets ORDER BY 1, 2, 3"),
              "0\t5\t2\n0\t5\t4\n0\t6\t1\n8\t5\t3\n");
    // An empty list is a real value that clears the targets, not a request to leave them as they
    // are.
    data.area<da::IModuleDetailsData>()->updateTargetsForModuleSafeFlag(5, {});
    EXPECT_EQ(query("SELECT COUNT(*) FROM object_targets WHERE object_type = 0 AND object_id = 5"), "0\n");
}

TEST_F(ConsoleModulesData, OriginsKeepToTheGivenComputersAndListEachOnce)
{
    // Module 2 is the one asked about, and module 1 serves only as the executable it came from.
    // Computer 7 has a URL and a mail of its own, while 6 and 8 share theirs, with 6 even holding
    // the same URL twice.
    query("INSERT INTO modules (moduleId, sha1) VALUES (1, UNHEX('00112233445566778899AABBCCDDEEFF00112233')), "
          "(2, NULL);"
          "INSERT INTO module_origin_urls (moduleId, clientId, url) VALUES (2, 6, 'http://a'), (2, 7, 'http://b'), "
          "(2, 6, 'http://a'), (2, 8, 'http://a');"
          "INSERT INTO module_origin_emails (moduleId, clientId, sender, receiver, subject, receivedAt) VALUES "
          "(2, 6, 's', 'r', 'x', NULL), (2, 8, 's', 'r', 'x', NULL), (2, 7, 's', 'r', 'hidden', NULL);"
          "INSERT INTO module_origin_executables (moduleId, clientId, originModuleId) VALUES (2, 6, 1), (2, 8, 1)");
    const auto data = make();
    const da::ModuleOrigins origins = data.area<da::IModuleDetailsData>()->getModuleOrigins(2, {6, 8});
    EXPECT_EQ(origins.originUrls, (std::vector<std::string>{"http://a"}));
    // The size checks are ASSERTs because the lines after them index element 0, which would be out
    // of bounds in an empty vector.
    ASSERT_EQ(origins.originEmails.size(), 1u);
    EXPECT_EQ(origins.originEmails[0].subject, "x");
    // The NULL in receivedAt has to arrive as an unset value and not as some default date.
    EXPECT_FALSE(origins.originEmails[0].received);
    ASSERT_EQ(origins.originExecutables.size(), 1u);
    EXPECT_EQ(origins.originExecutables[0].moduleId, 1);
    // The digests belong to the origin, module 1, and not to module 2, whose sha1 is NULL. Only a
    // SHA-1 was stored for module 1, so the SHA-256 stays unset.
    EXPECT_TRUE(origins.originExecutables[0].hash.sha1);
    EXPECT_FALSE(origins.originExecutables[0].hash.sha256);

    // No computer: nothing.
    const da::ModuleOrigins none = data.area<da::IModuleDetailsData>()->getModuleOrigins(2, {});
    EXPECT_TRUE(none.originUrls.empty());
    EXPECT_TRUE(none.originExecutables.empty());
}

TEST_F(ConsoleModulesData, TypeFlagsAndTheComputerOfAProcess)
{
    // Three cases are prepared for the flags: a value (module 1), a NULL (module 2) and no row at
    // all (module 3). The processId 10000000001 is larger than 32 bits can hold, so a look-up that
    // cut it down would miss the row.
    query("INSERT INTO modules (moduleId, module_type_flags) VALUES (1, 4), (2, NULL);"
          "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, processId) "
          "VALUES (1, 1, 42, '2026-12-01', 0, 1, '2026-12-01', 10000000001)");
    const auto data = make();
    const auto flagged = data.area<da::IModuleDetailsData>()->getModuleTypeFlags(1);
    ASSERT_TRUE(flagged);
    EXPECT_EQ(flagged->flags, 4u);
    // The answer has two levels: the outer one says whether the module exists, the inner one
    // whether its flags are known. A NULL column therefore gives a set record with unset flags.
    const auto unflagged = data.area<da::IModuleDetailsData>()->getModuleTypeFlags(2);
    ASSERT_TRUE(unflagged);
    EXPECT_FALSE(unflagged->flags);
    // Without a row the outer value itself is unset, which keeps an unknown module apart from one
    // with NULL flags.
    EXPECT_FALSE(data.area<da::IModuleDetailsData>()->getModuleTypeFlags(3));

    EXPECT_EQ(data.area<da::IModuleDetailsData>()->getComputerIdForProcess(10000000001), 42);
    EXPECT_FALSE(data.area<da::IModuleDetailsData>()->getComputerIdForProcess(99));
}

}  // namespace

namespace
{

// A SHA-1 or SHA-256 in hexadecimal whose first byte is `n`, the rest a fixed pattern.
std::string cachedDataHex(int n, std::size_t bytes)
{
    // The value n has to lie between 0 and 255: 256 would print three digits and shift all that
    // follow. For n = 1 and 20 bytes the text begins 01 0A 11, since 1 * 7 + 3 = 10 and 2 * 7 + 3
    // = 17, and has 40 digits.
    std::string text = fmt::format("{:02X}", n);
    for (std::size_t i = 1; i < bytes; ++i)
        text += fmt::format("{:02X}", (i * 7 + 3) % 256);
    return text;
}

// Builds an identifier with either digest, both or none; an argument left out keeps its digest
// unset. Each digest is parsed on its own and only the matching member is taken over, so the two
// can come from different rows.
utils::UniqueModuleIdentifier cachedDataIdentifier(std::optional<int> sha1, std::optional<int> sha256)
{
    utils::UniqueModuleIdentifier identifier;
    if (sha1)
        identifier.sha1 = utils::UniqueModuleIdentifier::fromHexString(cachedDataHex(*sha1, 20)).sha1;
    if (sha256)
        identifier.sha256 = utils::UniqueModuleIdentifier::fromHexString(cachedDataHex(*sha256, 32)).sha256;
    return identifier;
}

// What a read record says, as one text: two reads agree when their texts do.
std::string cachedDataText(const da::StoredModuleMetadata& record)
{
    // The first byte is enough to tell the digests apart, because cachedDataHex varies only that
    // one. A missing number prints as 0, so unset and zero look the same in this text.
    std::string text =
        fmt::format("sha1 {} sha256 {} size {} flags {} score {} versions {}/{}",
                    record.identifier.sha1 ? fmt::format("{:02X}", (*record.identifier.sha1)[0]) : "-",
                    record.identifier.sha256 ? fmt::format("{:02X}", (*record.identifier.sha256)[0]) : "-",
                    record.fileSize.value_or(0), record.moduleFlags.value_or(0), record.score.value_or(0),
                    record.metadataVersion, record.repunetVersion);
    for (const auto& part : record.texts)
        text += " [" + part.value_or("-") + "]";
    text += " signer " + record.signerName.value_or("-");
    // This part is added only when the record has it, so two reads that differ merely in its
    // presence give different texts.
    if (record.repunet)
        text += fmt::format(" reputation {} volume {}", record.repunet->reputation.value_or(0),
                            record.repunet->volume.value_or(0));
    return text;
}

// The modules table is emptied before each test, which leaves all ids and digests free for
// addModule.
class ModuleCachedData : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM modules");
    }

    // One module row; a missing digest stays NULL.
    static void addModule(int id, std::optional<int> sha1, std::optional<int> sha256, int size,
                          const std::string& company)
    {
        // The other columns are computed from the id so that rows mixed up by a batch show in the
        // text: id 10 gets score 3, metadata version 30, a ciTime, reputation 0 and volume 110.
        // Odd ids get no ciTime. The company goes into the statement between quotes unescaped, so
        // it must hold no apostrophe.
        query(fmt::format("INSERT INTO modules (moduleId, sha1, sha256, fileSize, companyName, moduleScore, "
                          "metadataVersion, ciTime, ciReputation, ciVolume) VALUES ({}, {}, {}, {}, '{}', {}, {}, "
                          "{}, {}, {})",
                          id, sha1 ? "UNHEX('" + cachedDataHex(*sha1, 20) + "')" : std::string("NULL"),
                          sha256 ? "UNHEX('" + cachedDataHex(*sha256, 32) + "')" : std::string("NULL"), size, company,
                          id % 7, id * 3, id % 2 == 0 ? "UTC_TIMESTAMP()" : "NULL", id % 5, id * 11));
    }
};

// A batch answers what one look-up at a time answers, in the order asked and without the unknown ones:
// modules known by one digest or both, digests of two rows (the row with the SHA-1 wins), identifiers
// without digests, repeats, and more identifiers than one statement takes.
TEST_F(ModuleCachedData, ABatchAnswersWhatOneLookUpAtATimeAnswersInTheOrderAsked)
{
    // By convention a row's SHA-1 starts with its id and its SHA-256 with 100 + id. The ids stay
    // below 100, so no first byte occurs in both kinds.
    addModule(1, 1, 101, 1000, "both digests");
    addModule(2, 2, std::nullopt, 2000, "only a sha1");
    addModule(3, std::nullopt, 103, 3000, "only a sha256");
    addModule(4, 4, 104, 4000, "found by its sha1");
    addModule(5, 5, 105, 5000, "found by its sha256");
    for (int id = 10; id < 80; ++id)
        addModule(id, id, 100 + id, id * 10, fmt::format("bulk {}", id));

    const std::vector<utils::UniqueModuleIdentifier> small = {
        cachedDataIdentifier(1, 101),
        cachedDataIdentifier(2, std::nullopt),
        cachedDataIdentifier(99, std::nullopt),  // unknown
        cachedDataIdentifier(std::nullopt, 103),
        cachedDataIdentifier(4, 105),             // the SHA-1 of one row, the SHA-256 of another
        cachedDataIdentifier(std::nullopt, 105),  // that other row
        cachedDataIdentifier(std::nullopt, 1),    // a digest of the other kind: unknown
        utils::UniqueModuleIdentifier(),          // no digests
        cachedDataIdentifier(1, 101),             // a repeat
        cachedDataIdentifier(2, 250),             // the SHA-256 is unknown, the SHA-1 is not
    };
    // These 75 identifiers run from 79 down to 5, against the order of insertion, so an answer in
    // table order would fail. The eight multiples of 9 ask for the unknown 250 and ids 6, 7 and 8
    // were never added, which leaves 64 answers.
    std::vector<utils::UniqueModuleIdentifier> large;
    for (int id = 79; id >= 5; --id)
        large.push_back(id % 9 == 0 ? cachedDataIdentifier(250, std::nullopt) : cachedDataIdentifier(id, 100 + id));

    auto access = make();
    // Pointers let one loop body run over both lists without copying them.
    const std::vector<const std::vector<utils::UniqueModuleIdentifier>*> lists = {&small, &large};
    for (const auto* asked : lists)
    {
        std::vector<std::string> expected;
        // The single look-up returns nothing for an unknown identifier, and skipping it here gives
        // the gapless list that the batch must produce.
        for (const auto& identifier : *asked)
            if (const auto one = access.area<da::IModuleInformationData>()->getModuleMetadata(identifier))
                expected.push_back(cachedDataText(*one));
        std::vector<std::string> batch;
        for (const auto& found : access.area<da::IModuleInformationData>()->getModuleCachedData(*asked))
            batch.push_back(cachedDataText(found.metadata));
        // Comparing whole vectors checks the content, the order and the number of answers at once.
        EXPECT_EQ(batch, expected);
    }

    // The loop above only shows that both ways agree with each other, so here the rows are named
    // outright. Of ten identifiers three find nothing, and (4, 105) gives row 4 although its
    // SHA-256 belongs to row 5.
    std::vector<std::string> companies;
    for (const auto& found : access.area<da::IModuleInformationData>()->getModuleCachedData(small))
        companies.push_back(found.metadata.texts[0].value_or("-"));
    EXPECT_EQ(companies, (std::vector<std::string>{"both digests", "only a sha1", "only a sha256", "found by its sha1",
                                                   "found by its sha256", "both digests", "only a sha1"}));
    // With nothing to look up, because the list is empty or its sole identifier has no digest, the
    // answer is empty and not an error.
    EXPECT_TRUE(access.area<da::IModuleInformationData>()->getModuleCachedData({}).empty());
    EXPECT_TRUE(
        access.area<da::IModuleInformationData>()->getModuleCachedData({utils::UniqueModuleIdentifier()}).empty());
}

}  // namespace
