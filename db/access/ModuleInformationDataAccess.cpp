// Module information: the stored modules the module information cache loads and writes back, their
// reputation, tags, safe-flag targets and file origins, and the web-console users.
#include <algorithm>
#include <array>
#include <cwctype>
#include <mutex>
#include <string>
#include <utility>
#include <variant>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/DataAccessTime.h"
#include "db/access/ModuleInformationDataAccess.h"
#include "db/access/TargetDetails.h"
#include "db/statements/ISqlStatementsHandler.h"
// Only the record's fields are read here; nothing of the event model's library is called.
#include "db/access/ModuleMetadata.h"

namespace da
{

namespace
{

// Object type of executables among the tagged and targeted objects.
constexpr std::int32_t kModuleInformationExecutableType = 0;
// Look-ups of stored modules a statement: a caller's list of any length stays a few statements.
constexpr std::size_t kModulesCachedDataPerStatement = 16;

// The module key of the catalogue's module statements: the SHA-256 or a binary NULL, then the SHA-1 or a
// binary NULL, twice.
void moduleInformationBindKey(dbc::PreparedStatement& statement, const utils::UniqueModuleIdentifier& identifier,
                              std::uint32_t position)
{
    // The key takes three consecutive parameters: with position 5 the SHA-256 goes to 5 and the
    // SHA-1 to 6 and 7. A missing hash still binds its places, as NULL, so that a reused statement
    // cannot be left with the hash of an earlier call.
    if (identifier.sha256)
        statement.setBytes(position, identifier.sha256->data(), identifier.sha256->size());
    else
        statement.setNullBinary(position);
    for (std::uint32_t i = 1; i <= 2; ++i)
    {
        if (identifier.sha1)
            statement.setBytes(position + i, identifier.sha1->data(), identifier.sha1->size());
        else
            statement.setNullBinary(position + i);
    }
}

// Reads a hash column into a fixed-size digest whose own size sets how many bytes are fetched. A
// NULL column gives nothing instead of a digest of zeros, which keeps a missing hash apart from a
// stored one.
template <typename Digest>
std::optional<Digest> moduleInformationReadDigest(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return std::nullopt;
    Digest digest{};
    rows.getBytes(column, digest.data(), digest.size());
    return digest;
}

// The columns are given SHA-1 first, while moduleInformationBindKey binds the SHA-256 first;
// mixing up the two orders would read a hash with the wrong length. If both columns are NULL the
// identifier comes back empty.
utils::UniqueModuleIdentifier moduleInformationReadIdentifier(dbc::ResultSet& rows, std::uint32_t sha1Column,
                                                              std::uint32_t sha256Column)
{
    return utils::UniqueModuleIdentifier(
        moduleInformationReadDigest<utils::UniqueModuleIdentifier::Sha1Digest>(rows, sha1Column),
        moduleInformationReadDigest<utils::UniqueModuleIdentifier::Sha256Digest>(rows, sha256Column));
}

// This reader and the three after it turn NULL into an empty optional, so that a value the
// database does not hold stays apart from a stored 0.
std::optional<std::uint32_t> moduleInformationUInt32(dbc::ResultSet& rows, std::uint32_t column)
{
    return rows.isNull(column) ? std::nullopt : std::optional<std::uint32_t>(rows.getUInt32(column));
}

std::optional<std::int32_t> moduleInformationInt32(dbc::ResultSet& rows, std::uint32_t column)
{
    return rows.isNull(column) ? std::nullopt : std::optional<std::int32_t>(rows.getInt32(column));
}

std::optional<std::uint64_t> moduleInformationUInt64(dbc::ResultSet& rows, std::uint32_t column)
{
    return rows.isNull(column) ? std::nullopt : std::optional<std::uint64_t>(rows.getUInt64(column));
}

std::optional<std::tm> moduleInformationTm(dbc::ResultSet& rows, std::uint32_t column)
{
    return rows.isNull(column) ? std::nullopt : std::optional<std::tm>(rows.getDateTime(column));
}

// One row of GET_MODULE_CACHED_DATA, its columns from `first` on.
da::StoredModuleMetadata moduleInformationReadRow(dbc::ResultSet& rows, std::uint32_t first = 0)
{
    // The layout is fixed relative to first and spans 27 columns, up to first + 26.
    // getModuleMetadata reads from column 0; getModuleCachedData passes 1, because its column 0
    // carries the position of the identifier asked for. The statements of both have to keep the
    // same column order.
    da::StoredModuleMetadata record;
    record.identifier = moduleInformationReadIdentifier(rows, first, first + 1);
    record.fileSize = moduleInformationUInt64(rows, first + 2);
    // The seven texts fill columns first + 3 to first + 9, which is why the type number follows at
    // first + 10.
    for (std::uint32_t i = 0; i < 7; ++i)
        record.texts[i] = dbc::getOptionalString(rows, first + 3 + i);
    record.typeNumber = moduleInformationUInt32(rows, first + 10);
    record.packerName = dbc::getOptionalString(rows, first + 11);
    record.sfxName = dbc::getOptionalString(rows, first + 12);
    record.signerName = dbc::getOptionalString(rows, first + 13);
    record.signatureType = moduleInformationInt32(rows, first + 14);
    record.whitelistType = moduleInformationUInt32(rows, first + 15);
    record.moduleFlags = moduleInformationUInt32(rows, first + 16);
    record.lastNearMissReport = moduleInformationTm(rows, first + 17);
    record.score = moduleInformationUInt32(rows, first + 18);
    // The time of receipt decides for the whole group: when it is NULL, record.repunet stays unset
    // and columns first + 20 to first + 24 are not looked at. When it is present, each of those
    // five can still be missing on its own.
    if (!rows.isNull(first + 19))
    {
        da::ModuleRepunetInfo repunet;
        repunet.received = rows.getDateTime(first + 19);
        repunet.age = moduleInformationUInt32(rows, first + 20);
        repunet.reputation = moduleInformationUInt32(rows, first + 21);
        repunet.status = moduleInformationUInt32(rows, first + 22);
        repunet.volume = moduleInformationUInt64(rows, first + 23);
        if (auto firstSeen = moduleInformationTm(rows, first + 24))
            repunet.absoluteAgeTimestamp = da::fromUtcTm(*firstSeen);
        record.repunet = repunet;
    }
    record.metadataVersion = rows.getInt64(first + 25);
    record.repunetVersion = rows.getInt64(first + 26);
    return record;
}

// The stored shape of the type metadata: a first value and seven texts. Mach-O modules keep the
// protection flag, the signature id, the signing user id and up to five signer names there.
struct ModuleInformationStoredType
{
    std::optional<std::uint32_t> first;
    std::array<std::optional<std::u16string>, 7> texts;
};

// Flattens the type variant into one shape, so that updateModuleMetadata can bind different module
// types with the same parameters. An alternative other than PE or Mach-O leaves the first value
// and all seven texts unset, and they are then written as NULL.
ModuleInformationStoredType moduleInformationStoredType(const da::ModuleTypeMetadata& type)
{
    ModuleInformationStoredType stored;
    if (const auto* pe = std::get_if<da::PEMetadata>(&type))
    {
        const auto& info = pe->fileVersionInfo;
        stored.first = pe->emulationStatus;
        // The order decides the parameters: updateModuleMetadata binds texts[i] at 2 + i, so
        // companyName goes to 2 and originalFileName to 8.
        stored.texts = {info.companyName,    info.fileDescription, info.productName,     info.fileVersion,
                        info.productVersion, info.internalName,    info.originalFileName};
    }
    else if (const auto* macho = std::get_if<da::MachoMetadata>(&type))
    {
        // Keeps three states apart: 1, 0, and unset when it is not known whether the module is
        // protected.
        if (macho->isMachoProtected)
            stored.first = *macho->isMachoProtected ? 1u : 0u;
        stored.texts[0] = macho->signature;
        if (macho->fileSignatureInfo)
        {
            stored.texts[1] = macho->fileSignatureInfo->userId;
            std::size_t slot = 2;
            // The names go to slots 2 to 6, so five fit; a sixth ends the loop instead of being
            // written past the array. With two names, slots 2 and 3 are filled and 4 to 6 stay
            // unset.
            for (const auto& name : macho->fileSignatureInfo->signerCommonNames)
            {
                if (slot >= stored.texts.size())
                    break;
                stored.texts[slot++] = name;
            }
        }
    }
    return stored;
}

void moduleInformationBindText(dbc::PreparedStatement& statement, std::uint32_t position,
                               const std::optional<std::u16string>& text)
{
    if (text)
        statement.setWString(position, *text);
    else
        statement.setNull(position);
}

// The setter is a pointer to a PreparedStatement member, so the caller chooses the SQL type along
// with the value, such as setUInt32 for an age and setUInt64 for a file size. An unset value binds
// NULL, which keeps the parameter from being skipped.
template <typename T, typename Setter>
void moduleInformationBindOptional(dbc::PreparedStatement& statement, std::uint32_t position,
                                   const std::optional<T>& value, Setter setter)
{
    if (value)
        (statement.*setter)(position, *value);
    else
        statement.setNull(position);
}

void moduleInformationBindTime(dbc::PreparedStatement& statement, std::uint32_t position,
                               const std::optional<utils::TimePoint>& time)
{
    // NULL is bound in two cases: when there is no time, and when toUtcTm gives no fields for it.
    const auto fields = time ? da::toUtcTm(*time) : std::nullopt;
    if (fields)
        statement.setDateTime(position, *fields, dbc::DateTimeKind_DateTime);
    else
        statement.setNull(position);
}

// The module's row id, 0 when it is not stored.
std::int64_t moduleInformationModuleId(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                       const utils::UniqueModuleIdentifier& identifier)
{
    // An identifier without hashes counts as not stored, and no query runs for it. Callers compare
    // the result with 0, so this scheme relies on 0 not being the id of a real row.
    if (identifier.empty())
        return 0;
    auto prepared =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_MODULE_BY_HASH">()));
    moduleInformationBindKey(*prepared, identifier, 0);
    auto rows = prepared->executeQuery();
    if (rows && rows->next())
        return rows->getInt64(0);
    return 0;
}

// Appends to `out` what `read` finds for the stored module's row id, on the thread's connection under the
// retry policy; a retried attempt starts again from what `out` held before the call. False for a module
// that is not stored.
template <class Row, class Read>
bool appendForStoredModule(DataAccessArea& data, const dbc::ISqlStatementsHandler& statements,
                           const utils::UniqueModuleIdentifier& identifier, std::vector<Row>& out, const Read& read)
{
    // The size is taken outside the callback; taken inside, a second attempt would also count the
    // rows that the first had added.
    const std::size_t before = out.size();
    return data.retrySqlCall([&](dbc::Connection* connection) {
        // Cuts off what a failed attempt left behind: with 3 rows before the call and 2 appended
        // before the error, the next attempt starts from 3 again. For this to work, read may add
        // at the end of out and must leave the earlier rows alone.
        out.resize(before);
        const std::int64_t moduleId = moduleInformationModuleId(*connection, statements, identifier);
        // For an unknown module read is not called and out keeps its earlier content, so the
        // result is what tells this case from a stored module without rows.
        if (moduleId == 0)
            return false;
        read(*connection, moduleId);
        return true;
    });
}

}  // namespace

}  // namespace da
   // namespace

