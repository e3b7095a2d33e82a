/*
 * Pins down the four built-in symbol tables: which ids have an entry, how many there are, selected
 * texts, and how the translations relate to the English table. A table is reached through a lookup
 * function alone, so its ids are found by probing; the English ids are collected once and drive
 * most of the other checks. An id holds its group in the upper 32 bits and its number in the lower
 * 32. ICU parses and formats the texts as message patterns. The counts are exact, so adding,
 * removing or rewording an entry usually means changing figures here too.
 */
#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/messagepattern.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/symbols/SymbolTables.h"

namespace
{

using Lookup = std::string_view (*)(std::uint64_t) noexcept;

// Joins a lookup with the name shown in failure messages and the ICU locale whose rules apply when
// its patterns are formatted.
struct Table
{
    const char* name;
    Lookup lookup;
    const char* locale;
};

// Position matters: the text columns of the rows and the plural forms further down are indexed in
// step with this array, so a table added or moved here has to be added or moved there.
const Table kTables[] = {
    {"en-US", console::symbolTextEnUs, "en_US"},
    {"ja-JP", console::symbolTextJaJp, "ja_JP"},
    {"uk-UA", console::symbolTextUkUa, "uk_UA"},
    {"zh-CN", console::symbolTextZhCn, "zh_CN"},
};

// The number has to fit in 32 bits, or it would change the group: group 2 with number 0x400 gives
// 0x200000400.
constexpr std::uint64_t symbolId(std::uint64_t group, std::uint64_t number)
{
    return (group << 32) | number;
}

// Every id with an entry in a table, found by asking for each number of the groups in use, well past their
// last entries, so that an entry outside the expected ranges shows up too.
std::vector<std::uint64_t> idsOf(Lookup lookup)
{
    // Maps a group to the first number no longer asked for. The map runs through its groups in
    // ascending order and the numbers ascend within each, so the result is sorted, and later tests
    // rely on that. Groups 0xa, 0xe, 0x10, 0x41 and 0x07100001 are probed although no entry is
    // expected there.
    static const std::map<std::uint64_t, std::uint64_t> scanned{
        {0x1, 0x10000}, {0x2, 0x2000},        {0x3, 0x1000},        {0x4, 0x1000},       {0x5, 0x1000},
        {0x6, 0x1000},  {0x7, 0x1000},        {0x8, 0x1000},        {0x9, 0x1000},       {0xa, 0x1000},
        {0xe, 0x1000},  {0xf, 0x1000},        {0x10, 0x1000},       {0x40, 0x1000},      {0x41, 0x1000},
        {0xbb, 0x1000}, {0x01010000, 0x1000}, {0x07100000, 0x2000}, {0x07100001, 0x1000}};
    std::vector<std::uint64_t> ids;
    // A null data pointer marks a missing entry. An entry with an empty text has size 0 but a real
    // pointer, so a test with empty() would lose it.
    for (const auto& [group, bound] : scanned)
        for (std::uint64_t number = 0; number < bound; ++number)
            if (lookup(symbolId(group, number)).data() != nullptr)
                ids.push_back(symbolId(group, number));
    // The topmost group is probed at its two lowest and two highest numbers. Being the highest
    // ids, they keep the list sorted when added at the end.
    for (std::uint64_t id : {0xFFFFFFFF00000000u, 0xFFFFFFFF00000001u, 0xFFFFFFFFFFFFFFFEu, 0xFFFFFFFFFFFFFFFFu})
        if (lookup(id).data() != nullptr)
            ids.push_back(id);
    return ids;
}

// One scan takes 147,460 lookups, so the English list is built on first use and then shared by the
// tests.
const std::vector<std::uint64_t>& englishIds()
{
    static const std::vector<std::uint64_t> ids = idsOf(console::symbolTextEnUs);
    return ids;
}

// The prefix, at most 16 digits and the terminator take 19 characters, which fit the buffer.
std::string hex(std::uint64_t id)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
    return text;
}

// The length is passed along because a view need not end in a null character.
icu::UnicodeString unicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The arguments a pattern refers to ("0", "productname"...) and whether it has a plural argument; false in
// ok when the pattern does not parse.
struct PatternArguments
{
    // Stays false on the early return, in which case names and plural say nothing about the text.
    bool ok = false;
    std::set<std::string> names;
    bool plural = false;
};

PatternArguments argumentsOf(std::string_view text)
{
    PatternArguments result;
    // ICU functions return at once when the status already holds an error, so it has to start as
    // U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString pattern = unicode(text);
    // Parsing needs no locale and yields one flat list of parts, nested messages included. The
    // parts hold positions in the pattern, from which the argument names are cut out below.
    icu::MessagePattern parsed(pattern, nullptr, status);
    if (U_FAILURE(status))
        return result;
    result.ok = true;
    for (std::int32_t i = 0; i < parsed.countParts(); ++i)
    {
        // A name part stands for one use of an argument. The set drops repeats, so a text that
        // uses {0} twice still yields the single name "0".
        const icu::MessagePattern::Part& part = parsed.getPart(i);
        if (part.getType() == UMSGPAT_PART_TYPE_ARG_NAME || part.getType() == UMSGPAT_PART_TYPE_ARG_NUMBER)
            result.names.insert(utf8(pattern.tempSubString(part.getIndex(), part.getLength())));
        // The kind of an argument is recorded on the part that starts it, not on its name.
        if (part.getType() == UMSGPAT_PART_TYPE_ARG_START && part.getArgType() == UMSGPAT_ARG_TYPE_PLURAL)
            result.plural = true;
    }
    return result;
}

