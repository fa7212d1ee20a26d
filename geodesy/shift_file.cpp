#include "shift_file.h"

#include "calibration/text_lines.h"

#include "reference.h"

#include "core/ascii.h"
#include "core/atomic_file.h"
#include "core/byte_order_mark.h"
#include "core/error.h"
#include "core/number_text.h"

#include <sys/stat.h>

#include <array>
#include <cmath>

namespace geodesy {

namespace {

using calibration::detail::SplitLines;
using calibration::detail::TrimBlanks;

constexpr std::string_view kSevenHeader = "七参数";
constexpr std::string_view kThreeHeader = "三参数";
constexpr std::string_view kLineEnd = "\r\n";

enum Key { Dx, Dy, Dz, Rx, Ry, Rz, Ppm, Convention, Rotation, From, To, kKeyCount };
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "dx", "dy", "dz", "rx", "ry", "rz", "ppm", "convention", "rotation", "from", "to"};

bool Applies(int key, bool seven) {
    return seven || key == Dx || key == Dy || key == Dz || key == From || key == To;
}

int KeyOfName(std::string_view name) {
    for (int k = 0; k < kKeyCount; ++k) {
        if (core::EqualsIgnoringAsciiCase(name, kKeyNames[static_cast<std::size_t>(k)])) {
            return k;
        }
    }
    return -1;
}

// A section header of a shift: its kind and name.
struct Header {
    bool isShift = false;
    bool seven = false;
    std::string_view name;
};

bool IsHeaderLine(std::string_view line) {
    const std::string_view text = TrimBlanks(line);
    return !text.empty() && text.front() == '[' && text.find(']') != std::string_view::npos;
}

Header ParseHeader(std::string_view line) {
    Header header;
    const std::string_view text = TrimBlanks(line);
    if (text.empty() || text.front() != '[') {
        return header;
    }
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
        return header;
    }
    const std::string_view inside = TrimBlanks(text.substr(1, close - 1));
    for (const bool seven : {true, false}) {
        const std::string_view kind = seven ? kSevenHeader : kThreeHeader;
        if (inside.starts_with(kind) && inside.size() > kind.size() &&
            calibration::detail::IsBlank(inside[kind.size()])) {
            header.isShift = true;
            header.seven = seven;
            header.name = TrimBlanks(inside.substr(kind.size()));
            return header;
        }
    }
    return header;
}

struct KeyLine {
    int key = -1;
    std::string_view value;
};

KeyLine ParseKeyLine(std::string_view line) {
    const std::string_view text = TrimBlanks(line);
    if (text.empty() || text.front() == ';' || text.front() == '#') {
        return {};
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return {};
    }
    return {KeyOfName(TrimBlanks(text.substr(0, equals))), TrimBlanks(text.substr(equals + 1))};
}

bool IsContent(std::string_view line) {
    const std::string_view text = TrimBlanks(line);
    return !text.empty() && text.front() != ';' && text.front() != '#';
}

std::string KeyValue(int key, const StoredShift &stored) {
    const Shift &s = stored.shift;
    switch (key) {
    case Dx:
        return FixedText(s.dx, 6);
    case Dy:
        return FixedText(s.dy, 6);
    case Dz:
        return FixedText(s.dz, 6);
    case Rx:
        return FixedText(s.rx, 9);
    case Ry:
        return FixedText(s.ry, 9);
    case Rz:
        return FixedText(s.rz, 9);
    case Ppm:
        return FixedText(s.ppm, 9);
    case Convention:
        return std::string(ConventionText(s.convention));
    case Rotation:
        return s.exact ? "exact" : "small";
    case From:
        return stored.from;
    case To:
        return stored.to;
    default:
        return {};
    }
}

void AppendKey(std::string &out, int key, const StoredShift &stored) {
    out += kKeyNames[static_cast<std::size_t>(key)];
    out += '=';
    out += KeyValue(key, stored);
    out += kLineEnd;
}

std::string HeaderText(const StoredShift &stored) {
    return "[" + std::string(stored.shift.sevenParameters ? kSevenHeader : kThreeHeader) + " " +
           stored.name + "]";
}

