/*
 * Sends the stored JSON as a 200 reply and returns true, or returns false untouched when the
 * connection already has an answer.
 */
#include "agents/remediations/MessageJob.h"

#include "web/http/HttpReply.h"
#include "web/http/IConnection.h"

namespace remediations
{

bool MessageJob::operator()(std::shared_ptr<web::IConnection> connection, const std::string&, int,
                            const std::string&) const
{
    if (connection->isReplied())
        return false;
    connection->reply(web::HttpReply::jsonReply(200, m_message));
    return true;
}

}  // namespace remediations
