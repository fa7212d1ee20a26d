#include "parameter_file.h"

#include "text_lines.h"

#include "core/ascii.h"
#include "core/atomic_file.h"
#include "core/byte_order_mark.h"
#include "core/error.h"
#include "core/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <sys/stat.h>
#include <vector>

namespace calibration {

namespace {

using core::Real;

constexpr int kKeyCount = 4;
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {"a", "b", "c", "d"};
constexpr std::array<core::ParameterField, kKeyCount> kFields = {
    core::ParameterField::A, core::ParameterField::B, core::ParameterField::C,
    core::ParameterField::D};
constexpr std::string_view kLineEnd = "\r\n";

// The slot whose section name is @p name, or -1.
int SlotOfName(std::string_view name) {
    for (core::Slot slot : core::kAllSlots) {
        if (core::EqualsIgnoringAsciiCase(name, core::SlotName(slot))) {
            return core::SlotIndex(slot);
        }
    }
    return -1;
}

// The key index (a = 0 … d = 3) of @p name, or -1.
int KeyOfName(std::string_view name) {
    for (int k = 0; k < kKeyCount; ++k) {
        if (core::EqualsIgnoringAsciiCase(name, kKeyNames[static_cast<std::size_t>(k)])) {
            return k;
        }
    }
    return -1;
}

enum class LineKind { Blank, Comment, Header, Key, Other };

struct IniLine {
    LineKind kind = LineKind::Other;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed
};

IniLine Classify(std::string_view line) {
    const std::string_view text = detail::TrimBlanks(line);
    if (text.empty()) {
        return {LineKind::Blank, {}, {}};
    }
    if (text.front() == ';' || text.front() == '#') {
        return {LineKind::Comment, {}, {}};
    }
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close != std::string_view::npos) {
            return {LineKind::Header, detail::TrimBlanks(text.substr(1, close - 1)), {}};
        }
        return {LineKind::Other, {}, {}};
    }
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos) {
        return {LineKind::Key, detail::TrimBlanks(text.substr(0, equals)),
                detail::TrimBlanks(text.substr(equals + 1))};
    }
    return {LineKind::Other, {}, {}};
}

// Where the sixteen values stand among the lines of a parameter file. Only
// the first section of each name counts, and in it the first line of each key.
struct Layout {
    static constexpr int kNone = -1;
    std::array<int, core::kSlotCount> header;      // line of the section header
    std::array<int, core::kSlotCount> insertAfter; // last line neither blank nor a comment
    std::array<std::array<int, kKeyCount>, core::kSlotCount> keyLine;
    std::array<std::array<std::string_view, kKeyCount>, core::kSlotCount> value;

    Layout() {
        header.fill(kNone);
        insertAfter.fill(kNone);
        for (auto &keys : keyLine) {
            keys.fill(kNone);
        }
    }
};

Layout Locate(const std::vector<std::string_view> &lines) {
    Layout layout;
    int current = Layout::kNone; // slot of the section being read
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int line = static_cast<int>(i);
        const IniLine parsed = Classify(lines[i]);
        switch (parsed.kind) {
        case LineKind::Header: {
            current = SlotOfName(parsed.name);
            if (current == Layout::kNone) {
                break;
            }
            const auto s = static_cast<std::size_t>(current);
            if (layout.header[s] != Layout::kNone) {
                current = Layout::kNone; // a repeated section does not count
                break;
            }
            layout.header[s] = line;
            layout.insertAfter[s] = line;
            break;
        }
        case LineKind::Key:
        case LineKind::Other:
            if (current == Layout::kNone) {
                break;
            }
            {
                const auto s = static_cast<std::size_t>(current);
                layout.insertAfter[s] = line;
                const int key = parsed.kind == LineKind::Key ? KeyOfName(parsed.name) : -1;
                if (key != -1 &&
                    layout.keyLine[s][static_cast<std::size_t>(key)] == Layout::kNone) {
                    layout.keyLine[s][static_cast<std::size_t>(key)] = line;
                    layout.value[s][static_cast<std::size_t>(key)] = parsed.value;
                }
            }
            break;
        case LineKind::Blank:
        case LineKind::Comment:
            break;
        }
    }
    return layout;
}

