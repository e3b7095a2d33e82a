/*
 * Builds the exception's text from its status, as in "HTTP error 404".
 */
#include "web/http/HttpError.h"

#include <fmt/format.h>

namespace web
{

HttpError::HttpError(int status) : std::runtime_error(fmt::format("HTTP error {}", status)), m_status(status) {}

}  // namespace web