// Reads the section starting after line @p header.
StoredShift ReadSection(const std::vector<std::string_view> &lines, std::size_t header,
                        const Header &parsed) {
    StoredShift stored;
    stored.name = std::string(parsed.name);
    stored.shift.sevenParameters = parsed.seven;
    std::array<std::optional<std::string_view>, kKeyCount> values;
    for (std::size_t i = header + 1; i < lines.size() && !IsHeaderLine(lines[i]); ++i) {
        const KeyLine key = ParseKeyLine(lines[i]);
        if (key.key >= 0 && !values[static_cast<std::size_t>(key.key)]) {
            values[static_cast<std::size_t>(key.key)] = key.value;
        }
    }
    auto fail = [&](int key) {
        throw core::Error("the datum shift '" + stored.name +
                          "' in the parameter file has no valid '" +
                          std::string(kKeyNames[static_cast<std::size_t>(key)]) + "'");
    };
    auto number = [&](int key, core::Real limit) {
        core::Real value = 0;
        const auto &text = values[static_cast<std::size_t>(key)];
        if (!text || !core::ToNumber(*text, value) || !(std::fabs(value) <= limit)) {
            fail(key);
        }
        return value;
    };
    Shift &s = stored.shift;
    s.dx = number(Dx, 1e7L);
    s.dy = number(Dy, 1e7L);
    s.dz = number(Dz, 1e7L);
    if (parsed.seven) {
        s.rx = number(Rx, 1e6L);
        s.ry = number(Ry, 1e6L);
        s.rz = number(Rz, 1e6L);
        s.ppm = number(Ppm, 1e6L);
        const auto &convention = values[Convention];
        if (!convention || !(core::EqualsIgnoringAsciiCase(*convention, "cf") ||
                             core::EqualsIgnoringAsciiCase(*convention, "pv"))) {
            fail(Convention);
        }
        s.convention = core::EqualsIgnoringAsciiCase(*convention, "cf")
                           ? RotationConvention::CoordinateFrame
                           : RotationConvention::PositionVector;
        const auto &rotation = values[Rotation];
        if (rotation && !(core::EqualsIgnoringAsciiCase(*rotation, "small") ||
                          core::EqualsIgnoringAsciiCase(*rotation, "exact"))) {
            fail(Rotation);
        }
        s.exact = rotation && core::EqualsIgnoringAsciiCase(*rotation, "exact");
    }
    if (values[From]) {
        stored.from = std::string(*values[From]);
    }
    if (values[To]) {
        stored.to = std::string(*values[To]);
    }
    return stored;
}

// The line of the first section of each shift name.
std::vector<std::pair<std::size_t, Header>>
FirstSections(const std::vector<std::string_view> &lines) {
    std::vector<std::pair<std::size_t, Header>> sections;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Header header = ParseHeader(lines[i]);
        if (!header.isShift || header.name.empty()) {
            continue;
        }
        bool repeated = false;
        for (const auto &[line, seen] : sections) {
            repeated = repeated || core::EqualsIgnoringAsciiCase(seen.name, header.name);
        }
        if (!repeated) {
            sections.emplace_back(i, header);
        }
    }
    return sections;
}

} // namespace

bool IsValidShiftName(std::string_view name) {
    return !name.empty() && name.find_first_of("]\r\n") == std::string_view::npos &&
           !calibration::detail::IsBlank(name.front()) &&
           !calibration::detail::IsBlank(name.back()) && name.find('\0') == std::string_view::npos;
}

std::vector<StoredShift> LoadShifts(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return {};
    }
    const std::vector<std::string_view> lines = SplitLines(core::WithoutByteOrderMark(text));
    std::vector<StoredShift> shifts;
    for (const auto &[line, header] : FirstSections(lines)) {
        shifts.push_back(ReadSection(lines, line, header));
    }
    return shifts;
}

std::optional<StoredShift> FindShift(std::string_view text, std::string_view name) {
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::vector<std::string_view> lines = SplitLines(core::WithoutByteOrderMark(text));
    for (const auto &[line, header] : FirstSections(lines)) {
        if (core::EqualsIgnoringAsciiCase(header.name, name)) {
            return ReadSection(lines, line, header);
        }
    }
    return std::nullopt;
}

