// Notifications for the administrators of the web console and their stored, translated descriptions.
#include "db/access/NotificationsDataAccess.h"

#include <fmt/args.h>
#include <fmt/format.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/localization/LocalizedMessageText.h"
#include "common/utils/SizeText.h"
#include "common/utils/TextConversion.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/access/DataAccessTime.h"
#include "db/access/UuidColumns.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace notification_store
{

// Both limits count UTF-16 code units, not characters or UTF-8 bytes: a character outside the
// Basic Multilingual Plane uses two.
constexpr std::size_t kAdditionalInfoUnits = 256;
// Applied at the end of build, so the English text that is searched for and the one that is stored
// are cut the same way. Cutting only on insert would make long texts impossible to find again.
constexpr std::size_t kDescriptionUnits = 400;
// The language whose text identifies a description. It is left out of kTranslations because
// findOrInsert writes that row itself.
constexpr std::int32_t kEnglish = 0;
// The translated tables a new description is completed with: Japanese, Ukrainian, Simplified Chinese.
constexpr std::int32_t kTranslations[] = {3, 4, 5};
constexpr std::int32_t kNotificationObjectType = static_cast<std::int32_t>(ah::DatabaseObjectType::Notification);
// The fallback message: used when an embedded text is not found and when the notification type has
// no message of its own.
constexpr std::int32_t kUnknownMessage = 302;

// Converts to UTF-16 before cutting, so the limit is applied in the units it is defined in.
std::u16string cutToUnits(const std::string& text, std::size_t units)
{
    return da::cutUtf16(utils::toWideReplacing(text), units);
}

// A message of the built-in tables with its arguments; a text whose placeholders do not fit is kept as
// it is, so a description is always produced.
std::string renderMessage(std::int32_t messageId, std::int32_t language, const std::vector<std::string>& arguments)
{
    const std::string_view text = utils::localizedMessageText(messageId, language);
    // The number of arguments is known only at run time, hence the dynamic store. They are all
    // strings, so a placeholder in a message must not ask for number formatting.
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    for (const auto& argument : arguments)
        store.push_back(argument);
    // A placeholder without an argument throws, while surplus arguments are ignored: a message may
    // use two of four values and still render.
    try
    {
        return fmt::vformat(text, store);
    }
    catch (const fmt::format_error&)
    {
        // The reader then sees the message with its raw placeholders, which is preferred to having
        // no description.
        return std::string(text);
    }
}

// The parts of a ";"-joined text, exactly three of them.
std::vector<std::string> threeParts(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true)
    {
        // An empty part counts as a part: "a;;c" gives "a", "" and "c", so the positions hold when
        // a value in the middle is missing.
        const auto end = text.find(';', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Callers index parts 0 to 2 without checking, so the size is forced: "a;b" gains an empty
    // third part, "a;b;c;d" loses "d", and an empty text becomes three empty strings.
    parts.resize(3);
    return parts;
}

// Chooses the operation number written to the action history when notifications are moved to a
// state.
std::int32_t operationForState(da::NotificationState state)
{
    switch (state)
    {
    case da::NotificationState::accepted:
        return 113;
    case da::NotificationState::rejected:
        return 114;
    case da::NotificationState::defaultResolve:
        return 255;
    default:
        // States up to autoResolved (6) that have no case of their own give 115, for example
        // resolved (3) or dontShow (4). Anything above, such as unknown (7), gives 255, like
        // defaultResolve.
        return static_cast<std::int32_t>(state) > 6 ? 255 : 115;
    }
}

// Renders notification descriptions and keeps their rows. ensure is the usual entry: it calls
// findOrInsert, which builds the English text and looks it up, and adds the translations only for
// a new description. It works on the connection of one attempt, so create it inside the retried
// lambda and do not keep it beyond that.
class DescriptionBuilder
{
public:
    DescriptionBuilder(const dbc::ISqlStatementsHandler& statements, dbc::Connection* connection)
        : m_statements(statements), m_connection(connection)
    {
    }

    // The text a description embeds; "Unknown" when the database has none.
    std::string additionalText(da::NotificationType type, std::int64_t objectId, std::int64_t secondaryObjectId,
                               std::int32_t language)
    {
        // The statement text can be empty, in which case no query runs and the fallback text is
        // returned.
        const auto& statement = m_statements.getStatement(dbc::sqlStatement<"GET_NOTIFICATION_ADDITIONAL_DATA">());
        if (!statement.text.empty())
        {
            // One branch per kind of notification, each with its own parameters: a cached statement whose
            // subqueries read the parameters through a derived table fails on its second run on MariaDB.
            auto prepared = m_connection->prepareCachedStatement(statement);
            // The binding order follows the branches of the statement: the secondary id goes to
            // positions 0, 2 and 3, the object id to 1 and the type to 4. A change to the
            // statement has to be matched here.
            prepared->setInt64(0, secondaryObjectId);
            prepared->setInt64(1, objectId);
            prepared->setInt64(2, secondaryObjectId);
            prepared->setInt64(3, secondaryObjectId);
            prepared->setInt32(4, static_cast<std::int32_t>(type));
            auto rows = prepared->executeQuery();
            if (rows && rows->next())
                return rows->getString(0);
        }
        // Also reached when the query finds no row, so a description can be built for an object
        // that no longer exists.
        return std::string(utils::localizedMessageText(kUnknownMessage, language));
    }

    // Produces the description in one language: the type selects the message, and the ids and info
    // supply its arguments. Embedded names are read from the database during the call, so the same
    // notification can give a different text later. The English result is the key for finding
    // stored descriptions, so changing a message's English wording leads to new rows.
    std::u16string build(da::NotificationType type, std::int64_t objectId, std::int64_t secondaryObjectId,
                         const std::string& info, std::int32_t language)
    {
        std::string text;
        switch (type)
        {
        case da::NotificationType::automaticExclusion: {
            // The info is matched exactly against these two English texts, so their spelling is
            // part of the stored format. Any other value gives 302, the same message as
            // kUnknownMessage. The reason is rendered in the target language before it is
            // embedded.
            const std::int32_t reason = info == "Learning Mode" ? 141 : info == "Flood Prevention" ? 106 : 302;
            text = renderMessage(
                32, language,
                {renderMessage(reason, language, {}), additionalText(type, objectId, secondaryObjectId, language)});
            break;
        }
        case da::NotificationType::enableExclusionSuggestion:
            text = renderMessage(93, language, {additionalText(type, objectId, secondaryObjectId, language)});
            break;
        case da::NotificationType::repunetConnectivity:
            text = renderMessage(143, language, {});
            break;
        case da::NotificationType::purgeFailed:
            text = renderMessage(186, language, {additionalText(type, objectId, secondaryObjectId, language)});
            break;
        case da::NotificationType::fullDisk:
        case da::NotificationType::tooLargeEstimatedDbSize:
            // For these two types the secondary id carries a number of bytes, not an object. It
            // has to be zero or more, because it is converted to an unsigned value before
            // formatting.
            text = renderMessage(
                type == da::NotificationType::fullDisk ? 109 : 299, language,
                {info, utils::toUtf8(utils::formatByteSize(static_cast<std::uint64_t>(secondaryObjectId)))});
            break;
        case da::NotificationType::dbSettingOn:
            text = renderMessage(76, language, {info});
            break;
        case da::NotificationType::automaticEventFilter:
            text = renderMessage(31, language, {info});
            break;
        case da::NotificationType::fullDatabase:
            text = renderMessage(108, language, {});
            break;
        case da::NotificationType::detectionsMute: {
            // The info holds three values joined by semicolons. Missing ones arrive as empty
            // strings, so indexing the parts below stays within bounds.
            const auto parts = threeParts(info);
            std::string name = additionalText(type, objectId, secondaryObjectId, language);
            // Keeps a long name from using up the 400 units that the later values need as well.
            // The length counts UTF-8 bytes: a 250-byte name becomes its first 200 bytes plus
            // three dots, 203 in all, and a name of exactly 200 bytes gets the dots too.
            if (name.size() >= 200)
                name = name.substr(0, 200) + "...";
            // An object id of -1 selects the message without the first part. With info "a;b;c" it
            // receives the name, b and c; for any other id the message receives the name, a, b and
            // c.
            text = objectId == -1 ? renderMessage(85, language, {name, parts[1], parts[2]})
                                  : renderMessage(84, language, {name, parts[0], parts[1], parts[2]});
            break;
        }
        case da::NotificationType::rulesExclusionsUpdate:
            // The parts fill the placeholders in their stored order, so "4;2;1" passes 4, 2 and 1
            // as the first, second and third argument.
            text = renderMessage(206, language, threeParts(info));
            break;
        case da::NotificationType::warnOpenSslLowSecurityLevel:
            text = renderMessage(321, language, {});
            break;
        case da::NotificationType::warnOpenSslWeakSha1CertificateSignature:
            text = renderMessage(320, language, {});
            break;
        case da::NotificationType::deprecatedDbVersion:
            text = renderMessage(81, language, {info});
            break;
        default:
            // Types are cast from stored integers elsewhere, so a value outside the enumeration
            // can arrive here; it gets the fallback text instead of an empty description.
            text = renderMessage(kUnknownMessage, language, {});
            break;
        }
        // Cut only after rendering, so the limit covers the message together with the values
        // embedded in it.
        return da::cutUtf16(utils::toWideReplacing(text), kDescriptionUnits);
    }

    // The id of the English description of the content, inserting it when missing; true when inserted.
    std::pair<std::int32_t, bool> findOrInsert(da::NotificationType type, std::int64_t objectId,
                                               std::int64_t secondaryObjectId, const std::string& info)
    {
        // Rendered and cut before the search, so the lookup compares exactly what an insert would
        // store. Notifications whose English texts are equal therefore share one description id.
        const std::u16string english = build(type, objectId, secondaryObjectId, info, kEnglish);
        auto find = m_connection->prepareCachedStatement(
            m_statements.getStatement(dbc::sqlStatement<"GET_NOTIFICATION_DESCRIPTION_ID">()));
        find->setWString(0, english);
        find->setInt32(1, kEnglish);
        auto rows = find->executeQuery();
        if (rows && rows->next())
            return {rows->getInt32(0), false};
        auto insert = m_connection->prepareCachedStatement(
            m_statements.getStatement(dbc::sqlStatement<"INSERT_NOTIFICATION_DESCRIPTION_GET_ID">()));
        insert->setWString(0, english);
        insert->setInt32(1, kEnglish);
        insert->executeUpdate();
        // Starts with all bits set, so if the connection reports no id the result is -1 and not a
        // plausible row id.
        std::uint32_t id = static_cast<std::uint32_t>(-1);
        m_connection->lastInsertId32(id);
        return {static_cast<std::int32_t>(id), true};
    }

    // Returns the id of the description for this content, creating it with its translations when
    // it is new. An existing one is returned as it is; translations it lacks are filled in by
    // updateNotificationsDescriptions.
    std::int32_t ensure(da::NotificationType type, std::int64_t objectId, std::int64_t secondaryObjectId,
                        const std::string& info)
    {
        const auto [id, inserted] = findOrInsert(type, objectId, secondaryObjectId, info);
        if (!inserted)
            return id;
        auto insert = m_connection->prepareCachedStatement(
            m_statements.getStatement(dbc::sqlStatement<"INSERT_NOTIFICATION_DESCRIPTION">()));
        // The translations reuse the id of the English row, with the language telling the rows
        // apart. The text is built anew for each language, because embedded parts such as the
        // fallback word are translated too. One prepared statement serves the three inserts, with
        // all its parameters bound again each time.
        for (const std::int32_t language : kTranslations)
        {
            insert->setInt32(0, id);
            insert->setWString(1, build(type, objectId, secondaryObjectId, info, language));
            insert->setInt32(2, language);
            insert->executeUpdate();
        }
        return id;
    }

private:
    const dbc::ISqlStatementsHandler& m_statements;
    // Borrowed from the caller for the current attempt and never released here.
    dbc::Connection* m_connection;
};

}  // namespace notification_store

namespace da
{

// Creates the description first, because the notification row stores its id. Both steps use the
// connection of the same attempt, so a repeated attempt looks the description up again instead of
// relying on an id from an earlier one.
void NotificationsDataAccess::newNotification(NotificationType type, std::int64_t objectId,
                                              std::int64_t secondaryObjectId, std::int64_t tertiaryObjectId,
                                              const std::string& additionalInfo,
                                              const std::optional<time_point>& expiration)
{
    retrySqlCall([&](dbc::Connection* connection) {
        const std::int32_t descriptionId = notification_store::DescriptionBuilder(statements(), connection)
                                               .ensure(type, objectId, secondaryObjectId, additionalInfo);
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"INSERT_NOTIFICATION">()));
        prepared->setInt32(0, static_cast<std::int32_t>(type));
        prepared->setInt64(1, objectId);
        prepared->setInt64(2, secondaryObjectId);
        prepared->setInt64(3, tertiaryObjectId);
        // Only the stored copy is cut to 256 units; the description above was built from the full
        // text.
        prepared->setWString(4,
                             notification_store::cutToUnits(additionalInfo, notification_store::kAdditionalInfoUnits));
        prepared->setInt32(5, descriptionId);
        // The column becomes null when no expiration is given, and also when the time cannot be
        // broken down into UTC fields.
        const auto fields = expiration ? da::toUtcTm(*expiration) : std::nullopt;
        if (fields)
            prepared->setDateTime(6, *fields, dbc::DateTimeKind_DateTime);
        else
            prepared->setNull(6);
        prepared->executeUpdate();
        return true;
    });
}

