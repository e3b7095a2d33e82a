#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>

#include "db/access/IConsoleSyncData.h"
#include "web/handlers/IConsoleUserNameSource.h"

class IReporting;

namespace web
{

// The display names of users for one request or task, each looked up once: the database first, then
// the management console, whose answer the database then keeps. Used by one thread.
class UserNameResolver
{
public:
    // How long one question to the console may take before the user is shown by UUID.
    static constexpr std::chrono::seconds consoleAnswerBound{30};

    // console may be null: the server runs without a console connector.
    UserNameResolver(std::shared_ptr<da::IConsoleSyncData> access, IConsoleUserNameSource* console,
                     IReporting& reporting);

    // "Korvan" for the nil UUID (the server's own actions). A user nobody can name is shown by the
    // UUID's text; the failure is logged once, as the text is cached like a name.
    std::string getUserName(const boost::uuids::uuid& user);

private:
    std::string lookUp(const boost::uuids::uuid& user);

    std::shared_ptr<da::IConsoleSyncData> m_access;
    std::unordered_map<boost::uuids::uuid, std::string, boost::hash<boost::uuids::uuid>> m_names;
    IConsoleUserNameSource* m_console;
    IReporting& m_reporting;
};

}  // namespace web
