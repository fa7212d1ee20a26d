#pragma once

#include "core/parameter_set.h"
#include "core/parameter_store.h"
#include "core/real.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The parameter file: the four parameter sets in INI form, one section per
// set ("54-80", "54-CJ", "80-CJ", "M-N", in that order) with the keys "a",
// "b", "c", "d". Lines of a new file end with CR LF; names and values are
// plain ASCII. Other sections (the datum shifts, say) share the file.
namespace calibration {

/// The text of a parameter value in the file.
///
///  1. The value is rounded to 15 significant decimal digits, correctly
///     (the nearest 15-digit decimal to the exact binary value; an exact tie
///     goes to the even digit); trailing zeros are dropped. Zero, negative
///     zero included, is "0".
///  2. A negative value starts with "-"; there is never a "+".
///  3. With the value 0.d1d2… × 10^e (d1 not zero): for −3 ≤ e ≤ 15 fixed
///     notation, otherwise d1, "." and the other digits if any, "E", and
///     e − 1 with a "-" when negative.
///
/// Examples: 0.0001 -> "0.0001", 0.00001 -> "1E-5", 999999999999999 ->
/// "999999999999999", 1e15 -> "1E15", -58.3699999984192 -> "-58.3699999984192",
/// 1.84869667424633e-16 -> "1.84869667424633E-16", 2.5 -> "2.5".
/// The decimal separator is always the point, whatever the process locale.
///
/// @throws core::Error "Invalid floating point operation" for NaN or an infinity
std::string FormatParameter(core::Real value);

/// The section of one set as it stands in a new parameter file: the header
/// "[54-80]" and the lines "a=…", "b=…", "c=…", "d=…", each ended by CR LF.
std::string ParameterSectionText(core::Slot slot, const core::ParameterSet &set);

/// The text of a new parameter file: the four sections in slot order, 20
/// lines, no blank lines, CR LF after each.
std::string NewParameterFileText(const core::ParameterStore &store);

/// The text of an existing parameter file with the values of the sets of
/// @p slots (all four by default) written into it, through
/// core::EditIniText.
///
/// Everything else is kept in its order: other sections, other keys,
/// comments, blank lines, lines before the first section, a byte-order mark.
/// Each key of a set is replaced where it first stands in the first section
/// of its name, as "a=value"; a missing key is added, in the order a, b, c,
/// d, after the last line of its section that is neither blank nor a
/// comment; a missing section is added at the end, in slot order. Section
/// and key names match as when loading (letter case and surrounding blanks
/// do not count). Every line that is kept keeps its bytes and its own line
/// end (CR LF, LF or CR); a replaced key line keeps the end of the line it
/// replaces; added lines end as the first line of @p existing does (CR LF
/// when it has none). An empty @p existing gives NewParameterFileText(store)
/// when all four sets are written.
///
/// @throws core::Error when @p existing holds a NUL byte (a UTF-16 file, say):
///         it is no text file whose lines could be kept
std::string UpdateParameterFileText(std::string_view existing, const core::ParameterStore &store,
                                    std::span<const core::Slot> slots = core::kAllSlots);

/// A key of a parameter set that stands in the file but whose value does not
/// read as a number ("-2531700,5", "100 ; 平移", full-width digits, "").
/// Names and text are as they stand in the file, blanks trimmed.
struct UnreadableValue {
    std::string section;
    std::string key;
    std::string text;

    friend bool operator==(const UnreadableValue &, const UnreadableValue &) = default;
};

/// @p value as a line of the file under its section: "[54-CJ] a=-2531700,5".
std::string UnreadableValueText(const UnreadableValue &value);

/// What a load read.
struct ParameterLoad {
    /// How many of the sixteen values were replaced.
    int replaced = 0;
    /// The keys that stand in the file but did not read, in slot and key
    /// order; their parameters kept their values. A missing key is none.
    std::vector<UnreadableValue> unreadable;
};

/// Reads the sixteen values of a parameter file's text into @p store, one
/// by one.
///
/// - Section and key names match without regard to letter case, and blanks
///   (spaces, tabs) around names, "=" and values do not count: "[ m-n ]" and
///   " C = 2.5 " set c of "M-N".
/// - Lines end with CR LF, LF or CR; a UTF-8 byte-order mark at the start,
///   comment lines (first non-blank character ";" or "#"), blank lines and
///   lines that are neither a section header nor "name=value" are ignored.
/// - Where a section name occurs more than once, its first occurrence
///   counts; within it, the first line of a key (LoadParameterFile refuses
///   such a file).
/// - A value is read with core::ToIniNumber; a key that is missing leaves
///   its parameter as it was, and so does one that holds no number ("abc",
///   "1,5", "", "inf", "nan") or one beyond ±10^308 ("1e400", "1e5000"),
///   which is also listed as unreadable. A set may be all zero (the M-N
///   set is, until it is solved).
/// - A text with a NUL byte is no text file and holds none of the keys.
///
/// @param[in] text the file's bytes
/// @param[in,out] store the store; only values read from the text change
ParameterLoad LoadParameterText(std::string_view text, core::ParameterStore &store);

/// Reads the parameter file at @p path into @p store, as LoadParameterText;
/// but a file holding a section name twice, or a key twice in a section, is
/// refused (core::ReadIniFile): which of the two was meant cannot be told.
/// @throws core::Error naming the file when it cannot be opened or read, or
///         naming the file and the section or key given twice; the store is
///         then unchanged
ParameterLoad LoadParameterFile(const std::string &path, core::ParameterStore &store);

/// Writes the sixteen values of @p store into the parameter file at
/// @p path: a new file gets NewParameterFileText, an existing one
/// UpdateParameterFileText of its content. The whole text is written to a
/// temporary file in the same folder, which is then renamed over @p path,
/// so the file is either wholly replaced or left as it was. The file is
/// locked from the read to the rename (core::EditIniFile): saves into one
/// file from several programs at once each keep what the others wrote.
///
/// @throws core::Error naming the file when it cannot be read or written (a
///         read-only file, a folder that can't be written, a missing
///         folder, a folder of that name), is no text file (it holds a NUL
///         byte) or holds a section or a key twice; the file is then
///         unchanged and no temporary file remains
void SaveParameterFile(const std::string &path, const core::ParameterStore &store);

/// Writes the set of @p slot into the parameter file at @p path, as
/// SaveParameterFile does, but into an existing file that set only: its
/// other sets stay as they stand there. A new file gets all four sets of
/// @p store.
/// @throws core::Error as SaveParameterFile
void SaveParameterSet(const std::string &path, const core::ParameterStore &store, core::Slot slot);

/// The file name a save writes to, completed by the entry of the file-type
/// list of the parameter file dialogs (ui::texts::kParameterFileFilters)
/// selected when the dialog closed:
///
/// - entry 1: ".pcs" appended unless the name's last four characters, in
///   lower case, are ".pcs" ("abc" -> "abc.pcs", "abc.PCS" stays,
///   "abc.ini" -> "abc.ini.pcs");
/// - entry 2: likewise ".ini";
/// - entry 3, or any other number: the name as typed.
///
/// @param[in] name the name the dialog returned (with its folder)
/// @param[in] filterEntry the selected entry, counted from 1
std::string CompleteParameterFileName(std::string_view name, int filterEntry);

} // namespace calibration