// Runs one update on notifications of a given type, with the changed columns and the extra
// condition supplied as SQL fragments. The binder sets the values for the placeholders in them and
// is called again on each attempt, so it must give the same result every time.
void NotificationsDataAccess::updateNotification(NotificationType type, std::string_view setFragment,
                                                 std::string_view whereFragment,
                                                 const std::function<void(dbc::PreparedStatement*, int)>& binder)
{
    retrySqlCall([&](dbc::Connection* connection) {
        const auto& statement = statements().getStatement(dbc::sqlStatement<"UPDATE_NOTIFICATION">());
        // The fragments are the server's own constant texts; every value they need is bound.
        const dbc::SqlRequest request(
            statement.statementId,
            fmt::format(fmt::runtime(statement.text), setFragment, static_cast<std::int32_t>(type), whereFragment));
        auto prepared = connection->prepareCachedStatement(request);
        // The binder is told to start at parameter 0, since the type is part of the text and takes
        // up no parameter. Fragments without placeholders can pass an empty binder.
        if (binder)
            binder(prepared.get(), 0);
        prepared->executeUpdate();
        return true;
    });
}

void NotificationsDataAccess::insertUpdateFullDbNotification(bool confirmed)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_UPDATE_FULL_DB_NOTIFICATION">()));
        prepared->setBool(0, confirmed);
        auto rows = prepared->executeProcedure();
        // The rows carry nothing needed here but are read to the end, since unread results of a
        // procedure can keep the connection from running its next statement.
        while (rows && rows->next())
        {
        }
        return true;
    });
}

