// The one-time export of rules, exclusions and blocked executables to the cloud: the generated exclusions'
// tables, the batches the exporters send and the answers they keep.
#include "db/access/CloudExportDataAccess.h"

#include <algorithm>
#include <array>
#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <exception>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/errors/DomainError.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "db/access/DataAccessTime.h"
#include "db/access/DigestColumn.h"
#include "db/access/EdrExportRecords.h"
#include "db/access/Exclusion.h"
#include "db/access/InsertedRowId.h"
#include "db/access/ResultSetReaders.h"
#include "db/access/Rule.h"
#include "db/access/RulesRevision.h"
#include "db/access/UuidColumns.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

// Named, not anonymous: the unity build puts several data-access files in one translation unit.
namespace edr_export_rows
{

// An entity's export id joins group and entity in one number: entity 42 of group 5 gives 5 *
// 1,000,000,000,000 + 42 = 5,000,000,000,042. Entity ids must stay below this factor, or two
// groups could produce the same number.
constexpr std::int64_t kGroupFactor = 1'000'000'000'000;
// Rule 7 is exported as 2,000,000,000,007 and exclusion 7 as 3,000,000,000,007. A 32-bit id is at
// most 2,147,483,647, far less than the distance between the two bases, so a rule and an exclusion
// do not share an id.
constexpr std::int64_t kRuleBase = 2'000'000'000'000;
constexpr std::int64_t kExclusionBase = 3'000'000'000'000;
// Used for a blocked entity whose signature type column is NULL, so the exported field holds a
// number either way.
constexpr std::int32_t kUnknownSignatureType = 70;

// A JSON column's document; null when the column is NULL or the text is not JSON.
utils::JsonValuePtr jsonColumn(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return nullptr;
    // Text that does not parse counts as a missing value, so that one bad column does not fail the
    // whole batch.
    try
    {
        return utils::JsonValue::parseTextDefault(rows.getString(column));
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

// {"user": text, "timestamp": "YYYY-MM-DD HH:MM:SS[.fraction]", "type": integer (optional)}; absent unless
// both the user and a readable time are there.
std::optional<da::ExportAttribution> attributionOf(const utils::JsonValuePtr& value)
{
    // The null check is needed because callers pass on the results of jsonColumn and find
    // directly, and both can be null.
    if (!value || !value->isObject())
        return std::nullopt;
    const utils::JsonObject& object = value->asObject();
    const utils::JsonValuePtr user = object.find("user");
    const utils::JsonValuePtr timestamp = object.find("timestamp");
    if (!user || !user->isString() || !timestamp || !timestamp->isString())
        return std::nullopt;
    const std::optional<utils::TimePoint> time = utils::parseSqlDateTime(timestamp->asString());
    if (!time)
        return std::nullopt;
    da::ExportAttribution attribution{user->asString(), *time, std::nullopt};
    // The type is a bonus: when it is missing or not an integer, the attribution is still
    // returned, only without a type.
    if (const utils::JsonValuePtr type = object.find("type");
        type && (type->kind() == utils::JsonValue::Int || type->kind() == utils::JsonValue::UInt))
        attribution.type = static_cast<std::int32_t>(type->asInt());
    return attribution;
}

// The texts of a JSON array column; empty for NULL or anything but an array.
std::vector<std::string> textList(dbc::ResultSet& rows, std::uint32_t column)
{
    std::vector<std::string> texts;
    const utils::JsonValuePtr value = jsonColumn(rows, column);
    if (!value || !value->isArray())
        return texts;
    // Elements that are not strings are passed over without ending the list: ["a", 5, "b"] gives a
    // and b.
    for (const utils::JsonValuePtr& element : value->asArray().elements())
        if (element && element->isString())
            texts.push_back(element->asString());
    return texts;
}

// The object elements with a "body" of a JSON array column, in array order.
std::vector<da::ExportComment> commentsOf(dbc::ResultSet& rows, std::uint32_t column)
{
    std::vector<da::ExportComment> comments;
    const utils::JsonValuePtr value = jsonColumn(rows, column);
    if (!value || !value->isArray())
        return comments;
    for (const utils::JsonValuePtr& element : value->asArray().elements())
    {
        // An unusable element is skipped alone; the comments after it are still read.
        if (!element || !element->isObject())
            continue;
        const utils::JsonObject& object = element->asObject();
        const utils::JsonValuePtr body = object.find("body");
        if (!body || !body->isString())
            continue;
        // Only the body is required. A comment whose creation or edit record is missing or
        // unreadable is kept with that attribution absent.
        comments.push_back(
            {attributionOf(object.find("created")), attributionOf(object.find("edited")), body->asString()});
    }
    return comments;
}

// A stored local time as ticks since 1970; 0 when it cannot be converted.
std::int64_t localTicks(std::tm fields)
{
    // A negative value makes mktime work out for itself whether daylight saving time applied at
    // that moment; any other value would force one answer and could shift the result by an hour.
    fields.tm_isdst = -1;
    // The fields are read in the time zone of this process, so the result depends on the server's
    // zone setting.
    const std::time_t seconds = std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1))
        return 0;
    // One second is 10,000,000 ticks of 100 nanoseconds: 60 seconds after the start of 1970 gives
    // 600,000,000. The widening to 64 bits comes before the multiplication, which would overflow
    // 32 bits after 214 seconds.
    return static_cast<std::int64_t>(seconds) * 10'000'000;
}

// The element /rule/definition of the text, tab-indented; absent when the text is not well-formed XML.
std::optional<std::string> exclusionDefinition(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    pugi::xml_document document;
    // The text is handed over as a C string, so parsing ends at the first NUL character.
    if (!document.load_string(text->c_str()))
        return std::nullopt;
    std::ostringstream out;
    // Well-formed text without this element selects a null node, which prints nothing: the result
    // is then present but empty, unlike the absent result for malformed text.
    document.select_node("/rule/definition").node().print(out, "\t", pugi::format_indent);
    return out.str();
}

// Columns 0 to 7; the next column is 8.
da::ExportCommonData commonPart(dbc::ResultSet& rows)
{
    // Rules and exclusions share this prefix, so both statements must select these eight columns
    // first and in this order. NULL texts become empty strings, a NULL creation time becomes 0.
    da::ExportCommonData common;
    common.uuid = rows.isNull(0) ? std::string() : rows.getString(0);
    common.enabled = rows.getBool(1);
    common.accessGroupUuid = rows.isNull(2) ? std::string() : rows.getString(2);
    common.authorUuid = rows.isNull(3) ? std::string() : rows.getString(3);
    common.created = rows.isNull(4) ? 0 : localTicks(rows.getDateTime(4));
    common.lastChange = attributionOf(jsonColumn(rows, 5));
    common.targets = textList(rows, 6);
    common.tags = textList(rows, 7);
    return common;
}

}  // namespace edr_export_rows

