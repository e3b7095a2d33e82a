/*
 * Puts machine keys, a name with an optional UUID, through parsing, printing, comparing and
 * hashing, and checks how fmt prints UUIDs. Most tests walk a table of cases or compare literal
 * text. Parsing yields separate parts, from which a key is built; printing that key and parsing
 * the text again has to give an equal key. Equality and hash are tested together because an
 * unordered set needs both to agree. That test changes the process-wide character locale and puts
 * it back at its end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <unordered_set>

#include "common/identifiers/MachineKey.h"
#include "common/identifiers/UuidFormatter.h"
#include "common/utils/UuidText.h"

namespace
{

// Parsed outside the tests, so an exception here would end the program instead of failing one
// test. The sixteen bytes all differ, so a swapped byte order would show in the printed text.
const boost::uuids::uuid kUuid = utils::parseUuid("0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b");
const boost::uuids::uuid kOther = utils::parseUuid("ffffffff-0000-0000-0000-000000000001");

}  // namespace

TEST(MachineKey, ParseSplitsAtTheFirstSeparator)
{
    struct Case
    {
        std::u16string text;
        char16_t separator;
        std::optional<std::u16string> name;
        std::optional<boost::uuids::uuid> uuid;
    };
    // A missing part and an empty one differ: ":" gives no name, while "" has no separator and is
    // itself the name. In the DOMAIN row the first backslash ends the name, which leaves
    // "PC-1\{...}", and that is not a UUID.
    const Case cases[] = {
        {u"PC-1:0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b", u':', u"PC-1", kUuid},
        {u"PC-1:", u':', u"PC-1", std::nullopt},
        {u":0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b", u':', std::nullopt, kUuid},
        {u"PC-1:not-a-uuid", u':', u"PC-1", std::nullopt},
        {u"PC-1", u':', u"PC-1", std::nullopt},
        {u":", u':', std::nullopt, std::nullopt},
        {u"", u':', u"", std::nullopt},
        {u"PC-1:0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b:x", u':', u"PC-1", std::nullopt},  // rest is one UUID text
        {u"DOMAIN\\PC-1\\{0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b}", u'\\', u"DOMAIN", std::nullopt},
        {u"PC-1\\0123abcd456789ef0a1b2c3d4e5f6a7b", u'\\', u"PC-1", kUuid},
    };
    for (const Case& c : cases)
    {
        const utils::MachineKeyParts parts = utils::MachineKey::parse(c.text, c.separator);
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.uuid, c.uuid);
    }
}

// The separator appears when both parts are there, so a lone name or a lone UUID stands without
// it. An empty name counts as missing here.
TEST(MachineKey, ToStringLeavesOutMissingParts)
{
    EXPECT_EQ(utils::MachineKey(u"PC-1", kUuid).toString(), u"PC-1:0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b");
    EXPECT_EQ(utils::MachineKey(u"PC-1", kUuid).toString(u'\\'), u"PC-1\\0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b");
    EXPECT_EQ(utils::MachineKey(u"PC-1", {}).toString(), u"PC-1");
    EXPECT_EQ(utils::MachineKey(u"", kUuid).toString(), u"0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b");
    EXPECT_EQ(utils::MachineKey(u"", {}).toString(), u"");
    EXPECT_EQ(utils::MachineKey(u"PC-\u00e9", kUuid).toUtf8String(),
              "PC-\xc3\xa9:0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b");
    // Text written by toString reads back to an equal key.
    const utils::MachineKey key(u"PC-1", kUuid);
    EXPECT_EQ(utils::MachineKey(utils::MachineKey::parse(key.toString(), u':')), key);
}

TEST(MachineKey, EqualityAndHashAgree)
{
    // Copied into a string because the next setlocale call may overwrite the text the pointer
    // refers to. The checks below are non-fatal, so the restoring call at the end is still reached
    // after a failure.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8");

    struct Case
    {
        utils::MachineKey a;
        utils::MachineKey b;
        bool equal;
    };
    const Case cases[] = {
        {{u"WORKSTATION-7", {}}, {u"workstation-7", {}}, true},
        {{u"\u00c9TAGE", {}}, {u"\u00e9tage", {}}, true},  // case folding beyond ASCII
        {{u"A", kUuid}, {u"B", kUuid}, true},              // the UUID decides, not the name
        {{u"A", kUuid}, {u"A", {}}, false},
        {{u"A", {}}, {u"A", kUuid}, false},
        {{u"A", kUuid}, {u"A", kOther}, false},
        {{u"A", {}}, {u"AB", {}}, false},
        {{u"", {}}, {u"", {}}, true},
    };
    for (const Case& c : cases)
    {
        // Each pair is compared in both directions to catch an asymmetric operator. Hashes are
        // compared for equal pairs alone, since unequal keys may collide.
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.toUtf8String() << " / " << c.b.toUtf8String();
        EXPECT_EQ(c.b == c.a, c.equal);
        if (c.equal)
        {
            EXPECT_EQ(utils::MachineKey::hash(c.a), utils::MachineKey::hash(c.b));
        }
    }

    // Values from an independent computation (Python: FNV-1a over the lower-cased UTF-16LE bytes, and
    // the word mix over the UUID's little-endian 32-bit words).
    EXPECT_EQ(utils::MachineKey::hash({u"", {}}), 0xcbf29ce484222325ULL);
    EXPECT_EQ(utils::MachineKey::hash({u"WORKSTATION-7", {}}), 0xb0a2347df19a1a34ULL);
    // With a UUID present the name must stay out of the hash, as it stays out of equality.
    EXPECT_EQ(utils::MachineKey::hash({u"ignored", kUuid}), 0xe42920de07fc6d1bULL);

    // Five keys leave two entries: "PC" and "pc" fold together, and the three keys with kUuid are
    // one whatever their names.
    std::unordered_set<utils::MachineKey> set{{u"PC", {}}, {u"pc", {}}, {u"X", kUuid}, {u"Y", kUuid}, {u"PC", kUuid}};
    EXPECT_EQ(set.size(), 2u);

    std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(MachineKey, UuidsFormatAsTextInNarrowAndWideStrings)
{
    EXPECT_EQ(fmt::format("{}", kUuid), "0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b");
    EXPECT_EQ(fmt::format(u"<{}>", kUuid), u"<0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b>");
    // The text has 36 characters, so a width of 40 adds four fill characters and the width of 38
    // below adds two blanks.
    EXPECT_EQ(fmt::format(u"[{:*>40}]", kUuid), u"[****0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b]");
    EXPECT_EQ(fmt::format(u"{:.8}", kUuid), u"0123abcd");
    EXPECT_EQ(fmt::format("{:<38}|", boost::uuids::uuid{}), "00000000-0000-0000-0000-000000000000  |");
    const utils::uuidtags::TypedUuid<utils::uuidtags::SessionTag> session(kUuid);
    EXPECT_EQ(fmt::format(u"session {}", session), u"session 0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b");
}