std::vector<da::NotificationInfo> NotificationsDataAccess::getCurrentNotifications()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::NotificationInfo> read;
        auto rows = connection
                        ->prepareCachedStatement(statements().getStatement(
                            dbc::sqlStatement<"GET_ACTIVE_ACCEPTED_REJECTED_AND_DONTSHOW_NOTIFICATIONS">()))
                        ->executeQuery();
        while (rows && rows->next())
        {
            da::NotificationInfo info;
            // The id is read as 64 bits and narrowed to the 32 bits that NotificationInfo holds.
            info.id = static_cast<std::int32_t>(rows->getInt64(0));
            info.type = static_cast<NotificationType>(rows->getInt32(1));
            info.objectId = rows->getInt64(2);
            info.secondaryObjectId = rows->getInt64(3);
            info.tertiaryObjectId = rows->getInt64(4);
            info.additionalInfo = utils::toUtf8(rows->getWString(5));
            // Stored integers are cast without a range check, here and for the type above, so a
            // value outside the enumeration reaches the caller unchanged. Code that switches on
            // them needs a default branch.
            info.state = static_cast<NotificationState>(rows->getInt32(6));
            read.push_back(std::move(info));
        }
        return read;
    });
}

// Moves the given notifications to a state with a single statement and, when an actor is given,
// records one action per id. An empty list succeeds without touching the database, which also
// avoids a statement with an empty id list.
bool NotificationsDataAccess::resolveNotifications(const std::vector<int>& ids, NotificationState state,
                                                   const da::AuditActor* actor)
{
    if (ids.empty())
        return true;
    std::string joined;
    // The ids 7 and 9 become "7,9", with no comma before the first.
    for (const int id : ids)
        joined += (joined.empty() ? "" : ",") + std::to_string(id);
    // The list of records is used only when there is an actor; without one the pointer is not
    // touched.
    const auto work = [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
        if (actor)
        {
            records->reserve(ids.size());
            // Records are made from the requested ids, not from the rows that the update changes,
            // so an id without a notification is recorded as well.
            for (const int id : ids)
                records->emplace_back(id, notification_store::kNotificationObjectType,
                                      notification_store::operationForState(state), 0, actor->user, std::nullopt);
        }
        // The statement text takes the state number first and the id list second. It differs with
        // each list, so it is prepared directly and not cached.
        const auto& statement = statements().getStatement(dbc::sqlStatement<"RESOLVE_NOTIFICATIONS">());
        // The ids are integers formatted by the server, never text from outside.
        connection
            ->prepareStatement(
                dbc::SqlRequest(statement.statementId,
                                fmt::format(fmt::runtime(statement.text), static_cast<std::int32_t>(state), joined)))
            ->executeUpdate();
        return true;
    };
    return retrySqlCallWithAudit(work, da::markWrittenOf(actor));
}