std::string UpdateShiftText(std::string_view existing, const StoredShift &stored) {
    if (!IsValidShiftName(stored.name)) {
        throw core::Error("'" + stored.name +
                          "' cannot name a datum shift (no ']', no line break)");
    }
    if (existing.find('\0') != std::string_view::npos) {
        throw core::Error("the parameter file is no text file (it holds NUL bytes)");
    }
    const std::string_view body = core::WithoutByteOrderMark(existing);
    const std::vector<std::string_view> lines = SplitLines(body);
    std::string out(existing.substr(0, existing.size() - body.size()));
    out.reserve(existing.size() + 512);

    std::optional<std::size_t> section;
    for (const auto &[line, header] : FirstSections(lines)) {
        if (core::EqualsIgnoringAsciiCase(header.name, stored.name)) {
            section = line;
        }
    }
    if (!section) {
        for (std::string_view line : lines) {
            out += line;
            out += kLineEnd;
        }
        out += HeaderText(stored);
        out += kLineEnd;
        for (int k = 0; k < kKeyCount; ++k) {
            if (Applies(k, stored.shift.sevenParameters)) {
                AppendKey(out, k, stored);
            }
        }
        return out;
    }
    std::size_t end = *section + 1;
    while (end < lines.size() && !IsHeaderLine(lines[end])) {
        ++end;
    }
    std::size_t lastContent = *section;
    for (std::size_t i = *section + 1; i < end; ++i) {
        if (IsContent(lines[i])) {
            lastContent = i;
        }
    }
    std::array<bool, kKeyCount> written{};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == *section) {
            out += HeaderText(stored);
            out += kLineEnd;
        } else if (i > *section && i < end) {
            const KeyLine key = ParseKeyLine(lines[i]);
            if (key.key < 0) {
                out += lines[i];
                out += kLineEnd;
            } else if (!written[static_cast<std::size_t>(key.key)]) {
                written[static_cast<std::size_t>(key.key)] = true;
                if (Applies(key.key, stored.shift.sevenParameters)) {
                    AppendKey(out, key.key, stored);
                }
            } else {
                out += lines[i]; // a repeated key: not read, so kept as it stands
                out += kLineEnd;
            }
        } else {
            out += lines[i];
            out += kLineEnd;
        }
        if (i == lastContent) {
            // Keys written so far are those that stand before this line;
            // the rest come after it.
            std::array<bool, kKeyCount> before = written;
            for (std::size_t j = i + 1; j < end; ++j) {
                const KeyLine key = ParseKeyLine(lines[j]);
                if (key.key >= 0) {
                    before[static_cast<std::size_t>(key.key)] = true;
                }
            }
            for (int k = 0; k < kKeyCount; ++k) {
                if (!before[static_cast<std::size_t>(k)] &&
                    Applies(k, stored.shift.sevenParameters)) {
                    AppendKey(out, k, stored);
                    written[static_cast<std::size_t>(k)] = true;
                }
            }
        }
    }
    return out;
}

void SaveShift(const std::string &path, const StoredShift &stored) {
    std::string existing;
    struct stat info {};
    core::AtomicFile file(path);
    if (stat(path.c_str(), &info) == 0) {
        existing = core::ReadWholeFile(path);
    }
    file.Write(UpdateShiftText(existing, stored));
    file.Commit();
}

namespace {

// The set of @p stored as a lookup returns it: with where it converts when
// both references read (a set saved without them is applied as given).
Shift LookedUp(const StoredShift &stored) {
    Shift shift = stored.shift;
    try {
        shift.saved = SavedShiftEnds{stored.name, stored.from, stored.to,
                                     ParseReference(stored.from).ellipsoid,
                                     ParseReference(stored.to).ellipsoid};
    } catch (const core::Error &) {
        shift.saved.reset();
    }
    return shift;
}

} // namespace

bool SameShiftName(std::string_view a, std::string_view b) {
    return core::EqualsIgnoringAsciiCase(a, b);
}

ShiftLookup ShiftLookupFromFile(std::string path) {
    return [path = std::move(path)](std::string_view name) -> std::optional<Shift> {
        const std::optional<StoredShift> found = FindShift(core::ReadWholeFile(path), name);
        if (!found) {
            return std::nullopt;
        }
        return LookedUp(*found);
    };
}

ShiftLookup ShiftLookupFromSets(std::vector<StoredShift> sets) {
    return [sets = std::move(sets)](std::string_view name) -> std::optional<Shift> {
        for (const StoredShift &stored : sets) {
            if (SameShiftName(stored.name, name)) {
                return LookedUp(stored);
            }
        }
        return std::nullopt;
    };
}

} // namespace geodesy
