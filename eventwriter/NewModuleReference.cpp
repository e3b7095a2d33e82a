/*
 * Collects metadata and a reputation answer for a module, then writes them with one stored
 * procedure call. The setters gather the data first; insert binds it together with the identifier,
 * the two attributes and the file name token, and takes the row id from the result. The procedure
 * also tells whether it created the row; when it did not, a second statement writes the attribute
 * flags.
 */
#include "eventwriter/NewModuleReference.h"

#include <ctime>

#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "eventwriter/PathTokenReference.h"
#include "eventwriter/SqlValueRenderer.h"
#include "eventwriter/SqlWriterError.h"

namespace eventwriter
{

namespace
{

// Module flag bits that the two derived columns test.
constexpr std::uint32_t kNewModuleFlag4 = 0x4;
constexpr std::uint32_t kNewModuleFlag8 = 0x8;
constexpr std::uint32_t kNewModuleFlag1000 = 0x1000;
constexpr std::uint32_t kNewModuleFlag2000 = 0x2000;

template <typename Digest>
void newModuleBindDigest(dbc::PreparedStatement& statement, std::uint32_t index, const std::optional<Digest>& digest)
{
    if (digest)
        statement.setBytes(index, digest->data(), digest->size());
    else
        statement.setNullBinary(index);
}

template <typename T, typename Setter>
void newModuleBindOptional(dbc::PreparedStatement& statement, std::uint32_t index, const std::optional<T>& value,
                           Setter&& setter)
{
    if (value)
        setter(index, *value);
    else
        statement.setNull(index);
}

}  // namespace

NewModuleReference::NewModuleReference(utils::UniqueModuleIdentifier identifier, bool firstAttribute,
                                       bool secondAttribute, std::shared_ptr<PathTokenReference> fileNameToken)
    : m_identifier(std::move(identifier)),
      m_firstAttribute(firstAttribute),
      m_secondAttribute(secondAttribute),
      m_fileNameToken(std::move(fileNameToken))
{
}

// The first record wins: a later one is refused and left for the caller to deal with.
bool NewModuleReference::setMetadata(const da::ModuleMetadata& metadata)
{
    if (m_metadata)
        return false;
    m_metadata.emplace(metadata);
    return true;
}

bool NewModuleReference::setReputation(utils::TimePoint time, const cloudutils::CloudData& answer,
                                       std::chrono::steady_clock::time_point storedAt)
{
    // Only a strictly later time replaces the kept answer, so of two with equal times the first
    // stays. The result is true even when the new answer is dropped.
    if (!m_reputation || m_reputation->time < time)
        m_reputation = Reputation{answer, time, storedAt};
    return true;
}

utils::UniqueModuleIdentifier NewModuleReference::insertedIdentifier() const
{
    // The identifier from the metadata is used whole; its hashes are not combined with those given
    // at construction.
    if (m_metadata)
        return utils::UniqueModuleIdentifier(m_metadata->identifier.sha1, m_metadata->identifier.sha256);
    return m_identifier;
}

std::int32_t NewModuleReference::flags() const noexcept
{
    return (m_firstAttribute ? 1 : 0) + (m_secondAttribute ? 4 : 0);
}

bool NewModuleReference::insert(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements)
{
    // Saved first because its id is bound at position 2 below.
    if (m_fileNameToken)
        m_fileNameToken->save(connection, statements);

    auto call = connection.prepareStatement(statements.getStatement(dbc::sqlStatement<"PROC_INSERT_MODULE">()));
    dbc::PreparedStatement& s = *call;
    const da::ModuleMetadata* m = m_metadata ? &*m_metadata : nullptr;

    const utils::UniqueModuleIdentifier inserted = insertedIdentifier();
    newModuleBindDigest(s, 0, inserted.sha1);
    s.setInt32(1, flags());
    if (m_fileNameToken)
        s.setInt32(2, m_fileNameToken->getId());
    else
        s.setNull(2);
    newModuleBindDigest(s, 3, m ? m->md5 : std::nullopt);
    newModuleBindDigest(s, 4, inserted.sha256);
    newModuleBindOptional(s, 5, m ? m->fileSize : std::nullopt,
                          [&](std::uint32_t i, std::uint64_t v) { s.setUInt64(i, v); });

    // Type data of whichever kind is turned into the one PE-shaped record that the parameters
    // take; without metadata a default record stands in.
    const da::PEMetadata stored = m ? m->moduleTypeMetadata.toStored() : da::PEMetadata{};
    const da::FileVersionInfo& version = stored.fileVersionInfo;
    const auto bindText = [&](std::uint32_t index, const std::optional<std::u16string>& text) {
        sql_values::bindOptionalWideText(s, index, text);
    };
    bindText(6, version.companyName);
    bindText(7, version.fileDescription);
    bindText(8, version.productName);
    bindText(9, version.fileVersion);
    bindText(10, version.productVersion);
    bindText(11, version.internalName);
    bindText(12, version.originalFileName);

    // A signer name is written only together with a sign type. Type 70 is the one value written
    // without a name: with no signer it gives NULL at 13 and 70 at 14, while another type gives
    // NULL at both.
    const bool signerBound = m && m->signerName && m->signatureType;
    if (signerBound)
        s.setWString(13, *m->signerName);
    else
        s.setNull(13);
    if (signerBound || (m && m->signatureType && *m->signatureType == 70))
        s.setInt32(14, *m->signatureType);
    else
        s.setNull(14);
    const std::optional<std::u16string> noText;
    bindText(15, m ? m->packerName : noText);
    bindText(16, m ? m->sfxName : noText);
    newModuleBindOptional(s, 17, m ? stored.emulationStatus : std::nullopt,
                          [&](std::uint32_t i, std::uint32_t v) { s.setUInt32(i, v); });

    const std::optional<std::uint32_t> moduleFlags = m ? m->moduleFlags : std::nullopt;
    // The cast keeps the bit pattern, so flags with the top bit set are passed as a negative
    // number.
    newModuleBindOptional(s, 18, moduleFlags,
                          [&](std::uint32_t i, std::uint32_t v) { s.setInt32(i, static_cast<std::int32_t>(v)); });
    // Parameters 19 and 23 are derived from the same four bits. Flags 0x4 give 1 and 0, 0xC gives
    // 0 and 0 because bit 0x8 rules out the first, and 0x1 gives 0 and 1 because none of the four
    // is set.
    if (moduleFlags)
    {
        const std::uint32_t f = *moduleFlags;
        s.setInt32(19,
                   (f & kNewModuleFlag8) == 0 && (f & (kNewModuleFlag4 | kNewModuleFlag1000 | kNewModuleFlag2000)) != 0
                       ? 1
                       : 0);
        s.setInt32(23,
                   (f & (kNewModuleFlag4 | kNewModuleFlag8 | kNewModuleFlag1000 | kNewModuleFlag2000)) == 0 ? 1 : 0);
    }
    else
    {
        s.setNull(19);
        s.setNull(23);
    }
    // The metadata record carries no signed number after its module flags: the column stays NULL.
    s.setNull(20);
    sql_values::bindOptionalDateTime(s, 21, m ? m->lastNearMissReport : std::nullopt);
    newModuleBindOptional(s, 22, m ? m->foreskScore : std::nullopt,
                          [&](std::uint32_t i, std::uint32_t v) { s.setUInt32(i, v); });

    std::optional<std::tm> reputationTime;
    if (m_reputation)
        reputationTime = sql_values::utcCalendarTime(m_reputation->time);
    // Also taken when a kept reputation time yields no calendar time, so parameter 24 always gets
    // a value. tm_year counts from 1900 and tm_mon from 0, so month 0 is January.
    if (!reputationTime)
    {
        std::tm fixed{};
        fixed.tm_year = 2015 - 1900;
        fixed.tm_mon = 0;
        fixed.tm_mday = 1;
        reputationTime = fixed;
    }
    s.setDateTime(24, *reputationTime, dbc::DateTimeKind_DateTime);
    const cloudutils::CloudData noAnswer;
    const cloudutils::CloudData& answer = m_reputation ? m_reputation->answer : noAnswer;
    newModuleBindOptional(s, 25, answer.age, [&](std::uint32_t i, std::uint32_t v) { s.setUInt32(i, v); });
    newModuleBindOptional(s, 26, answer.reputation, [&](std::uint32_t i, std::uint32_t v) { s.setUInt32(i, v); });
    newModuleBindOptional(s, 27, answer.status,
                          [&](std::uint32_t i, std::uint32_t v) { s.setInt32(i, static_cast<std::int32_t>(v)); });
    newModuleBindOptional(s, 28, answer.volume, [&](std::uint32_t i, std::uint64_t v) { s.setUInt64(i, v); });
    s.setInt64(29, 0);
    s.setInt32(30, 0);

    auto rows = s.executeQuery();
    if (!rows || !rows->next() || rows->isNull(0))
        throwSqlWriterError("Failed to insert new module");
    // Both values are read before the loop below moves past the first row.
    const std::int64_t id = rows->getInt64(0);
    const bool created = rows->getBool(1);
    // The procedure's status result is read to its end before the connection runs anything else.
    while (rows->next())
    {
    }
    // Result and statement are released, in that order, before another statement is prepared on
    // the connection.
    rows.reset();
    call.reset();
    m_id = id;
    if (created)
        return true;

    // The procedure did not create the row, so the flags are written to the one it named, and
    // false tells the caller that no row was added.
    auto update = connection.prepareStatement(
        statements.formatStatement(dbc::sqlStatement<"UPDATE_MODULE_FLAGS">(), dbc::SqlFragment("")));
    update->setInt32(0, flags());
    update->setInt64(1, m_id);
    update->executeUpdate();
    return false;
}

}  // namespace eventwriter
