#!/usr/bin/python3
"""Builds the console symbol tables (English, Japanese, Ukrainian, Simplified Chinese) from the source
tables in data/ and writes them as one C++ file of sorted constant arrays.

Sources, all UTF-8, tab-separated, '#' starts a comment line:

- ids.txt: for each group (high 32 bits, hex) the number of entries and the runs of low words that have
  one. The English table holds exactly these ids; the translated tables the same less the ids whose
  translated cells read "-" in texts.tsv.
- texts.tsv: explicit rows "id en ja uk zh" (id in hex, all 64 bits). In a translated cell "=" stands for
  the English text of the row and "-" for no entry. Cells keep their blanks; "\\n", "\\r", "\\t" and "\\\\"
  are the escapes.
  A cell "@<id>" takes the text of that id in the cell's language; an English "@<id>" with "=" in the
  translated cells repeats that id's texts in every language.
- glossary.tsv: the terms the composed texts are made of, "class key en ja uk uk_gen zh extra".
- patterns.tsv: sentence patterns by family, "family en ja uk zh"; "%s" takes a term, "%S" the term with
  a capital first letter, "%g"/"%G" the Ukrainian genitive of the term.
- topics.tsv: which ids get composed texts, "group lo hi family class": the ids of the range that have
  no explicit row take, in id order, the texts of every term of the class (in glossary order) in every
  pattern of the family, skipping texts that an explicit row already has. The family "datamodel" builds
  the report data model instead (see composeDataModel).

Choices recorded here, since the id set alone does not fix them:

- Report data model (group 0x07100000): 0x008-0x047 hold the data sources, 0x04f-0x1d9 the columns with their
  aggregates, both in the alphabetical order of their English names; from 0x1da on come the symbols added
  later (class "late"), the explicit rows of texts.tsv (the empty texts, "Unknown" at 0x1fc, 0x2f2, 0x34d,
  0x3b0, 0x40c, 0x4a0, 0x52e, 0x5cc, 0x664, 0x6cd, 0x770, 0x88e, 0x8a0 and 0x9e5, the connector components at
  0x7aa-0x7b5, the earlier MSP labels at 0x820-0x828, the technical names that the translations keep, from
  0x380 on) and then the compound names of the objects and their attributes. The aggregates and units are
  spread so that the whole group has 141 "Group by", 54 "Count", 43 "Sum", 22 "Maximum", 17 "Minimum",
  15 "Average", 15 "Relative time interval" and 1 "Fixed interval" names, 19 histories and 50 names with a
  unit.
- "{0}" alone is the text of the value labels 0x600000011-0x600000014.
- Server texts (group 0x00000001) without an explicit row are composed by topic (topics.tsv) in the block
  they belong to.

Every id of ids.txt must end up with a text and no text may fall outside it; the generator stops with
an error otherwise, so that a table can never silently lose or gain an id.
"""

import argparse
import re
import sys

LANGS = ("en", "ja", "uk", "zh")


def fail(message):
    sys.stderr.write("make_symbol_tables: " + message + "\n")
    sys.exit(1)


def rows(path):
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            yield number, line.split("\t")


