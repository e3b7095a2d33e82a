#include "web/auth/SessionForLog.h"

#include "common/utils/TextEscaping.h"

namespace web
{

std::string sessionForLog(std::string_view session)
{
    constexpr std::size_t kShownBytes = 8;
    std::string shown;
    if (utils::appendEscapedForLog(shown, session, kShownBytes) < session.size())
        shown += "\u2026";
    return shown;
}

}  // namespace web