bool IsBinary(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

void AppendKeyLine(std::string &out, int key, Real value, std::string_view lineEnd = kLineEnd) {
    out += kKeyNames[static_cast<std::size_t>(key)];
    out += '=';
    out += FormatParameter(value);
    out += lineEnd;
}

// The end of the first line of @p text (CR LF, LF or CR), which lines added
// to it take; CR LF for a text without one.
std::string_view FirstLineEnd(std::string_view text) {
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos) {
        return kLineEnd;
    }
    if (text[at] == '\n') {
        return "\n";
    }
    return text.substr(at).starts_with(kLineEnd) ? kLineEnd : std::string_view("\r");
}

// @p text (lines ended by CR LF) with its lines ended by @p lineEnd.
std::string WithLineEnds(const std::string &text, std::string_view lineEnd) {
    if (lineEnd == kLineEnd) {
        return text;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, kLineEnd.size(), kLineEnd) == 0) {
            out += lineEnd;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::string FormatParameter(Real value) {
    if (!std::isfinite(value)) {
        throw core::Error(core::kInvalidOperationText);
    }
    if (value == 0) {
        return "0";
    }
    // d.dddddddddddddde±x: 15 correctly rounded significant digits.
    char buffer[64];
    const std::to_chars_result result = std::to_chars(
        buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') {
            digits += c;
        }
    }
    digits.erase(digits.find_last_not_of('0') + 1);
    std::string_view exponentText = text.substr(e + 1);
    if (exponentText.front() == '+') {
        exponentText.remove_prefix(1);
    }
    int scientific = 0; // value = d1.d2d3… × 10^scientific
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), scientific);
    const int exponent = scientific + 1; // value = 0.d1d2… × 10^exponent

    std::string out = value < 0 ? "-" : "";
    const auto count = static_cast<int>(digits.size());
    if (exponent >= -3 && exponent <= 15) {
        if (exponent <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent), '0');
            out += digits;
        } else {
            const int whole = exponent < count ? exponent : count;
            out.append(digits, 0, static_cast<std::size_t>(whole));
            out.append(static_cast<std::size_t>(exponent - whole), '0');
            if (count > exponent) {
                out += '.';
                out.append(digits, static_cast<std::size_t>(exponent), std::string::npos);
            }
        }
    } else {
        out += digits.front();
        if (count > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(scientific);
    }
    return out;
}

std::string ParameterSectionText(core::Slot slot, const core::ParameterSet &set) {
    std::string text = "[";
    text += core::SlotName(slot);
    text += ']';
    text += kLineEnd;
    const std::array<Real, kKeyCount> values = {set.a, set.b, set.c, set.d};
    for (int k = 0; k < kKeyCount; ++k) {
        AppendKeyLine(text, k, values[static_cast<std::size_t>(k)]);
    }
    return text;
}

std::string NewParameterFileText(const core::ParameterStore &store) {
    std::string text;
    for (core::Slot slot : core::kAllSlots) {
        text += ParameterSectionText(slot, store.Get(slot));
    }
    return text;
}

