/*
 * Checks the metadata kept for a module: its type-specific part, its copy and move behaviour, its
 * allocation counting and the text form of file origins. PE and Mach-O data share one stored
 * record shaped like PE metadata, so Mach-O values are written into PE fields and the module's
 * type flags decide how the record is read back. That round trip can lose signer names, and the
 * tests fix exactly which losses are expected.
 */
#include "db/access/ModuleMetadata.h"
#include "common/memory/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{

// Six signer names are one more than the five fields that can hold them, so F is lost when the
// sample is stored.
da::MachoMetadata machoSample()
{
    da::MachoMetadata macho;
    macho.isMachoProtected = false;
    macho.signature = u"S";
    macho.fileSignatureInfo = da::MachoFileSignatureInfo{u"U", {u"A", u"B", u"C", u"D", u"E", u"F"}};
    return macho;
}

TEST(ModuleTypeMetadata, MachoIsStoredInTheSlotsOfAPeRecord)
{
    const auto stored = da::ModuleTypeMetadata(machoSample()).toStored();
    EXPECT_EQ(stored.emulationStatus, 0u);
    const auto& info = stored.fileVersionInfo;
    EXPECT_EQ(info.companyName, u"S");
    EXPECT_EQ(info.fileDescription, u"U");
    EXPECT_EQ(info.productName, u"A");
    EXPECT_EQ(info.fileVersion, u"B");
    EXPECT_EQ(info.productVersion, u"C");
    EXPECT_EQ(info.internalName, u"D");
    EXPECT_EQ(info.originalFileName, u"E");

    // Without a signature only the protection mark is stored, as emulation status 1, and the
    // version fields stay absent.
    da::MachoMetadata bare;
    bare.isMachoProtected = true;
    const auto bareStored = da::PEMetadata::fromMachoMetadata(bare);
    EXPECT_EQ(bareStored.emulationStatus, 1u);
    EXPECT_EQ(bareStored.fileVersionInfo, da::FileVersionInfo{});
    EXPECT_TRUE(da::ModuleTypeMetadata().toStored().empty());
}

TEST(ModuleTypeMetadata, StoredRecordReadsBackByModuleKind)
{
    const auto stored = da::PEMetadata::fromMachoMetadata(machoSample());

    const auto macho = da::ModuleTypeMetadata::fromStored(stored, 0x200u);
    ASSERT_TRUE(std::holds_alternative<da::MachoMetadata>(macho));
    auto expected = machoSample();
    // The first five names come back from their fields. F was never stored, so it has to go from
    // the expected value too.
    expected.fileSignatureInfo->signerCommonNames.erase(u"F");
    EXPECT_EQ(std::get<da::MachoMetadata>(macho), expected);

    // 0x300 combines 0x200, read as Mach-O above, with 0x100. The PE reading wins, and the record
    // comes back unchanged.
    const auto pe = da::ModuleTypeMetadata::fromStored(stored, 0x300u);
    ASSERT_TRUE(std::holds_alternative<da::PEMetadata>(pe));
    EXPECT_EQ(std::get<da::PEMetadata>(pe), stored);

    // No flags, flags with neither kind, and an empty record under a PE flag all read back as no
    // type metadata.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(da::ModuleTypeMetadata::fromStored(stored, std::nullopt)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(da::ModuleTypeMetadata::fromStored(stored, 0x1u)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(da::ModuleTypeMetadata::fromStored(da::PEMetadata{}, 0x100u)));

    da::PEMetadata onlyCompany;
    onlyCompany.fileVersionInfo.companyName = u"S";
    const auto signatureOnly = da::ModuleTypeMetadata::fromStored(onlyCompany, 0x200u);
    const auto& read = std::get<da::MachoMetadata>(signatureOnly);
    EXPECT_EQ(read.signature, u"S");
    EXPECT_FALSE(read.isMachoProtected);
    // The signature info is present even though only the signature text was stored; its user id
    // and names are just empty.
    ASSERT_TRUE(read.fileSignatureInfo);
    EXPECT_FALSE(read.fileSignatureInfo->userId);
    EXPECT_TRUE(read.fileSignatureInfo->signerCommonNames.empty());

    da::PEMetadata equalNames;
    equalNames.fileVersionInfo.productName = u"X";
    equalNames.fileVersionInfo.fileVersion = u"X";
    const auto collapsed = da::ModuleTypeMetadata::fromStored(equalNames, 0x200u);
    // Signer names form a set, so the same text in two fields comes back as one name.
    EXPECT_EQ(std::get<da::MachoMetadata>(collapsed).fileSignatureInfo->signerCommonNames.size(), 1u);
}

