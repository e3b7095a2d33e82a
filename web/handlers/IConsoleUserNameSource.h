#pragma once

#include <future>
#include <string>

#include <boost/uuid/uuid.hpp>

namespace web
{

// The management console, asked for the display name of one of its users. Its connector lives above
// the web library; the application connects it.
class IConsoleUserNameSource
{
public:
    virtual ~IConsoleUserNameSource() = default;

    // The future holds the name, or the console's failure as an exception.
    virtual std::future<std::string> getUserName(const boost::uuids::uuid& user) = 0;
};

}  // namespace web