namespace da
{

// Orders texts by their lower-case form, so "Abc" and "aBC" count as equal and "ab" comes before
// "abc". Letters are folded one UTF-16 unit at a time under the current C locale, so that locale
// must not change while a container is ordered by this.
bool CaseInsensitiveU16Less::operator()(const std::u16string& left, const std::u16string& right) const noexcept
{
    return std::lexicographical_compare(
        left.begin(), left.end(), right.begin(), right.end(), [](char16_t a, char16_t b) {
            return std::towlower(static_cast<wint_t>(a)) < std::towlower(static_cast<wint_t>(b));
        });
}

}  // namespace da

namespace da
{

// Looks up a single module by its hashes and gives nothing both for an identifier without hashes
// and for a module that is not stored. getModuleCachedData is the counterpart for many modules and
// reads its rows with the same function.
std::optional<da::StoredModuleMetadata>
ModuleInformationDataAccess::getModuleMetadata(const utils::UniqueModuleIdentifier& identifier)
{
    if (identifier.empty())
        return std::nullopt;
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::StoredModuleMetadata> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_MODULE_CACHED_DATA">()));
        moduleInformationBindKey(*prepared, identifier, 0);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return moduleInformationReadRow(*rows);
    });
}

std::vector<da::ModuleCachedData>
ModuleInformationDataAccess::getModuleCachedData(const std::vector<utils::UniqueModuleIdentifier>& identifiers)
{
    // An identifier without hashes names no row.
    std::vector<std::size_t> asked;
    // Holds indexes into identifiers, not copies. The index goes into the query as the position,
    // comes back with the row and finally restores the order.
    asked.reserve(identifiers.size());
    for (std::size_t i = 0; i < identifiers.size(); ++i)
        if (!identifiers[i].empty())
            asked.push_back(i);
    if (asked.empty())
        return {};
    // One text for every call: a fixed number of look-ups, each the one module statement's, so that each
    // identifier finds the row it finds alone.
    const std::string piece = statements().getStatement(dbc::sqlStatement<"GET_MODULES_CACHED_DATA">()).text;
    // Joins sixteen copies of the look-up with fifteen UNION ALL. Because the text does not depend
    // on how many identifiers are asked for, one prepared statement serves all batches.
    std::string text = piece;
    for (std::size_t i = 1; i < kModulesCachedDataPerStatement; ++i)
        text.append(" UNION ALL ").append(piece);
    const dbc::SqlRequest request(dbc::sqlStatement<"GET_MODULES_CACHED_DATA">(), std::move(text));
    return retrySqlValue([&](dbc::Connection* connection) {
        // Lives inside the callback, so a retry starts with nothing found and cannot give a module
        // twice.
        std::vector<std::pair<std::size_t, da::StoredModuleMetadata>> found;
        auto prepared = connection->prepareCachedStatement(request);
        // Example with 20 identifiers: the first pass has begin 0 and count 16, the second begin
        // 16 and count 4, which leaves places 4 to 15 of the second pass unused.
        for (std::size_t begin = 0; begin < asked.size(); begin += kModulesCachedDataPerStatement)
        {
            const std::size_t count = std::min(kModulesCachedDataPerStatement, asked.size() - begin);
            for (std::size_t i = 0; i < kModulesCachedDataPerStatement; ++i)
            {
                // Each place has four parameters, the position and the three of the module key.
                // Place 2 starts at index 8: the position at 8, the SHA-256 at 9, the SHA-1 at 10
                // and 11.
                const auto index = static_cast<std::uint32_t>(i * 4);
                // A place no identifier takes looks up no digest and answers no row.
                const bool used = i < count;
                // asked is read for used places alone, because begin + i can lie past its end in
                // the last batch.
                const std::size_t position = used ? asked[begin + i] : 0;
                // Unused places are bound as well, with -1 and NULL hashes. The statement has
                // sixteen places whatever the count, and without this the places of a short last
                // batch could repeat the look-ups of the batch before.
                prepared->setInt64(index, used ? static_cast<std::int64_t>(position) : -1);
                moduleInformationBindKey(*prepared, used ? identifiers[position] : utils::UniqueModuleIdentifier(),
                                         index + 1);
            }
            auto rows = prepared->executeQuery();
            while (rows && rows->next())
            {
                // Column 0 hands back the position bound for the place, which ties the row to its
                // identifier. A negative one belongs to an unused place and is dropped before the
                // cast to an unsigned index.
                const std::int64_t position = rows->getInt64(0);
                if (position >= 0)
                    found.emplace_back(static_cast<std::size_t>(position), moduleInformationReadRow(*rows, 1));
            }
        }
        // In the order asked, whatever order the database answered in.
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& left, const auto& right) { return left.first < right.first; });
        std::vector<da::ModuleCachedData> out;
        out.reserve(found.size());
        // The position is left out of the result. Identifiers that found no row have no entry, so
        // the result can be shorter than identifiers, and callers have to match by the hashes in
        // each record, not by index.
        for (auto& [position, record] : found)
            out.push_back(da::ModuleCachedData{std::move(record)});
        return out;
    });
}

