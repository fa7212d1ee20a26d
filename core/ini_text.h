#pragma once

#include "real.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The parameter file's INI form, read and edited so that everything a save
// does not write stays as it was. The four-parameter sets, the datum shifts
// and any other kind of section all go through these functions.
//
// The form, line by line (a line ends with CR LF, LF or a lone CR; a UTF-8
// byte-order mark at the start is no part of the first line):
//
// - "[name]": a section header; the name is what stands between "[" and the
//   first "]", blanks (spaces, tabs) around it do not count, and anything
//   after the "]" is ignored ("[M-N] ; custom pair" is the section "M-N");
// - a blank line, or a comment: first non-blank character ";" or "#";
// - "key=value": a key line of the section above it; blanks around the key,
//   the "=" and the value do not count;
// - anything else (text before the first header, a line without "=") is
//   kept and otherwise ignored.
//
// Section and key names match without regard to ASCII letter case. A file
// that holds a section name twice, or a key twice in one section, is
// refused where it is read (ReadIniFile) and where it is saved into
// (EditIniFile): which of the two was meant cannot be told, and a save would
// change one while the other stayed. The text functions take the first
// section of a name, and within a section the first line of a key.
//
// Every read-modify-write of a file (EditIniFile) holds the file's
// core::FileLock from the read to the rename, so that programs saving into
// one file at once each keep what the others saved.
namespace core {

/// A key line as it stands in a section: name and value, blanks trimmed.
struct IniKey {
    std::string_view name;
    std::string_view value;
};

/// A section as it stands in a text.
struct IniSection {
    std::string_view name;    ///< between the brackets, blanks trimmed
    std::vector<IniKey> keys; ///< every key line, in file order

    /// The value of the first line of @p key, or nothing.
    std::optional<std::string_view> Value(std::string_view key) const;
};

/// Whether @p text can be the text of an INI file: it holds no NUL byte (a
/// UTF-16 file, or a file of another kind, does).
bool IsIniText(std::string_view text);

/// The sections of @p text in file order, repeated names included; key lines
/// before the first header belong to none. A text that IsIniText refuses
/// holds no section.
std::vector<IniSection> ReadIniSections(std::string_view text);

/// The first of @p sections named @p name, or nullptr.
const IniSection *FindIniSection(const std::vector<IniSection> &sections, std::string_view name);

/// Refuses @p text when it holds two sections of one name, or a key twice
/// in one section (the text of a file, but for a text that IsIniText
/// refuses: it holds no section).
/// @param[in] text the file's bytes
/// @param[in] file the file's path, named in the message; empty for a text
///            that was not read from a file
/// @throws core::Error (ErrorKind::RepeatedIniSection, RepeatedIniKey)
///         naming the file, the section and the key: `the parameter file
///         "a.pcs" holds the section [M-N] twice, once as [m-n]; keep one
///         of them`
void RequireDistinctIniNames(std::string_view text, const std::string &file = {});

/// The text of the INI file at @p path (core::ReadWholeFile), refused as
/// RequireDistinctIniNames refuses it.
/// @throws core::Error naming the file when it cannot be read or holds a
///         name twice
std::string ReadIniFile(const std::string &path);

/// The largest magnitude of a number in the file: 10^308, within the range
/// of a double, so that any program reading the file gets a finite number.
/// No parameter comes anywhere near it.
inline constexpr Real kLargestIniNumber = 1e308L;

/// Reads a value of the file as a number: core::ToNumber, finite and at
/// most kLargestIniNumber in magnitude. A value written with 15 significant
/// digits, or exactly (core::ExactNumberText), from a number this accepts
/// reads back.
///
/// Accepted: "2.5", " -7 ", "1E308", "1e-400" (0). Refused: "1e400",
/// "-1.1e308", "inf", "nan", "1e5000", "1,5", "".
/// @param[in] text the value as it stands, blanks around it allowed
/// @param[out] value the number; left as it was when the text is refused
/// @return whether the text is such a number
bool ToIniNumber(std::string_view text, Real &value);

/// A key and the value a save writes for it.
struct IniValue {
    std::string name;
    std::string value;
};

/// What a save writes into one section.
struct IniSectionEdit {
    /// The section's name, as its header "[name]" is written.
    std::string name;
    /// The keys written, in the order missing ones are added.
    std::vector<IniValue> values;
    /// Keys the section no longer has: their first lines go.
    std::vector<std::string> removed;
    /// Whether a header name (blanks trimmed) names this section; when not
    /// set, the names that equal @ref name without regard to ASCII letter
    /// case. A header matched whose name differs from @ref name more than by
    /// letter case is rewritten as "[name]".
    std::function<bool(std::string_view)> matches;
};

/// @p existing with @p edits written into it.
///
/// Each edit goes to the first section it matches: a key of its values is
/// replaced where its first line stands, as "name=value"; a key in
/// `removed` loses its first line; missing keys are added in order after
/// the section's last line that is neither blank nor a comment (its header
/// when there is none). An edit whose section is missing is added at the
/// end as a new section, in the order of @p edits.
///
/// Every line that is kept keeps its bytes and its own line end (CR LF, LF,
/// CR, or none at the end of the text); a replaced line keeps the end of the
/// line it replaces; added lines end as the first line of @p existing does,
/// with CR LF when it has no line end. A byte-order mark is kept. An empty
/// @p existing gives the sections of @p edits, each line ended by CR LF.
///
/// @throws core::Error "it holds a NUL byte, so it is no text file" when
///         IsIniText(@p existing) is false: its lines cannot be kept
std::string EditIniText(std::string_view existing, std::span<const IniSectionEdit> edits);

/// Writes @p edits into the file at @p path through core::AtomicFile, so
/// the file is either wholly replaced or left as it was: an existing file
/// gets EditIniText of its content, a new one EditIniText("", @p newFile).
/// The file's core::FileLock is held from before the file is read (or
/// found missing) until it is replaced, so that saves into one file from
/// several programs at once follow one another and each keeps what the
/// others wrote; the lock file is gone again when this returns.
///
/// @throws core::Error naming the file when it cannot be read, locked or
///         written, holds a NUL byte, or holds a name twice (as
///         RequireDistinctIniNames); the file is then unchanged and no
///         temporary file remains
void EditIniFile(const std::string &path, std::span<const IniSectionEdit> edits,
                 std::span<const IniSectionEdit> newFile);

/// As EditIniFile, a new file getting the same @p edits.
void EditIniFile(const std::string &path, std::span<const IniSectionEdit> edits);

} // namespace core
