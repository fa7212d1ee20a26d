/*
 * Moves the four parameter sets between the store and INI text. A save turns sets into section
 * edits, with each value formatted here, and leaves merging them into existing text or a file to
 * the core INI editor. A load looks up each slot's section and writes to the store only the values
 * that read, collecting the rest for the caller. Both directions rely on the same key order.
 */
#include "parameter_file.h"

#include "core/ascii.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/ini_text.h"
#include "core/number_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace calibration {

namespace {

using core::Real;

constexpr std::size_t kKeyCount = 4;
// Index k must mean the same parameter here, in kFields and in the values array of SetEdit;
// reordering just one of them would load or save values under the wrong key.
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {"a", "b", "c", "d"};
constexpr std::array<core::ParameterField, kKeyCount> kFields = {
    core::ParameterField::A, core::ParameterField::B, core::ParameterField::C,
    core::ParameterField::D};

// What a save writes for the set of @p slot: its section with the keys a,
// b, c, d.
core::IniSectionEdit SetEdit(core::Slot slot, const core::ParameterSet &set) {
    core::IniSectionEdit edit;
    edit.name = std::string(core::SlotName(slot));
    const std::array<Real, kKeyCount> values = {set.a, set.b, set.c, set.d};
    for (std::size_t k = 0; k < kKeyCount; ++k) {
        edit.values.push_back({std::string(kKeyNames[k]), FormatParameter(values[k])});
    }
    return edit;
}

std::vector<core::IniSectionEdit> SetEdits(const core::ParameterStore &store,
                                           std::span<const core::Slot> slots) {
    std::vector<core::IniSectionEdit> edits;
    for (core::Slot slot : slots) {
        edits.push_back(SetEdit(slot, store.Get(slot)));
    }
    return edits;
}

} // namespace

std::string FormatParameter(Real value) {
    // The steps below need digits and an exponent, which an infinity or NaN does not have.
    if (!std::isfinite(value)) {
        throw core::Error(core::kInvalidOperationText);
    }
    // Catches negative zero too, and ensures that the first digit below is not zero.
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
    // At least the first digit stays, as it is not zero: 2.5 arrives as "250000000000000" and
    // becomes "25".
    digits.erase(digits.find_last_not_of('0') + 1);
    std::string_view exponentText = text.substr(e + 1);
    // std::from_chars accepts no leading "+", which std::to_chars writes for exponents of zero and
    // above.
    if (exponentText.front() == '+') {
        exponentText.remove_prefix(1);
    }
    int scientific = 0; // value = d1.d2d3… × 10^scientific
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), scientific);
    const int exponent = scientific + 1; // value = 0.d1d2… × 10^exponent

    std::string out = value < 0 ? "-" : "";
    const auto count = static_cast<int>(digits.size());
    // The exponent comes from the rounded text, so the notation fits the digits written:
    // 999999999999999.9 rounds up to 1.00000000000000e+15, gets exponent 16 and becomes "1E15".
    if (exponent >= -3 && exponent <= 15) {
        if (exponent <= 0) {
            out += "0.";
            // For 0.001234 the digits are "1234" and the exponent is -2, so two zeros follow the
            // point.
            out.append(static_cast<std::size_t>(-exponent), '0');
            out += digits;
        } else {
            // Digits that run out before the point are padded with zeros: 1200 has digits "12" and
            // exponent 4, so two zeros are added and no point. 58.37 has "5837" and exponent 2,
            // which gives "58" and then ".37".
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
    const core::IniSectionEdit edit = SetEdit(slot, set);
    return core::EditIniText({}, std::span(&edit, 1));
}

std::string NewParameterFileText(const core::ParameterStore &store) {
    return core::EditIniText({}, SetEdits(store, core::kAllSlots));
}

std::string UpdateParameterFileText(std::string_view existing, const core::ParameterStore &store,
                                    std::span<const core::Slot> slots) {
    return core::EditIniText(existing, SetEdits(store, slots));
}

std::string UnreadableValueText(const UnreadableValue &value) {
    return "[" + value.section + "] " + value.key + "=" + value.text;
}

ParameterLoad LoadParameterText(std::string_view text, core::ParameterStore &store) {
    const std::vector<core::IniSection> sections = core::ReadIniSections(text);
    ParameterLoad load;
    for (core::Slot slot : core::kAllSlots) {
        const core::IniSection *section = core::FindIniSection(sections, core::SlotName(slot));
        if (section == nullptr) {
            continue;
        }
        // Looping over the keys outside and the lines inside lists unreadable values in the order
        // a, b, c, d, whatever their order in the file.
        for (std::size_t k = 0; k < kKeyCount; ++k) {
            for (const core::IniKey &key : section->keys) {
                if (!core::EqualsIgnoringAsciiCase(key.name, kKeyNames[k])) {
                    continue;
                }
                Real value = 0;
                // Each value stands alone: if b does not read, it keeps its old value while a, c
                // and d of the same section are still replaced.
                if (core::ToIniNumber(key.value, value)) {
                    store.SetValue(slot, kFields[k], value);
                    ++load.replaced;
                } else {
                    load.unreadable.push_back({std::string(section->name), std::string(key.name),
                                               std::string(key.value)});
                }
                // This also holds when that first line did not read; a later line with the same
                // key is not tried instead.
                break; // the first line of a key counts
            }
        }
    }
    return load;
}

ParameterLoad LoadParameterFile(const std::string &path, core::ParameterStore &store) {
    // The file is read in full before the store is touched, so an exception from reading leaves
    // the store as it was.
    return LoadParameterText(core::ReadIniFile(path), store);
}

void SaveParameterFile(const std::string &path, const core::ParameterStore &store) {
    // The values are formatted before EditIniFile starts, so one that is not finite throws while
    // the file is still untouched.
    core::EditIniFile(path, SetEdits(store, core::kAllSlots));
}

void SaveParameterSet(const std::string &path, const core::ParameterStore &store, core::Slot slot) {
    const core::Slot solved[] = {slot};
    // The first edits are for an existing file, the second for a new one. Both are built on every
    // call, so a value that is not finite in any of the four sets stops the save.
    core::EditIniFile(path, SetEdits(store, solved), SetEdits(store, core::kAllSlots));
}

std::string CompleteParameterFileName(std::string_view name, int filterEntry) {
    const std::string_view extension = filterEntry == 1 ? ".pcs" : filterEntry == 2 ? ".ini" : "";
    std::string completed(name);
    if (extension.empty()) {
        return completed;
    }
    // The length test comes first because the subtraction would wrap round for a name shorter than
    // the extension. The dot is part of the comparison, so "abcpcs" becomes "abcpcs.pcs".
    if (name.size() < extension.size() ||
        !core::EqualsIgnoringAsciiCase(name.substr(name.size() - extension.size()), extension)) {
        completed += extension;
    }
    return completed;
}

} // namespace calibration