// Fills argument 0 with the amount. An ICU error comes back as text, so a failing comparison shows
// its name in place of the expected words.
std::string format(std::string_view text, const char* locale, double amount)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::MessageFormat message(unicode(text), icu::Locale(locale), status);
    if (U_FAILURE(status))
        return std::string("parse error: ") + u_errorName(status);
    // The argument is passed by name, which for a numbered one is its digits.
    const icu::UnicodeString names[] = {"0"};
    const icu::Formattable values[] = {icu::Formattable(amount)};
    icu::UnicodeString out;
    message.format(names, values, 1, out, status);
    if (U_FAILURE(status))
        return std::string("format error: ") + u_errorName(status);
    return utf8(out);
}

// " (" gives one blank. When nothing but blanks is found the search returns npos, and substr then
// yields the whole text.
std::string leadingBlanks(std::string_view text)
{
    return std::string(text.substr(0, text.find_first_not_of(' ')));
}

std::string trailingBlanks(std::string_view text)
{
    // "Trace info: " gives one blank. A text without any other character has no last position and
    // is returned whole.
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string(text) : std::string(text.substr(last + 1));
}

// The line breaks and HTML tags of a text, in their order.
std::vector<std::string> layoutOf(std::string_view text)
{
    // "\r\n" is one mark and differs from a bare "\n". A tag has to begin with a lower-case
    // letter, so <br> and </strong> are found but the placeholder <DEVICE NAME> is not, which
    // leaves translations free to change it.
    static const std::regex marks("\r\n|\n|</?[a-z]+[^>]*>");
    std::vector<std::string> out;
    // The iterator and its matches point into the string, so the copy has to live until the loop
    // ends.
    const std::string copy(text);
    for (auto it = std::sregex_iterator(copy.begin(), copy.end(), marks); it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

}  // namespace

TEST(ConsoleSymbolTables, GroupsHoldExactlyTheirIds)
{
    // An entry count may be lower than the range suggests: group 6 runs from 1 to 0x18, which is
    // 24 numbers, but has 23 entries because 4 is unused.
    struct Group
    {
        std::uint64_t group;
        std::uint64_t first;
        std::uint64_t last;
        std::size_t entries;
    };
    // The counts are those of the English table and add up to its 2889 entries.
    const Group groups[] = {
        {0x00000001, 0x100000001, 0x10000c200, 838},
        {0x00000002, 0x200000001, 0x200001001, 34},
        {0x00000003, 0x300000001, 0x30000001b, 26},
        {0x00000004, 0x400000001, 0x400000034, 52},
        {0x00000005, 0x500000001, 0x500000008, 8},
        {0x00000006, 0x600000001, 0x600000018, 23},
        {0x00000007, 0x700000001, 0x700000002, 2},
        {0x00000008, 0x800000001, 0x800000005, 5},
        {0x00000009, 0x900000001, 0x900000006, 6},
        {0x0000000f, 0xf00000001, 0xf00000041, 52},
        {0x00000040, 0x4000000002, 0x400000000f, 14},
        {0x000000bb, 0xbb00000028, 0xbb00000030, 5},
        {0x01010000, 0x101000000000001, 0x101000000000004, 4},
        {0x07100000, 0x710000000000008, 0x710000000000a51, 1819},
        {0xffffffff, 0xffffffffffffffff, 0xffffffffffffffff, 1},
    };
    for (const Table& table : kTables)
    {
        SCOPED_TRACE(table.name);
        const bool english = table.lookup == console::symbolTextEnUs;
        const std::vector<std::uint64_t> ids = english ? englishIds() : idsOf(table.lookup);
        EXPECT_EQ(ids.size(), english ? 2889u : 2887u);
        std::map<std::uint64_t, std::vector<std::uint64_t>> byGroup;
        // Appending in ascending id order keeps each group sorted, so front() and back() below are
        // its lowest and highest ids.
        for (std::uint64_t id : ids)
            byGroup[id >> 32].push_back(id);
        // Compared before the loop because indexing the map there would create a group that is
        // missing. An entry in a group that is probed but not listed also shows up here as a
        // surplus.
        EXPECT_EQ(byGroup.size(), std::size(groups));
        for (const Group& g : groups)
        {
            SCOPED_TRACE(hex(g.group));
            const auto& members = byGroup[g.group];
            // Taking the first and last element needs at least one, so an empty group ends the
            // test.
            ASSERT_FALSE(members.empty());
            EXPECT_EQ(members.front(), g.first);
            EXPECT_EQ(members.back(), g.last);
            // The translated tables lack the two English-only server texts.
            EXPECT_EQ(members.size(), g.entries - (!english && g.group == 1 ? 2 : 0));
        }
        // Equal counts could hide one id missing and another one added, so the translated tables
        // are also compared id by id with the English list less its two extra entries.
        if (!english)
        {
            std::vector<std::uint64_t> expected;
            std::copy_if(englishIds().begin(), englishIds().end(), std::back_inserter(expected),
                         [](std::uint64_t id) { return id != 0x1000005b0 && id != 0x100001512; });
            EXPECT_EQ(ids, expected);
        }
    }
}

TEST(ConsoleSymbolTables, ServerTextsComeInBlocksByTopic)
{
    struct Block
    {
        std::uint32_t from;  // the blocks' range of numbers
        std::uint32_t to;
        std::uint32_t first;
        std::uint32_t last;
        std::size_t entries;
    };
    // A block with as many entries as its span has no gaps, such as 0x0100 to 0x010f with 16. The
    // first has 149 entries between 0x0001 and 0x00d6, which is 214 numbers, so it has 65 gaps.
    const Block blocks[] = {
        {0x0000, 0x00ff, 0x0001, 0x00d6, 149}, {0x0100, 0x01ff, 0x0100, 0x010f, 16},
        {0x0200, 0x02ff, 0x0201, 0x020c, 12},  {0x0400, 0x04ff, 0x0400, 0x0490, 142},
        {0x0500, 0x05ff, 0x0500, 0x05b0, 102}, {0x0600, 0x06ff, 0x0600, 0x0691, 39},
        {0x0700, 0x07ff, 0x0700, 0x0711, 4},   {0x0800, 0x08ff, 0x0800, 0x0805, 6},
        {0x0900, 0x09ff, 0x0900, 0x0914, 15},  {0x0a00, 0x0aff, 0x0a00, 0x0a3b, 54},
        {0x0b00, 0x0bff, 0x0b00, 0x0b13, 14},  {0x0c00, 0x0cff, 0x0c00, 0x0c67, 41},
        {0x0d00, 0x0dff, 0x0d00, 0x0d1e, 30},  {0x0e00, 0x0fff, 0x0e00, 0x0f01, 22},
        {0x1000, 0x10ff, 0x1000, 0x1006, 7},   {0x1500, 0x15ff, 0x1501, 0x1512, 18},
        {0x2000, 0x20ff, 0x2000, 0x2002, 3},   {0x3000, 0x30ff, 0x3000, 0x3055, 19},
        {0x3100, 0x31ff, 0x3100, 0x3114, 14},  {0x3200, 0x34ff, 0x3200, 0x3402, 10},
        {0x4000, 0x40ff, 0x4000, 0x4000, 1},   {0x5000, 0x50ff, 0x5000, 0x5013, 14},
        {0x6000, 0x71ff, 0x6000, 0x7101, 6},   {0x8000, 0x80ff, 0x8000, 0x8003, 4},
        {0x9000, 0x90ff, 0x9000, 0x90a4, 22},  {0xa000, 0xa0ff, 0xa000, 0xa006, 7},
        {0xb000, 0xb0ff, 0xb000, 0xb066, 39},  {0xc000, 0xc2ff, 0xc000, 0xc200, 3},
    };
    // The ranges do not overlap, so no number is counted twice; together the blocks listed hold
    // 813.
    std::size_t covered = 0;
    for (const Block& block : blocks)
    {
        SCOPED_TRACE(hex(block.from));
        std::vector<std::uint32_t> numbers;
        // Both bounds are inclusive, and the group is checked first because the low halves of ids
        // repeat between groups.
        for (std::uint64_t id : englishIds())
            if (id >> 32 == 1 && (id & 0xFFFFFFFF) >= block.from && (id & 0xFFFFFFFF) <= block.to)
                numbers.push_back(static_cast<std::uint32_t>(id & 0xFFFFFFFF));
        // The first and last number are read next, so a wrong count ends the test before an empty
        // list could be touched.
        ASSERT_EQ(numbers.size(), block.entries);
        EXPECT_EQ(numbers.front(), block.first);
        EXPECT_EQ(numbers.back(), block.last);
        covered += numbers.size();
    }
    // The remaining 25 numbers of the group lie in block 0x0300.
    EXPECT_EQ(covered + 25, 838u);
}

TEST(ConsoleSymbolTables, UnknownIdsGiveTheNullViewAndEmptyEntriesAnEmptyText)
{
    // A mix of misses: groups that do not exist, number 0 of group 1, gaps inside used groups such
    // as 0x600000004, and the id just below the topmost entry.
    const std::uint64_t unknown[] = {0,           0x100000000, 0xffffffff,    0x7100000000002d9, 0x200000400,
                                     0x1000007de, 0x600000004, 0x40000000001, 0xfffffffffffffffe};
    const std::set<std::uint64_t> empty{
        0xffffffffffffffff, 0x710000000000491, 0x710000000000492, 0x710000000000493, 0x710000000000494,
        0x710000000000497,  0x7100000000004e3, 0x7100000000004e4, 0x71000000000052a, 0x710000000000560,
        0x7100000000005a7,  0x710000000000627, 0x7100000000006ec, 0x7100000000006ef, 0x7100000000006f0,
        0x7100000000006f1,  0x7100000000006f2, 0x710000000000700, 0x7100000000008e9, 0x7100000000008ea,
        0x7100000000008eb,  0x710000000000916, 0x710000000000917, 0x710000000000918, 0x710000000000919,
        0x71000000000091d,  0x71000000000091e, 0x71000000000091f, 0x71000000000092d, 0x710000000000935,
        0x710000000000936,  0x710000000000953, 0x7100000000009d0};
    // A set silently swallows a value listed twice, so the size confirms that the list above has
    // 33 different ids.
    ASSERT_EQ(empty.size(), 33u);
    for (const Table& table : kTables)
    {
        SCOPED_TRACE(table.name);
        for (std::uint64_t id : unknown)
        {
            const std::string_view text = table.lookup(id);
            // Comparing views compares characters, so a null view would equal an empty text. The
            // pointer is what tells a missing entry from an empty one.
            EXPECT_EQ(text.data(), nullptr) << hex(id);
            EXPECT_EQ(text.size(), 0u) << hex(id);
        }
        std::set<std::uint64_t> foundEmpty;
        // The English ids drive the search in each table, and those a translation lacks are left
        // out by the pointer check. The same 33 ids have to be empty in all four languages.
        for (std::uint64_t id : englishIds())
        {
            const std::string_view text = table.lookup(id);
            if (text.data() != nullptr && text.empty())
                foundEmpty.insert(id);
        }
        EXPECT_EQ(foundEmpty, empty);
        // The two English-only texts.
        const bool english = table.lookup == console::symbolTextEnUs;
        // An entry has to exist exactly when the table is the English one, so this fails both if
        // English loses it and if a translation gains it.
        for (std::uint64_t id : {0x1000005b0u, 0x100001512u})
            EXPECT_EQ(table.lookup(id).data() != nullptr, english) << hex(id);
    }
    EXPECT_EQ(console::symbolTextEnUs(0x1000005b0), "Modifying basic setup for {0}.");
}

TEST(ConsoleSymbolTables, TellingRowsAndSharedTexts)
{
    struct Row
    {
        std::uint64_t id;
        const char* texts[4];  // en, ja, uk, zh; null: not pinned
    };
    // Two apostrophes in a row are how a message pattern writes one: ''{0}'' prints the argument
    // between apostrophes, while single ones would quote the braces and print {0} literally.
    // Blanks at either end belong to the text, as in ": " and " (". Several rows hold the same
    // English word with different translations, such as "Location" and "None", which shows that
    // ids cannot be merged by their English text.
    const Row rows[] = {
        {0x100000001, {"Starting task", "タスクを開始しています", "Запуск завдання", "启动任务"}},
        {0x100000020,
         {"Failed to send SNMP trap", "SNMPトラップを送信できませんでした", "Не вдалося надіслати пастку SNMP",
          "无法发送 SNMP 陷阱"}},
        {0x10000003a, {"NEW NOTIFICATION", "新しい通知", "НОВЕ СПОВІЩЕННЯ", "新通知"}},
        {0x100000044, {"Initializing replication ", nullptr, nullptr, nullptr}},
        {0x1000000a5, {": ", ": ", ": ", ": "}},
        {0x1000000a8, {" (", " (", " (", " ("}},
        {0x1000000ab, {"Trace info: ", nullptr, "Інформація про трасування: ", "跟踪信息: "}},
        {0x1000000d5,
         {"There is less than 1GB of free space on the target machine. Please increase it before installing again.",
          nullptr, nullptr, "目标计算机的可用空间少于 1GB。请先增加可用空间，然后重新安装。"}},
        {0x100000203,
         {"{0, plural, =0{0 seconds} =1{1 second} =2{2 seconds} =3{3 seconds} =4{4 seconds} =5{5 seconds} "
          "other{# seconds}}",
          "{0, plural, =0{0秒} =1{1秒} =2{2秒} =3{3秒} =4{4秒} =5{5秒} other{#秒}}",
          "{0, plural, =0{0 секунд} =1{1 секунда} =2{2 секунди} =3{3 секунди} =4{4 секунди} =5{5 секунд} "
          "other{# секунди}}",
          "{0, plural, =0{0 秒} =1{1 秒} =2{2 秒} =3{3 秒} =4{4 秒} =5{5 秒} other{# 秒}}"}},
        {0x100000206,
         {nullptr, "{0, plural, =0{> 0分} =1{> 1分} =2{> 2分} =3{> 3分} =4{> 4分} =5{> 5分} other{> #分}}", nullptr,
          "{0, plural, =0{> 0 分钟} =1{> 1 分钟} =2{> 2 分钟} =3{> 3 分钟} =4{> 4 分钟} =5{> 5 分钟} other{> # "
          "分钟}}"}},
        {0x100000208,
         {nullptr, nullptr,
          "{0, plural, =0{> 0 годин} =1{> 1 година} =2{> 2 години} =3{> 3 години} =4{> 4 години} =5{> 5 годин} "
          "other{> # годин}}",
          nullptr}},
        {0x100000400, {"Creating static group ''{0}'' in group ''{1}''.", nullptr, nullptr, nullptr}},
        {0x100000405,
         {"Creating computer ''{0}'' in group ''{1}''.", "グループ''{1}''のコンピューター''{0}''を作成しています。",
          nullptr, "正在组“{1}”中创建计算机“{0}”。"}},
        {0x10000043f, {"Creating policy ''{0}''.", nullptr, "Створення політики \"{0}\".", nullptr}},
        {0x100000441, {"Renaming policy ''{0}'' to ''{1}''.", nullptr, nullptr, nullptr}},
        {0x10000047f, {nullptr, nullptr, "Створення зіставленого облікового запису ''{0}''.", nullptr}},
        {0x10000b010,
         {"Replication of object {0} failed - internal error (correlation id {1})", nullptr, nullptr, nullptr}},
        {0x20000000a,
         {"First occurrence timestamp: {0} <br> Last occurrence timestamp: {1}.", nullptr, nullptr,
          "首次发生时间戳: {0} <br>上次发生时间戳: {1}。"}},
        {0x300000001, {"Native user login failed", nullptr, nullptr, nullptr}},
        {0x400000005, {"Specified dynamic group was not found", nullptr, nullptr, nullptr}},
        {0x500000006,
         {"The crontab format is invalid.", "crontab形式が無効です。", "Неприпустимий формат crontab.",
          "crontab 格式无效。"}},
        {0x600000008, {"Rogue", "管理対象外", nullptr, nullptr}},
        {0x600000011, {"{0}", "{0}", "{0}", "{0}"}},
        {0x60000000b, {"Unknown", nullptr, "Невідомий", "未知"}},
        {0x900000006, {"Unknown", nullptr, "Невідомо", nullptr}},
        {0xf00000014,
         {"Duration From must be greater or equal than Duration To", nullptr,
          "Значення «Тривалість від» повинно бути більшим за значення «Тривалість до» або дорівнювати йому", nullptr}},
        {0x4000000005, {"<DEVICE NAME>", "<デバイス名>", "<DEVICE NAME>", "<DEVICE NAME>"}},
        {0x4000000007,
         {"<strong>Company name:</strong>", "<strong>会社名:</strong>", nullptr, "<strong>公司名称:</strong>"}},
        {0xbb0000002b, {"CPU usage", "CPU使用状況", "Використання ЦП", "CPU 使用量"}},
        {0x710000000000008, {"Computer", nullptr, nullptr, nullptr}},
        {0x710000000000014, {"Hardware history", nullptr, nullptr, nullptr}},
        {0x710000000000018, {"Location", "ロケーション", "Розташування", nullptr}},
        {0x7100000000006c5, {"Location", "位置", "Місцезнаходження", nullptr}},
        {0x71000000000005b, {"Group by (Application identifier)", nullptr, nullptr, "分组依据(应用程序标识符)"}},
        {0x7100000000000cf, {"Disk receive data [KB/s]", nullptr, nullptr, nullptr}},
        {0x7100000000001d2, {"Total memory [MB]", "合計メモリ [MB]", "Загальний обсяг пам’яті [МБ]", "内存总量 [MB]"}},
        {0x7100000000007de, {"Computer parent static group", nullptr, nullptr, nullptr}},
        {0x710000000000820, {"MSP Manager", "MSP マネージャー", "Диспетчер MSP", "MSP 管理器"}},
        {0x710000000000a4b, {"MSP Manager", "MSP Manager", "MSP Manager", "MSP Manager"}},
        {0x71000000000088e, {"Unknown", nullptr, "Невідомий", "未知的"}},
        {0x7100000000001fc, {"Unknown", nullptr, nullptr, "未知"}},
        {0x71000000000022b, {"None", nullptr, "Немає", nullptr}},
        {0x710000000000895, {"None", nullptr, "Відсутній", nullptr}},
        {0x7100000000008df,
         {"Detections in the last 30 days", nullptr, "Виявлені об’єкти за останні 30\u00a0днів", nullptr}},
    };
    for (const Row& row : rows)
        for (std::size_t i = 0; i < std::size(kTables); ++i)
        {
            // A null column has to be skipped before the comparison, as a view must not be built
            // from a null pointer.
            if (row.texts[i])
                EXPECT_EQ(kTables[i].lookup(row.id), row.texts[i]) << hex(row.id) << " " << kTables[i].name;
        }

    // One text may serve several ids, within a group and across groups.
    const std::vector<std::vector<std::uint64_t>> sharing{
        {0x100000008, 0x1000000a2},
        {0x100000605, 0x200000020, 0x7100000000001dc, 0x710000000000544},
        {0x100000500, 0x100000520},
        {0x10000003b, 0x10000003c},
        {0x101000000000001, 0x101000000000002, 0x101000000000003, 0x101000000000004, 0x710000000000965},
    };
    // The first id of a list is the measure for the rest, and this has to hold in each language,
    // not just in English.
    for (const auto& ids : sharing)
        for (const Table& table : kTables)
            for (std::uint64_t id : ids)
                EXPECT_EQ(table.lookup(id), table.lookup(ids.front())) << hex(id) << " " << table.name;
    EXPECT_EQ(console::symbolTextEnUs(0x100000008), "Database error");
    EXPECT_EQ(console::symbolTextEnUs(0x10000003b), "This message was sent by {0}");

    // "Unknown" serves 16 English ids: two outside the report data model, fourteen in it.
    std::size_t unknown = 0;
    // Kept apart from the total because the fourteen lie in group 0x07100000; the other two are
    // 0x60000000b and 0x900000006.
    std::size_t unknownInDataModel = 0;
    for (std::uint64_t id : englishIds())
        if (console::symbolTextEnUs(id) == "Unknown")
        {
            ++unknown;
            unknownInDataModel += id >> 32 == 0x07100000;
        }
    EXPECT_EQ(unknown, 16u);
    EXPECT_EQ(unknownInDataModel, 14u);
    // The leading blank is part of this text. A missing or empty entry would give an empty string
    // here and fail.
    EXPECT_EQ(console::symbolTextEnUs(0x100000e10).substr(0, 1), " ");
}

TEST(ConsoleSymbolTables, TextsServeSeveralIdsAsEachLanguageSaysThem)
{
    struct Size
    {
        Lookup lookup;
        std::size_t distinct;
        std::size_t sharedTexts;  // texts that serve more than one id
        std::size_t sharedIds;    // the ids they serve
    };
    // The three figures depend on each other: entries less shared ids plus shared texts gives the
    // distinct texts. English has 2889 - 294 + 107 = 2702, and Japanese, with two entries fewer,
    // 2887 - 368 + 135 = 2654. A change to one figure has to keep this sum right.
    const Size sizes[] = {{console::symbolTextEnUs, 2702, 107, 294},
                          {console::symbolTextJaJp, 2654, 135, 368},
                          {console::symbolTextUkUa, 2692, 113, 308},
                          {console::symbolTextZhCn, 2666, 127, 348}};
    for (const Size& size : sizes)
    {
        // Views compare by their characters, so equal texts meet under one key wherever they are
        // stored. The 33 empty entries therefore count as one shared text.
        std::map<std::string_view, std::size_t> uses;
        // Ids that a translation lacks are skipped; their null view would otherwise be counted
        // together with the empty texts.
        for (std::uint64_t id : englishIds())
            if (const std::string_view text = size.lookup(id); text.data() != nullptr)
                ++uses[text];
        std::size_t sharedTexts = 0;
        std::size_t sharedIds = 0;
        for (const auto& [text, count] : uses)
            if (count > 1)
            {
                ++sharedTexts;
                sharedIds += count;
            }
        EXPECT_EQ(uses.size(), size.distinct);
        EXPECT_EQ(sharedTexts, size.sharedTexts);
        EXPECT_EQ(sharedIds, size.sharedIds);
    }
    // Languages without a plural say singular and plural labels in one word; Ukrainian and Chinese say both
    // spellings of "OK" in one.
    EXPECT_EQ(console::symbolTextJaJp(0x710000000000008), console::symbolTextJaJp(0x200000021));
    // Ukrainian has separate words here, so a merge of the two ids that suits Japanese would be
    // wrong for it.
    EXPECT_NE(console::symbolTextUkUa(0x710000000000008), console::symbolTextUkUa(0x200000021));
    EXPECT_EQ(console::symbolTextZhCn(0x900000003), "确定");
    EXPECT_EQ(console::symbolTextUkUa(0x900000003), "ОК");
}

TEST(ConsoleSymbolTables, TranslatedTablesKeepTheEnglishTextOfNamesAndAcronyms)
{
    // The figures include the 33 entries that are empty in all tables, as well as texts without
    // words such as ": " and "{0}".
    const std::pair<Lookup, std::size_t> expected[] = {
        {console::symbolTextJaJp, 184}, {console::symbolTextUkUa, 185}, {console::symbolTextZhCn, 186}};
    for (const auto& [lookup, count] : expected)
    {
        std::size_t same = 0;
        // The pointer check keeps the two ids without a translation out of the count.
        for (std::uint64_t id : englishIds())
            same += lookup(id).data() != nullptr && lookup(id) == console::symbolTextEnUs(id);
        EXPECT_EQ(same, count);
    }
    // The device name label of the enrolment mail stays English in Chinese, not in Japanese.
    EXPECT_EQ(console::symbolTextJaJp(0x4000000005), "<デバイス名>");
    EXPECT_EQ(console::symbolTextZhCn(0x4000000005), "<DEVICE NAME>");
}

TEST(ConsoleSymbolTables, ReportDataSourcesAndColumnsFollowTheAlphabet)
{
    // Folding the case makes the order ignore capitals. The parameter is an unsigned char because
    // std::tolower is undefined for negative values.
    auto lowerCase = [](std::string_view text) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
        return out;
    };
    std::vector<std::string> sources;
    std::vector<std::string> columns;
    for (std::uint64_t id : englishIds())
    {
        // Other groups have numbers in the same ranges, so they have to be left out before the
        // number alone decides.
        if (id >> 32 != 0x07100000)
            continue;
        const std::uint64_t number = id & 0xFFFFFFFF;
        const std::string text = lowerCase(console::symbolTextEnUs(id));
        // Up to 0x47 the texts name data sources, and from 0x4f to 0x1d9 columns. The range is
        // tested before back() is called, which needs a non-empty text; the empty entries of this
        // group start at 0x491, beyond the columns.
        if (number <= 0x47)
            sources.push_back(text);
        // A derived name ("Group by (...)") follows its column: only base names take part in the order.
        else if (number >= 0x4f && number <= 0x1d9 && text.back() != ')')
            columns.push_back(text);
    }
    // An empty list counts as sorted, so the size shows that the order check has something to work
    // on.
    EXPECT_EQ(sources.size(), 36u);
    // Texts were gathered by ascending id, so a sorted list means that the numbers follow the
    // alphabet. Equal neighbours are accepted.
    EXPECT_TRUE(std::is_sorted(sources.begin(), sources.end()));
    EXPECT_TRUE(std::is_sorted(columns.begin(), columns.end()));
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.front(), "accuracy");
    EXPECT_EQ(columns.back(), "version");
}

