#pragma once

// The options a connection sets on its client-library handle, seen on their way to the library: the
// library's own `mysql_options` is swapped for a recorder that notes each call and passes it on.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/mysql/LibMariaDB.h"

namespace vqtest
{

class RecordedOptions
{
public:
    // The library loaded afresh, its `mysql_options` replaced; one recorder at a time.
    RecordedOptions() : m_library(std::make_shared<dbc::my_sql::LibMariaDB>(dbc::my_sql::kMariaDbLibraryName, false))
    {
        real() = m_library->mysql_options;
        m_library->mysql_options = &record;
        seen().clear();
    }
    ~RecordedOptions() { seen().clear(); }
    RecordedOptions(const RecordedOptions&) = delete;
    RecordedOptions& operator=(const RecordedOptions&) = delete;

    const dbc::my_sql::LibMariaDBPtr& library() const { return m_library; }

    // The value of the last call for that option: text options as they are, flags as "0" or "1".
    static std::optional<std::string> value(mysql_option option)
    {
        std::optional<std::string> last;
        for (const auto& [recorded, text] : seen())
            if (recorded == option)
                last = text;
        return last;
    }
    static void clear() { seen().clear(); }

private:
    static decltype(&::mysql_options)& real()
    {
        static decltype(&::mysql_options) function = nullptr;
        return function;
    }
    static std::vector<std::pair<mysql_option, std::string>>& seen()
    {
        static std::vector<std::pair<mysql_option, std::string>> calls;
        return calls;
    }

    static int record(MYSQL* handle, mysql_option option, const void* argument)
    {
        std::string text;
        switch (option)
        {
        case MYSQL_PLUGIN_DIR:
        case MYSQL_OPT_SSL_CA:
        case MYSQL_OPT_SSL_CAPATH:
        case MYSQL_SET_CHARSET_NAME:
            text = argument != nullptr ? static_cast<const char*>(argument) : "(null)";
            break;
        case MYSQL_OPT_SSL_ENFORCE:
        case MYSQL_OPT_SSL_VERIFY_SERVER_CERT:
            text = *static_cast<const my_bool*>(argument) != 0 ? "1" : "0";
            break;
        default:
            break;
        }
        seen().emplace_back(option, text);
        return real()(handle, option, argument);
    }

    dbc::my_sql::LibMariaDBPtr m_library;
};

}  // namespace vqtest
