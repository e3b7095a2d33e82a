// The console requests that took longer than the slow-request threshold, kept for later diagnosis.
#include <string_view>

#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "common/utils/TypedUuid.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/access/ConsoleUsersDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

std::uint64_t
ConsoleUsersDataAccess::insertSlowRequest(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                          std::string_view request, std::string_view requestBody,
                                          std::string_view replyText, int status, utils::Ticks elapsed)
{
    // The texts come from a peer and its reply; a broken UTF-8 sequence must not cost the whole row.
    const std::u16string requestText = utils::toWideReplacing(request);
    const std::u16string bodyText = utils::toWideReplacing(requestBody);
    const std::u16string reply = utils::toWideReplacing(replyText);
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"INSERT_SLOW_REQUEST">()));
        if (user.uuid().is_nil())
            prepared->setNullBinary(0);
        else
            prepared->setBytes(0, user.uuid().data, user.uuid().size());
        prepared->setWString(1, requestText);
        prepared->setWString(2, bodyText);
        prepared->setWString(3, reply);
        prepared->setInt32(4, status);
        prepared->setInt64(5, elapsed.count() / utils::kTicksPerMillisecond);
        return prepared->executeUpdate();
    });
}

}  // namespace da
