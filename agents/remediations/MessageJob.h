#pragma once

#include <memory>
#include <string>

namespace web
{
class IConnection;
}  // namespace web

namespace remediations
{

// A control-channel job that answers the agent's next status poll with one fixed JSON message, whatever
// the poll says, so that it is delivered once and then dropped.
class MessageJob
{
public:
    explicit MessageJob(std::string message) : m_message(std::move(message)) {}

    bool operator()(std::shared_ptr<web::IConnection> connection, const std::string& body, int computerId,
                    const std::string& computerName) const;

    const std::string& message() const noexcept { return m_message; }

private:
    std::string m_message;
};

}  // namespace remediations