TEST(ModuleMetadata, CopyAndMoveKeepPresenceAndAlternatives)
{
    da::ModuleMetadata source(
        utils::UniqueModuleIdentifier(std::nullopt, utils::UniqueModuleIdentifier::Sha256Digest{{7}}));
    EXPECT_FALSE(source.md5);
    EXPECT_FALSE(source.fileSize);
    EXPECT_TRUE(source.originEmailSender.empty());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(source.moduleTypeMetadata));

    da::PEMetadata pe;
    pe.fileVersionInfo.companyName = u"Maker";
    pe.fileVersionInfo.originalFileName = u"tool.exe";
    source.moduleTypeMetadata = pe;
    source.fileSize = 1234;

    da::ModuleMetadata copy = source;
    EXPECT_EQ(std::get<da::PEMetadata>(copy.moduleTypeMetadata), pe);
    EXPECT_FALSE(std::get<da::PEMetadata>(copy.moduleTypeMetadata).fileVersionInfo.productName);
    EXPECT_EQ(copy.fileSize, 1234u);

    // The target starts with other values in its fields, so the move must also clear what the
    // source lacks: signerName ends up absent and the Mach-O alternative is replaced by PE.
    da::ModuleMetadata target(utils::UniqueModuleIdentifier{});
    target.fileSize = 99;
    target.signerName = u"Old";
    target.moduleTypeMetadata = machoSample();
    target = std::move(copy);
    // The comparison uses source because copy has been moved from.
    EXPECT_EQ(target.identifier, source.identifier);
    EXPECT_EQ(target.fileSize, 1234u);
    EXPECT_FALSE(target.signerName);
    EXPECT_EQ(std::get<da::PEMetadata>(target.moduleTypeMetadata), pe);
}

TEST(ModuleMetadata, SharedValuesAreCountedUnderTheirType)
{
    auto& counter = vqalloc::track::AllocationCounter::of<da::ModuleMetadata>();
    // Counts gather per thread until flushed, so a flush has to come before every reading. The
    // test compares with a starting value because the counter is shared by all users of the type.
    vqalloc::track::AllocationCounter::flushThreadPending();
    const auto before = counter.value();
    {
        std::vector<da::ModuleMetadataPtr> kept;
        for (int i = 0; i < 10; ++i)
        {
            kept.push_back(da::makeSharedModuleMetadata(da::ModuleMetadata(utils::UniqueModuleIdentifier{})));
        }
        vqalloc::track::AllocationCounter::flushThreadPending();
        // This is a lower bound, since a shared allocation may hold more than the object itself.
        // Once kept is destroyed, the count must return exactly to its start.
        EXPECT_GE(counter.value() - before, static_cast<std::int64_t>(10 * sizeof(da::ModuleMetadata)));
    }
    vqalloc::track::AllocationCounter::flushThreadPending();
    EXPECT_EQ(counter.value(), before);
}

TEST(FileOrigin, FormatsItsNameAsText)
{
    EXPECT_EQ(fmt::format("{}", da::FileOriginCode{0}), "RDP");
    EXPECT_EQ(fmt::format("[{:>5}]", da::FileOriginCode{0}), "[  RDP]");
    // A code without a name gives an empty text, not an error. Padding still applies to it, so
    // code 1 at width 3 below yields three fill characters.
    EXPECT_EQ(fmt::format("[{}]", da::FileOriginCode{-3}), "[]");
    EXPECT_EQ(fmt::format("[{:*<3}]", da::FileOriginCode{1}), "[***]");
}

}  // namespace