namespace da
{

namespace
{

// The object type that marks a tag row as belonging to a rule; the copying and the removal of tags
// in updateRule must use the same one.
constexpr std::int32_t kContentRuleType = static_cast<std::int32_t>(ah::DatabaseObjectType::Rule);

}  // namespace

// Runs a stored procedure that takes no parameters. A lost connection can make retrySqlCall run it
// again, so the procedure has to bear being repeated.
void CloudExportDataAccess::prepareAdditionalTablesForEdrDataExport()
{
    retrySqlCall([&](dbc::Connection* connection) {
        connection
            ->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"PREPARE_ADDITIONAL_TABLES_FOR_EDR_DATA_EXPORT">()))
            ->executeProcedure();
        return true;
    });
}

// The counterpart of the preparation, run the same way: no parameters, no result, and possibly
// more than once.
void CloudExportDataAccess::cleanUpAdditionalTablesForEdrDataExport()
{
    retrySqlCall([&](dbc::Connection* connection) {
        connection
            ->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"CLEAN_UP_ADDITIONAL_TABLES_FOR_EDR_DATA_EXPORT">()))
            ->executeProcedure();
        return true;
    });
}

void CloudExportDataAccess::insertAdditionalExclusionForEdrDataExport(const da::Exclusion& exclusion,
                                                                      std::string_view xml, std::int32_t accessGroupId,
                                                                      const std::vector<std::int32_t>& targets)
{
    // The exclusion, its targets and its rule links are one unit, so that a failed step leaves no exclusion
    // that applies everywhere or to no rule: a failure throws, which undoes the transaction.
    retrySqlTransaction([&](dbc::Connection* connection) {
        auto insert = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_ADDITIONAL_EXCLUSION_FOR_EXPORT">()));
        // The exclusion's own UUID wins when it has one; otherwise the guid field names it.
        const boost::uuids::uuid& guid = exclusion.exclusionUuid ? *exclusion.exclusionUuid : exclusion.guid;
        insert->setBytes(0, guid.data, guid.size());
        insert->setString(1, exclusion.definition.name);
        insert->setString(2, exclusion.definition.comment);
        insert->setString(3, xml);
        insert->setBool(4, exclusion.enabled);
        insert->setInt32(5, accessGroupId);
        // The id links the target and rule rows below to this exclusion, so they can only be
        // written after it.
        const std::optional<std::int32_t> id = insertRowGettingId32(*insert, *connection);
        if (!id)
            throw utils::DomainError(utils::ErrorCode::Internal, "The generated exclusion has no id");
        auto target = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_ADDITIONAL_TARGET_FOR_EXPORT">()));
        // The statement is prepared once and run for each group with both parameters bound anew.
        // An empty list writes no target row.
        for (const std::int32_t group : targets)
        {
            target->setInt32(0, *id);
            target->setInt32(1, group);
            target->executeUpdate();
        }
        auto link = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_ADDITIONAL_EXCLUSION_TO_RULE_FOR_EXPORT">()));
        // One link row per rule family: an exclusion for families 4 and 9 gets two rows with the
        // same exclusion id.
        for (const std::int32_t family : exclusion.ruleFamilyIds)
        {
            link->setInt32(0, *id);
            link->setInt32(1, family);
            link->executeUpdate();
        }
        return true;
    });
}