std::unordered_set<utils::UniqueModuleIdentifier> ModuleInformationDataAccess::getModulesWithStaleRepunetInfo()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::unordered_set<utils::UniqueModuleIdentifier> modules;
        // The statement takes no parameters, so it runs as a plain statement instead of a prepared
        // one.
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_MODULES_WITH_STALE_REPUNET_INFO">()));
        while (rows && rows->next())
        {
            auto identifier = moduleInformationReadIdentifier(*rows, 0, 1);
            // A row with both hashes NULL could not be addressed by a caller and is passed over.
            // Rows with equal identifiers merge in the set.
            if (!identifier.empty())
                modules.insert(std::move(identifier));
        }
        return modules;
    });
}

// Writes the cloud's answer for one module in one of two ways. With create the statement receives
// the hashes themselves; without it the module's row id is looked up first, and a module that is
// not stored gives false without a write. True means that the statement changed at least one row.
bool ModuleInformationDataAccess::updateCloudInfo(const da::CloudInfo& info, bool create, std::int64_t version)
{
    // A row without any hash could never be found again.
    if (info.identifier.empty())
        return false;
    return retrySqlCall([&](dbc::Connection* connection) {
        std::uint32_t position = 0;
        std::shared_ptr<dbc::PreparedStatement> prepared;
        std::int64_t moduleId = 0;
        if (create)
        {
            prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"PROC_UPSERT_REPUNET_INFO_BY_HASH">()));
            // This statement takes the SHA-1 at 0 and the SHA-256 at 1, once each, so
            // moduleInformationBindKey with its other order and its doubled SHA-1 does not fit
            // here.
            if (info.identifier.sha1)
                prepared->setBytes(0, info.identifier.sha1->data(), info.identifier.sha1->size());
            else
                prepared->setNullBinary(0);
            if (info.identifier.sha256)
                prepared->setBytes(1, info.identifier.sha256->data(), info.identifier.sha256->size());
            else
                prepared->setNullBinary(1);
            position = 2;
        }
        else
        {
            moduleId = moduleInformationModuleId(*connection, statements(), info.identifier);
            if (moduleId == 0)
                return false;
            prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"PROC_UPDATE_REPUNET_INFO_BY_HASH">()));
        }
        // From here both statements take the same seven values in the same order, and position is
        // what differs: they occupy 2 to 8 with create and 0 to 6 without. A value added to one
        // statement has to be added to the other at the same place.
        prepared->setDateTime(position++, info.received, dbc::DateTimeKind_DateTime);
        moduleInformationBindOptional(*prepared, position++, info.age, &dbc::PreparedStatement::setUInt32);
        moduleInformationBindOptional(*prepared, position++, info.reputation, &dbc::PreparedStatement::setUInt32);
        std::optional<std::int32_t> status;
        if (info.status)
            status = static_cast<std::int32_t>(*info.status);
        moduleInformationBindOptional(*prepared, position++, status, &dbc::PreparedStatement::setInt32);
        moduleInformationBindOptional(*prepared, position++, info.volume, &dbc::PreparedStatement::setUInt64);
        moduleInformationBindTime(*prepared, position++, info.absoluteAgeTimestamp);
        prepared->setInt64(position++, version);
        // The row id comes last, at 7, and belongs to the update alone; with create the hashes at
        // 0 and 1 name the module.
        if (!create)
            prepared->setInt64(position++, moduleId);
        return prepared->executeUpdate() > 0;
    });
}

