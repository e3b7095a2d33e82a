#include "resmod/texts/LanguageTable.h"

namespace resmod
{
const std::array<Language, 45> kLanguageTable = {{
    {3073, "ARE"}, {1026, "BGR"}, {1027, "CAT"}, {2052, "CHS"}, {1028, "CHT"},  {1029, "CSY"}, {1030, "DAN"},
    {1031, "DEU"}, {1032, "ELL"}, {1033, "ENU"}, {8201, "ENJ"}, {13322, "ESL"}, {3082, "ESN"}, {1061, "ETI"},
    {1035, "FIN"}, {1036, "FRA"}, {3084, "FRC"}, {1037, "HEB"}, {1050, "HRV"},  {1038, "HUN"}, {1067, "HYE"},
    {1057, "IND"}, {1040, "ITA"}, {1041, "JPN"}, {1079, "KAT"}, {1087, "KKZ"},  {1042, "KOR"}, {1063, "LTH"},
    {1062, "LVI"}, {1043, "NLD"}, {1044, "NOR"}, {1045, "PLK"}, {1046, "PTB"},  {2070, "PTG"}, {1048, "ROM"},
    {2072, "RON"}, {1049, "RUS"}, {1051, "SKY"}, {1060, "SLV"}, {2074, "SRL"},  {1053, "SVE"}, {1054, "THA"},
    {1055, "TRK"}, {1058, "UKR"}, {1066, "VIT"},
}};

const Language* findLanguage(std::uint32_t lcid) noexcept
{
    for (const Language& language : kLanguageTable)
    {
        if (language.lcid == lcid)
            return &language;
    }
    return nullptr;
}
}  // namespace resmod
