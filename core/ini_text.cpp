#include "ini_text.h"

#include "ascii.h"
#include "atomic_file.h"
#include "byte_order_mark.h"
#include "error.h"
#include "text_lines.h"

#include <sys/stat.h>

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
    struct stat info {};
    const bool exists = stat(path.c_str(), &info) == 0;
    const std::string existing = exists ? ReadWholeFile(path) : std::string();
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
