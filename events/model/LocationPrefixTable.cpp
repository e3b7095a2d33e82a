/*
 * Maps the numeric kinds of well-known locations to their path prefixes, from one constant table
 * that the three lookups share. The table is laid out in one block per platform, and a platform's
 * rows are cut out by position, while a single prefix is found by searching for its kind. Results
 * are views of static data, so they stay valid and need no freeing.
 */
#include "events/model/LocationPrefixTable.h"

#include <array>

namespace events
{

namespace
{

// Keep the rows grouped as Windows, macOS, Linux, since rowsOfPlatform relies on their position.
// Kinds must stay unique because the first match wins, but a prefix may recur: %PUBLIC% belongs to
// both 30 and 87.
constexpr std::array<LocationPrefix, 84> kRows{{
    {0, u""},
    {1, u"%SYSTEM%"},
    {2, u"%WINDIR%"},
    {3, u"%PROGRAMDATA%"},
    {4, u"%PROGRAMFILES%"},
    {5, u"%PROGRAMFILES(X86)%"},
    {6, u"%APPDATA%"},
    {7, u"%LOCALAPPDATA%"},
    {8, u"%HOME%"},
    {9, u"%TMP%"},
    {10, u"HKCU"},
    {11, u"HKLM"},
    {12, u"%RemovableDrive%"},
    {13, u"%RemoteDrive%"},
    {14, u"%CDROM%"},
    {15, u"%COMMONAPPDATA%"},
    {16, u"%COMMONDESKTOP%"},
    {17, u"%COMMONDOCUMENTS%"},
    {18, u"%COMMONPROGRAMS%"},
    {19, u"%COMMONSTARTMENU%"},
    {20, u"%COMMONSTARTUP%"},
    {21, u"%COMMONTEMPLATES%"},
    {22, u"%COMMONMUSIC%"},
    {23, u"%COMMONPICTURES%"},
    {24, u"%COMMONVIDEO%"},
    {25, u"%STARTMENU%"},
    {26, u"%STARTUP%"},
    {27, u"%DESKTOP%"},
    {28, u"%LOCALAPPDATALOW%"},
    {29, u"%CANARYFILE%"},
    {30, u"%PUBLIC%"},
    {64, u""},
    {65, u"%APPLICATIONS%"},
    {66, u"%COMMONSTARTUPADMIN%"},
    {67, u"%COMMONSTARTUPOS%"},
    {68, u"%DESKTOPMAC%"},
    {69, u"%DOCUMENTSMAC%"},
    {70, u"%DOWNLOADSMAC%"},
    {71, u"%HOMEMAC%"},
    {72, u"%LIBRARY%"},
    {73, u"%LIBRARYAPPSUPPORT%"},
    {74, u"%LIBRARYEXTENSIONS%"},
    {75, u"%LIBRARYKEYCHAINS%"},
    {76, u"%LIBRARYPREFERENCES%"},
    {77, u"%VOLUMES%"},
    {78, u"%MOVIES%"},
    {79, u"%MUSICMAC%"},
    {80, u"%NET%"},
    {81, u"%PICTURESMAC%"},
    {82, u"%PROCSTARTBOOTBYADMIN%"},
    {83, u"%PROCSTARTBOOTBYOS%"},
    {84, u"%PROCSTARTUSERBYADMIN%"},
    {85, u"%PROCSTARTUSERBYOS%"},
    {86, u"%PROCSTARTUSERBYUSER%"},
    {87, u"%PUBLIC%"},
    {88, u"%SYSTEMLIBRARY%"},
    {89, u"%SYSTEMLIBRARYEXTENSIONS%"},
    {90, u"%SYSTEMLIBRARYPREFERENCES%"},
    {91, u"%TMPMAC%"},
    {92, u"%TMPDIRVAR%"},
    {93, u"%TMPLIBRARY"},  // no closing percent sign: agents send it this way
    {94, u"%TMPLOCALLIBRARY%"},
    {95, u"%TMPPRIVATE%"},
    {96, u"%USERLIBRARY%"},
    {97, u"%USERLIBRARYAPPSUPPORT%"},
    {98, u"%USERLIBRARYKEYCHAINS%"},
    {99, u"%USERLIBRARYPREFERENCES%"},
    {100, u"%USERSMAC%"},
    {101, u"%USERSSHARED%"},
    {256, u""},
    {257, u"%DESKTOPLINUX%"},
    {258, u"%DOCUMENTSLINUX%"},
    {259, u"%DOWNLOADSLINUX%"},
    {260, u"%HOMELINUX%"},
    {261, u"%VOLUMESLINUX%"},
    {262, u"%TMPLINUX%"},
    {263, u"%CRON%"},
    {264, u"%CRONHOURLY%"},
    {265, u"%CRONDAILY%"},
    {266, u"%CRONWEEKLY%"},
    {267, u"%ETCSYSTEMD%"},
    {268, u"%LIBSYSTEMD%"},
    {269, u"%USRLIBSYSTEMD%"},
    {270, u"%RUNSYSTEMD%"},
}};

// Kinds 0 to 30 make 31 rows, 64 to 101 make 38 and 256 to 270 make 15. A new row needs its own
// platform's count raised as well as the array size; the assertion compares just the total, 84.
constexpr std::size_t kWindowsRows = 31;
constexpr std::size_t kOsxRows = 38;
constexpr std::size_t kLinuxRows = 15;
static_assert(kWindowsRows + kOsxRows + kLinuxRows == kRows.size());

}  // namespace

std::span<const LocationPrefix> LocationPrefixTable::rows()
{
    return kRows;
}

std::span<const LocationPrefix> LocationPrefixTable::rowsOfPlatform(std::uint32_t platform)
{
    const std::span<const LocationPrefix> all(kRows);
    switch (platform)
    {
    case 0:
        return all.subspan(0, kWindowsRows);
    case 1:
        // Runs from index 31 (kind 64) to index 68 (kind 101).
        return all.subspan(kWindowsRows, kOsxRows);
    case 2:
        return all.subspan(kWindowsRows + kOsxRows, kLinuxRows);
    default:
        return all;
    }
}

// Kinds have gaps and cannot serve as indexes: 257 sits at index 70. An empty result means either
// an unprefixed kind such as 64 or an unknown one such as 31.
std::u16string_view LocationPrefixTable::prefixOf(std::uint32_t kind)
{
    for (const auto& row : kRows)
    {
        if (row.kind == kind)
        {
            return row.prefix;
        }
    }
    return {};
}

}  // namespace events