std::string UpdateParameterFileText(std::string_view existing, const core::ParameterStore &store) {
    if (IsBinary(existing)) {
        throw core::Error("it holds a NUL byte, so it is no text parameter file");
    }
    const std::string_view body = core::WithoutByteOrderMark(existing);
    const std::vector<std::string_view> lines = detail::SplitLines(body);
    const Layout layout = Locate(lines);

    // Which value, if any, each line holds: slot · 4 + key.
    std::vector<int> role(lines.size(), Layout::kNone);
    for (std::size_t s = 0; s < layout.keyLine.size(); ++s) {
        for (std::size_t k = 0; k < kKeyCount; ++k) {
            if (layout.keyLine[s][k] != Layout::kNone) {
                role[static_cast<std::size_t>(layout.keyLine[s][k])] =
                    static_cast<int>(s * kKeyCount + k);
            }
        }
    }

    std::string out(existing.substr(0, existing.size() - body.size())); // the byte-order mark
    out.reserve(existing.size() + 512);
    const std::string_view added = FirstLineEnd(body);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The line's own end, as it stands (CR LF, LF, CR, or none at the
        // end of the file): every line that is kept stays byte for byte.
        const std::size_t endStart =
            static_cast<std::size_t>(lines[i].data() - body.data()) + lines[i].size();
        const std::size_t next = i + 1 < lines.size()
                                     ? static_cast<std::size_t>(lines[i + 1].data() - body.data())
                                     : body.size();
        const std::string_view lineEnd = body.substr(endStart, next - endStart);
        if (role[i] == Layout::kNone) {
            out += lines[i];
        } else {
            const core::Slot slot = core::kAllSlots[static_cast<std::size_t>(role[i] / kKeyCount)];
            const int key = role[i] % kKeyCount;
            AppendKeyLine(out, key, store.Value(slot, kFields[static_cast<std::size_t>(key)]), {});
        }
        bool keysAdded = false;
        for (core::Slot slot : core::kAllSlots) {
            const auto s = static_cast<std::size_t>(core::SlotIndex(slot));
            if (layout.insertAfter[s] != static_cast<int>(i)) {
                continue;
            }
            for (int k = 0; k < kKeyCount; ++k) {
                if (layout.keyLine[s][static_cast<std::size_t>(k)] == Layout::kNone) {
                    if (!keysAdded) {
                        out += lineEnd.empty() ? added : lineEnd;
                        keysAdded = true;
                    }
                    AppendKeyLine(out, k, store.Value(slot, kFields[static_cast<std::size_t>(k)]),
                                  added);
                }
            }
        }
        if (!keysAdded) {
            out += lineEnd;
        }
    }
    bool needsEnd = !out.empty() && out.back() != '\n' && out.back() != '\r' &&
                    out.size() > existing.size() - body.size();
    for (core::Slot slot : core::kAllSlots) {
        if (layout.header[static_cast<std::size_t>(core::SlotIndex(slot))] == Layout::kNone) {
            if (needsEnd) {
                out += added; // the last line had no end
                needsEnd = false;
            }
            out += WithLineEnds(ParameterSectionText(slot, store.Get(slot)), added);
        }
    }
    return out;
}

int LoadParameterText(std::string_view text, core::ParameterStore &store) {
    if (IsBinary(text)) {
        return 0;
    }
    const Layout layout = Locate(detail::SplitLines(core::WithoutByteOrderMark(text)));
    int replaced = 0;
    for (core::Slot slot : core::kAllSlots) {
        const auto s = static_cast<std::size_t>(core::SlotIndex(slot));
        for (std::size_t k = 0; k < kKeyCount; ++k) {
            Real value = 0;
            if (layout.keyLine[s][k] != Layout::kNone &&
                core::ToNumber(layout.value[s][k], value)) {
                store.SetValue(slot, kFields[k], value);
                ++replaced;
            }
        }
    }
    return replaced;
}

int LoadParameterFile(const std::string &path, core::ParameterStore &store) {
    return LoadParameterText(core::ReadWholeFile(path), store);
}

void SaveParameterFile(const std::string &path, const core::ParameterStore &store) {
    std::string existing;
    struct stat info {};
    core::AtomicFile file(path); // refuses a folder or a read-only file first
    if (stat(path.c_str(), &info) == 0) {
        existing = core::ReadWholeFile(path);
    }
    std::string text;
    try {
        text = UpdateParameterFileText(existing, store);
    } catch (const core::Error &e) {
        throw core::Error("Cannot save the parameters into " + core::Quoted(path) + ": " +
                          e.what() + "; it was left as it was");
    }
    file.Write(text);
    file.Commit();
}

std::string CompleteParameterFileName(std::string_view name, int filterEntry) {
    const std::string_view extension = filterEntry == 1 ? ".pcs" : filterEntry == 2 ? ".ini" : "";
    std::string completed(name);
    if (extension.empty()) {
        return completed;
    }
    if (name.size() < extension.size() ||
        !core::EqualsIgnoringAsciiCase(name.substr(name.size() - extension.size()), extension)) {
        completed += extension;
    }
    return completed;
}

} // namespace calibration
