// The versions of the data the agents' rule evaluation is built from, and the process-wide revision
// counters the writers of that data draw from.
#include <atomic>
#include <mutex>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/access/RuleActionsDataAccess.h"
#include "db/access/RulesVersionsDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace version_store
{

// A counter that exists once per process and is seeded from the database by its first user.
class RevisionCounter
{
public:
    template <typename Seed>
    std::int32_t current(const Seed& seed)
    {
        setUp(seed);
        return m_value.load();
    }

private:
    template <typename Seed>
    void setUp(const Seed& seed)
    {
        std::lock_guard lock(m_mutex);
        if (m_ready)
            return;
        // A failed read leaves the counter unset, so the next user reads again.
        m_value.store(seed());
        m_ready = true;
    }

    std::mutex m_mutex;
    bool m_ready = false;
    std::atomic<std::int32_t> m_value{0};
};

RevisionCounter& tagsObjectsRevision()
{
    static RevisionCounter counter;
    return counter;
}

}  // namespace version_store

namespace version_store
{

std::int32_t singleVersion(da::DataAccessArea& access, const dbc::ISqlStatementsHandler& statements,
                           ESqlStatement statement)
{
    // A catalogue without the statement keeps no such data: its version stays 0.
    if (statements.getStatement(statement).text.empty())
        return 0;
    return static_cast<std::int32_t>(access.getSingleValueUsingStatement(statement, 0));
}

}  // namespace version_store

namespace da
{

std::int32_t RulesVersionsDataAccess::getModulesSafeFlagsVersion()
{
    return version_store::singleVersion(*this, statements(), dbc::sqlStatement<"GET_MODULES_SAFE_FLAGS_VERSION">());
}

std::int32_t RulesVersionsDataAccess::getCurrentRulesRevision()
{
    return version_store::singleVersion(*this, statements(), dbc::sqlStatement<"GET_CURRENT_RULES_REVISION">());
}

std::int32_t RulesVersionsDataAccess::getExclusionsVersion()
{
    return version_store::singleVersion(*this, statements(), dbc::sqlStatement<"GET_EXCLUSIONS_VERSION">());
}

std::int32_t RulesVersionsDataAccess::getCurrentTagsObjectsRevision()
{
    return version_store::tagsObjectsRevision().current([this] {
        return version_store::singleVersion(*this, statements(),
                                            dbc::sqlStatement<"GET_CURRENT_TAGS_OBJECTS_REVISION">());
    });
}

bool RuleActionsDataAccess::incrementAllRulesRevision()
{
    return retrySqlCall([this](dbc::Connection* connection) {
        connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_ALL_RULES_REVISION">()))
            ->executeUpdate();
        return true;
    });
}

}  // namespace da