// Writes the metadata over the stored values of the module found by its hashes. A value that is
// unset in metadata is bound as NULL, not skipped. The result is true when the statement changed a
// row.
bool ModuleInformationDataAccess::updateModuleMetadata(const ::da::ModuleMetadata& metadata, std::int64_t version)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        const std::int64_t moduleId = moduleInformationModuleId(*connection, statements(), metadata.identifier);
        const auto stored = moduleInformationStoredType(metadata.moduleTypeMetadata);
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"UPDATE_MODULE_METADATA">()));
        if (metadata.md5)
            prepared->setBytes(0, metadata.md5->data(), metadata.md5->size());
        else
            prepared->setNullBinary(0);
        moduleInformationBindOptional(*prepared, 1, metadata.fileSize, &dbc::PreparedStatement::setUInt64);
        // The texts take parameters 2 to 8 in the order set by moduleInformationStoredType; the
        // signer name follows at 9.
        for (std::uint32_t i = 0; i < 7; ++i)
            moduleInformationBindText(*prepared, 2 + i, stored.texts[i]);
        moduleInformationBindText(*prepared, 9, metadata.signerName);
        moduleInformationBindOptional(*prepared, 10, metadata.signatureType, &dbc::PreparedStatement::setInt32);
        moduleInformationBindText(*prepared, 11, metadata.packerName);
        moduleInformationBindText(*prepared, 12, metadata.sfxName);
        moduleInformationBindOptional(*prepared, 13, stored.first, &dbc::PreparedStatement::setUInt32);
        std::optional<std::int32_t> flags;
        std::optional<std::int32_t> activeContent;
        std::optional<std::int32_t> plainModule;
        if (metadata.moduleFlags)
        {
            const std::uint32_t value = *metadata.moduleFlags;
            flags = static_cast<std::int32_t>(value);
            // The 0x8 bit outranks the others. Flags 0x4 give activeContent 1 and plainModule 0,
            // flags 0xC give 0 for both, and flags 0 give activeContent 0 and plainModule 1; both
            // are never 1 together. Without flags all three values are bound as NULL.
            const bool script = (value & 0x8u) != 0;
            const bool content = (value & (0x4u | 0x1000u | 0x2000u)) != 0;
            activeContent = !script && content ? 1 : 0;
            plainModule = !script && !content ? 1 : 0;
        }
        moduleInformationBindOptional(*prepared, 14, flags, &dbc::PreparedStatement::setInt32);
        moduleInformationBindOptional(*prepared, 15, activeContent, &dbc::PreparedStatement::setInt32);
        std::optional<std::int32_t> whitelist;
        if (metadata.whitelistType)
            whitelist = static_cast<std::int32_t>(*metadata.whitelistType);
        moduleInformationBindOptional(*prepared, 16, whitelist, &dbc::PreparedStatement::setInt32);
        moduleInformationBindTime(*prepared, 17, metadata.lastNearMissReport);
        moduleInformationBindOptional(*prepared, 18, metadata.foreskScore, &dbc::PreparedStatement::setUInt32);
        moduleInformationBindOptional(*prepared, 19, plainModule, &dbc::PreparedStatement::setInt32);
        // The version is bound twice, at 20 and at 22, with the row id between them at 21.
        prepared->setInt64(20, version);
        prepared->setInt64(21, moduleId);
        prepared->setInt64(22, version);
        return prepared->executeUpdate() > 0;
    });
}

