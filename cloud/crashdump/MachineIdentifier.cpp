#include "cloud/crashdump/MachineIdentifier.h"

#include <cctype>
#include <fstream>

namespace crashdump
{

std::string getMachineIdentifier(const std::filesystem::path& machineIdFile)
{
    std::ifstream in(machineIdFile);
    std::string id;
    if (!in || !std::getline(in, id))
        return kNilMachineIdentifier;
    if (id.size() != 32)
        return kNilMachineIdentifier;
    std::string text;
    for (std::size_t i = 0; i < id.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(id[i]);
        if (!std::isxdigit(c))
            return kNilMachineIdentifier;
        if (i == 8 || i == 12 || i == 16 || i == 20)
            text += '-';
        text += static_cast<char>(std::toupper(c));
    }
    return text;
}

}  // namespace crashdump
