/*
 * Checks the verification of signed update messages from the raw streams up to the file verifier.
 * The fixture has a script make keys and messages once per suite and loads the root key into a
 * fresh key ring for each test. The verify helper then wraps a message in a memory stream and a
 * binary reader, passes both roots and limits to verifySignedMessage, and returns its status with
 * the place of the content. Later tests go through UpdateFileVerifier, which takes its roots from
 * a file, and through the signing script's own commands. The last test needs no keys and pins down
 * how the streams read, seek and fail.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "modules/updater/BinaryInputStream.h"
#include "modules/updater/MemoryInputStream.h"
#include "modules/updater/UpdateFileVerifier.h"
#include "modules/updater/pgp/KeyRing.h"
#include "modules/updater/pgp/SignedMessage.h"
#include "support/SharedTestFiles.h"
#include "support/TempDir.h"

namespace
{
using updater::BinaryInputStream;
using updater::MemoryInputStream;

// The name that verify() expects the signing key to be certified for, and the one the operators'
// test below certifies its key with.
constexpr std::string_view kUserId = "Korvan Update Signing Authority";

// A file that cannot be opened gives an empty vector and no error; the callers notice it later,
// when the empty data is refused or does not compare equal.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The status starts at -1 because 0 means verified: a result that was never filled in cannot pass
// for a good one.
struct Verification
{
    int status = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t keyTime = 0;
};

// Verifies a message held in memory. A minimum of 0 is passed on as null, which means no lower
// limit on the signing key's time, and skipFirst moves the stream forward before the verifier gets
// it.
Verification verify(const std::vector<std::uint8_t>& message, const pgp::KeyList& roots, std::uint64_t minimum,
                    bool withUserId = true, std::uint64_t skipFirst = 0)
{
    MemoryInputStream memory;
    // An empty message is already refused here, so a case whose file is missing fails at this line
    // as well as on its status.
    EXPECT_EQ(memory.open(message.data(), message.size()), 0);
    EXPECT_EQ(memory.seek(static_cast<std::int64_t>(skipFirst), 0), 0);
    BinaryInputStream in(&memory);
    // The user ID is a length and a pointer into kUserId, with no terminator counted; the constant
    // lasts for the whole program, so the pointer stays good during the call.
    const pgp::UserId userId{static_cast<std::uint32_t>(kUserId.size()),
                             reinterpret_cast<const std::uint8_t*>(kUserId.data())};
    Verification result;
    result.status =
        pgp::verifySignedMessage(&in, &roots, withUserId ? &userId : nullptr, minimum == 0 ? nullptr : &minimum,
                                 result.offset, result.length, result.keyTime);
    return result;
}

// The messages are made by the operators' signing script, with keys made for them: once for the build's tests (the
// DSA keys alone take seconds), and copied into each test's folder, where some tests add files of their own.
class SignedMessageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Held by pointer because the folder has to be made before the suite's first test and
        // removed after its last, not with each fixture object.
        s_folder = new vqtest::TempDir("vq-pgp");
        const std::string maker = VQ_SOURCE_DIR "/tests/modules/updater/make-signed-cases.py";
        const std::string script = VQ_SOURCE_DIR "/scripts/sign-update";
        const std::filesystem::path cases = vqtest::sharedTestFiles(
            "signed-cases", vqtest::sharedTestFilesSource(maker) + vqtest::sharedTestFilesSource(script),
            [&](const std::filesystem::path& made) {
                // The paths are quoted for the shell, and all output of the command is thrown
                // away, so the exception carries the command line itself to be run again by hand.
                const std::string command =
                    "/usr/bin/python3 '" + maker + "' '" + script + "' '" + made.string() + "' >/dev/null 2>&1";
                if (std::system(command.c_str()) != 0)
                    throw std::runtime_error("command failed: " + command);
            });
        vqtest::copySharedTestFiles(cases, s_folder->path());
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    static std::filesystem::path file(const std::string& name) { return s_folder->path() / name; }
    // GoogleTest makes a new fixture object for each test, so the ring starts empty and holds just
    // the root's key. If the key cannot be added, the fatal assertion keeps the test body from
    // running.
    void SetUp() override { ASSERT_TRUE(m_roots.add(readBytes(file("root.pgp")))); }

    pgp::KeyRing m_roots;
    // Shared by all tests of the suite, so a file that one test adds is there for those that run
    // after it.
    static inline vqtest::TempDir* s_folder = nullptr;
};

TEST_F(SignedMessageTest, EveryMessageEndsWithItsStatusAndOnlyVerifiedOnesReportTheirContent)
{
    std::ifstream list(file("cases.txt"));
    int cases = 0;
    // Each line of the list gives a file name, the status expected and the minimum key time, 0 for
    // none. A line that does not parse ends the whole test instead of being passed over.
    for (std::string line; std::getline(list, line);)
    {
        std::istringstream fields(line);
        std::string name;
        int expected = -1;
        std::uint64_t minimum = 0;
        ASSERT_TRUE(fields >> name >> expected >> minimum) << line;
        SCOPED_TRACE(name);
        ++cases;
        const std::vector<std::uint8_t> message = readBytes(file(name + ".pgp"));
        const Verification result = verify(message, m_roots.list(), minimum);
        EXPECT_EQ(result.status, expected);
        // A refused message must leave offset and length at 0, so that a caller who overlooks the
        // status finds no content to use.
        if (expected != 0)
        {
            EXPECT_EQ(result.offset, 0u);
            EXPECT_EQ(result.length, 0u);
            continue;
        }
        // The mismatch is already recorded above; offset and length mean nothing for a message
        // that failed, so the content is not compared.
        if (result.status != 0)
            continue;
        const std::vector<std::uint8_t> content = readBytes(file(name + ".content"));
        // Has to come before the iterators below are formed, since a range past the end of the
        // message would be undefined behaviour.
        ASSERT_LE(result.offset + result.length, message.size());
        EXPECT_EQ(
            std::vector<std::uint8_t>(message.begin() + static_cast<std::ptrdiff_t>(result.offset),
                                      message.begin() + static_cast<std::ptrdiff_t>(result.offset + result.length)),
            content);
        EXPECT_GT(result.keyTime, 0u);
        // The accepted cases with a minimum have a key made at exactly that time, which shows that
        // the limit is inclusive.
        if (minimum != 0)
        {
            EXPECT_EQ(result.keyTime, minimum);
        }
    }
    // Without this a missing or shortened list would run few cases or none and still pass.
    EXPECT_GT(cases, 40);
}

TEST_F(SignedMessageTest, TheContentOffsetCountsFromWhereTheStreamStood)
{
    const std::vector<std::uint8_t> sound = readBytes(file("rsa_sha256.pgp"));
    std::vector<std::uint8_t> prefixed = {'J', 'U', 'N', 'K'};
    prefixed.insert(prefixed.end(), sound.begin(), sound.end());
    const Verification plain = verify(sound, m_roots.list(), 0);
    // The stream is moved past the four extra bytes first. The offset reported stays the same as
    // for the plain message instead of growing by 4, so a caller has to add the starting position
    // itself.
    const Verification shifted = verify(prefixed, m_roots.list(), 0, true, 4);
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(shifted.status, 0);
    EXPECT_EQ(shifted.offset, plain.offset);
    EXPECT_EQ(shifted.length, plain.length);
}

TEST_F(SignedMessageTest, WithoutAnExpectedUserIdAnyCertifiedNameIsTaken)
{
    const std::vector<std::uint8_t> message = readBytes(file("wrong_user_id.pgp"));
    // The same message and roots both times: the expected name alone decides between refusal and
    // success.
    EXPECT_EQ(verify(message, m_roots.list(), 0, true).status, pgp::status::kWrongUserId);
    EXPECT_EQ(verify(message, m_roots.list(), 0, false).status, pgp::status::kVerified);
}

TEST_F(SignedMessageTest, MissingOrUnusableArgumentsAreRefusedBeforeAnythingIsRead)
{
    const std::vector<std::uint8_t> message = readBytes(file("rsa_sha256.pgp"));
    MemoryInputStream memory;
    ASSERT_EQ(memory.open(message.data(), message.size()), 0);
    BinaryInputStream in(&memory);
    // Started at 7 so that the zeros checked below can only come from the call, which clears its
    // results even when it refuses its arguments.
    std::uint64_t offset = 7, length = 7, time = 7;
    EXPECT_EQ(pgp::verifySignedMessage(nullptr, &m_roots.list(), nullptr, nullptr, offset, length, time),
              pgp::status::kInvalidArguments);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(pgp::verifySignedMessage(&in, nullptr, nullptr, nullptr, offset, length, time),
              pgp::status::kInvalidArguments);
    // A list without keys is told apart from a null list: it gives kIncompleteKeys, as does a list
    // holding a key that lacks some of its integers.
    const pgp::KeyList empty;
    EXPECT_EQ(pgp::verifySignedMessage(&in, &empty, nullptr, nullptr, offset, length, time),
              pgp::status::kIncompleteKeys);
    // A DSA key given only two of its four integers.
    const std::uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t value[1] = {0x81};
    pgp::PublicKey partial;
    // Each integer is given as a length and its bytes; 0x81 has its top bit set, so it is 8 bits
    // long.
    partial.init(pgp::keykind::kDsa, id, 0, 8, value, 8, value);
    EXPECT_FALSE(partial.isComplete());
    const pgp::PublicKey* keys[1] = {&partial};
    // The list only points at the key, through the array above, so both have to outlive the calls
    // that use it.
    const pgp::KeyList incomplete{1, keys};
    EXPECT_EQ(pgp::verifySignedMessage(&in, &incomplete, nullptr, nullptr, offset, length, time),
              pgp::status::kIncompleteKeys);
    // Filling in all four integers makes the same object complete. The check is about their
    // presence, not their worth: 0x81 four times over is enough.
    partial.init(pgp::keykind::kDsa, id, 0, 8, value, 8, value, 8, value, 8, value);
    EXPECT_TRUE(partial.isComplete());
}

TEST_F(SignedMessageTest, AKeyFileTakesItsPublicKeysAndPassesOverOtherPacketsButNotGarbage)
{
    // root.pgp holds the root's key and a user ID.
    EXPECT_EQ(m_roots.size(), 1u);
    pgp::KeyRing other;
    // An OpenPGP packet header has its top bit set, which 0x3F lacks. The next input opens a
    // public key packet that announces 5 bytes while only 2 follow. Empty input counts as a
    // failure too.
    EXPECT_FALSE(other.add(std::vector<std::uint8_t>{0x3F, 0x00}));
    EXPECT_FALSE(other.add(std::vector<std::uint8_t>{0xC6, 0x05, 0x04, 0x00}));
    EXPECT_FALSE(other.add(std::vector<std::uint8_t>{}));
    EXPECT_EQ(other.size(), 0u);
}

TEST_F(SignedMessageTest, TheUpdateFileVerifierTrustsTheConfiguredRootsOrElseOnlyTheBuiltInOne)
{
    const std::vector<std::uint8_t> bytes = readBytes(file("rsa_sha256.pgp"));
    const std::string message(bytes.begin(), bytes.end());
    const std::vector<std::uint8_t> content = readBytes(file("rsa_sha256.content"));

    const updater::UpdateFileVerifier configured(file("root.pgp"));
    ASSERT_TRUE(configured.hasRoots());
    const auto verified = configured.verify(message);
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->content, std::string(content.begin(), content.end()));
    int status = -1;
    // One second past the signing key's time is too late, while the time itself is still accepted
    // below, so the minimum is inclusive here as well.
    EXPECT_FALSE(configured.verify(message, verified->signerSince + 1, &status));
    EXPECT_EQ(status, pgp::status::kKeyTooOld);
    EXPECT_TRUE(configured.verify(message, verified->signerSince));

    // The built-in root certified none of this run's keys.
    const updater::UpdateFileVerifier builtIn;
    ASSERT_TRUE(builtIn.hasRoots());
    EXPECT_FALSE(builtIn.verify(message, 0, &status));
    EXPECT_EQ(status, pgp::status::kNoCheckableSignature);

    // A root file that is missing or damaged trusts nothing, not even the keys before the damage.
    EXPECT_FALSE(updater::UpdateFileVerifier(file("missing.pgp")).hasRoots());
    std::vector<std::uint8_t> damaged = readBytes(file("root.pgp"));
    // The root's key before this byte is still whole; the stray byte alone makes the file useless
    // as a source of roots.
    damaged.push_back(0x3F);
    {
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // before the verifier opens the file.
        std::ofstream(file("damaged.pgp"), std::ios::binary)
            .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    }
    EXPECT_FALSE(updater::UpdateFileVerifier(file("damaged.pgp")).hasRoots());
    EXPECT_FALSE(updater::UpdateFileVerifier(file("damaged.pgp")).verify(message));
}

// The operators' procedure: a root and a signing key made, the signing key certified, a file signed, all with the
// signing script's commands; the server's verifier takes the file with that root configured.
TEST_F(SignedMessageTest, FilesSignedWithTheOperatorsCommandsVerify)
{
    const std::string script = "/usr/bin/python3 '" VQ_SOURCE_DIR "/scripts/sign-update' ";
    // The assertion returns from the lambda only, so after a failed command the later ones still
    // run and report their own failures.
    const auto run = [](const std::string& command) {
        ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
    };
    const std::string folder = (s_folder->path() / "operator").string() + "/";
    // The order matters: certifying needs the root's private and public files and the signer's
    // public one, and signing needs the signer's private file and the certificate that certifying
    // wrote.
    run(script + "make-key --bits 2048 '" + folder + "root.pem' '" + folder + "root.pgp'");
    run(script + "make-key --dsa --created 1700000000 '" + folder + "signer.pem' '" + folder + "signer.pgp'");
    run(script + "certify --root-key '" + folder + "root.pem' --root-public '" + folder + "root.pgp' --user-id '" +
        std::string(kUserId) + "' '" + folder + "signer.pgp' '" + folder + "signer.cert'");
    {
        std::ofstream(folder + "update.ver", std::ios::binary) << "[VER]\r\nver=1\r\n";
    }
    run(script + "sign --key '" + folder + "signer.pem' --certificate '" + folder + "signer.cert' --hash sha384 '" +
        folder + "update.ver' '" + folder + "update.ver.signed'");

    const std::vector<std::uint8_t> bytes = readBytes(folder + "update.ver.signed");
    const updater::UpdateFileVerifier verifier(folder + "root.pgp");
    const auto verified = verifier.verify(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->content, "[VER]\r\nver=1\r\n");
    // This is the creation time given to make-key, not the time of signing, which is why it can be
    // compared with a fixed number.
    EXPECT_EQ(verified->signerSince, 1700000000);
    // The private halves are written for their owner alone.
    EXPECT_EQ(std::filesystem::status(folder + "root.pem").permissions() & std::filesystem::perms::group_read,
              std::filesystem::perms::none);
}

TEST(UpdaterInputStreams, FixedWidthReadsAndPositions)
{
    const std::uint8_t three[3] = {0x12, 0x34, 0x56};
    MemoryInputStream memory;
    ASSERT_EQ(memory.open(three, sizeof(three)), 0);
    BinaryInputStream in(&memory);
    std::uint16_t small = 0;
    ASSERT_EQ(in.readU16BE(small), 0);
    EXPECT_EQ(small, 0x1234);
    ASSERT_EQ(memory.seek(0, 0), 0);
    ASSERT_EQ(in.readU16LE(small), 0);
    EXPECT_EQ(small, 0x3412);
    ASSERT_EQ(memory.seek(0, 0), 0);
    std::uint32_t word = 0;
    // Four bytes are wanted and three are there. The read fails, yet it has used up what was left,
    // so the position is 3 afterwards.
    EXPECT_EQ(in.readU32BE(word), updater::streamstatus::kShortRead);
    std::uint64_t position = 0;
    ASSERT_EQ(in.tell(position), 0);
    EXPECT_EQ(position, 3u);
    std::uint8_t byte = 0;
    std::uint64_t count = 9;
    // At the end a plain read succeeds with a count of 0; only the fixed-width reads treat missing
    // bytes as an error.
    EXPECT_EQ(in.read(&byte, 1, count), 0);
    EXPECT_EQ(count, 0u);

    // The position just behind the last byte is valid, the next one is not.
    EXPECT_EQ(memory.seek(3, 0), 0);
    std::uint64_t left = 9;
    ASSERT_EQ(memory.available(left), 0);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(memory.seek(4, 0), updater::streamstatus::kInvalidArgument);
    EXPECT_EQ(memory.seek(-1, 0), updater::streamstatus::kInvalidArgument);
    // Origin 2 counts from the end: 3 - 1 = 2. The refused seek after it leaves that position
    // alone.
    EXPECT_EQ(memory.seek(-1, 2), 0);
    EXPECT_EQ(memory.seek(0, 5), updater::streamstatus::kInvalidArgument);
    ASSERT_EQ(memory.tell(position), 0);
    EXPECT_EQ(position, 2u);

    // Reads through a callback see the bytes where they lie, at the offset of what came before.
    ASSERT_EQ(memory.seek(0, 0), 0);
    struct Seen
    {
        std::vector<std::uint64_t> offsets;
        std::vector<std::uint8_t> bytes;
        std::uint64_t limit;
    } seen{{}, {}, 1};
    // Takes no more than the limit from what it is offered and notes the offset and bytes of each
    // call; the context pointer carries its state.
    const updater::StreamReadCallback takeOne = [](updater::IInputStream*, void* context, const std::uint8_t* source,
                                                   std::uint64_t offset, std::uint64_t length, std::uint64_t& taken) {
        auto& s = *static_cast<Seen*>(context);
        taken = std::min(length, s.limit);
        s.offsets.push_back(offset);
        s.bytes.insert(s.bytes.end(), source, source + taken);
        return 0;
    };
    // Ten bytes are asked for and three exist. As the callback takes one at a time, it is called
    // again for the rest until the data ends, at offsets 0, 1 and 2.
    ASSERT_EQ(in.readWith(takeOne, &seen, 10, count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(seen.offsets, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(seen.bytes, (std::vector<std::uint8_t>{0x12, 0x34, 0x56}));
    const updater::StreamReadCallback refuse = [](updater::IInputStream*, void*, const std::uint8_t*, std::uint64_t,
                                                  std::uint64_t, std::uint64_t& taken) {
        taken = 1;
        return 13;
    };
    ASSERT_EQ(memory.seek(1, 0), 0);
    // A non-zero result from the callback ends the read without becoming its status. The byte it
    // claimed to have taken is not counted, and the position stays at 1.
    EXPECT_EQ(in.readWith(refuse, nullptr, 10, count), 0);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(memory.tell(position), 0);
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(memory.read(nullptr, 1, count), 0);
    EXPECT_EQ(count, 0u);

    // Opening with a length of 0 is refused and also lets go of the buffer held before, so the
    // next call finds none.
    EXPECT_EQ(memory.open(three, 0), updater::streamstatus::kInvalidArgument);
    EXPECT_EQ(memory.available(left), updater::streamstatus::kNoBuffer);
    BinaryInputStream unbound;
    EXPECT_EQ(unbound.readU8(byte), updater::streamstatus::kNoInnerStream);
}

}  // namespace