// Gives the ids of the safe flag's targets. The result of appendForStoredModule is not used, so a
// module that is not stored and one without targets both give an empty list.
std::vector<std::int32_t>
ModuleInformationDataAccess::getTargetsForModuleSafeFlag(const utils::UniqueModuleIdentifier& identifier)
{
    std::vector<std::int32_t> targets;
    appendForStoredModule(*this, statements(), identifier, targets,
                          [&](dbc::Connection& connection, std::int64_t moduleId) {
                              auto prepared = connection.prepareCachedStatement(
                                  statements().getStatement(dbc::sqlStatement<"GET_TARGETS_FOR_OBJECT">()));
                              prepared->setInt32(0, kModuleInformationExecutableType);
                              prepared->setInt64(1, moduleId);
                              auto rows = prepared->executeQuery();
                              while (rows && rows->next())
                                  targets.push_back(rows->getInt32(0));
                          });
    return targets;
}

da::ModuleTagSet ModuleInformationDataAccess::getTagsForModuleByHash(const utils::UniqueModuleIdentifier& identifier)
{
    if (identifier.empty())
        return {};
    return retrySqlValue([&](dbc::Connection* connection) {
        da::ModuleTagSet tags;
        // The object type is formatted into the statement's text and is not a parameter, so the
        // module key starts at 0.
        auto prepared = connection->prepareCachedStatement(statements().formatStatement(
            dbc::sqlStatement<"GET_TAGS_FOR_MODULE_BY_HASH">(), kModuleInformationExecutableType));
        moduleInformationBindKey(*prepared, identifier, 0);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            std::u16string name = rows->getWString(0);
            // Names are lowered before they enter the set, so tags that differ only in case become
            // one entry, and callers should expect lower-case names.
            utils::toLowerInPlace(name);
            tags.insert(std::move(name));
        }
        return tags;
    });
}

