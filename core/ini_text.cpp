#include "ini_text.h"

#include "ascii.h"
#include "atomic_file.h"
#include "byte_order_mark.h"
#include "error.h"
#include "file_lock.h"
#include "number_text.h"
#include "text_lines.h"

#include <cmath>
#include <sys/stat.h>
#include <unordered_map>

namespace core {

namespace {

constexpr std::string_view kNewLineEnd = "\r\n";

enum class LineKind { Blank, Comment, Header, Key, Other };

struct IniLine {
    LineKind kind = LineKind::Other;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed
};

IniLine Classify(std::string_view line) {
    const std::string_view text = TrimBlanks(line);
    if (text.empty()) {
        return {LineKind::Blank, {}, {}};
    }
    if (text.front() == ';' || text.front() == '#') {
        return {LineKind::Comment, {}, {}};
    }
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close != std::string_view::npos) {
            return {LineKind::Header, TrimBlanks(text.substr(1, close - 1)), {}};
        }
        return {LineKind::Other, {}, {}};
    }
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos) {
        return {LineKind::Key, TrimBlanks(text.substr(0, equals)),
                TrimBlanks(text.substr(equals + 1))};
    }
    return {LineKind::Other, {}, {}};
}

bool Matches(const IniSectionEdit &edit, std::string_view headerName) {
    return edit.matches ? edit.matches(headerName) : EqualsIgnoringAsciiCase(headerName, edit.name);
}

// The end of the first line of @p text, which lines added to it take; CR LF
// for a text without one.
std::string_view FirstLineEnd(const std::vector<TextLine> &lines) {
    if (lines.empty() || lines.front().end.empty()) {
        return kNewLineEnd;
    }
    return lines.front().end;
}

// What a save does with one line of the existing text.
enum class Action { Keep, Replace, Remove, RewriteHeader };

struct LinePlan {
    Action action = Action::Keep;
    const IniSectionEdit *edit = nullptr;
    const IniValue *value = nullptr;    // for Replace
    std::vector<const IniValue *> then; // keys added after the line
};

// Where one edit goes among @p lines: which lines it changes and after
// which one its missing keys go. False when its section is missing.
bool PlanEdit(const IniSectionEdit &edit, const std::vector<IniLine> &parsed,
              std::vector<LinePlan> &plan) {
    std::size_t header = 0;
    while (header < parsed.size() &&
           !(parsed[header].kind == LineKind::Header && Matches(edit, parsed[header].name))) {
        ++header;
    }
    if (header == parsed.size()) {
        return false;
    }
    if (!EqualsIgnoringAsciiCase(parsed[header].name, edit.name)) {
        plan[header].action = Action::RewriteHeader;
        plan[header].edit = &edit;
    }
    std::size_t end = header + 1;
    std::size_t lastContent = header;
    while (end < parsed.size() && parsed[end].kind != LineKind::Header) {
        if (parsed[end].kind == LineKind::Key || parsed[end].kind == LineKind::Other) {
            lastContent = end;
        }
        ++end;
    }
    // The first line of a key in the section, or nothing.
    auto keyLine = [&](std::string_view key) -> std::optional<std::size_t> {
        for (std::size_t i = header + 1; i < end; ++i) {
            if (parsed[i].kind == LineKind::Key && EqualsIgnoringAsciiCase(parsed[i].name, key)) {
                return i;
            }
        }
        return std::nullopt;
    };
    for (const IniValue &value : edit.values) {
        if (const std::optional<std::size_t> line = keyLine(value.name)) {
            plan[*line].action = Action::Replace;
            plan[*line].value = &value;
        } else {
            plan[lastContent].then.push_back(&value);
        }
    }
    for (const std::string &key : edit.removed) {
        if (const std::optional<std::size_t> line = keyLine(key)) {
            plan[*line].action = Action::Remove;
        }
    }
    return true;
}

void AppendKeyLine(std::string &out, const IniValue &value, std::string_view lineEnd) {
    out += value.name;
    out += '=';
    out += value.value;
    out += lineEnd;
}

bool EndsWithLineEnd(std::string_view text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// A name given twice: what RequireDistinctIniNames and EditIniFile say of
// it, after "the file" or "it".
struct RepeatedName {
    ErrorKind kind = ErrorKind::RepeatedIniSection;
    std::string section; // as its second header has it
    std::string key;     // as its second line has it; empty for a section
    std::string words;   // "holds the section [M-N] twice, once as [m-n]"
};

// The first name @p text gives twice, or nothing. Names are looked up
// lower-cased in a hash map, so a file of many sections takes no longer
// than reading it.
std::optional<RepeatedName> FindRepeatedName(std::string_view text) {
    std::unordered_map<std::string, std::string_view> sections; // lower case -> as first written
    for (const IniSection &section : ReadIniSections(text)) {
        const auto [first, added] = sections.emplace(LowerAscii(section.name), section.name);
        if (!added) {
            std::string words = "holds the section [" + std::string(first->second) + "] twice";
            if (first->second != section.name) {
                words += ", once as [" + std::string(section.name) + "]";
            }
            return RepeatedName{
                ErrorKind::RepeatedIniSection, std::string(section.name), {}, std::move(words)};
        }
        std::unordered_map<std::string, std::string_view> keys;
        for (const IniKey &key : section.keys) {
            const auto [firstKey, keyAdded] = keys.emplace(LowerAscii(key.name), key.name);
            if (!keyAdded) {
                std::string words = "gives the key " + std::string(firstKey->second) +
                                    " twice in the section [" + std::string(section.name) + "]";
                if (firstKey->second != key.name) {
                    words += ", once as " + std::string(key.name);
                }
                return RepeatedName{ErrorKind::RepeatedIniKey, std::string(section.name),
                                    std::string(key.name), std::move(words)};
            }
        }
    }
    return std::nullopt;
}

[[noreturn]] void ThrowRepeated(const RepeatedName &repeated, const std::string &file,
                                const std::string &text) {
    if (repeated.kind == ErrorKind::RepeatedIniKey) {
        throw Error(repeated.kind, {file, repeated.section, repeated.key}, text);
    }
    throw Error(repeated.kind, {file, repeated.section}, text);
}

} // namespace

