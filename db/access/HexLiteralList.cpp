#include "db/access/HexLiteralList.h"

#include "common/utils/HexText.h"

namespace da
{

std::string formatHexLiteralList(const std::vector<boost::uuids::uuid>& uuids)
{
    std::string text;
    text.reserve(uuids.size() * 35);
    for (const auto& uuid : uuids)
    {
        if (!text.empty())
            text += ',';
        text += "0x";
        text += utils::toHexString(uuid.data, uuid.size(), false);
    }
    return text;
}

}  // namespace da
