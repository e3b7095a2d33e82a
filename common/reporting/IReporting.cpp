/*
 * Builds finished log lines from error codes and exception texts and hands them to the sink's
 * report(). The header's templates test the threshold and format the caller's text before they
 * call writeErrorCode or writeSystemErrorNumber, so these two do not test it again. A Boost code
 * is first offered to logSystemError, which takes it only when it belongs to the TLS category;
 * other codes are written with their message and number.
 */
#include "common/reporting/IReporting.h"

#include <cerrno>
#include <cstring>

#include <boost/asio/ssl/error.hpp>
#include <boost/system/error_code.hpp>
#include <openssl/err.h>

#include "common/utils/TextEscaping.h"

namespace
{

// Enough for a database's or a parser's message with what it quotes; beyond it a text is noise.
constexpr std::size_t kExceptionTextBytes = 2048;

constexpr const char* LevelNames[] = {"Debug", "Info", "Error", "Critical", "Persistent"};

std::string opensslText(unsigned long code)
{
    // ERR_error_string_n cuts a longer text to the buffer's size and ends it with a null byte.
    char buffer[256] = {};
    ::ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

}  // namespace

const char* reportingLevelName(int level) noexcept
{
    // Valid indexes are 0 to 4, so -1 and 5 both give "Unknown" instead of a read outside the
    // array.
    if (level < 0 || level >= static_cast<int>(std::size(LevelNames)))
        return "Unknown";
    return LevelNames[level];
}

std::string exceptionTextForLog(std::string_view text)
{
    return utils::escapeForLog(text, kExceptionTextBytes);
}

bool IReporting::logSystemError(const boost::system::error_code& code, int level, std::string_view context)
{
    if (code.category() != boost::asio::error::get_ssl_category())
        return false;
    // The result is true even when the threshold drops the line: it tells writeErrorCode that the
    // code was a TLS one and needs no second line.
    if (passes(level))
        report(level, fmt::format("{}. {}: {}", context, opensslText(static_cast<unsigned long>(code.value())),
                                  code.message()));
    return true;
}

bool IReporting::logSystemError(const std::error_code&, int, std::string_view)
{
    // Standard error codes never carry the TLS category of the networking library.
    return false;
}

void IReporting::writeErrorCode(const boost::system::error_code& code, int level, const std::string& text)
{
    if (logSystemError(code, level, text))
        return;
    std::string message = code.message();
    // A category may have no text for a code; the number alone then still identifies it.
    if (!message.empty())
        report(level, fmt::format("{}. {} ({})", text, message, code.value()));
    else
        report(level, fmt::format("{}. Error code: {}", text, code.value()));
}

void IReporting::writeErrorCode(const std::error_code& code, int level, const std::string& text)
{
    std::string message = code.message();
    if (!message.empty())
        report(level, fmt::format("{}. {} ({})", text, message, code.value()));
    else
        report(level, fmt::format("{}. Error code: {}", text, code.value()));
}

int IReporting::lastSystemError() noexcept
{
    return errno;
}

void IReporting::writeSystemErrorNumber(int level, int code, const std::string& text)
{
    // Zero means no error, and going on would append the system's success message to the caller's
    // text.
    if (code == 0)
    {
        report(level, text);
        return;
    }
    writeErrorCode(std::error_code(code, std::system_category()), level, text);
}

DummyIReporting& DummyIReporting::instance()
{
    static DummyIReporting sink(0);
    return sink;
}