// Collects the whole result in one go, without the batches of the export queries below.
std::vector<da::RuleToConvertForExport> CloudExportDataAccess::getRulesToConvertForExport()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::RuleToConvertForExport> rules;
        auto rows = connection
                        ->prepareCachedStatement(
                            statements().getStatement(dbc::sqlStatement<"GET_RULES_TO_CONVERT_FOR_EXPORT">()))
                        ->executeQuery();
        while (rows && rows->next())
        {
            da::RuleToConvertForExport rule;
            // A NULL guid leaves the field as the struct initialises it, and the rule is still
            // returned.
            if (!rows->isNull(0))
                rows->getBytes(0, rule.guid.data, rule.guid.size());
            rule.familyId = rows->getInt32(1);
            rule.text = rows->getString(2);
            rules.push_back(std::move(rule));
        }
        return rules;
    });
}

// Returns one batch of at most batchSize entities, starting after the first offset ones. An empty
// vector means that the offset has passed the last entity.
std::vector<da::BlockedEntityExportData> CloudExportDataAccess::getBlockedEntitiesExportData(std::uint64_t batchSize,
                                                                                             std::uint64_t offset)
{
    using namespace edr_export_rows;
    return retrySqlValue([&](dbc::Connection* connection) {
        // Created inside the lambda, so a repeated attempt does not add to the rows of a broken
        // one.
        std::vector<da::BlockedEntityExportData> rows;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_BLOCKED_ENTITIES_EXPORT_DATA">()));
        // The statement takes the offset first and the size second, the reverse of this method's
        // arguments. Swapped, a call for 100 entities from 500 would read 500 entities from 100.
        // The rule and exclusion batches bind in the same order.
        prepared->setUInt64(0, offset);
        prepared->setUInt64(1, batchSize);
        auto read = prepared->executeQuery();
        while (read && read->next())
        {
            da::BlockedEntityExportData entity;
            entity.entityId = read->getInt64(0);
            entity.groupId = static_cast<std::int32_t>(read->getUInt32(1));
            // The group is widened to 64 bits before the multiplication, as the product exceeds 32
            // bits from group 1 on.
            entity.exportId = entity.entityId + std::int64_t{entity.groupId} * kGroupFactor;
            entity.sha1 = da::getOptionalDigest<std::array<std::uint8_t, 20>>(*read, 2);
            entity.sha256 = da::getOptionalDigest<std::array<std::uint8_t, 32>>(*read, 3);
            entity.fileName = dbc::getOptionalString(*read, 4);
            entity.fileDescription = dbc::getOptionalString(*read, 5);
            entity.originalFileName = dbc::getOptionalString(*read, 6);
            entity.internalFileName = dbc::getOptionalString(*read, 7);
            entity.signerName = dbc::getOptionalString(*read, 8);
            // This field alone replaces NULL by a number; the optional fields around it pass the
            // absence on.
            entity.signatureType = da::getOptionalInt32(*read, 9).value_or(kUnknownSignatureType);
            entity.reputationAgeDays = da::getOptionalInt32(*read, 10);
            entity.popularity = da::getOptionalInt32(*read, 11);
            entity.reputation = da::getOptionalInt32(*read, 12);
            entity.responseAction = read->getInt64(13);
            entity.targetUuid = read->isNull(14) ? std::string() : read->getString(14);
            entity.targetIsGroup = read->getBool(15);
            // Columns 16 to 18 hold JSON text. Unreadable JSON leaves an attribution absent or the
            // comments empty, and the entity is exported all the same.
            entity.blocked = attributionOf(jsonColumn(*read, 16));
            entity.lastChange = attributionOf(jsonColumn(*read, 17));
            entity.comments = commentsOf(*read, 18);
            rows.push_back(std::move(entity));
        }
        return rows;
    });
}