std::optional<std::int32_t>
ModuleInformationDataAccess::getModuleFileOrigin(const utils::UniqueModuleIdentifier& identifier,
                                                 std::int32_t computerId)
{
    std::optional<std::int32_t> origin;
    if (identifier.empty())
        return origin;
    retrySqlCall([&](dbc::Connection* connection) {
        // origin lives outside the callback, so a value left by an earlier attempt has to be
        // cleared before the query runs again.
        origin.reset();
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_MODULE_ORIGIN_BY_HASH_AND_COMPUTER">()));
        moduleInformationBindKey(*prepared, identifier, 0);
        // The module key fills parameters 0 to 2, so the computer comes at 3.
        prepared->setInt32(3, computerId);
        auto rows = prepared->executeQuery();
        // Only the origins the server knows how to name are passed on.
        if (rows && rows->next() && !rows->isNull(0) && rows->getInt32(0) <= 0)
            origin = rows->getInt32(0);
        return true;
    });
    // Unset covers several cases that the caller cannot tell apart: no hashes, no row, a NULL
    // origin and an origin above 0.
    return origin;
}

}  // namespace da

namespace module_targets_store
{

// Objects whose targets the details are read for.
constexpr std::int32_t kBlockedHashObjectType = 8;

// Appends one Target for each row and does not clear targets first. A caller that runs it under a
// retry has to restore the vector itself: getTargetsDetailsForBlockedHash does so through
// appendForStoredModule, getTargetsDetailsForSafeFlag by building the vector inside its callback.
void appendTargetDetails(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                         std::int32_t objectType, std::int64_t objectId, std::vector<da::Target>& targets)
{
    auto prepared = connection.prepareCachedStatement(
        statements.getStatement(dbc::sqlStatement<"GET_TARGETS_DETAILS_FOR_OBJECT">()));
    prepared->setInt32(0, objectType);
    prepared->setInt64(1, objectId);
    auto rows = prepared->executeQuery();
    while (rows && rows->next())
    {
        da::Target target;
        target.id = rows->getInt32(0);
        target.parentId = rows->getInt32(1);
        // A target without a stored UUID keeps uuid unset; otherwise the column is read into the
        // 16 bytes of the UUID.
        if (!rows->isNull(2))
        {
            boost::uuids::uuid uuid{};
            rows->getBytes(2, uuid.data, uuid.size());
            target.uuid = uuid;
        }
        target.name = rows->getString(3);
        target.fqdn = rows->getString(4);
        target.isTreeGroup = rows->getBool(5);
        target.status = rows->getInt32(6);
        targets.push_back(std::move(target));
    }
}

}  // namespace module_targets_store

