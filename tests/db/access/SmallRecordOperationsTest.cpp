#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "db/access/AlarmResolution.h"
#include "db/access/ModuleRecordMerge.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/bulk/MicrosoftSQLBulkSerializer.h"
#include "db/bulk/MySQLBulkSerializer.h"

namespace
{

utils::UniqueModuleIdentifier::Sha1Digest sha1Of(std::uint8_t fill)
{
    utils::UniqueModuleIdentifier::Sha1Digest digest{};
    digest.fill(fill);
    return digest;
}

utils::UniqueModuleIdentifier::Sha256Digest sha256Of(std::uint8_t fill)
{
    utils::UniqueModuleIdentifier::Sha256Digest digest{};
    digest.fill(fill);
    return digest;
}

TEST(SmallRecordOperationsTest, MissingDigestsAreFilledFromTheSource)
{
    const utils::UniqueModuleIdentifier both(sha1Of(1), sha256Of(2));
    utils::UniqueModuleIdentifier full(sha1Of(7), sha256Of(8));
    EXPECT_FALSE(da::fillMissingDigests(both, full));
    EXPECT_EQ(full, utils::UniqueModuleIdentifier(sha1Of(7), sha256Of(8)));

    utils::UniqueModuleIdentifier empty;
    EXPECT_TRUE(da::fillMissingDigests(utils::UniqueModuleIdentifier(std::nullopt, sha256Of(2)), empty));
    EXPECT_FALSE(empty.sha1);
    EXPECT_EQ(empty.sha256, sha256Of(2));

    utils::UniqueModuleIdentifier onlySha1(sha1Of(7), std::nullopt);
    EXPECT_TRUE(da::fillMissingDigests(both, onlySha1));
    EXPECT_EQ(onlySha1, utils::UniqueModuleIdentifier(sha1Of(7), sha256Of(2)));
    EXPECT_FALSE(da::fillMissingDigests(utils::UniqueModuleIdentifier(), onlySha1));
}

TEST(SmallRecordOperationsTest, NameAndSetRecordsCompareWhole)
{
    using Info = da::MachoFileSignatureInfo;
    const Info named{u"team", {u"a", u"b"}};
    struct Case
    {
        std::optional<Info> a;
        std::optional<Info> b;
        bool equal;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, true},
        {named, std::nullopt, false},
        {std::nullopt, named, false},
        {named, named, true},
        {named, Info{u"Team", {u"a", u"b"}}, false},
        {named, Info{std::nullopt, {u"a", u"b"}}, false},
        {Info{std::nullopt, {}}, Info{std::nullopt, {}}, true},
        {named, Info{u"team", {u"a"}}, false},
        {named, Info{u"team", {u"a", u"c"}}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(da::equalsNameAndSet(cases[i].a, cases[i].b), cases[i].equal) << i;
}

std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(SmallRecordOperationsTest, AlarmResolutionRowsInBothBulkForms)
{
    const auto directory =
        dbc::BulkLoadFile::privateDirectory(std::filesystem::temp_directory_path() / "vq-alarm-resolution-tests");
    ASSERT_FALSE(directory.empty());
    const auto writer = da::makeAlarmResolutionRowWriter(
        {{17, true, 5, std::nullopt}, {-3, false, 0, boost::uuids::uuid{{1, 2, 3}}}, {70000, true, 2, std::nullopt}});

    dbc::MySQLBulkSerializer text;
    ASSERT_TRUE(text.openFile(directory));
    EXPECT_TRUE(writer(&text));
    ASSERT_TRUE(text.closeFile());
    EXPECT_EQ(contents(text.path()), "17\t1\t5\n-3\t0\t0\n70000\t1\t2\n");

    dbc::MicrosoftSQLBulkSerializer native;
    ASSERT_TRUE(native.openFile(directory));
    EXPECT_TRUE(writer(&native));
    ASSERT_TRUE(native.closeFile());
    // Id as 4 bytes without a prefix; flag and code as one byte after a one-byte length.
    EXPECT_EQ(contents(native.path()), std::string("\x11\x00\x00\x00\x01\x01\x01\x05"
                                                   "\xfd\xff\xff\xff\x01\x00\x01\x00"
                                                   "\x70\x11\x01\x00\x01\x01\x01\x02",
                                                   24));
    std::filesystem::remove(text.path());
    std::filesystem::remove(native.path());
}

}  // namespace
