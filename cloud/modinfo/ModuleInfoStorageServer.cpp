/*
 * Converts between database records and the module records the cache keeps. Loads fetch stored
 * records and pass them through toModuleInfo, which builds on toModuleMetadata and adds the
 * reputation part and the two version numbers. Updates go the other way, handing the caller's
 * version on with the data and turning a refused write into a log line. The safe-flag
 * notifications and the reserved operations do no database work.
 */
#include "cloud/modinfo/ModuleInfoStorageServer.h"

#include <utility>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"
#include "db/SQLException.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/IPerformanceStatsData.h"
#include "db/statements/RetrySqlCall.h"

namespace cloudutils
{

namespace
{

// Measurement type of the failed reputation batches among the server performance statistics.
constexpr da::EMeasurmentType kRepunetFailureMeasurement = 8;

std::optional<std::u16string> moduleInfoWideText(const std::optional<std::string>& text)
{
    // A NULL column stays distinct from an empty text: the first gives no value, the second an
    // empty wide string.
    if (!text)
        return std::nullopt;
    return utils::toWideReplacing(*text);
}

// Calendar fields of a column to a time point; none for the empty (NULL) fields and for fields before
// 1970 or outside the calendar.
std::optional<utils::TimePoint> moduleInfoTimeFromFields(const std::tm& fields)
{
    // The std::tm year counts from 1900 and the month from 0, so 1 January 1970 arrives as year
    // 70, month 0, day 1. An all-zero std::tm fails on the year already. Second 60 is let through
    // for leap seconds.
    if (fields.tm_year < 70 || fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_mday < 1 || fields.tm_mday > 31 ||
        fields.tm_hour < 0 || fields.tm_hour > 23 || fields.tm_min < 0 || fields.tm_min > 59 || fields.tm_sec < 0 ||
        fields.tm_sec > 60)
        return std::nullopt;
    return da::fromUtcTm(fields);
}

// N is deduced from the digest, so one template serves hashes of different lengths.
template <std::size_t N>
std::string moduleInfoHashText(const std::optional<std::array<std::uint8_t, N>>& digest)
{
    return digest ? utils::toHexString(digest->data(), digest->size(), false) : std::string("<EMPTY>");
}

}  // namespace

ModuleInfoStorageServer::ModuleInfoStorageServer(IReporting& reporting,
                                                 da::DataAreaSupplier<da::IModuleInformationData> modules,
                                                 da::DataAreaSupplier<da::IPerformanceStatsData> statistics)
    : m_reporting(reporting), m_modules(std::move(modules)), m_statistics(std::move(statistics))
{
}

std::optional<std::int32_t> ModuleInfoStorageServer::moduleFileOrigin(const utils::UniqueModuleIdentifier& identifier,
                                                                      std::int32_t computerId) const
{
    // Declared without override, so callers need this class itself rather than the storage
    // interface.
    return m_modules()->getModuleFileOrigin(identifier, computerId);
}

std::string ModuleInfoStorageServer::identifierText(const utils::UniqueModuleIdentifier& identifier)
{
    return fmt::format("sha1: {}, sha256: {}", moduleInfoHashText(identifier.sha1),
                       moduleInfoHashText(identifier.sha256));
}

da::ModuleMetadata ModuleInfoStorageServer::toModuleMetadata(const da::StoredModuleMetadata& record)
{
    da::ModuleMetadata metadata(record.identifier);
    metadata.packerName = moduleInfoWideText(record.packerName);
    metadata.sfxName = moduleInfoWideText(record.sfxName);
    metadata.whitelistType = record.whitelistType;
    metadata.moduleFlags = record.moduleFlags;
    metadata.fileSize = record.fileSize;
    metadata.signerName = moduleInfoWideText(record.signerName);
    metadata.signatureType = record.signatureType;
    // Two cases leave the field as constructed: a missing column, and fields that do not convert
    // to a time.
    if (record.lastNearMissReport)
        metadata.lastNearMissReport = moduleInfoTimeFromFields(*record.lastNearMissReport);
    metadata.foreskScore = record.score;

    // The flags decide how typeNumber and texts are read, as both kinds of module share these
    // columns: texts[1] is a user id for Mach-O but the file description for PE. Mach-O is tested
    // first, so it wins when both bits are set. With no flags, or neither bit, moduleTypeMetadata
    // is left as constructed.
    if (record.moduleFlags && (*record.moduleFlags & da::kModuleFlagMacho) != 0)
    {
        da::MachoMetadata macho;
        // A missing number leaves isMachoProtected as constructed; 0 gives false and other values
        // give true.
        if (record.typeNumber)
            macho.isMachoProtected = *record.typeNumber != 0;
        macho.signature = moduleInfoWideText(record.texts[0]);
        // Signer names occupy texts[2] onwards and may have gaps. The signature details are
        // created when a user id or at least one signer exists: with only texts[3] filled, they
        // hold one name and no user id. With texts[1] onwards all missing, fileSignatureInfo is
        // not set, even if texts[0] has a value.
        bool anySigner = false;
        for (std::size_t i = 2; i < record.texts.size(); ++i)
            anySigner = anySigner || record.texts[i].has_value();
        if (record.texts[1] || anySigner)
        {
            da::MachoFileSignatureInfo signature;
            signature.userId = moduleInfoWideText(record.texts[1]);
            for (std::size_t i = 2; i < record.texts.size(); ++i)
                if (record.texts[i])
                    signature.signerCommonNames.insert(utils::toWideReplacing(*record.texts[i]));
            macho.fileSignatureInfo = std::move(signature);
        }
        metadata.moduleTypeMetadata = std::move(macho);
    }
    else if (record.moduleFlags && (*record.moduleFlags & da::kModuleFlagPe) != 0)
    {
        da::PEMetadata pe;
        // Here the number is kept as it is, including its absence, instead of being reduced to a
        // yes or no.
        pe.emulationStatus = record.typeNumber;
        auto& info = pe.fileVersionInfo;
        info.companyName = moduleInfoWideText(record.texts[0]);
        info.fileDescription = moduleInfoWideText(record.texts[1]);
        info.productName = moduleInfoWideText(record.texts[2]);
        info.fileVersion = moduleInfoWideText(record.texts[3]);
        info.productVersion = moduleInfoWideText(record.texts[4]);
        info.internalName = moduleInfoWideText(record.texts[5]);
        info.originalFileName = moduleInfoWideText(record.texts[6]);
        metadata.moduleTypeMetadata = std::move(pe);
    }
    return metadata;
}

cloudutils::ModuleInfo ModuleInfoStorageServer::toModuleInfo(const da::StoredModuleMetadata& record)
{
    cloudutils::ModuleInfo info(toModuleMetadata(record));
    if (record.repunet)
    {
        // Without a usable time the whole reputation record is dropped, not just its time, since
        // its age could not be judged.
        if (auto receivedAt = moduleInfoTimeFromFields(record.repunet->received))
        {
            cloudutils::RepunetRecord repunet;
            repunet.data.age = record.repunet->age;
            repunet.data.reputation = record.repunet->reputation;
            repunet.data.status = record.repunet->status;
            repunet.data.volume = record.repunet->volume;
            repunet.data.absoluteAgeTimestamp = record.repunet->absoluteAgeTimestamp;
            repunet.receivedAt = *receivedAt;
            // Not known after a restart: the cache counts such records as received at the steady clock's
            // zero, that is as old.
            repunet.receivedSteady = std::chrono::steady_clock::time_point{};
            info.repunet = repunet;
        }
    }
    // The versions are copied regardless of the branch above, so repunetVersion can be set while
    // repunet is empty.
    info.metadataVersion = record.metadataVersion;
    info.repunetVersion = record.repunetVersion;
    return info;
}

void ModuleInfoStorageServer::updateModuleMetadata(const utils::UniqueModuleIdentifier& identifier,
                                                   const da::ModuleMetadata& metadata, std::int64_t version)
{
    // The write works from metadata alone and identifier serves only the log text, so both have to
    // name the same module. A false result reaches the log but not the caller.
    if (!m_modules()->updateModuleMetadata(metadata, version))
        m_reporting.debug("Module cache didn't update metadata for module {}, because it's not yet in the database",
                          identifierText(identifier));
}

std::optional<cloudutils::ModuleInfo>
ModuleInfoStorageServer::loadModuleInfo(const utils::UniqueModuleIdentifier& identifier)
{
    const auto record = m_modules()->getModuleMetadata(identifier);
    if (!record)
        return std::nullopt;
    return toModuleInfo(*record);
}

std::vector<cloudutils::ModuleInfo>
ModuleInfoStorageServer::loadModuleInfos(const std::vector<utils::UniqueModuleIdentifier>& identifiers)
{
    // The result has the number and order of the returned records. Nothing here lines them up with
    // identifiers, so match entries by the identifier in their metadata, not by position.
    const std::vector<da::ModuleCachedData> records = m_modules()->getModuleCachedData(identifiers);
    std::vector<cloudutils::ModuleInfo> infos;
    infos.reserve(records.size());
    for (const auto& record : records)
        infos.push_back(toModuleInfo(record.metadata));
    return infos;
}

void ModuleInfoStorageServer::updateModuleCloudInfo(const utils::UniqueModuleIdentifier& identifier,
                                                    const cloudutils::RepunetRecord& record, bool create,
                                                    std::int64_t version)
{
    da::CloudInfo info;
    info.identifier = identifier;
    // A time that cannot be converted is passed on as all-zero fields, which
    // moduleInfoTimeFromFields rejects when it meets them. The steady-clock time is not written,
    // because it has no meaning in another run; toModuleInfo supplies zero instead.
    info.received = da::toUtcTm(record.receivedAt).value_or(std::tm{});
    info.age = record.data.age;
    info.reputation = record.data.reputation;
    info.status = record.data.status;
    info.volume = record.data.volume;
    info.absoluteAgeTimestamp = record.data.absoluteAgeTimestamp;
    // Logged as an error, whereas a refused metadata update is only a debug line.
    if (!m_modules()->updateCloudInfo(info, create, version))
        m_reporting.error("Failed to update module's cloud info {}", identifierText(identifier));
}

void ModuleInfoStorageServer::getModulesWithStaleRepunetInfo(std::unordered_set<utils::UniqueModuleIdentifier>& modules)
{
    try
    {
        // The assignment takes place only once the query has returned, so after a throw the set
        // still holds the caller's old contents until it is cleared below.
        modules = m_modules()->getModulesWithStaleRepunetInfo();
    }
    catch (const dbc::SQLException& e)
    {
        // Nothing is due rather than the previous round's modules again.
        modules.clear();
        dbc::errorLocalized(m_reporting, e);
    }
}

std::vector<std::int32_t> ModuleInfoStorageServer::loadSafeFlagTargets(const utils::UniqueModuleIdentifier& identifier)
{
    return m_modules()->getTargetsForModuleSafeFlag(identifier);
}

void ModuleInfoStorageServer::onModulesSafeFlagsSet(const std::vector<cloudutils::ModuleSafeFlag>&)
{
    // The safe flags live in the database already; the cache only mirrors them.
}

bool ModuleInfoStorageServer::reservedQuery8(const utils::UniqueModuleIdentifier&)
{
    // The answer is the same for every identifier, without asking the database.
    return false;
}

// As with setting the flags, clearing them touches no database row here.
void ModuleInfoStorageServer::onModulesSafeFlagsCleared() {}

void ModuleInfoStorageServer::reservedHook10() {}

std::optional<da::ModuleTagSet> ModuleInfoStorageServer::getModuleTags(const utils::UniqueModuleIdentifier& identifier)
{
    // An identifier without hashes names no module, so its tags are unknown rather than none.
    if (identifier.empty())
        return std::nullopt;
    return m_modules()->getTagsForModuleByHash(identifier);
}

void ModuleInfoStorageServer::reservedHook12(const utils::UniqueModuleIdentifier&) {}

bool ModuleInfoStorageServer::reservedQuery13(const utils::UniqueModuleIdentifier&)
{
    return false;
}

void ModuleInfoStorageServer::reportRepunetFailure()
{
    // Adds a row per call and keeps no running count here.
    m_statistics()->addStat(0, kRepunetFailureMeasurement);
}

void ModuleInfoStorageServer::reservedHook15() {}

}  // namespace cloudutils