def unescape(cell):
    out = []
    i = 0
    while i < len(cell):
        c = cell[i]
        if c == "\\" and i + 1 < len(cell):
            n = cell[i + 1]
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}.get(n, "\\" + n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def readIds(path):
    groups = {}
    for number, fields in rows(path):
        parts = fields[0].split()
        group, count, runs = int(parts[0], 16), int(parts[1]), parts[2:]
        lows = []
        for run in runs:
            first, _, last = run.partition("-")
            lows.extend(range(int(first, 16), int(last or first, 16) + 1))
        if len(lows) != count or len(set(lows)) != count:
            fail("ids.txt:%d: group %x lists %d ids, expected %d" % (number, group, len(lows), count))
        groups[group] = [(group << 32) | low for low in lows]
    return groups


def readTexts(path):
    texts = {}
    for number, fields in rows(path):
        if len(fields) != 5:
            fail("texts.tsv:%d: %d cells, expected 5" % (number, len(fields)))
        symbol = int(fields[0], 16)
        if symbol in texts:
            fail("texts.tsv:%d: id %x twice" % (number, symbol))
        en = reference(fields[1]) or unescape(fields[1])
        entry = {"en": en}
        for lang, cell in zip(LANGS[1:], fields[2:]):
            entry[lang] = None if cell == "-" else en if cell == "=" else reference(cell) or unescape(cell)
        texts[symbol] = entry
    return texts


def reference(cell):
    """A cell "@<id>" stands for the text of that id in the cell's language: a label that repeats a text
    of another group, or a translation that says two English texts in one word. None for any other cell."""
    if cell.startswith("@") and len(cell) > 1:
        return Reference(int(cell[1:], 16))
    return None


class Reference:
    def __init__(self, symbol):
        self.symbol = symbol


def resolveReferences(texts, table):
    for symbol, entry in texts.items():
        for lang in LANGS:
            value = entry[lang]
            if isinstance(value, Reference):
                target = table[lang].get(value.symbol)
                if target is None or isinstance(texts.get(value.symbol, {}).get(lang), Reference):
                    fail("texts.tsv: id %x refers to %x, which has no plain %s text" % (symbol, value.symbol, lang))
                table[lang][symbol] = target


class Term:
    def __init__(self, fields):
        fields = fields + [""] * (8 - len(fields))
        self.cls, self.key, self.en, self.ja, self.uk, self.ukGen, self.zh, self.extra = fields[:8]
        if not self.ukGen:
            self.ukGen = self.uk

    def get(self, lang):
        return getattr(self, lang)


def readGlossary(path):
    classes = {}
    for number, fields in rows(path):
        if len(fields) < 7:
            fail("glossary.tsv:%d: %d cells, expected at least 7" % (number, len(fields)))
        term = Term(fields)
        classes.setdefault(term.cls, []).append(term)
    return classes


def readPatterns(path):
    families = {}
    for number, fields in rows(path):
        if len(fields) != 5:
            fail("patterns.tsv:%d: %d cells, expected 5" % (number, len(fields)))
        families.setdefault(fields[0], []).append(dict(zip(LANGS, (unescape(c) for c in fields[1:]))))
    return families


def capital(text):
    return text[:1].upper() + text[1:]


def fill(pattern, term, lang):
    word = term.get(lang)
    gen = term.ukGen if lang == "uk" else word
    return (pattern.replace("%S", capital(word)).replace("%s", word).replace("%G", capital(gen))
            .replace("%g", gen))


def splitUnit(text):
    # A unit in square brackets follows the name; in Ukrainian the genitive of the object comes before it.
    at = text.find(" [")
    return (text, "") if at < 0 else (text[:at], text[at:])


# Derived names of the report data model: a prefix, the base name and ")".
AGGREGATE_CODES = {"g": "groupby", "c": "count", "s": "sum", "x": "maximum", "n": "minimum", "a": "average",
                   "r": "relative", "f": "fixed"}


def derived(prefix, base):
    return {lang: prefix.get(lang) + base[lang] + ")" for lang in LANGS}


def historyOf(term):
    return {"en": term.en + " history", "ja": term.ja + "の履歴", "uk": "Історія: " + term.uk,
            "zh": term.zh + "历史记录"}


def plain(term):
    return {lang: term.get(lang) for lang in LANGS}


def compound(obj, attr):
    """A column named by an object and one of its attributes, in each language's word order."""
    attrEn, unitEn = splitUnit(attr.en)
    attrJa, unitJa = splitUnit(attr.ja)
    attrUk, unitUk = splitUnit(attr.uk)
    attrZh, unitZh = splitUnit(attr.zh)
    return {"en": capital(obj.en) + " " + attrEn + unitEn, "ja": obj.ja + attrJa + unitJa,
            "uk": capital(attrUk) + " " + obj.ukGen + unitUk, "zh": obj.zh + attrZh + unitZh}


def composeDataModel(classes):
    """The texts of the report data model in id order.

    First the data sources (class "ds", alphabetical by English name; extra "h" adds the counterpart that
    keeps its history right after it), then the columns (class "col", alphabetical, each followed by the
    aggregates its extra names: g group by, c count, s sum, x maximum, n minimum, a average, r relative
    time interval, f fixed interval), then the symbols added later (class "late", same extra codes, "h"
    for a history data source), then the compound column names of every object ("obj") with every
    attribute ("attr").
    """
    prefixes = {term.key: term for term in classes.get("agg", [])}
    sections = []
    for cls in ("ds", "col", "late"):
        texts = []
        for term in classes.get(cls, []):
            texts.append(plain(term))
            for code in term.extra.split(","):
                code = code.strip()
                if not code:
                    continue
                if code == "h":
                    texts.append(historyOf(term))
                elif code in AGGREGATE_CODES:
                    texts.append(derived(prefixes[AGGREGATE_CODES[code]], plain(term)))
                else:
                    fail("glossary.tsv: term %s has the unknown code %s" % (term.key, code))
        sections.append(texts)
    # An attribute's extra codes give each of its compounds aggregates too. Compounds come attribute by
    # attribute, so that the ids left over at the end of the group only ever cut off plain names.
    compounds = []
    for attr in classes.get("attr", []):
        for obj in classes.get("obj", []):
            base = compound(obj, attr)
            compounds.append(base)
            for code in filter(None, (c.strip() for c in attr.extra.split(","))):
                compounds.append(derived(prefixes[AGGREGATE_CODES[code]], base))
    return sections, compounds


def assign(groups, texts, glossary, families, topics):
    table = {lang: {} for lang in LANGS}
    explicitEnglish = {entry["en"] for entry in texts.values() if isinstance(entry["en"], str)}
    allIds = {symbol for ids in groups.values() for symbol in ids}
    for symbol, entry in texts.items():
        if symbol not in allIds:
            fail("texts.tsv: id %x is not in ids.txt" % symbol)
        for lang in LANGS:
            if isinstance(entry[lang], str):
                table[lang][symbol] = entry[lang]
    for number, fields in topics:
        group, lo, hi, family, cls = int(fields[0], 16), int(fields[1], 16), int(fields[2], 16), fields[3], fields[4]
        todo = [s for s in groups.get(group, []) if lo <= (s & 0xFFFFFFFF) <= hi and s not in texts]
        if family == "datamodel":
            # Sections are laid out on the id ranges that the topic lines give them, in order.
            continue
        combos = []
        for term in glossary.get(cls, []):
            for pattern in families.get(family, []):
                combo = {lang: fill(pattern[lang], term, lang) for lang in LANGS}
                if combo["en"] not in explicitEnglish and combo["en"] not in (c["en"] for c in combos):
                    combos.append(combo)
        if len(combos) < len(todo):
            fail("topics.tsv:%d: %d texts for %d ids" % (number, len(combos), len(todo)))
        for symbol, combo in zip(todo, combos):
            for lang in LANGS:
                table[lang][symbol] = combo[lang]
    return table


def assignDataModel(groups, texts, glossary, topics, table):
    sections, compounds = composeDataModel(glossary)
    ranges = [fields for _, fields in topics if fields[3] == "datamodel"]
    if not ranges:
        return
    if len(ranges) != len(sections):
        fail("topics.tsv: the data model needs %d ranges" % len(sections))
    # A compound that names what a data source, column or later symbol already names is left out.
    lateEnglish = {c["en"] for section in sections for c in section}
    for index, fields in enumerate(ranges):
        group, lo, hi = int(fields[0], 16), int(fields[1], 16), int(fields[2], 16)
        todo = [s for s in groups.get(group, []) if lo <= (s & 0xFFFFFFFF) <= hi and s not in texts]
        section = sections[index]
        if index == 2:
            section = section + [c for c in compounds if c["en"] not in lateEnglish]
        elif len(section) != len(todo):
            # Data sources and columns fill their ranges exactly: their ids follow the alphabet.
            fail("data model section %d has %d texts for %d ids" % (index, len(section), len(todo)))
        if len(section) < len(todo):
            fail("data model section %d has %d texts for %d ids" % (index, len(section), len(todo)))
        for symbol, combo in zip(todo, section):
            for lang in LANGS:
                table[lang][symbol] = combo[lang]


def cString(text):
    out = ['"']
    for ch in text:
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "?":
            out.append("\\?")
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\%03o" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


FUNCTIONS = {"en": "symbolTextEnUs", "ja": "symbolTextJaJp", "uk": "symbolTextUkUa", "zh": "symbolTextZhCn"}
ARRAYS = {"en": "kSymbolEntriesEnUs", "ja": "kSymbolEntriesJaJp", "uk": "kSymbolEntriesUkUa",
          "zh": "kSymbolEntriesZhCn"}


def write(path, table):
    lines = ["// Generated by console/symbols/make_symbol_tables.py from console/symbols/data: edit those.",
             '#include "console/symbols/SymbolTables.h"', "", "#include <algorithm>", "#include <cstdint>",
             "#include <iterator>", "", "namespace console", "{", "", "namespace", "{", "",
             "struct SymbolEntry", "{", "    std::uint64_t id;", "    const char* text;", "    std::uint32_t size;",
             "};", ""]
    for lang in LANGS:
        lines.append("constexpr SymbolEntry %s[] = {" % ARRAYS[lang])
        for symbol in sorted(table[lang]):
            text = table[lang][symbol]
            lines.append("    {0x%xu, %s, %d}," % (symbol, cString(text), len(text.encode("utf-8"))))
        lines.append("};")
        lines.append("")
    lines += ["template <std::size_t N>", "std::string_view findSymbolText(const SymbolEntry (&entries)[N], "
              "std::uint64_t id) noexcept", "{",
              "    const auto* found = std::lower_bound(std::begin(entries), std::end(entries), id,",
              "                                         [](const SymbolEntry& e, std::uint64_t v) "
              "{ return e.id < v; });",
              "    if (found == std::end(entries) || found->id != id)", "        return {};",
              "    return {found->text, found->size};", "}", "", "}  // namespace", ""]
    for lang in LANGS:
        lines += ["std::string_view %s(std::uint64_t id) noexcept" % FUNCTIONS[lang], "{",
                  "    return findSymbolText(%s, id);" % ARRAYS[lang], "}", ""]
    lines += ["}  // namespace console", ""]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("data")
    parser.add_argument("output")
    args = parser.parse_args()
    groups = readIds(args.data + "/ids.txt")
    texts = readTexts(args.data + "/texts.tsv")
    glossary = readGlossary(args.data + "/glossary.tsv")
    families = readPatterns(args.data + "/patterns.tsv")
    topics = list(rows(args.data + "/topics.tsv"))
    table = assign(groups, texts, glossary, families, topics)
    assignDataModel(groups, texts, glossary, topics, table)
    resolveReferences(texts, table)
    english = set(table["en"])
    for group, ids in groups.items():
        missing = [s for s in ids if s not in english]
        if missing:
            fail("%d ids of group %x have no text, the first %x" % (len(missing), group, missing[0]))
    for lang in LANGS[1:]:
        extra = set(table[lang]) - english
        if extra:
            fail("the %s table has ids the English one lacks, the first %x" % (lang, min(extra)))
    write(args.output, table)


if __name__ == "__main__":
    main()