// No row counts as zero here, whereas the count of rules and exclusions below treats it as an
// error.
std::uint64_t CloudExportDataAccess::getBlockedEntitiesExportDataCount()
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::uint64_t {
        auto rows = connection
                        ->prepareCachedStatement(
                            statements().getStatement(dbc::sqlStatement<"GET_BLOCKED_ENTITIES_EXPORT_DATA_COUNT">()))
                        ->executeQuery();
        return rows && rows->next() ? rows->getUInt64(0) : 0;
    });
}

// One batch of rules, cut by offset and size like the blocked entities.
std::vector<da::RuleExportData> CloudExportDataAccess::getRulesExportData(std::uint64_t batchSize, std::uint64_t offset)
{
    using namespace edr_export_rows;
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::RuleExportData> rows;
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_RULES_EXPORT_DATA">()));
        prepared->setUInt64(0, offset);
        prepared->setUInt64(1, batchSize);
        auto read = prepared->executeQuery();
        while (read && read->next())
        {
            da::RuleExportData rule;
            // Column 8 is the first one after the shared prefix that commonPart reads, and holds
            // the rule's id. The base is a 64-bit number, so the sum is computed in 64 bits.
            rule.exportId = read->getInt32(8) + kRuleBase;
            rule.common = commonPart(*read);
            rule.actions = read->getInt32(9);
            rule.furtherActions = da::getOptionalInt32(*read, 10);
            rule.xmlDefinition = dbc::getOptionalString(*read, 11);
            rows.push_back(std::move(rule));
        }
        return rows;
    });
}

// Batches work as for rules, and the rows begin with the same shared prefix; from column 9 on the
// layout is the exclusions' own.
std::vector<da::ExclusionExportData> CloudExportDataAccess::getExclusionsExportData(std::uint64_t batchSize,
                                                                                    std::uint64_t offset)
{
    using namespace edr_export_rows;
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::ExclusionExportData> rows;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_EXCLUSIONS_EXPORT_DATA">()));
        prepared->setUInt64(0, offset);
        prepared->setUInt64(1, batchSize);
        auto read = prepared->executeQuery();
        while (read && read->next())
        {
            da::ExclusionExportData exclusion;
            exclusion.exportId = read->getInt32(8) + kExclusionBase;
            exclusion.common = commonPart(*read);
            exclusion.ruleUuids = textList(*read, 9);
            exclusion.name = dbc::getOptionalString(*read, 10);
            exclusion.description = dbc::getOptionalString(*read, 11);
            // Only the definition element of the stored XML is exported. A NULL column or
            // malformed XML leaves the definition absent, but the exclusion stays in the batch.
            exclusion.definition = exclusionDefinition(dbc::getOptionalString(*read, 12));
            rows.push_back(std::move(exclusion));
        }
        return rows;
    });
}