bool NotificationsDataAccess::resolveNotificationsForDeletedExclusions()
{
    const auto& statement =
        statements().getStatement(dbc::sqlStatement<"RESOLVE_NOTIFICATIONS_FOR_DELETED_EXCLUSIONS">());
    // Without exclusions stored by this database there is nothing the statement could look at.
    if (statement.text.empty())
        return false;
    return retrySqlCall([&](dbc::Connection* connection) {
        // The number of changed rows is not looked at: finding no notification to resolve counts
        // as success, unlike the false returned above when the statement has no text.
        connection->prepareStatement(statement)->executeUpdate();
        return true;
    });
}

// Can write despite being a lookup: when the English text is not stored yet, the description and
// its translations are inserted before the id is returned.
std::int32_t NotificationsDataAccess::getNotificationDescriptionId(NotificationType type, std::int64_t objectId,
                                                                   std::int64_t secondaryObjectId,
                                                                   const std::string& additionalInfo)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        return notification_store::DescriptionBuilder(statements(), connection)
            .ensure(type, objectId, secondaryObjectId, additionalInfo);
    });
}

// Only reads; the states stay as they are. The ids come back in the form that resolveNotifications
// accepts.
std::vector<int> NotificationsDataAccess::getExpiredActiveNotificationIds()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<int> read;
        auto rows = connection
                        ->prepareCachedStatement(
                            statements().getStatement(dbc::sqlStatement<"GET_EXPIRED_ACTIVE_NOTIFICATION_IDS">()))
                        ->executeQuery();
        while (rows && rows->next())
            read.push_back(rows->getInt32(0));
        return read;
    });
}

