#pragma once

#include "shift.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Datum shifts in the parameter file: sections of their own beside the
// four-parameter sets, which the four-parameter reader ignores.
//
//   [七参数 NAME]              [三参数 NAME]
//   dx=-15.415000              dx=…
//   dy=…  dz=…                 dy=…  dz=…
//   rx=…  ry=…  rz=… (″)       from=REF
//   ppm=…                      to=REF
//   convention=cf | pv
//   rotation=small | exact
//   from=REF
//   to=REF
//
// Values are written as ShiftText writes them. The file is read and edited
// through core/ini_text.h, as the four-parameter sets are: section and key
// names match without regard to ASCII letter case and blanks around them,
// and a save keeps every other line as it stands. A name is the same set
// whether saved as seven or three parameters.
namespace geodesy {

/// A shift under a name, with the references it converts between (texts
/// as given to ParseReference; empty when unknown).
struct StoredShift {
    std::string name;
    Shift shift;
    std::string from;
    std::string to;
};

/// Whether @p name can name a set: not empty, no "]", no line break, no
/// blanks at either end.
bool IsValidShiftName(std::string_view name);

/// The saved sets of a parameter file's text, in file order; where a name
/// occurs more than once its first section counts.
/// @throws core::Error naming the set and the key of a section whose values
///         cannot be read ("the datum shift 'A' has no valid 'rx'")
std::vector<StoredShift> LoadShifts(std::string_view text);

/// The set named @p name in @p text, or nothing.
/// @throws core::Error as LoadShifts, for that set only
std::optional<StoredShift> FindShift(std::string_view text, std::string_view name);

/// @p existing with @p stored written into it. The first section of the
/// name (seven or three parameters) is rewritten in place: its header and
/// its keys take the new values, keys the new kind does not have are
/// dropped, missing keys are added after its last line that is neither
/// blank nor a comment, and every other line of it stays. Without such a
/// section one is added at the end. Every other line of the file stays, in
/// its order, with its own line end; added lines end as the file's first
/// line does (CR LF in a new file), as core::EditIniText writes them.
/// @throws core::Error for an invalid name or a text holding NUL bytes (no
///         parameter file)
std::string UpdateShiftText(std::string_view existing, const StoredShift &stored);

/// Writes @p stored into the parameter file at @p path (created when
/// missing) as UpdateShiftText does, through core::EditIniFile: the file is
/// wholly replaced or left as it was.
/// @throws core::Error for an invalid name, or naming the file when it
///         cannot be read or written or holds a NUL byte
void SaveShift(const std::string &path, const StoredShift &stored);

/// Whether @p a and @p b name the same set: equal but for ASCII letter case,
/// as sections are found in the file. Every lookup of a set by name uses it.
bool SameShiftName(std::string_view a, std::string_view b);

/// A lookup for ParseShift's `@NAME` that reads the parameter file at
/// @p path when a name is looked up. The set found knows where it converts
/// (Shift::saved) when it was saved with both references.
/// @throws core::Error (from the lookup) naming the file when it cannot be read
ShiftLookup ShiftLookupFromFile(std::string path);

/// A lookup for ParseShift's `@NAME` among sets already read (LoadShifts),
/// matching names as SameShiftName; the set found as ShiftLookupFromFile
/// gives it.
ShiftLookup ShiftLookupFromSets(std::vector<StoredShift> sets);

} // namespace geodesy
