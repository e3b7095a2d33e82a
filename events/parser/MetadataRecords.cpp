#include "events/parser/MetadataRecords.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "db/access/ModuleMetadata.h"
#include "events/model/FileTarget.h"
#include "events/model/MachineDataEvent.h"
#include "events/model/MetadataEvent.h"
#include "events/model/ModuleSignType.h"
#include "events/model/PrefixedPath.h"
#include "events/parser/ExactWidthHash.h"
#include "events/parser/IRecordContext.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/schema/BundleTime.h"
#include "events/schema/NativeAddresses.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

// File-local names sit in a namespace of their own: unity builds put several handler files into one
// translation unit, where their anonymous namespaces merge.
namespace
{
namespace metadata
{

using MetadataRecord = pbEvents::MetadataRecord;
using MachineDataRecord = pbEvents::MachineDataRecord;

// The path source of a MetadataRecord that does not name one: the agent read the module from a path.
constexpr std::int32_t kPathSourcePath = 1;
constexpr std::uint32_t kMaxOsFamily = 3;
constexpr std::uint32_t kMaxOsArchitecture = 1;

std::optional<std::u16string> textOf(IRecordContext& context, bool present, std::uint32_t id)
{
    if (!present)
        return std::nullopt;
    return context.stringById(id);
}

da::FileVersionInfo versionInfoOf(IRecordContext& context, const MetadataRecord::FileVersionInfo& record)
{
    da::FileVersionInfo info;
    info.companyName = textOf(context, record.has_companynameid(), record.companynameid());
    info.fileDescription = textOf(context, record.has_filedescriptionid(), record.filedescriptionid());
    info.productName = textOf(context, record.has_productnameid(), record.productnameid());
    info.fileVersion = textOf(context, record.has_fileversionid(), record.fileversionid());
    info.productVersion = textOf(context, record.has_productversionid(), record.productversionid());
    info.internalName = textOf(context, record.has_internalnameid(), record.internalnameid());
    info.originalFileName = textOf(context, record.has_originalfilenameid(), record.originalfilenameid());
    return info;
}

da::PEMetadata peMetadataOf(IRecordContext& context, const MetadataRecord::PEMetadata& record)
{
    da::PEMetadata pe;
    if (record.has_emulationstatus())
        pe.emulationStatus = record.emulationstatus();
    if (record.has_fileversioninfo())
        pe.fileVersionInfo = versionInfoOf(context, record.fileversioninfo());
    return pe;
}

da::MachoMetadata machoMetadataOf(IRecordContext& context, const MetadataRecord::MachoMetadata& record)
{
    da::MachoMetadata macho;
    if (record.has_ismachoprotected())
        macho.isMachoProtected = record.ismachoprotected();
    macho.signature = textOf(context, record.has_signatureid(), record.signatureid());
    const MetadataRecord::MachoFileSignatureInfo& signature = record.machofilesignatureinfo();
    // An empty signature message says nothing about the signature; it is left unset.
    if (record.has_machofilesignatureinfo() && (signature.has_userid() || signature.signercnid_size() > 0))
    {
        da::MachoFileSignatureInfo info;
        info.userId = textOf(context, signature.has_userid(), signature.userid());
        for (std::uint32_t signer : signature.signercnid())
            info.signerCommonNames.insert(context.stringById(signer));
        macho.fileSignatureInfo = std::move(info);
    }
    return macho;
}

// The legacy origin fields are deprecated for writers; older agents still send them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::optional<utils::TimePoint> emailReceivedAt(IRecordContext& context, const MetadataRecord& record)
{
    if (record.has_originemailreceivedat())
        return context.toTimePoint(record.originemailreceivedat());
    if (!record.has_originemailreceived())
        return std::nullopt;
    // The legacy field counts seconds; a count too large for ticks says nothing we can keep.
    const bundle::TimeConversion legacy = bundle::BundleTime::fromSeconds(record.originemailreceived());
    if (!legacy.converted())
        return std::nullopt;
    return utils::TimePoint(utils::Ticks(legacy.ticks));
}

utils::UniqueModuleIdentifier originParentOf(IRecordContext& context, const MetadataRecord& record)
{
    if (record.has_originparentumid())
        return context.toUniqueModuleIdentifier(record.originparentumid());
    if (record.has_originparentsha1())
        return utils::UniqueModuleIdentifier(exactWidthHash<20>(record.originparentsha1()), std::nullopt);
    return {};
}

#pragma GCC diagnostic pop

// Every item of the record, in the order the fields are listed: a time that cannot be converted stops
// the bundle at the first such item.
void fillMetadata(IRecordContext& context, const MetadataRecord& record, da::ModuleMetadata& metadata)
{
    if (record.has_md5())
        metadata.md5 = exactWidthHash<16>(record.md5());
    if (record.has_filesize())
        metadata.fileSize = record.filesize();
    // Only the non-positive origins are origins; positive values are reserved by the agents.
    if (record.has_fileorigin() && record.fileorigin() <= 0)
        metadata.fileOrigin = record.fileorigin();
    metadata.signerName = textOf(context, record.has_processsignernameid(), record.processsignernameid());
    if (record.has_processsigntype())
        metadata.signatureType = signatureScoreFromAgent(record.processsigntype());
    metadata.packerName = textOf(context, record.has_packernameid(), record.packernameid());
    metadata.sfxName = textOf(context, record.has_sfxnameid(), record.sfxnameid());
    if (record.has_whitelisttype())
        metadata.whitelistType = record.whitelisttype();
    if (record.has_moduleflags())
        metadata.moduleFlags = record.moduleflags();
    metadata.originEmailSender = context.stringById(record.originemailsender());
    metadata.originEmailReceiver = context.stringById(record.originemailreceiver());
    metadata.originEmailSubject = context.stringById(record.originemailsubject());
    metadata.originEmailReceivedAt = emailReceivedAt(context, record);
    metadata.originParent = originParentOf(context, record);
    if (record.has_lastnearmissreport())
        metadata.lastNearMissReport = context.toTimePoint(record.lastnearmissreport());
    if (record.has_foreskscore())
        metadata.foreskScore = record.foreskscore();
    if (record.has_certsha1())
        metadata.certSha1 = exactWidthHash<20>(record.certsha1());
    switch (record.moduleTypeMedatada_case())
    {
    case MetadataRecord::kPeMetadata:
        metadata.moduleTypeMetadata = peMetadataOf(context, record.pemetadata());
        break;
    case MetadataRecord::kMachoMetadata:
        metadata.moduleTypeMetadata = machoMetadataOf(context, record.machometadata());
        break;
    default:
        break;
    }
}

bool handleMetadata(IRecordContext& context, const MetadataRecord& record)
{
    constexpr std::string_view kInvalid = "invalid MetadataRecord";
    if (!record.has_pathid() || (!record.has_sha1() && !record.has_sha256()))
        return context.reportRecordError(kInvalid);
    // The hashes are the module's key in the module tables: without one of the right width there is
    // no module to describe.
    utils::UniqueModuleIdentifier identifier(record.has_sha1() ? exactWidthHash<20>(record.sha1()) : std::nullopt,
                                             record.has_sha256() ? exactWidthHash<32>(record.sha256()) : std::nullopt);
    if (identifier.empty())
        return context.reportRecordError(kInvalid);
    PrefixedPath path;
    if (!context.resolvePath(record.pathid(), path))
        return context.reportRecordError("an unknown path id was found");

    da::ModuleMetadata metadata(std::move(identifier));
    fillMetadata(context, record, metadata);
    const std::int32_t pathSource =
        record.has_pathsourcefield() ? static_cast<std::int32_t>(record.pathsourcefield()) : kPathSourcePath;
    MetadataEvent event(context.currentTimestamp(), da::makeSharedModuleMetadata(std::move(metadata)),
                        FileTarget(std::move(path)), pathSource);
    context.consume(event);
    return true;
}

// The version parts are deprecated for writers; older agents send them instead of `osVersionId`.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string osVersionText(IRecordContext& context, const MachineDataRecord& record)
{
    if (record.has_osversionid())
        return utils::toUtf8(context.stringById(record.osversionid()));
    return fmt::format("{}.{}.{}.{}", record.osversionpart0_deprecated(), record.osversionpart1_deprecated(),
                       record.osversionpart2_deprecated(), record.osversionpart3_deprecated());
}

#pragma GCC diagnostic pop

// One network interface, or the text that refuses the record for its first malformed part.
std::optional<std::string_view> convertInterface(const MachineDataRecord::InterfaceData& record,
                                                 NetworkInterfaceInfo& out)
{
    if (!record.has_macaddress())
        return "invalid InterfaceData in MachineDataRecord";
    const pbEvents::MacAddress& mac = record.macaddress();
    if (!mac.has_value() || !mac.has_eui64())
        return "invalid MacAddress in MachineDataRecord";
    out.macAddress = MacAddress{mac.value(), mac.eui64()};
    for (const MachineDataRecord::IPv4Address& v4 : record.ipv4addresses())
    {
        if (!v4.has_address() || !v4.has_mask() || !v4.address().has_addr() || !v4.mask().has_addr())
            return "invalid IPv4Address in MachineDataRecord";
        out.ipv4Addresses.emplace_back(v4.address().addr(), v4.mask().addr());
    }
    for (const MachineDataRecord::IPv6Address& v6 : record.ipv6addresses())
    {
        if (!v6.has_address() || !v6.address().has_low() || !v6.address().has_high())
            return "invalid IPv6Address in MachineDataRecord";
        out.ipv6Addresses.push_back(bundle::NativeAddresses::in6Addr(v6.address().high(), v6.address().low()));
    }
    return std::nullopt;
}

bool fillMachineInfo(IRecordContext& context, const MachineDataRecord& record, MachineInfo& info)
{
    info.osVersion = osVersionText(context, record);
    info.osFamily = record.osfamilyid();
    if (info.osFamily > kMaxOsFamily)
        return context.reportRecordError("Obtained 'ID of OS family' is not supported. Obtained: {}, Max supported: {}",
                                         info.osFamily, kMaxOsFamily);
    info.osArchitecture = record.osarchitectureid();
    if (info.osArchitecture > kMaxOsArchitecture)
        return context.reportRecordError(
            "Obtained 'ID of OS architecture' is not supported. Obtained: {} , Max supported: {}", info.osArchitecture,
            kMaxOsArchitecture);
    info.interfaces.reserve(static_cast<std::size_t>(record.interfacesdata_size()));
    for (const MachineDataRecord::InterfaceData& entry : record.interfacesdata())
    {
        NetworkInterfaceInfo converted;
        if (std::optional<std::string_view> refusal = convertInterface(entry, converted))
            return context.reportRecordError(*refusal);
        info.interfaces.push_back(std::move(converted));
    }
    // Alarm records read addresses by the family, so it is kept only once the record proved sound.
    context.setOperatingSystemFamily(info.osFamily);
    info.osName = record.has_osnameid() ? utils::toUtf8(context.stringById(record.osnameid()))
                                        : std::string(MachineDataEvent::osFamilyName(info.osFamily));
    info.isServer = record.osisserver();
    return true;
}

bool handleMachineData(IRecordContext& context, const MachineDataRecord& record)
{
    MachineDataEvent event(context.currentTimestamp());
    if (record.has_osfamilyid())
    {
        MachineInfo info;
        if (!fillMachineInfo(context, record, info))
            return false;
        event.machineInfo = std::move(info);
    }
    if (record.has_endpointversion())
    {
        const MachineDataRecord::EndpointVersion& version = record.endpointversion();
        if (!version.has_major() || !version.has_minor() || !version.has_build())
            return context.reportRecordError("invalid EndpointVersion in MachineDataRecord");
        event.endpointVersion = {static_cast<std::uint16_t>(version.major()),
                                 static_cast<std::uint16_t>(version.minor()),
                                 static_cast<std::uint16_t>(version.build()), 0};
    }
    if (record.has_hipsversionuser())
    {
        event.hipsVersionUser = record.hipsversionuser();
        event.hipsVersionKernel = record.hipsversionkernel();
        std::optional<utils::TimePoint> firstSeen;
        if (record.has_hipsfirstseen())
            firstSeen = context.toTimePoint(record.hipsfirstseen());
        event.hipsFirstSeen = firstSeen.value_or(context.currentTimestamp());
    }
    if (record.has_scannerversion())
        event.scannerVersion = record.scannerversion();
    context.consume(event);
    return true;
}

}  // namespace metadata
}  // namespace

void registerMetadataRecords(RecordHandlerTable& table)
{
    table.add(pbEvents::Event::kMetadata, [](IRecordContext& context, const pbEvents::Event& record) {
        return metadata::handleMetadata(context, record.metadata());
    });
    table.add(pbEvents::Event::kMachineData, [](IRecordContext& context, const pbEvents::Event& record) {
        return metadata::handleMachineData(context, record.machinedata());
    });
}

}  // namespace events