// Completes missing descriptions in two passes. The first gathers the query's rows, one per
// notification and missing language, into one item per notification; the second writes the texts.
// Grouping comes first because a missing English text can change which description id the
// notification uses, and that has to be settled before translations are written.
void NotificationsDataAccess::updateNotificationsDescriptions()
{
    retrySqlCall([&](dbc::Connection* connection) {
        // What one notification lacks. english means that the identifying text itself is missing,
        // so the notification needs a description id; languages lists the translations to add;
        // descriptionId is the id the notification had when it was read.
        struct Missing
        {
            da::NotificationInfo notification;
            bool english = false;
            std::vector<std::int32_t> languages;
            std::int32_t descriptionId = 0;
        };
        std::unordered_map<std::int32_t, Missing> items;
        auto rows = connection
                        ->prepareCachedStatement(
                            statements().getStatement(dbc::sqlStatement<"GET_NOTIFICATIONS_WITHOUT_DESCRIPTION">()))
                        ->executeQuery();
        while (rows && rows->next())
        {
            const std::int32_t id = rows->getInt32(0);
            // Rows for notification 5 with languages 3 and 4 give a single item whose languages
            // are 3 and 4. The other columns are taken from the first row of each notification
            // only.
            auto [at, added] = items.try_emplace(id);
            Missing& item = at->second;
            if (added)
            {
                item.notification.id = id;
                item.notification.type = static_cast<NotificationType>(rows->getInt32(3));
                item.notification.objectId = rows->getInt64(4);
                item.notification.secondaryObjectId = rows->getInt64(5);
                item.notification.additionalInfo = utils::toUtf8(rows->getWString(6));
                item.notification.state = NotificationState::active;
                item.descriptionId = rows->getInt32(2);
            }
            const std::int32_t language = rows->getInt32(1);
            if (language == notification_store::kEnglish)
                item.english = true;
            else
                item.languages.push_back(language);
        }
        if (items.empty())
            return true;

        // One builder and one insert statement serve all items, since they run on the same
        // connection.
        notification_store::DescriptionBuilder builder(statements(), connection);
        auto insert = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_NOTIFICATION_DESCRIPTION">()));
        // Notifications that share a text share its rows: each row is written once, whichever notification
        // reported it missing.
        std::unordered_set<std::int64_t> written;
        for (const auto& [id, item] : items)
        {
            const da::NotificationInfo& n = item.notification;
            // Starts as the stored id and is replaced below when the English text was missing, so
            // the translations go to the description the notification ends up with.
            std::int32_t description = item.descriptionId;
            if (item.english)
            {
                // A description made now gets its translations with it.
                description = builder.ensure(n.type, n.objectId, n.secondaryObjectId, n.additionalInfo);
                // Points the notification at the description just found or created; without this
                // it would keep its old id and be reported again.
                auto update = connection->prepareCachedStatement(
                    statements().getStatement(dbc::sqlStatement<"UPDATE_NOTIFICATION_DESCRIPTION_ID">()));
                update->setInt32(0, description);
                update->setInt64(1, id);
                update->executeUpdate();
            }
            for (const std::int32_t language : item.languages)
            {
                // The key packs the description id into the upper 32 bits and the language into
                // the lower ones: description 9 in language 3 gives 38654705667. The unsigned cast
                // keeps a negative language from overwriting the upper half. A pair seen before is
                // skipped, so its text is not even built.
                if (!written
                         .insert((static_cast<std::int64_t>(description) << 32) | static_cast<std::uint32_t>(language))
                         .second)
                    continue;
                insert->setInt32(0, description);
                insert->setWString(1,
                                   builder.build(n.type, n.objectId, n.secondaryObjectId, n.additionalInfo, language));
                insert->setInt32(2, language);
                insert->executeUpdate();
            }
        }
        return true;
    });
}

}  // namespace da