namespace da
{

// Turns the 0 that the shared look-up uses for a module that is not stored into an empty result,
// so that callers need not know about that value.
std::optional<std::int64_t>
ModuleInformationDataAccess::getModuleIdByHash(const utils::UniqueModuleIdentifier& identifier)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int64_t> {
        const std::int64_t moduleId = moduleInformationModuleId(*connection, statements(), identifier);
        if (moduleId == 0)
            return std::nullopt;
        return moduleId;
    });
}

// The way back from a row id to the hashes. No result means that there is no such row; a row with
// both hash columns NULL gives an identifier that is present but empty.
std::optional<utils::UniqueModuleIdentifier> ModuleInformationDataAccess::getModuleHash(std::int64_t moduleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<utils::UniqueModuleIdentifier> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_MODULE_HASH_BY_MODULE_ID">()));
        prepared->setInt64(0, moduleId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        auto identifier = moduleInformationReadIdentifier(*rows, 0, 1);
        // Reads any further rows to the end after the identifier has been copied out, so that the
        // cached statement is finished with.
        while (rows->next())
        {
        }
        return identifier;
    });
}

std::vector<std::int32_t> ModuleInformationDataAccess::getComputersWhereModuleSeen(std::int64_t moduleId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::int32_t> computers;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_CLIENTS_WHERE_MODULE_SEEN">()));
        // The statement has two places for the module id, and both have to be bound with the same
        // value.
        prepared->setInt64(0, moduleId);
        prepared->setInt64(1, moduleId);
        auto rows = prepared->executeQuery();
        // Ids are passed on as the statement gives them, with no sorting or removal of duplicates
        // here.
        while (rows && rows->next())
            computers.push_back(rows->getInt32(0));
        return computers;
    });
}

// Keeps two cases apart: no result when the module is not stored, and an empty list when it is
// stored but has no targets under the blocked-hash object type.
std::optional<std::vector<da::Target>>
ModuleInformationDataAccess::getTargetsDetailsForBlockedHash(const utils::UniqueModuleIdentifier& identifier)
{
    std::vector<da::Target> targets;
    if (!appendForStoredModule(
            *this, statements(), identifier, targets, [&](dbc::Connection& connection, std::int64_t moduleId) {
                module_targets_store::appendTargetDetails(
                    connection, statements(), module_targets_store::kBlockedHashObjectType, moduleId, targets);
            }))
        return std::nullopt;
    return targets;
}

// Takes the row id directly, so no look-up by hash comes first, and an id without targets gives an
// empty list.
std::vector<da::Target> ModuleInformationDataAccess::getTargetsDetailsForSafeFlag(std::int64_t moduleId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::Target> targets;
        // The same object type under which getTargetsForModuleSafeFlag reads the flag's targets.
        module_targets_store::appendTargetDetails(*connection, statements(), kModuleInformationExecutableType, moduleId,
                                                  targets);
        return targets;
    });
}

}  // namespace da