da::RulesExclusionsExportCount CloudExportDataAccess::getRulesExclusionsExportDataCount()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto rows = connection
                        ->prepareCachedStatement(
                            statements().getStatement(dbc::sqlStatement<"GET_RULES_EXCLUSIONS_EXPORT_DATA_COUNT">()))
                        ->executeQuery();
        // Counts of subqueries: the statement answers one row whatever is stored.
        if (!rows || !rows->next())
            throw utils::DomainError(utils::ErrorCode::Internal,
                                     "The rules and exclusions to export could not be counted");
        // The result is filled by position: column 0 goes to its first count and column 1 to its
        // second.
        return da::RulesExclusionsExportCount{rows->getUInt64(0), rows->getUInt64(1)};
    });
}

void CloudExportDataAccess::setExportDataStatus(const da::ExportStatus& status)
{
    // A time the column cannot hold (before 1970) stores nothing.
    const utils::TimePoint wholeSeconds = std::chrono::floor<std::chrono::seconds>(status.time);
    const std::optional<std::tm> time = da::toUtcTm(wholeSeconds);
    // Checked before the database is touched, so a refused time costs no query and leaves the
    // stored status as it was.
    if (!time)
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "The export time cannot be stored");
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"SET_EDR_EXPORT_DATA_STATUS">()));
        prepared->setUInt64(0, status.sequence);
        prepared->setInt32(1, status.kind);
        prepared->setDateTime(2, *time, dbc::DateTimeKind_DateTime);
        prepared->setInt32(3, status.status);
        prepared->setString(4, status.message);
        prepared->executeUpdate();
        return true;
    });
}

}  // namespace da