// The exclusion changes that resolving a notification makes: enabling or disabling exclusions and
// binding them to rule families or unbinding them.
namespace exclusion_resolution
{

// The values below are converted once to the plain integers that the action history records take.
constexpr std::int32_t kExclusionObjectType = static_cast<std::int32_t>(ah::DatabaseObjectType::Exclusion);
constexpr std::int32_t kEnabled = static_cast<std::int32_t>(ah::ActionHistoryOperation::Enabled);
constexpr std::int32_t kDisabled = static_cast<std::int32_t>(ah::ActionHistoryOperation::Disabled);
constexpr std::int32_t kAddedToRule = static_cast<std::int32_t>(ah::ActionHistoryOperation::AddedToRule);
constexpr std::int32_t kRemovedFromRule = static_cast<std::int32_t>(ah::ActionHistoryOperation::RemovedFromRule);

// Integers formatted by the server; nothing from outside.
template <typename Id>
dbc::SqlFragment idList(const std::vector<Id>& ids)
{
    // The ids 3 and 8 become "3, 8". An empty list gives an empty text, so callers return early
    // when they have no ids or pass at least one.
    std::string text;
    for (const Id id : ids)
        text += (text.empty() ? "" : ", ") + std::to_string(id);
    return dbc::SqlFragment(text);
}

// Agents notice changed exclusions by their version.
template <typename Id>
void bumpVersions(const dbc::ISqlStatementsHandler& statements, dbc::Connection& connection, const std::vector<Id>& ids)
{
    // Runs on the caller's connection within the same attempt, after the links were changed, so a
    // repeated attempt repeats both steps.
    connection
        .prepareStatement(statements.formatStatement(dbc::sqlStatement<"UPDATE_EXCLUSIONS_VERSIONS">(), idList(ids)))
        ->executeUpdate();
}

}  // namespace exclusion_resolution

