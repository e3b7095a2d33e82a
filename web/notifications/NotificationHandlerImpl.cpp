/*
 * Records server events as notifications in the database and keeps a small in-memory summary of
 * them, guarded by m_mutex. The summary tells most reports whether to insert a new row or update
 * an existing one, and it answers state queries without a database call. Reports take the lock
 * only for that decision and do their database work after releasing it. Resolving applies the
 * consequences to exclusions and rules, stores the new states and then rebuilds the summary from
 * the database. Database work started by a report goes through one wrapper that logs failures
 * instead of passing them to the reporter.
 */
#include "web/notifications/NotificationHandlerImpl.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "db/PreparedStatement.h"
#include "db/SQLException.h"
#include "db/access/AuditActor.h"
#include "db/access/DataAccessTime.h"
#include "db/access/INotificationsData.h"
#include "db/access/IRulesEditingData.h"
#include "web/auth/IAuditContext.h"

namespace web
{

namespace
{

constexpr std::int64_t kFullDatabaseRepeatTicks = 36'000'000'000;
constexpr std::size_t kAdditionalInfoUnits = 256;

// The resolution a "default" request stands for, by notification type.
constexpr std::array<da::NotificationState, 14> kDefaultResolution = {
    da::NotificationState::accepted, da::NotificationState::accepted, da::NotificationState::resolved,
    da::NotificationState::resolved, da::NotificationState::resolved, da::NotificationState::resolved,
    da::NotificationState::resolved, da::NotificationState::accepted, da::NotificationState::resolved,
    da::NotificationState::accepted, da::NotificationState::accepted, da::NotificationState::accepted,
    da::NotificationState::accepted, da::NotificationState::resolved,
};

// The value must lie between 0 and 31, as a shift by 32 or more is undefined for a 32-bit operand;
// a type with the value 3 gives the mask 8. A new type with a larger value would need a wider
// m_activeTypes.
std::uint32_t bitOf(da::NotificationType type)
{
    return 1u << static_cast<std::uint32_t>(type);
}

// The stored form of a text compared in a where fragment: cut as the insert cut it.
void bindStoredText(dbc::PreparedStatement* statement, int index, const std::string& text)
{
    statement->setWString(static_cast<std::uint32_t>(index),
                          da::cutUtf16(utils::toWideReplacing(text), kAdditionalInfoUnits));
}

// An automatic resolution counts as acceptance, so resolveNotifications takes the same branches
// for it as for a user's consent.
bool isAcceptance(da::NotificationState state)
{
    return state == da::NotificationState::accepted || state == da::NotificationState::resolved ||
           state == da::NotificationState::autoResolved;
}

// Set while this thread stores a full-database report, so that the report's own failure for lack of
// space does not report again.
thread_local bool storingFullDatabaseReport = false;

}  // namespace

// The factory is dereferenced at once, so it must not be null.
NotificationHandlerImpl::NotificationHandlerImpl(IReporting& reporting, da::IDataAccessFactory* dataAccessFactory,
                                                 utils::ITimeSource& time)
    : NotificationHandlerImpl(
          reporting, da::supplyDataAreas<da::INotificationsData, da::IRulesEditingData>(*dataAccessFactory), time)
{
}

// Fills the cache before the first report can arrive. A failing database is logged by
// runWithDataAccess and does not stop construction; the cache then starts empty and reports are
// treated as the first of their kind.
NotificationHandlerImpl::NotificationHandlerImpl(IReporting& reporting, Data data, utils::ITimeSource& time)
    : m_reporting(reporting), m_data(std::move(data)), m_time(time)
{
    runWithDataAccess([this](da::INotificationsData* dataAccess, da::IRulesEditingData*) { reloadCache(dataAccess); });
}

NotificationHandlerImpl::~NotificationHandlerImpl() = default;

// Gets fresh data-access objects for each call and holds them until work returns, so work must not
// keep the raw pointers. Exceptions derived from std::exception, whether from getting the objects
// or from work itself, are logged and turned into false. Callers that report events rely on this:
// a notification that cannot be stored does not disturb the operation that raised it.
bool NotificationHandlerImpl::runWithDataAccess(const Work& work)
{
    try
    {
        const auto [notifications, rules] = m_data();
        work(notifications.get(), rules.get());
        return true;
    }
    catch (const dbc::SQLException& e)
    {
        m_reporting.error("{}", exceptionTextForLog(e.describe(false)));
    }
    catch (const std::exception& e)
    {
        m_reporting.error("{}", e.what());
    }
    return false;
}

// Rebuilds the whole cache from the database. The query runs before the lock is taken, so reports
// do not wait for the database, and if it throws the old cache stays as it was. Callers must not
// hold m_mutex.
void NotificationHandlerImpl::reloadCache(da::INotificationsData* dataAccess)
{
    const std::vector<da::NotificationInfo> current = dataAccess->getCurrentNotifications();
    std::lock_guard lock(m_mutex);
    m_automaticExclusions.clear();
    m_suggestions.clear();
    m_fullDisks.clear();
    m_dbSettings.clear();
    m_mutes.clear();
    m_activeTypes = 0;
    // With the last time at zero, the next table-full report counts as a first one again and needs
    // a repeat before it is confirmed.
    m_lastFullDatabaseTicks = 0;
    for (const auto& notification : current)
    {
        // Only active notifications set a type's bit, whereas most key sets below take every
        // current notification whatever its state. The range check keeps bitOf within its 32 bits.
        const bool active = notification.state == da::NotificationState::active;
        if (active && static_cast<std::int32_t>(notification.type) >= 0 &&
            static_cast<std::int32_t>(notification.type) < 32)
            m_activeTypes |= bitOf(notification.type);
        switch (notification.type)
        {
        case da::NotificationType::automaticExclusion:
            // The state is kept beside the secondary id, for inactive entries too, because
            // getAutomaticExclusionNotificationState answers from this container alone.
            m_automaticExclusions.emplace(
                static_cast<int>(notification.objectId),
                std::make_pair(static_cast<int>(notification.secondaryObjectId), notification.state));
            break;
        case da::NotificationType::enableExclusionSuggestion:
            m_suggestions.insert(static_cast<int>(notification.objectId));
            break;
        case da::NotificationType::fullDisk:
            m_fullDisks.insert(notification.additionalInfo);
            break;
        case da::NotificationType::dbSettingOn:
            m_dbSettings.insert(notification.additionalInfo);
            break;
        case da::NotificationType::detectionsMute:
            // Unlike the other key sets, this one takes active entries only, so a mute that has
            // been resolved is inserted anew when the same key is reported again.
            if (active)
                m_mutes.insert(notification.tertiaryObjectId);
            break;
        default:
            break;
        }
    }
}

// The caller must hold m_mutex. The result is true for the first report since the bit was last
// clear, and callers with one row per type use it directly as their insert decision. Testing and
// setting under one lock keeps two threads from both being told to insert.
bool NotificationHandlerImpl::setActiveBit(da::NotificationType type)
{
    const bool wasClear = (m_activeTypes & bitOf(type)) == 0;
    m_activeTypes |= bitOf(type);
    return wasClear;
}

// Serves both outcomes of the cache decision. The ids, info and expiration go into a new row only,
// while the fragments and the binder serve the update only. The binder must fill the placeholders
// of setFragment first and those of whereFragment after them, counting up from the index it
// receives; it may be empty when neither fragment has a placeholder. Failures are logged and not
// returned.
void NotificationHandlerImpl::insertOrUpdate(bool insert, da::NotificationType type, std::int64_t objectId,
                                             std::int64_t secondaryObjectId, std::int64_t tertiaryObjectId,
                                             const std::string& info, std::string_view setFragment,
                                             std::string_view whereFragment,
                                             const std::function<void(dbc::PreparedStatement*, int)>& binder,
                                             const std::optional<utils::TimePoint>& expiration)
{
    runWithDataAccess([&](da::INotificationsData* dataAccess, da::IRulesEditingData*) {
        if (insert)
            dataAccess->newNotification(type, objectId, secondaryObjectId, tertiaryObjectId, info, expiration);
        else
            dataAccess->updateNotification(type, setFragment, whereFragment, binder);
    });
}

void NotificationHandlerImpl::onDefaultSecurityLevelUsed()
{
    // The console shows no notification for it: the setting is reported where it is read.
}

void NotificationHandlerImpl::onSha1SignatureAlgorithmUsed(const std::string&)
{
    bool insert;
    {
        // The inner block ends the lock before the database call, and the reports below follow the
        // same pattern. Holding it longer would make other reports and state queries wait for the
        // database.
        std::lock_guard lock(m_mutex);
        insert = setActiveBit(da::NotificationType::warnOpenSslWeakSha1CertificateSignature);
    }
    insertOrUpdate(insert, da::NotificationType::warnOpenSslWeakSha1CertificateSignature, 0, 0, 0, {}, {}, {}, {});
}

// Inserts on each call and has no update path. The cache is changed only after the row is stored,
// so a failed insert leaves no entry claiming an active notification for this exclusion.
void NotificationHandlerImpl::onAutomaticExclusionCreated(int objectId, int secondaryObjectId, int tertiaryObjectId,
                                                          const std::string& text)
{
    bool stored = false;
    runWithDataAccess([&](da::INotificationsData* dataAccess, da::IRulesEditingData*) {
        dataAccess->newNotification(da::NotificationType::automaticExclusion, objectId, secondaryObjectId,
                                    tertiaryObjectId, text, std::nullopt);
        stored = true;
    });
    if (!stored)
        return;
    std::lock_guard lock(m_mutex);
    setActiveBit(da::NotificationType::automaticExclusion);
    m_automaticExclusions.emplace(objectId, std::make_pair(secondaryObjectId, da::NotificationState::active));
}

// Keeps one notification per exclusion. The first report for an id inserts a row with the count as
// its secondary id, and later reports overwrite that count.
void NotificationHandlerImpl::onEnableExclusionSuggestion(int exclusionId, int count)
{
    bool insert;
    {
        std::lock_guard lock(m_mutex);
        insert = m_suggestions.insert(exclusionId).second;
        if (insert)
            setActiveBit(da::NotificationType::enableExclusionSuggestion);
    }
    insertOrUpdate(insert, da::NotificationType::enableExclusionSuggestion, exclusionId, count, 0, {},
                   ", secondary_object_id = ?", "AND object_id = ?", [&](dbc::PreparedStatement* statement, int index) {
                       // The order follows the fragments: the count for the set part, then the id
                       // for the where part. With a starting index of 3, count 5 goes to 3 and
                       // exclusion 12 to 4.
                       statement->setInt64(static_cast<std::uint32_t>(index), count);
                       statement->setInt64(static_cast<std::uint32_t>(index + 1), exclusionId);
                   });
}

void NotificationHandlerImpl::onRepunetConnectivityProblem()
{
    bool insert;
    {
        std::lock_guard lock(m_mutex);
        insert = setActiveBit(da::NotificationType::repunetConnectivity);
    }
    insertOrUpdate(insert, da::NotificationType::repunetConnectivity, 0, 0, 0, {}, {}, {}, {});
}

// Each failure becomes a row of its own, and the type's bit is set only once that row is stored.
void NotificationHandlerImpl::onPurgeFailed(int value)
{
    bool stored = false;
    runWithDataAccess([&](da::INotificationsData* dataAccess, da::IRulesEditingData*) {
        dataAccess->newNotification(da::NotificationType::purgeFailed, value, 0, 0, {}, std::nullopt);
        stored = true;
    });
    if (!stored)
        return;
    std::lock_guard lock(m_mutex);
    setActiveBit(da::NotificationType::purgeFailed);
}

namespace
{

// The largest size reported for a disk stays: a smaller one does not lower the requirement.
constexpr std::string_view kKeepLargestSize =
    ", secondary_object_id = CASE WHEN secondary_object_id > ? THEN secondary_object_id ELSE ? END";

}  // namespace

// Keeps one notification per location, with the required size as its secondary id. The cache
// compares the full location text, while the database comparison uses the cut form that
// bindStoredText makes.
void NotificationHandlerImpl::onFullDisk(const std::string& location, std::uint64_t bytes)
{
    bool insert;
    {
        std::lock_guard lock(m_mutex);
        insert = m_fullDisks.insert(location).second;
        if (insert)
            setActiveBit(da::NotificationType::fullDisk);
    }
    insertOrUpdate(insert, da::NotificationType::fullDisk, 0, static_cast<std::int64_t>(bytes), 0, location,
                   kKeepLargestSize, "AND additional_info = ?", [&](dbc::PreparedStatement* statement, int index) {
                       // The CASE expression has two placeholders for the size, so it is bound
                       // twice and the location comes third. With 500 stored, a report of 300
                       // leaves 500, since 500 > 300, and a report of 800 takes the ELSE branch
                       // and stores 800.
                       statement->setInt64(static_cast<std::uint32_t>(index), static_cast<std::int64_t>(bytes));
                       statement->setInt64(static_cast<std::uint32_t>(index + 1), static_cast<std::int64_t>(bytes));
                       bindStoredText(statement, index + 2, location);
                   });
}

void NotificationHandlerImpl::onTooLargeEstimatedDbSize(const std::string& location, std::uint64_t missingBytes)
{
    bool insert;
    {
        std::lock_guard lock(m_mutex);
        insert = setActiveBit(da::NotificationType::tooLargeEstimatedDbSize);
    }
    const auto bytes = static_cast<std::int64_t>(missingBytes);
    insertOrUpdate(insert, da::NotificationType::tooLargeEstimatedDbSize, 0, bytes, 0, location, kKeepLargestSize,
                   "AND additional_info = ?", [&](dbc::PreparedStatement* statement, int index) {
                       statement->setInt64(static_cast<std::uint32_t>(index), bytes);
                       statement->setInt64(static_cast<std::uint32_t>(index + 1), bytes);
                       bindStoredText(statement, index + 2, location);
                   });
}

// Keeps one notification per setting text. The set fragment is empty, so the only placeholder is
// the one in the where fragment and the text is bound at the starting index itself.
void NotificationHandlerImpl::onDbSettingOn(const std::string& setting)
{
    bool insert;
    {
        std::lock_guard lock(m_mutex);
        insert = m_dbSettings.insert(setting).second;
        if (insert)
            setActiveBit(da::NotificationType::dbSettingOn);
    }
    insertOrUpdate(insert, da::NotificationType::dbSettingOn, 0, 0, 0, setting, {}, "AND additional_info = ?",
                   [&](dbc::PreparedStatement* statement, int index) { bindStoredText(statement, index, setting); });
}

void NotificationHandlerImpl::onAutomaticFilterCreated(const da::AutoGeneratedEventFilterData& data)
{
    runWithDataAccess([&](da::INotificationsData* dataAccess, da::IRulesEditingData*) {
        dataAccess->newNotification(da::NotificationType::automaticEventFilter, data.ruleId, 0, 0, data.ruleName,
                                    std::nullopt);
    });
}

// Tells a passing shortage from a lasting one. A report with tableFull false is confirmed at once;
// one with tableFull true is confirmed only if another came less than kFullDatabaseRepeatTicks
// before it. Both outcomes go to the database, but only a confirmed one marks the type active in
// the cache.
void NotificationHandlerImpl::onFullDatabase(bool tableFull)
{
    // The guard belongs to the thread, so reports from other threads still get through while this
    // one is storing.
    if (storingFullDatabaseReport)
        return;
    storingFullDatabaseReport = true;
    try
    {
        const std::int64_t now = m_time.now().time_since_epoch().count();
        bool recent = false;
        {
            std::lock_guard lock(m_mutex);
            if (tableFull)
            {
                // The last time moves with every table-full report, so each is measured against
                // the one before it. After a report at tick T, one at T + 10'000'000'000 is recent
                // and gets confirmed, while one at T + 40'000'000'000 is not and only starts a new
                // interval.
                recent = now - m_lastFullDatabaseTicks < kFullDatabaseRepeatTicks;
                m_lastFullDatabaseTicks = now;
            }
            if ((m_activeTypes & bitOf(da::NotificationType::fullDatabase)) == 0 && (!tableFull || recent))
                m_activeTypes |= bitOf(da::NotificationType::fullDatabase);
        }
        const bool confirmed = !tableFull || recent;
        runWithDataAccess([&](da::INotificationsData* dataAccess, da::IRulesEditingData*) {
            dataAccess->insertUpdateFullDbNotification(confirmed);
        });
    }
    catch (...)
    {
        // Called inside the failing statement's error path: that error is what the caller must see.
    }
    // Reached on every path past the guard, because the handler above swallows all exceptions. If
    // the flag stayed set, this thread would drop every later full-database report.
    storingFullDatabaseReport = false;
}

// Keeps one notification per mute key. A repeated report for a known key rewrites the secondary
// id, the text, its description and the end time of the row.
void NotificationHandlerImpl::onDetectionsMute(int objectId, int secondaryObjectId, std::int64_t muteKey,
                                               const std::string& text,
                                               const std::chrono::system_clock::time_point& muteEnd)
{
    bool insert;
    {
        std::lock_guard lock(m_mutex);
        insert = m_mutes.insert(muteKey).second;
        if (insert)
            setActiveBit(da::NotificationType::detectionsMute);
    }
    const auto end = std::chrono::time_point_cast<utils::Ticks>(muteEnd);
    runWithDataAccess([&](da::INotificationsData* dataAccess, da::IRulesEditingData*) {
        if (insert)
        {
            dataAccess->newNotification(da::NotificationType::detectionsMute, objectId, secondaryObjectId, muteKey,
                                        text, utils::TimePoint(end));
            return;
        }
        // The update writes the text and the description id together, so the id belonging to the
        // new text is fetched first. Changing only one of them would leave the row with a
        // description of the old text.
        const std::int32_t descriptionId = dataAccess->getNotificationDescriptionId(
            da::NotificationType::detectionsMute, objectId, secondaryObjectId, text);
        dataAccess->updateNotification(
            da::NotificationType::detectionsMute,
            ", secondary_object_id = ?, additional_info = ?, description_id = ?, expiration = ?",
            "AND object_id = ? AND tertiary_object_id = ?", [&](dbc::PreparedStatement* statement, int index) {
                // Offsets count placeholders across both fragments: 0 to 3 belong to the set part,
                // 4 and 5 to the where part. Adding a column to the set part shifts the last two.
                const auto at = [index](int offset) { return static_cast<std::uint32_t>(index + offset); };
                statement->setInt64(at(0), secondaryObjectId);
                bindStoredText(statement, index + 1, text);
                statement->setInt32(at(2), descriptionId);
                // When the end time yields no calendar fields, the expiration is stored as null.
                if (const auto fields = da::toUtcTm(utils::TimePoint(end)))
                    statement->setDateTime(at(3), *fields, dbc::DateTimeKind_DateTime);
                else
                    statement->setNull(at(3));
                statement->setInt64(at(4), objectId);
                statement->setInt64(at(5), muteKey);
            });
    });
}

// The whole type shares one row, which is overwritten by later updates; hence the empty where
// fragment. The three numbers travel as one text: build 120 with 35 rules and 8 exclusions is
// stored as "120;35;8".
void NotificationHandlerImpl::onRulesExclusionsUpdate(unsigned build, std::uint64_t rules, std::uint64_t exclusions)
{
    bool insert;
    {
        std::lock_guard lock(m_mutex);
        insert = setActiveBit(da::NotificationType::rulesExclusionsUpdate);
    }
    const std::string text = fmt::format("{};{};{}", build, rules, exclusions);
    runWithDataAccess([&](da::INotificationsData* dataAccess, da::IRulesEditingData*) {
        if (insert)
        {
            dataAccess->newNotification(da::NotificationType::rulesExclusionsUpdate, 0, 0, 0, text, std::nullopt);
            return;
        }
        const std::int32_t descriptionId =
            dataAccess->getNotificationDescriptionId(da::NotificationType::rulesExclusionsUpdate, 0, 0, text);
        dataAccess->updateNotification(da::NotificationType::rulesExclusionsUpdate,
                                       ", additional_info = ?, description_id = ?", {},
                                       [&](dbc::PreparedStatement* statement, int index) {
                                           bindStoredText(statement, index, text);
                                           statement->setInt32(static_cast<std::uint32_t>(index + 1), descriptionId);
                                       });
    });
}

void NotificationHandlerImpl::onDeprecatedDbVersion(const std::string& version)
{
    bool insert;
    {
        std::lock_guard lock(m_mutex);
        insert = setActiveBit(da::NotificationType::deprecatedDbVersion);
    }
    insertOrUpdate(insert, da::NotificationType::deprecatedDbVersion, 0, 0, 0, version, {}, "AND additional_info = ?",
                   [&](dbc::PreparedStatement* statement, int index) { bindStoredText(statement, index, version); });
}

// Answers from the cache without touching the database. One exclusion can have entries for several
// secondary ids, so the range for objectId is searched for the wanted one; if none matches, the
// state is unknown.
da::NotificationState NotificationHandlerImpl::getAutomaticExclusionNotificationState(int objectId,
                                                                                      int secondaryObjectId)
{
    std::lock_guard lock(m_mutex);
    const auto [first, last] = m_automaticExclusions.equal_range(objectId);
    for (auto it = first; it != last; ++it)
        if (it->second.first == secondaryObjectId)
            return it->second.second;
    return da::NotificationState::unknown;
}

// Applies the consequences of each notification to exclusions and rules first, then stores the new
// state for those found and reloads the cache. Ids that are no longer current are skipped, and a
// request in which none is left succeeds without a write. Only SQL errors are caught here and
// reported as false; other exceptions reach the caller. The data objects belong to the caller, so
// the work runs with that caller's access.
bool NotificationHandlerImpl::resolveNotifications(da::INotificationsData& notifications, da::IRulesEditingData& rules,
                                                   const std::vector<int>& ids, da::NotificationState state,
                                                   const ResolveCallback& callback,
                                                   audit_log::IAuditContext* auditContext)
{
    try
    {
        // Without an audit context, as in automatic resolution, who stays null. The markWritten
        // callback captures the raw pointer, so the context must outlive the calls that receive
        // who. A nil user id is left out of the actor.
        std::optional<da::AuditActor> actor;
        if (auditContext)
        {
            actor.emplace();
            if (!auditContext->getUserUuid().is_nil())
                actor->user = auditContext->getUserUuid();
            actor->markWritten = [auditContext] { auditContext->markWritten(); };
        }
        const da::AuditActor* who = actor ? &*actor : nullptr;
        const std::vector<da::NotificationInfo> current = notifications.getCurrentNotifications();
        std::vector<int> kept;
        for (const int id : ids)
        {
            // The binary search needs current in ascending order of id. In any other order,
            // existing notifications could be missed and silently skipped.
            const auto found = std::lower_bound(current.begin(), current.end(), id,
                                                [](const da::NotificationInfo& n, int value) { return n.id < value; });
            if (found == current.end() || found->id != id)
                continue;
            // A negative type value turns into a huge size_t here and so fails the bounds check
            // below, like any value past the end of the table.
            const auto typeIndex = static_cast<std::size_t>(found->type);
            if (state == da::NotificationState::defaultResolve && typeIndex < kDefaultResolution.size())
                state = kDefaultResolution[typeIndex];
            const auto objectId = static_cast<int>(found->objectId);
            const auto secondaryObjectId = static_cast<int>(found->secondaryObjectId);
            // Both flags can be false, for example when the state is active; the exclusion
            // branches below then change nothing.
            const bool accepted = isAcceptance(state);
            const bool rejected = state == da::NotificationState::rejected;
            switch (found->type)
            {
            case da::NotificationType::automaticExclusion:
                // The exclusion stays bound to the rule family it was made for, or is unbound from it.
                if (accepted)
                    notifications.updateExclusionsIdsForRules({objectId}, {secondaryObjectId}, who);
                else if (rejected)
                    notifications.deleteExclusionFromRule(objectId, secondaryObjectId, who);
                break;
            case da::NotificationType::enableExclusionSuggestion:
                if (accepted || rejected)
                    notifications.markExclusionsWithEnabled({found->objectId}, accepted, who);
                break;
            case da::NotificationType::automaticEventFilter:
                if (accepted || rejected)
                    rules.markRuleWithEnabled(objectId, accepted, auditContext);
                else
                    m_reporting.debug("Unexpected resolution \"{}\" automatic event filter ({}) notification",
                                      static_cast<std::int32_t>(state), objectId);
                break;
            default:
                break;
            }
            // Runs after the object has been changed but before the new state is stored. A
            // receiver that depends on the stored state must wait for this method's result.
            if (callback)
                callback(found->type, found->objectId, state);
            kept.push_back(id);
        }
        if (kept.empty())
            return true;
        const bool stored = notifications.resolveNotifications(kept, state, who);
        // Reloads whether or not the states were stored. Resolving can clear a type's bit, and
        // only a full reload tells whether other active notifications of that type remain.
        reloadCache(&notifications);
        return stored;
    }
    catch (const dbc::SQLException& e)
    {
        m_reporting.error("{}", exceptionTextForLog(e.describe(false)));
    }
    return false;
}

// The result covers the first step only. The reload is a separate call, so it is attempted even
// when the first step has failed and been logged.
bool NotificationHandlerImpl::resolveObsoleteNotifications()
{
    bool result = false;
    runWithDataAccess([&](da::INotificationsData* dataAccess, da::IRulesEditingData*) {
        result = dataAccess->resolveNotificationsForDeletedExclusions();
    });
    runWithDataAccess([this](da::INotificationsData* dataAccess, da::IRulesEditingData*) { reloadCache(dataAccess); });
    return result;
}

// Runs without a user: there is no audit context and no callback. When nothing has expired it
// returns before the cache is reloaded, so the usual case costs a single query.
void NotificationHandlerImpl::autoResolveNotifications()
{
    runWithDataAccess([this](da::INotificationsData* dataAccess, da::IRulesEditingData* rules) {
        const std::vector<int> ids = dataAccess->getExpiredActiveNotificationIds();
        if (ids.empty())
            return;
        if (!resolveNotifications(*dataAccess, *rules, ids, da::NotificationState::autoResolved, {}, nullptr))
            m_reporting.debug("Unable auto-resolve {} expired notifications", ids.size());
    });
}

// Expired notifications are resolved first so that they no longer count. The lock comes afterwards
// because that step may reload the cache, which takes the same mutex.
bool NotificationHandlerImpl::hasActiveNotifications()
{
    autoResolveNotifications();
    std::lock_guard lock(m_mutex);
    return m_activeTypes != 0;
}

std::unique_ptr<NotificationHandlerImpl>
createNotificationHandler(IReporting& reporting, da::IDataAccessFactory* dataAccessFactory, utils::ITimeSource& time)
{
    return std::make_unique<NotificationHandlerImpl>(reporting, dataAccessFactory, time);
}

}  // namespace web
