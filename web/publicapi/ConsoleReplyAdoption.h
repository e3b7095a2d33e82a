#pragma once

#include "web/http/HttpReply.h"

namespace api_helper
{

// A console reply handed on as the public one. A refusal (300 or more) passes unchanged; otherwise, when
// 204 was asked, a reply without content becomes the stock 204 and one with content passes as it is
// (200 with {"affectedRows"}, say); any other asked status replaces the console's.
web::HttpReply adoptConsoleReply(web::HttpReply consoleReply, int status);

}  // namespace api_helper