namespace da
{

// Switches a set of exclusions on or off with one statement and, for an actor, records Enabled or
// Disabled for each id. The records follow the request: an exclusion already in the wanted state
// gets one too.
bool NotificationsDataAccess::markExclusionsWithEnabled(const std::vector<std::int64_t>& ids, bool enabled,
                                                        const da::AuditActor* actor)
{
    // Returns before the id list is built, because idList would give an empty text for the
    // statement.
    if (ids.empty())
        return true;
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            if (actor)
                for (const std::int64_t id : ids)
                    records->emplace_back(id, exclusion_resolution::kExclusionObjectType,
                                          enabled ? exclusion_resolution::kEnabled : exclusion_resolution::kDisabled, 0,
                                          actor->user, std::nullopt);
            auto prepared = connection->prepareStatement(statements().formatStatement(
                dbc::sqlStatement<"UPDATE_EXCLUSIONS_ENABLED">(), exclusion_resolution::idList(ids)));
            // Only the flag is a bound parameter; the ids are already part of the statement text.
            prepared->setBool(0, enabled);
            prepared->executeUpdate();
            return true;
        },
        da::markWrittenOf(actor));
}

bool NotificationsDataAccess::updateExclusionsIdsForRules(const std::vector<int>& exclusionIds,
                                                          const std::vector<int>& ruleFamilyIds,
                                                          const da::AuditActor* actor)
{
    // With either list empty there are no pairs to insert, so the call succeeds without raising
    // any versions.
    if (exclusionIds.empty() || ruleFamilyIds.empty())
        return true;
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // Combines each exclusion with each family: exclusions 1 and 2 with families 10 and 11
            // give "(1, 10), (1, 11), (2, 10), (2, 11)", and four records when there is an actor.
            // The text grows with the product of the two lists.
            std::string pairs;
            for (const int exclusionId : exclusionIds)
                for (const int familyId : ruleFamilyIds)
                {
                    pairs += (pairs.empty() ? "(" : ", (") + std::to_string(exclusionId) + ", " +
                             std::to_string(familyId) + ")";
                    if (actor)
                        records->emplace_back(exclusionId, familyId, exclusion_resolution::kExclusionObjectType,
                                              exclusion_resolution::kAddedToRule, 0, actor->user, std::nullopt);
                }
            connection
                ->prepareStatement(statements().formatStatement(dbc::sqlStatement<"INSERT_EXCLUSION_TO_RULE">(),
                                                                dbc::SqlIdentifier("exclusions_to_rule"),
                                                                dbc::SqlFragment(pairs)))
                ->executeUpdate();
            // Raised once for the whole list, however many families each exclusion was added to.
            exclusion_resolution::bumpVersions(statements(), *connection, exclusionIds);
            return true;
        },
        da::markWrittenOf(actor));
}

// Removes one link and raises the exclusion's version. The number of deleted rows is not checked,
// so the version rises and the action is recorded even when the link did not exist.
bool NotificationsDataAccess::deleteExclusionFromRule(int exclusionId, int ruleFamilyId, const da::AuditActor* actor)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            if (actor)
                records->emplace_back(exclusionId, ruleFamilyId, exclusion_resolution::kExclusionObjectType,
                                      exclusion_resolution::kRemovedFromRule, 0, actor->user, std::nullopt);
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"DELETE_EXCLUSION_FROM_RULE">()));
            prepared->setInt32(0, exclusionId);
            prepared->setInt32(1, ruleFamilyId);
            prepared->executeUpdate();
            // The vector is spelled out because bumpVersions is a template, and a bare braced list
            // would not let the compiler deduce the id type.
            exclusion_resolution::bumpVersions(statements(), *connection, std::vector<int>{exclusionId});
            return true;
        },
        da::markWrittenOf(actor));
}

}  // namespace da

