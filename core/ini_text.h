#pragma once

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
// Section and key names match without regard to ASCII letter case. Where a
// section name occurs more than once its first section counts, and within a
// section the first line of a key.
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
///
/// @throws core::Error naming the file when it cannot be read or written,
///         or holds a NUL byte; the file is then unchanged and no temporary
///         file remains
void EditIniFile(const std::string &path, std::span<const IniSectionEdit> edits,
                 std::span<const IniSectionEdit> newFile);

/// As EditIniFile, a new file getting the same @p edits.
void EditIniFile(const std::string &path, std::span<const IniSectionEdit> edits);

} // namespace core