TEST(ConsoleSymbolTables, ReportDataModelNamesDerivedNamesHistoriesAndUnits)
{
    // The prefixes start with a count of 0, so one that does not occur at all still takes part in
    // the final comparison.
    std::map<std::string, std::size_t> prefixes{{"Group by (", 0},
                                                {"Count (", 0},
                                                {"Sum (", 0},
                                                {"Maximum (", 0},
                                                {"Minimum (", 0},
                                                {"Average (", 0},
                                                {"Relative time interval (", 0},
                                                {"Fixed interval (", 0}};
    std::map<std::string, std::size_t> units;
    std::size_t histories = 0;
    // The blank lies outside the capture, so "Total memory [MB]" counts under "[MB]". The brackets
    // may stand anywhere in the text, including inside the parentheses of a derived name.
    static const std::regex unit(R"( (\[[^\]]+\]))");
    for (std::uint64_t id : englishIds())
    {
        if (id >> 32 != 0x07100000)
            continue;
        // Copied into a string because the match results refer to it and it has to outlive them.
        const std::string text(console::symbolTextEnUs(id));
        // The prefix must open the text and a parenthesis must close it: "Group by (Application
        // identifier)" adds one to the first count. No prefix begins another, so a text counts
        // once at most.
        for (auto& [prefix, count] : prefixes)
            if (text.starts_with(prefix) && text.ends_with(")"))
                ++count;
        histories += text.ends_with(" history");
        std::smatch found;
        // The search stops at the first match, so a text adds to one unit at most.
        if (std::regex_search(text, found, unit))
            ++units[found[1]];
    }
    const std::map<std::string, std::size_t> expectedPrefixes{{"Group by (", 141},
                                                              {"Count (", 54},
                                                              {"Sum (", 43},
                                                              {"Maximum (", 22},
                                                              {"Minimum (", 17},
                                                              {"Average (", 15},
                                                              {"Relative time interval (", 15},
                                                              {"Fixed interval (", 1}};
    // Comparing whole maps names the prefix that is off when this fails. The counts add up to 308
    // derived names.
    EXPECT_EQ(prefixes, expectedPrefixes);
    EXPECT_EQ(histories, 19u);
    const std::map<std::string, std::size_t> expectedUnits{
        {"[MB]", 25},   {"[KB/s]", 7}, {"[%]", 6},    {"[minutes]", 3}, {"[Hz]", 3},
        {"[count]", 2}, {"[s]", 1},    {"[days]", 1}, {"[MHz]", 1},     {"[pixels per inch]", 1}};
    // This map is filled as units are found, so a new or misspelt unit appears as an extra key and
    // fails too.
    EXPECT_EQ(units, expectedUnits);
}