// The console's count of visible active notifications and the cloud announcements its users closed.
namespace da
{

namespace
{}  // namespace

std::int64_t
NotificationsDataAccess::getNumberOfAccessibleActiveNotifications(const std::vector<std::int32_t>& accessGroupIds)
{
    // A user without access groups can see no notifications, so the answer is 0 without a query,
    // and the id list in the statement is never empty.
    if (accessGroupIds.empty())
        return 0;
    std::string joined;
    for (const std::int32_t id : accessGroupIds)
        joined += (joined.empty() ? "" : ",") + std::to_string(id);
    return retrySqlValue([&](dbc::Connection* connection) {
        const auto& statement =
            statements().getStatement(dbc::sqlStatement<"GET_NUMBER_OF_ACCESSIBLE_ACTIVE_NOTIFICATIONS">());
        // The ids are integers formatted by the server, never text from outside.
        auto rows = connection
                        ->prepareStatement(
                            dbc::SqlRequest(statement.statementId, fmt::format(fmt::runtime(statement.text), joined)))
                        ->executeQuery();
        // Remains 0 when the query gives no row.
        std::int64_t count = 0;
        if (rows && rows->next())
            count = rows->getInt64(0);
        return count;
    });
}

std::vector<boost::uuids::uuid>
NotificationsDataAccess::getClosedAnnouncements(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_CLOSED_ANNOUNCEMENTS_FOR_USER">()));
        da::bindUuidOrNull(*prepared, 0, user.uuid());
        std::vector<boost::uuids::uuid> read;
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            // A null column yields the nil UUID and is still added, so the result has one entry
            // per row.
            boost::uuids::uuid id{};
            if (!rows->isNull(0))
                rows->getBytes(0, id.data, id.size());
            read.push_back(id);
        }
        return read;
    });
}

// Stores the closing per user and announcement, so the same announcement can remain open for other
// users. getClosedAnnouncements reads such records back by user.
void NotificationsDataAccess::markAnnouncementAsClosed(const da::Announcement& announcement)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"STORE_ANNOUNCEMENT">()));
        // The user goes to position 0 and the announcement to position 1. Both are bound as UUIDs,
        // so a swapped order would not be noticed by the compiler.
        da::bindUuidOrNull(*prepared, 0, announcement.userUuid.uuid());
        da::bindUuidOrNull(*prepared, 1, announcement.publicId);
        prepared->executeUpdate();
        return true;
    });
}

// Takes the complete list of announcements that are still current and clears the records of closed
// ones that are not on it.
void NotificationsDataAccess::purgeOldAnnouncements(const std::vector<boost::uuids::uuid>& currentIds)
{
    retrySqlCall([&](dbc::Connection* connection) {
        // No announcement is current, so all records go. This needs a statement of its own,
        // because the other one would be left with an empty list.
        if (currentIds.empty())
        {
            connection
                ->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"PURGE_ALL_ANNOUNCEMENTS">()))
                ->executeUpdate();
            return true;
        }
        // Binary literals of the ids' bytes: hexadecimal digits only, never text from outside.
        std::string literals;
        for (const boost::uuids::uuid& id : currentIds)
        {
            // Each id becomes "0x" and 32 hexadecimal digits, separated by commas. The two-digit
            // format matters: byte 10 has to be written as "0A", since a lone "A" would shorten
            // the literal and it would no longer match the stored bytes.
            literals += literals.empty() ? "0x" : ",0x";
            for (const std::uint8_t byte : id)
                literals += fmt::format("{:02X}", byte);
        }
        const auto& statement = statements().getStatement(dbc::sqlStatement<"PURGE_ANNOUNCEMENTS_BY_PUBLIC_ID">());
        connection
            ->prepareCachedStatement(
                dbc::SqlRequest(statement.statementId, fmt::format(fmt::runtime(statement.text), literals)))
            ->executeUpdate();
        return true;
    });
}

}  // namespace da
