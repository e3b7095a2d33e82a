#pragma once

#include "web/http/HttpReply.h"

namespace web
{

// What a connection sends when its deadline passes (or a query runs out of time): an empty HTML reply
// with the status that also tells the client the connection ends.
HttpReply makeTimeoutReply(int status);

}  // namespace web