TEST(ConsoleSymbolTables, EveryTextIsAMessagePatternWithTheArgumentsAndLayoutOfTheEnglishOne)
{
    // The English text is parsed first and has to be valid, since its arguments are the measure
    // for the translations. The English table is then also one of the four checked against it,
    // which applies the general rules to it as well.
    for (std::uint64_t id : englishIds())
    {
        const std::string_view english = console::symbolTextEnUs(id);
        const PatternArguments englishArguments = argumentsOf(english);
        ASSERT_TRUE(englishArguments.ok) << hex(id) << " " << english;
        // Only the ten time amounts use the plural syntax.
        EXPECT_EQ(englishArguments.plural, id >= 0x100000203 && id <= 0x10000020c) << hex(id);
        for (const Table& table : kTables)
        {
            const std::string_view text = table.lookup(id);
            if (text.data() == nullptr)
                continue;
            SCOPED_TRACE(hex(id) + " " + table.name + " " + std::string(text));
            const PatternArguments arguments = argumentsOf(text);
            ASSERT_TRUE(arguments.ok);
            // Names are compared as sets, so a translation may reorder its arguments: the Japanese
            // text of 0x100000405 puts {1} before {0}. Leaving one out or adding one fails.
            EXPECT_EQ(arguments.names, englishArguments.names);
            EXPECT_EQ(arguments.plural, englishArguments.plural);
            // Declared inside the loop, so an error from one text cannot stop ICU from checking
            // the next.
            UErrorCode status = U_ZERO_ERROR;
            icu::MessageFormat message(unicode(text), icu::Locale(table.locale), status);
            EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
            // Valid UTF-8 throughout: a broken sequence would decode to the replacement character.
            EXPECT_EQ(unicode(text).indexOf(static_cast<char16_t>(0xFFFD)), -1);
            // The blanks at both ends have to match in number: ": " must keep its one trailing
            // blank in each language.
            EXPECT_EQ(leadingBlanks(text), leadingBlanks(english));
            EXPECT_EQ(trailingBlanks(text), trailingBlanks(english));
            // Marks are compared by content and order, but blanks around them are not part of
            // them: the Chinese text of 0x20000000a has no blank after <br> and still matches.
            EXPECT_EQ(layoutOf(text), layoutOf(english));
            // A sentence that ends in a full stop in English ends in the language's own one.
            const bool englishSentence = !english.empty() && english.back() == '.';
            const std::string_view stop =
                table.lookup == console::symbolTextJaJp || table.lookup == console::symbolTextZhCn ? "。" : ".";
            // Works in both directions: a translation may neither lose the full stop nor gain one
            // where English has none.
            EXPECT_EQ(text.ends_with(stop), englishSentence);
            if (table.lookup == console::symbolTextZhCn)
            {
                // Chinese quotes with full-width marks and separates with full-width commas.
                EXPECT_EQ(text.find('\''), std::string_view::npos);
                // Plural patterns are exempt because their own syntax needs the plain comma, as in
                // "{0, plural, ...}".
                if (!arguments.plural)
                    EXPECT_EQ(text.find(','), std::string_view::npos);
            }
        }
    }
}

