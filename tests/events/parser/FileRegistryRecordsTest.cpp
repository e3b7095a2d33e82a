/*
 * Builds small event bundles in memory, runs them through the parser and checks which file and
 * registry events come out and which error lines are logged. The usual path is a BundleBuilder
 * filled with paths and records, its bytes given to BundleParsing::run, then events picked by type
 * from firstPass or secondPass and compared field by field. The bundles start with a process
 * record and make its pid current, because these records are dropped without a known process. Path
 * and string ids must be taken from the builder before the records that use them are filled. A
 * refused record logs an error, yet run still returns true, so the tests check both the events and
 * the log.
 */
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/reporting/IReporting.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ReferencedModuleEvent.h"
#include "events/model/RegistryEvent.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"

// Old agents still send the legacy SHA-1 of renamed files; the tests send it too.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Unity builds merge the test files of this folder: their helpers keep to a namespace of their own.
namespace file_registry_records_test
{

using vqtest::BundleBuilder;
using vqtest::BundleParsing;

// Time of the bundles in seconds. The process is given a start ten seconds earlier, so it already
// exists when the records happen.
constexpr std::int64_t kBundleSeconds = 1'700'000'000;
// Also serves as a hash seed: the read-write test expects the process's module to carry
// sha1Digest(kPid).
constexpr std::uint32_t kPid = 300;
// A path id past every entry of the bundles below.
constexpr std::uint32_t kUnknownPathId = BundleBuilder::kDefaultMinPathId + 500;

// Adds the image path, the bundle time and a process record, then makes that process current for
// the records that follow. Call it before adding records that need a process. It returns the same
// builder, so records can be chained on, and a later pid() call can still switch to another
// process.
BundleBuilder& withProcess(BundleBuilder& bundle)
{
    const std::uint32_t image = bundle.addPath(1, "\\editor.exe");
    return bundle.timestamp(kBundleSeconds).process(kPid, image, kBundleSeconds - 10).pid(kPid);
}

// Gives the digest form of the hash that sha1Of returns as a string, so that parsed identifiers
// can be compared with what was sent. Equal seeds must give equal digests for the checks to hold.
utils::UniqueModuleIdentifier::Sha1Digest sha1Digest(std::uint32_t seed)
{
    // Must hold at least as many bytes as the digest, since the loop below indexes it without a
    // check.
    const std::string bytes = BundleBuilder::sha1Of(seed);
    utils::UniqueModuleIdentifier::Sha1Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<std::uint8_t>(bytes[i]);
    return digest;
}

// The presence of the value size decides whether an event has a value. The integer 5 without a
// size gives none, while a size of 0 without data gives a value that is there but empty.
TEST(FileRegistryRecordsTest, RegistryRecordsKeepTheirKeyAndTheValueTheAgentSized)
{
    // Holds the shared path and string entries and no records. Each case copies this log, so the
    // ids taken here stay valid and no case sees the record of another.
    BundleBuilder bundle;
    const std::uint32_t run = bundle.addPath(3, "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    const std::uint32_t text = bundle.addString("C:\\tool.exe");
    using Fill = std::function<void(pbEvents::RegistryRecord&)>;
    struct Case
    {
        const char* name;
        Fill fill;
        // nullopt means that the event must come out without any registry value, not that it is
        // missing.
        std::optional<events::RegistryValue> expected;
    };
    // The sizes are kept as sent and not worked out from the data: the text has 11 characters and
    // still reports 24. The bytes case passes its length of 3 explicitly, because the literal
    // starts with a zero byte and would otherwise make an empty string.
    const Case cases[] = {
        {"opcode 32 without a value", [](auto& r) { r.set_opcode(32); }, std::nullopt},
        {"integer without a size is no value", [](auto& r) { r.set_opcode(36), r.set_intvalue(5); }, std::nullopt},
        {"integer -1 of size 8", [](auto& r) { r.set_opcode(36), r.set_valuesize(8), r.set_intvalue(-1); },
         events::RegistryValue{8, std::int64_t{-1}}},
        {"text", [&](auto& r) { r.set_opcode(36), r.set_valuesize(24), r.set_stringvalue(text); },
         events::RegistryValue{24, std::u16string(u"C:\\tool.exe")}},
        {"bytes",
         [](auto& r) { r.set_opcode(36), r.set_valuesize(3), r.set_binaryvalue(std::string("\x00\xFF\x10", 3)); },
         events::RegistryValue{3, std::vector<std::uint8_t>{0x00, 0xFF, 0x10}}},
        {"a size and no data", [](auto& r) { r.set_opcode(38), r.set_valuesize(0); }, events::RegistryValue{0, {}}},
    };
    for (const Case& c : cases)
    {
        BundleBuilder copy;
        copy.log().CopyFrom(bundle.log());
        // The path is common to the cases; fill adds the opcode and whatever value fields the case
        // is about.
        withProcess(copy).record([&](pbEvents::Event& e) {
            e.mutable_registry()->set_pathid(run);
            c.fill(*e.mutable_registry());
        });
        BundleParsing parsing;
        ASSERT_TRUE(parsing.run(copy.bytes())) << c.name;
        const auto registry = parsing.secondPass.ofType<events::RegistryEvent>();
        // Fatal, because the checks below index element 0.
        ASSERT_EQ(registry.size(), 1u) << c.name;
        EXPECT_EQ(registry[0]->registryKey.path.kind, 3u) << c.name;
        // The builder was given mixed case and a leading backslash; the parsed path is lower case
        // and has no leading separator.
        EXPECT_EQ(registry[0]->registryKey.path.relativePath(), u"software\\microsoft\\windows\\currentversion\\run")
            << c.name;
        EXPECT_EQ(registry[0]->process->pid, kPid) << c.name;
        // Fatal on a mismatch, so the block below can dereference the parsed value once the case
        // expects one.
        ASSERT_EQ(registry[0]->registryValue.has_value(), c.expected.has_value()) << c.name;
        if (c.expected)
        {
            EXPECT_EQ(registry[0]->registryValue->valueSize, c.expected->valueSize) << c.name;
            EXPECT_EQ(registry[0]->registryValue->value, c.expected->value) << c.name;
        }
        EXPECT_TRUE(parsing.linesAt(ReportingLevel::Error).empty()) << c.name;
    }
}

// Each case adds one record after the process record and expects either one event and no error, or
// no event and an error line that starts with the given text.
TEST(FileRegistryRecordsTest, FileRecordsRefuseOtherOpcodesMissingFieldsAndUnknownPaths)
{
    using Fill = std::function<void(pbEvents::Event&, std::uint32_t path)>;
    // The callback gets the whole event, since the cases fill different record types, and the id
    // of a known path that it may ignore.
    struct Case
    {
        const char* name;
        Fill fill;
        std::string expected;  // empty: accepted
    };
    // Common start of the unknown-path errors; the cases append the record name with its number.
    const std::string unknownPath = "an unknown path id was found, event type ";
    // Three kinds of refusal have their own wording: an opcode the record type does not take, a
    // required field left unset, and a path id that cannot be found. The accepted opcodes 255 and
    // 72 stand next to refused ones, so the table shows that the check depends on the record type.
    const Case cases[] = {
        {"registry opcode 35",
         [](auto& e, auto p) { e.mutable_registry()->set_opcode(35), e.mutable_registry()->set_pathid(p); },
         "an invalid opcode (35) was found, event type RegistryRecord(12)"},
        {"registry without a path", [](auto& e, auto) { e.mutable_registry()->set_opcode(32); },
         "invalid RegistryRecord, event type RegistryRecord(12)"},
        {"registry with an unknown path",
         [](auto& e, auto) { e.mutable_registry()->set_opcode(32), e.mutable_registry()->set_pathid(kUnknownPathId); },
         unknownPath + "RegistryRecord(12)"},
        {"create 255",
         [](auto& e, auto p) { e.mutable_fileiocreate()->set_opcode(255), e.mutable_fileiocreate()->set_pathid(p); },
         ""},
        {"create 3",
         [](auto& e, auto p) { e.mutable_fileiocreate()->set_opcode(3), e.mutable_fileiocreate()->set_pathid(p); },
         "an invalid opcode (3) was found, event type FileIoCreateRecord(13)"},
        {"create without an opcode", [](auto& e, auto p) { e.mutable_fileiocreate()->set_pathid(p); },
         "invalid FileIoCreateRecord, event type FileIoCreateRecord(13)"},
        {"create with an unknown path",
         [](auto& e, auto) {
             e.mutable_fileiocreate()->set_opcode(64), e.mutable_fileiocreate()->set_pathid(kUnknownPathId);
         },
         unknownPath + "FileIoCreateRecord(13)"},
        {"info 72",
         [](auto& e, auto p) { e.mutable_fileioinfo()->set_opcode(72), e.mutable_fileioinfo()->set_pathid(p); }, ""},
        {"info 73",
         [](auto& e, auto p) { e.mutable_fileioinfo()->set_opcode(73), e.mutable_fileioinfo()->set_pathid(p); },
         "an invalid opcode (73) was found, event type FileIoInfoRecord(14)"},
        {"info without a path", [](auto& e, auto) { e.mutable_fileioinfo()->set_opcode(70); },
         "invalid FileIoInfoRecord, event type FileIoInfoRecord(14)"},
        {"read-write 2",
         [](auto& e, auto p) {
             e.mutable_fileioreadwrite()->set_opcode(2), e.mutable_fileioreadwrite()->set_pathid(p);
         },
         "an invalid opcode (2) was found, event type FileIoReadWriteRecord(15)"},
        {"read-write with an unknown path",
         [](auto& e, auto) {
             e.mutable_fileioreadwrite()->set_opcode(67), e.mutable_fileioreadwrite()->set_pathid(kUnknownPathId);
         },
         unknownPath + "FileIoReadWriteRecord(15)"},
        {"attribute without a mode", [](auto& e, auto p) { e.mutable_fileattributerecord()->set_pathid(p); },
         "invalid FileAttributeRecord, event type FileAttributeRecord(67)"},
    };
    for (const Case& c : cases)
    {
        BundleBuilder bundle;
        const std::uint32_t path = bundle.addPath(1, "\\Users\\a\\notes.txt");
        withProcess(bundle).record([&](pbEvents::Event& e) { c.fill(e, path); });
        BundleParsing parsing;
        // Holds for the refused cases too: a bad record is skipped and the bundle goes on.
        ASSERT_TRUE(parsing.run(bundle.bytes())) << c.name;
        // Every second-pass event but the process record's own module reference.
        const std::size_t produced = parsing.secondPass.size() - 1;
        const auto errors = parsing.linesAt(ReportingLevel::Error);
        if (c.expected.empty())
        {
            // Had the process record produced nothing, the unsigned subtraction above would wrap
            // to a huge number and fail this check as well.
            EXPECT_EQ(produced, 1u) << c.name;
            EXPECT_TRUE(errors.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(produced, 0u) << c.name;
        ASSERT_FALSE(errors.empty()) << c.name;
        // rfind with position 0 matches only at the start of the line, so the build number at its
        // end is left open. The last line is compared because a record can be reported more than
        // once, as a read-write record is looked at in both passes.
        EXPECT_EQ(errors.back().rfind(c.expected, 0), 0u) << c.name << ": " << errors.back();
    }
}

// Both record types must carry their opcode over as the event type and resolve the path id to the
// file.
TEST(FileRegistryRecordsTest, CreateAndInfoRecordsNameTheirFileAndOperation)
{
    BundleBuilder bundle;
    const std::uint32_t path = bundle.addPath(1, "\\Users\\a\\Report.DOCX");
    withProcess(bundle)
        .record([&](pbEvents::Event& e) {
            e.mutable_fileiocreate()->set_opcode(64);
            e.mutable_fileiocreate()->set_pathid(path);
        })
        .record([&](pbEvents::Event& e) {
            e.mutable_fileioinfo()->set_opcode(70);
            e.mutable_fileioinfo()->set_pathid(path);
        });
    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    const auto created = parsing.secondPass.ofType<events::FileIoCreateEvent>();
    const auto info = parsing.secondPass.ofType<events::FileIoInfoEvent>();
    ASSERT_EQ(created.size(), 1u);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(created[0]->type, 64);
    EXPECT_EQ(created[0]->targetFile.path.relativePath(), u"users\\a\\report.docx");
    // The extension is lower case as well and comes without its dot: "Report.DOCX" gives "docx".
    EXPECT_EQ(created[0]->targetFile.path.extension(), u"docx");
    EXPECT_EQ(info[0]->type, 70);
    EXPECT_EQ(info[0]->process->pid, kPid);
    EXPECT_TRUE(parsing.firstPass.ofType<events::FileIoCreateEvent>().empty()) << "second-pass records";
}

// Seven records go in and four events come out. Refused are the one with opcode 70, the one
// without an inner record and the one with an unknown new path, so renames[3] is the sixth record,
// the one whose inner path is absent.
TEST(FileRegistryRecordsTest, RenameTakesBothPathsAndTheHashesOfTheUmidFirst)
{
    BundleBuilder bundle;
    const std::uint32_t from = bundle.addPath(1, "\\tmp\\a.bin");
    const std::uint32_t to = bundle.addPath(1, "\\tmp\\b.exe");
    // Makes a record filler with a known old and new path. The callback runs last, so it can add
    // hashes or overwrite a field, as the last record does with its new path id.
    const auto rename = [&](std::uint32_t opcode, const std::function<void(pbEvents::FileRenameRecord&)>& hashes) {
        // Captures by value, because the returned lambda outlives this call and its parameters.
        return [=](pbEvents::Event& e) {
            auto* r = e.mutable_filerename();
            r->mutable_fileioinforecord()->set_opcode(opcode);
            r->mutable_fileioinforecord()->set_pathid(from);
            r->set_newpathid(to);
            hashes(*r);
        };
    };
    withProcess(bundle)
        .record(rename(71,
                       [](auto& r) {
                           // Seed 1 goes into the umid and seed 2 into the legacy field, so the
                           // digest in the event tells which of them was used.
                           r.mutable_umid()->set_sha1(BundleBuilder::sha1Of(1));
                           r.mutable_umid()->set_sha256(BundleBuilder::sha256Of(1));
                           r.set_sha1(BundleBuilder::sha1Of(2));
                       }))
        .record(rename(71, [](auto& r) { r.set_sha1(BundleBuilder::sha1Of(2)); }))
        .record(rename(71, [](auto& r) { r.set_sha1(BundleBuilder::sha1Of(2).substr(0, 12)); }))
        .record(rename(70, [](auto&) {}))
        .record([](pbEvents::Event& e) { e.mutable_filerename()->set_newpathid(64); })
        .record([&](pbEvents::Event& e) {
            // The inner record's path may be absent: it reads 0, the empty path of location kind 0.
            e.mutable_filerename()->mutable_fileioinforecord()->set_opcode(71);
            e.mutable_filerename()->set_newpathid(to);
        })
        .record(rename(71, [](auto& r) { r.set_newpathid(kUnknownPathId); }));

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    const auto renames = parsing.secondPass.ofType<events::FileRenameEvent>();
    ASSERT_EQ(renames.size(), 4u);
    EXPECT_EQ(renames[0]->type, 71);
    EXPECT_EQ(renames[0]->targetFile.path.relativePath(), u"tmp\\a.bin");
    EXPECT_EQ(renames[0]->newFile.path.relativePath(), u"tmp\\b.exe");
    // The umid wins over the legacy SHA-1 when both are sent.
    EXPECT_EQ(renames[0]->fileHash.sha1, sha1Digest(1));
    EXPECT_TRUE(renames[0]->fileHash.sha256);
    // Without a umid the legacy SHA-1 is taken, and no SHA-256 is made up for it.
    EXPECT_EQ(renames[1]->fileHash, utils::UniqueModuleIdentifier(sha1Digest(2), std::nullopt));
    EXPECT_TRUE(renames[2]->fileHash.empty()) << "a short hash is no hash";
    // An absent old path does not refuse the rename; an unknown new path does.
    EXPECT_EQ(renames[3]->targetFile.path.kind, 0u);
    EXPECT_EQ(renames[3]->targetFile.path.relativePath(), u"");
    EXPECT_EQ(renames[3]->newFile.path.relativePath(), u"tmp\\b.exe");

    // Comparing the whole list pins the order of the refusals, and also shows that neither the
    // short hash nor the absent inner path logs an error.
    const std::vector<std::string> expected = {
        "an invalid opcode (70) was found, event type FileRenameRecord(32), build number (0).",
        "invalid FileRenameRecord, event type FileRenameRecord(32), build number (0).",
        "an unknown path id was found, event type FileRenameRecord(32), build number (0).",
    };
    EXPECT_EQ(parsing.linesAt(ReportingLevel::Error), expected);
}

// A read-write record stands for a number of equal operations. The parser builds one event and
// delivers it that many times, capped by a limit that can be set.
TEST(FileRegistryRecordsTest, ReadWriteHandsOneEventOnAsOftenAsCountedUpToTheLimit)
{
    BundleBuilder bundle;
    const std::uint32_t path = bundle.addPath(1, "\\var\\log\\app.log");
    // Leaves the count field unset for nullopt, which differs from sending 0: unset means one
    // delivery, 0 means none.
    const auto readWrite = [&](std::optional<std::uint32_t> count) {
        return [=](pbEvents::Event& e) {
            e.mutable_fileioreadwrite()->set_opcode(68);
            e.mutable_fileioreadwrite()->set_pathid(path);
            if (count)
                e.mutable_fileioreadwrite()->set_count(*count);
        };
    };
    struct Case
    {
        const char* name;
        std::optional<std::uint32_t> count;
        std::size_t deliveries;
    };
    // The last case asks for four billion deliveries and gets 5, the limit set below. Without a
    // cap it would keep the parser busy for that many rounds.
    const Case cases[] = {
        {"no count", std::nullopt, 1},
        {"count 3", 3, 3},
        {"count 0", 0, 0},
        {"count past the limit", 4'000'000'000u, 5},
    };
    for (const Case& c : cases)
    {
        BundleBuilder copy;
        copy.log().CopyFrom(bundle.log());
        withProcess(copy).record(readWrite(c.count));
        BundleParsing parsing;
        // Has to be set before run, since the deliveries happen while the bundle is parsed.
        parsing.parser.setFileIoDeliveryLimit(5);
        ASSERT_TRUE(parsing.run(copy.bytes())) << c.name;
        // The process record's reference, then the read-write record's, then its deliveries.
        for (const auto* pass : {&parsing.firstPass, &parsing.secondPass})
        {
            // For count 3 this is 2 + 3 = 5 events in either pass. For count 0 the two module
            // references remain, so the record still ties its module although nothing is
            // delivered.
            ASSERT_EQ(pass->size(), 2 + c.deliveries) << c.name;
            // Index 1 is the read-write record's reference; index 0 belongs to the process record.
            const auto* referenced = dynamic_cast<const events::ReferencedModuleEvent*>(&pass->at(1));
            ASSERT_NE(referenced, nullptr) << c.name;
            EXPECT_EQ(referenced->moduleIdentifier.sha1, sha1Digest(kPid)) << c.name;
        }
        const auto written = parsing.secondPass.ofType<events::FileIoReadWriteEvent>();
        ASSERT_EQ(written.size(), c.deliveries) << c.name;
        for (const auto* event : written)
        {
            // Equal ids show that no new event was built for a repeat. With no deliveries the loop
            // body does not run, so written[0] is not touched.
            EXPECT_EQ(event->uuid, written[0]->uuid) << "one event, handed on again: " << c.name;
            EXPECT_EQ(event->type, 68) << c.name;
            EXPECT_EQ(event->targetFile.path.relativePath(), u"var\\log\\app.log") << c.name;
        }
        // Five deliveries mark the capped case, as no other case here asks for exactly five. A new
        // case with count 5 would need its own flag.
        EXPECT_EQ(parsing.reporter.contains("more than the limit of 5"), c.deliveries == 5) << c.name;
    }
}

// Unlike the other file records, an attribute change is kept when its path id is unknown: the
// event comes out with an empty path, and the error is logged as well.
TEST(FileRegistryRecordsTest, AttributeChangeWithAnUnknownPathStillCounts)
{
    BundleBuilder bundle;
    const std::uint32_t path = bundle.addPath(2, "/usr/bin/tool");
    withProcess(bundle)
        .record([&](pbEvents::Event& e) {
            e.mutable_fileattributerecord()->set_pathid(path);
            // Two bits in one mode: 1 | 64 is the 65 expected below, so the mode is passed on
            // whole.
            e.mutable_fileattributerecord()->set_mode(1 | 64);
        })
        .record([](pbEvents::Event& e) {
            e.mutable_fileattributerecord()->set_pathid(kUnknownPathId);
            e.mutable_fileattributerecord()->set_mode(8);
        });
    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    const auto changes = parsing.secondPass.ofType<events::FileAttributeEvent>();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0]->mode, 65u);
    EXPECT_EQ(changes[0]->targetFile.path.kind, 2u);
    // Checks just that the id was resolved; the exact text of a kind 2 path is not pinned here.
    EXPECT_FALSE(changes[0]->targetFile.path.relativePath().empty());
    EXPECT_EQ(changes[1]->mode, 8u);
    EXPECT_EQ(changes[1]->targetFile.path.relativePath(), u"");
    const std::vector<std::string> expected = {
        "an unknown path id was found, event type FileAttributeRecord(67), build number (0).",
    };
    // One line for two records: the known path logs nothing.
    EXPECT_EQ(parsing.linesAt(ReportingLevel::Error), expected);
}

// The records are otherwise complete, so the missing process is the one reason to drop them. The
// report comes from the process lookup, and no second line about the record itself may follow.
TEST(FileRegistryRecordsTest, FileRecordsWithoutACurrentProcessAreDroppedWithoutAFurtherReport)
{
    BundleBuilder bundle;
    const std::uint32_t path = bundle.addPath(1, "\\tmp\\x");
    withProcess(bundle)
        .pid(kPid + 1)  // no such process: the lookup reports the pid once per record
        .record([&](pbEvents::Event& e) {
            e.mutable_registry()->set_opcode(32);
            e.mutable_registry()->set_pathid(path);
        })
        .record([&](pbEvents::Event& e) {
            e.mutable_fileiocreate()->set_opcode(64);
            e.mutable_fileiocreate()->set_pathid(path);
        })
        .record([&](pbEvents::Event& e) {
            // The inner path is left out on purpose of brevity: the rename test shows that such a
            // record is accepted when its process is known.
            e.mutable_filerename()->mutable_fileioinforecord()->set_opcode(71);
            e.mutable_filerename()->set_newpathid(path);
        })
        .record([&](pbEvents::Event& e) {
            e.mutable_fileioreadwrite()->set_opcode(67);
            e.mutable_fileioreadwrite()->set_pathid(path);
        })
        .record([&](pbEvents::Event& e) {
            e.mutable_fileattributerecord()->set_pathid(path);
            e.mutable_fileattributerecord()->set_mode(1);
        });
    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    // Only the process record's own module reference: a read-write record without its process ties
    // no module either.
    EXPECT_EQ(parsing.secondPass.size(), 1u);
    const auto errors = parsing.linesAt(ReportingLevel::Error);
    EXPECT_EQ(errors.size(), 5u + 1u) << "the second pass's five records and the first pass's read-write record";
    // Each line must be the lookup's own report for pid 301, which is kPid + 1.
    for (const std::string& line : errors)
        EXPECT_EQ(line.rfind("an invalid pid (301) was found.", 0), 0u) << line;
}

}  // namespace file_registry_records_test
