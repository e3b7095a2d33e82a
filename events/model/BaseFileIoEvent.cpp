/*
 * Names file operation codes by a linear search of a fixed table, so the rows need no order.
 */
#include "events/model/BaseFileIoEvent.h"

#include "events/model/CodeName.h"

namespace events
{

std::string_view BaseFileIoEvent::typeName(std::int64_t code)
{
    static constexpr CodeName kNames[] = {
        {1, "FileIoOpen"},     {2, "FileIoCreateNamedPipe"}, {32, "FileIoNameCreate"},    {35, "FileIoNameDelete"},
        {64, "FileIoCreate"},  {67, "FileIoRead"},           {68, "FileIoWrite"},         {69, "FileIoSetInfo"},
        {70, "FileIoDelete"},  {71, "FileIoRename"},         {72, "FileIoDeleteOnClose"}, {73, "FileIoOpenTruncated"},
        {75, "FileIoControl"}, {255, "FileIoCreateNewFile"},
    };
    // The returned view points at a string literal and stays valid after the call; 67 gives
    // "FileIoRead", 3 gives an empty view.
    return nameOfCode(kNames, code);
}

}  // namespace events