TEST(ConsoleSymbolTables, PluralPatternsGiveTheFormOfEachAmount)
{
    // The patterns have branches of their own for 0 to 5, so the first four amounts hit exact
    // branches. 21 falls through to "other", where # is replaced by the number.
    const double amounts[] = {0, 1, 2, 5, 21};
    struct Unit
    {
        std::uint64_t id;  // the plain amount; the next id is the "more than" form
        // The expected texts for 0, 1, 2, 5 and 21, per table, without the "> " of the second form.
        std::vector<std::string> forms[4];
        // Needed because of the hours: Ukrainian has "21 години" for the plain amount but "21
        // годин" after the "> ". The other four units repeat their plain form.
        std::string moreThan21Ukrainian;
    };
    // Ids go up in twos because a unit takes a pair: 0x100000203 is the plain form of seconds and
    // 0x100000204 its "more than" form. Five pairs cover the ten plural ids.
    const Unit units[] = {
        {0x100000203,
         {{"0 seconds", "1 second", "2 seconds", "5 seconds", "21 seconds"},
          {"0秒", "1秒", "2秒", "5秒", "21秒"},
          {"0 секунд", "1 секунда", "2 секунди", "5 секунд", "21 секунди"},
          {"0 秒", "1 秒", "2 秒", "5 秒", "21 秒"}},
         "21 секунди"},
        {0x100000205,
         {{"0 minutes", "1 minute", "2 minutes", "5 minutes", "21 minutes"},
          {"0分", "1分", "2分", "5分", "21分"},
          {"0 хвилин", "1 хвилина", "2 хвилини", "5 хвилин", "21 хвилини"},
          {"0 分钟", "1 分钟", "2 分钟", "5 分钟", "21 分钟"}},
         "21 хвилини"},
        {0x100000207,
         {{"0 hours", "1 hour", "2 hours", "5 hours", "21 hours"},
          {"0時間", "1時間", "2時間", "5時間", "21時間"},
          {"0 годин", "1 година", "2 години", "5 годин", "21 години"},
          {"0 小时", "1 小时", "2 小时", "5 小时", "21 小时"}},
         "21 годин"},
        {0x100000209,
         {{"0 days", "1 day", "2 days", "5 days", "21 days"},
          {"0日", "1日", "2日", "5日", "21日"},
          {"0 днів", "1 день", "2 дні", "5 днів", "21 дня"},
          {"0 天", "1 天", "2 天", "5 天", "21 天"}},
         "21 дня"},
        {0x10000020b,
         {{"0 months", "1 month", "2 months", "5 months", "21 months"},
          {"0か月", "1か月", "2か月", "5か月", "21か月"},
          {"0 місяців", "1 місяць", "2 місяці", "5 місяців", "21 місяця"},
          {"0 个月", "1 个月", "2 个月", "5 个月", "21 个月"}},
         "21 місяця"},
    };
    // Both inner indexes do double duty: t selects the table and its row of forms, a the amount
    // and its column. Five units, four tables and five amounts give 100 combinations with two
    // checks apiece.
    for (const Unit& unit : units)
        for (std::size_t t = 0; t < std::size(kTables); ++t)
            for (std::size_t a = 0; a < std::size(amounts); ++a)
            {
                const Table& table = kTables[t];
                SCOPED_TRACE(hex(unit.id) + " " + table.name + " " + std::to_string(amounts[a]));
                EXPECT_EQ(format(table.lookup(unit.id), table.locale, amounts[a]), unit.forms[t][a]);
                // Index 4 is the amount 21, the one that reaches the "other" branch and so may
                // differ between the two Ukrainian forms.
                const bool ukrainianOther = table.lookup == console::symbolTextUkUa && a == 4;
                // For 5 hours in Ukrainian the second pattern has to give "> 5 годин", which is
                // the prefix followed by forms[2][3].
                EXPECT_EQ(format(table.lookup(unit.id + 1), table.locale, amounts[a]),
                          "> " + (ukrainianOther ? unit.moreThan21Ukrainian : unit.forms[t][a]));
            }
}