std::optional<std::string_view> IniSection::Value(std::string_view key) const {
    for (const IniKey &line : keys) {
        if (EqualsIgnoringAsciiCase(line.name, key)) {
            return line.value;
        }
    }
    return std::nullopt;
}

bool IsIniText(std::string_view text) {
    return text.find('\0') == std::string_view::npos;
}

std::vector<IniSection> ReadIniSections(std::string_view text) {
    std::vector<IniSection> sections;
    if (!IsIniText(text)) {
        return sections;
    }
    for (const TextLine &line : SplitLinesWithEnds(WithoutByteOrderMark(text))) {
        const IniLine parsed = Classify(line.text);
        if (parsed.kind == LineKind::Header) {
            sections.push_back({parsed.name, {}});
        } else if (parsed.kind == LineKind::Key && !sections.empty()) {
            sections.back().keys.push_back({parsed.name, parsed.value});
        }
    }
    return sections;
}

const IniSection *FindIniSection(const std::vector<IniSection> &sections, std::string_view name) {
    for (const IniSection &section : sections) {
        if (EqualsIgnoringAsciiCase(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

void RequireDistinctIniNames(std::string_view text, const std::string &file) {
    if (const std::optional<RepeatedName> repeated = FindRepeatedName(text)) {
        const std::string named =
            file.empty() ? "the parameter file" : "the parameter file " + Quoted(file);
        ThrowRepeated(*repeated, file, named + " " + repeated->words + "; keep one of them");
    }
}

std::string ReadIniFile(const std::string &path) {
    std::string text = ReadWholeFile(path);
    RequireDistinctIniNames(text, path);
    return text;
}

bool ToIniNumber(std::string_view text, Real &value) {
    Real read = 0;
    if (!ToNumber(text, read) || !(std::fabs(read) <= kLargestIniNumber)) {
        return false;
    }
    value = read;
    return true;
}

std::string EditIniText(std::string_view existing, std::span<const IniSectionEdit> edits) {
    if (!IsIniText(existing)) {
        throw Error("it holds a NUL byte, so it is no text file");
    }
    const std::string_view body = WithoutByteOrderMark(existing);
    const std::vector<TextLine> lines = SplitLinesWithEnds(body);
    std::vector<IniLine> parsed;
    parsed.reserve(lines.size());
    for (const TextLine &line : lines) {
        parsed.push_back(Classify(line.text));
    }
    std::vector<LinePlan> plan(lines.size());
    std::vector<const IniSectionEdit *> newSections;
    for (const IniSectionEdit &edit : edits) {
        if (!PlanEdit(edit, parsed, plan)) {
            newSections.push_back(&edit);
        }
    }

    const std::string_view added = FirstLineEnd(lines);
    std::string out(existing.substr(0, existing.size() - body.size())); // the byte-order mark
    out.reserve(existing.size() + 512);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LinePlan &line = plan[i];
        switch (line.action) {
        case Action::Keep:
            out += lines[i].text;
            break;
        case Action::Replace:
            AppendKeyLine(out, *line.value, {});
            break;
        case Action::RewriteHeader:
            out += '[';
            out += line.edit->name;
            out += ']';
            break;
        case Action::Remove:
            break;
        }
        if (line.action != Action::Remove) {
            // A last line without an end gets one when keys follow it.
            out += lines[i].end.empty() && !line.then.empty() ? added : lines[i].end;
        }
        for (const IniValue *value : line.then) {
            AppendKeyLine(out, *value, added);
        }
    }
    for (const IniSectionEdit *edit : newSections) {
        if (out.size() > existing.size() - body.size() && !EndsWithLineEnd(out)) {
            out += added; // the last line had no end
        }
        out += '[';
        out += edit->name;
        out += ']';
        out += added;
        for (const IniValue &value : edit->values) {
            AppendKeyLine(out, value, added);
        }
    }
    return out;
}

void EditIniFile(const std::string &path, std::span<const IniSectionEdit> edits,
                 std::span<const IniSectionEdit> newFile) {
    // Refuses a folder, a read-only file, and a device or a pipe, which
    // cannot be read and written back (/dev/full reads zeros without end).
    AtomicFile file(path, AtomicFile::Target::RegularFile);
    // Held from the look at the file to the rename: a save that read the
    // file before another one's rename would otherwise write back the old
    // content and lose what the other saved. On the file a link leads to,
    // which is the one replaced.
    const FileLock lock(file.ReplacedPath());
    struct stat info {};
    const bool exists = stat(path.c_str(), &info) == 0;
    const std::string existing = exists ? ReadWholeFile(path) : std::string();
    if (const std::optional<RepeatedName> repeated = FindRepeatedName(existing)) {
        ThrowRepeated(*repeated, path,
                      "Cannot save into " + Quoted(path) + ": it " + repeated->words +
                          ", so which to write cannot be told; it was left as it was");
    }
    std::string text;
    try {
        text = EditIniText(existing, exists ? edits : newFile);
    } catch (const Error &e) {
        throw Error(ErrorKind::NotATextFile, {path},
                    "Cannot save into " + Quoted(path) + ": " + e.what() +
                        "; it was left as it was");
    }
    file.Write(text);
    file.Commit();
}

void EditIniFile(const std::string &path, std::span<const IniSectionEdit> edits) {
    EditIniFile(path, edits, edits);
}

} // namespace core