namespace da
{

// Stores the rule as a new row with a new id and retires the old row, all in one transaction.
// Returns the new id, or nothing when no row was inserted; a database error is logged and thrown
// on, so an empty result does not stand for a failed statement.
std::optional<std::int32_t> CloudExportDataAccess::updateRule(const da::Rule& rule, std::string_view xml, bool valid,
                                                              audit_log::IAuditContext*)
{
    try
    {
        std::optional<std::int32_t> newRuleId;
        retrySqlTransaction([&](dbc::Connection* connection) {
            // The transaction body may run again after a lost connection, and an id from the
            // earlier attempt must not survive into a later one.
            newRuleId.reset();
            // Two revisions are drawn: the first marks the retirement of the old version, the
            // second the arrival of the new one, so the two changes can be told apart by revision.
            const std::int32_t retiredRevision = nextRulesRevision(*connection, statements());
            const std::int32_t newRevision = nextRulesRevision(*connection, statements());
            // The new version is inserted first, from the old row: a missing old version then leaves
            // nothing changed, and the values no caller sets (users' actions, build, access group and the
            // other flag bits) carry over instead of being lost.
            auto insert =
                connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_RULE">()));
            // A rule that is not valid is stored disabled whatever the caller asked for; parameter
            // 7 records the validity itself.
            insert->setBool(0, valid && rule.enabled);
            insert->setString(1, rule.name);
            insert->setString(2, rule.message);
            insert->setInt32(3, rule.severityScore);
            insert->setString(4, rule.category);
            insert->setString(5, xml);
            insert->setInt32(6, static_cast<std::int32_t>(rule.osNameId));
            insert->setInt32(7, valid ? 1 : 0);
            insert->setInt32(8, rule.ruleFamilyId);
            da::bindUuidOrNull(*insert, 9, rule.creatorUuid);
            da::bindUuidOrNull(*insert, 10, rule.guid);
            insert->setInt32(11, rule.actions);
            // Only this one bit is passed, as its value 16 or as 0.
            insert->setInt32(12, rule.flag16 ? 16 : 0);
            insert->setInt32(13, newRevision);
            // The id of the old version, from whose row the statement takes the values that are
            // not bound here.
            insert->setInt32(14, rule.id);
            std::uint32_t id = 0;
            // Without an old row nothing is inserted and the count is 0. The new id is asked for
            // only after exactly one row went in, since otherwise it could belong to an earlier
            // insert on this connection.
            if (insert->executeUpdate() != 1 || !connection->lastInsertId32(id))
                return false;

            auto retire = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_STATUS">()));
            // From here on the old row is changed, which is why the insert that reads it had to
            // come first.
            retire->setInt32(0, 1);
            retire->setInt32(1, retiredRevision);
            retire->setInt32(2, rule.id);
            retire->executeUpdate();

            // Tags are copied before they are removed: the other way round there would be nothing
            // left to copy. Both steps name the old rule by rule.id.
            auto copyTags = connection->prepareStatement(
                statements().formatStatement(dbc::sqlStatement<"COPY_TAGS_TO_NEW_RULE">(), kContentRuleType));
            copyTags->setInt64(0, id);
            copyTags->setInt32(1, 0);
            copyTags->setInt64(2, rule.id);
            copyTags->executeUpdate();
            auto removeTags =
                connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"REMOVE_TAGS_FROM_OBJECT">()));
            removeTags->setInt32(0, 0);
            removeTags->setInt64(1, rule.id);
            removeTags->setInt32(2, kContentRuleType);
            removeTags->executeUpdate();
            // Set only after the last statement has succeeded, so an early return leaves the
            // result empty.
            newRuleId = static_cast<std::int32_t>(id);
            return true;
        });
        return newRuleId;
    }
    catch (const dbc::SQLException& e)
    {
        // The log entry names the rule, which the exception itself may not; the caller still gets
        // the original exception.
        reporting().error("Cannot store a new version of rule {}: {}", rule.id, e.what());
        throw;
    }
}

// Gives stored rules in the form shared with getExclusionsToConvert, where kind tells the two
// apart.
std::vector<da::StoredRuleToConvert> CloudExportDataAccess::getRulesToConvert()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::StoredRuleToConvert> rules;
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_RULES_TO_CONVERT">()));
        while (rows && rows->next())
        {
            da::StoredRuleToConvert rule;
            rule.kind = ah::DatabaseObjectType::Rule;
            rule.id = rows->getInt32(0);
            // A rule's targets can hang on another id than its own, so the owner comes from a
            // column of its own.
            rule.targetsOwnerId = rows->getInt32(1);
            rule.load = rows->getBool(2);
            // Tests a single bit and ignores the others: 0x90 counts as flagged, 0x70 does not.
            rule.flagged = (rows->getInt32(3) & 0x80) != 0;
            rule.definition = rows->getString(4);
            rule.creatorUuid = da::readUuidOrNil(*rows, 5);
            rules.push_back(std::move(rule));
        }
        return rules;
    });
}

// Exclusions fill the same structure from just three columns; the remaining fields are set here or
// keep their initial values.
std::vector<da::StoredRuleToConvert> CloudExportDataAccess::getExclusionsToConvert()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::StoredRuleToConvert> exclusions;
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_EXCLUSIONS_TO_CONVERT">()));
        while (rows && rows->next())
        {
            da::StoredRuleToConvert exclusion;
            exclusion.kind = ah::DatabaseObjectType::Exclusion;
            exclusion.id = rows->getInt32(0);
            // An exclusion owns its targets itself, so no owner column is read.
            exclusion.targetsOwnerId = exclusion.id;
            // Set for each exclusion, while a rule takes this value from its row.
            exclusion.load = true;
            exclusion.definition = rows->getString(1);
            exclusion.creatorUuid = da::readUuidOrNil(*rows, 2);
            exclusions.push_back(std::move(exclusion));
        }
        return exclusions;
    });
}

}  // namespace da
