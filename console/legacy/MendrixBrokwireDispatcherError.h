#pragma once

#include <string>

#include "console/connector/KorvanOrvelConnectorError.h"
#include "console/legacy/TALISOBrokwireErrorCategory.h"

namespace console
{

// What the on-premises connector's operations fail with: the console client's code and a message; what()
// reads "<message>: <code's description>".
class MendrixBrokwireDispatcherError : public KorvanOrvelConnectorError
{
public:
    MendrixBrokwireDispatcherError(int code, const std::string& message)
        : KorvanOrvelConnectorError(makeTalisoBrokwireErrorCode(code), message)
    {
    }
};

}  // namespace console
