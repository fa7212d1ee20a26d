#pragma once

#include "batch_log.h"
#include "batch_state.h"
#include "core/text_encoding.h"

#include "core/real.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace batch {

/// The filter entry the save dialog preselects for a source with
/// @p sourceExtension, letter case ignored: ".prn" 1, ".txt" 2, ".csv" 3,
/// anything else 4.
int PreselectedFilterEntry(std::string_view sourceExtension);

/// The extension of filter entry @p entry: ".prn", ".txt", ".csv" for 1 to 3,
/// empty for 4.
std::string_view FilterEntryExtension(int entry);

/// The separator of filter entry @p entry: " ", "\t", "," for 1 to 3; empty
/// for 4, whose separator is chosen as ChooseResultFile describes.
std::string_view FilterEntrySeparator(int entry);

/// The file name @p name completed for filter entry @p entry (1 to 3): the
/// entry's extension is appended unless the last four characters of the name,
/// lower-cased, are that extension. "out" -> "out.prn", "OUT.PRN" -> "OUT.PRN",
/// "out.txt" -> "out.txt.prn". Entry 4 leaves the name as it is.
std::string CompleteResultName(std::string_view name, int entry);

/// Under filter entry 4: whether the last four characters of @p name, turned
/// into lower case, equal @p sourceExtension exactly, in its own letter case,
/// so that the records are written in the source's format without asking.
/// "out.dat" matches ".dat" but not ".DAT" (the user is asked then); an
/// extension of another length than four characters (dot included) never
/// matches.
bool NameHasSourceExtension(std::string_view name, std::string_view sourceExtension);

/// Where and how a result file is written.
struct ResultFileChoice {
    std::string path;      ///< the completed file name
    std::string separator; ///< between number, X and Y (UTF-8, possibly empty)
};

/// Completes the name chosen in the save dialog and chooses the separator.
///
/// Entries 1 to 3: CompleteResultName, and the entry's separator. Entry 4:
/// when NameHasSourceExtension, the source's separator (state.SourceSeparator)
/// without a question; otherwise @p askSameFormat is asked ("是否要以与源坐标文件
/// 相同的格式保存坐标？"): yes appends state.SourceExtension to the name and
/// takes the source's separator; no asks @p askSeparator for a new one, whose
/// text is taken as typed, even empty, and whose cancel gives one space.
///
/// @param[in] name the full name chosen in the dialog (UTF-8)
/// @param[in] entry the filter entry selected when the dialog closed, 1 to 4
/// @param[in] state the state of the last run
/// @param[in] askSameFormat asks the yes/no question; true for yes
/// @param[in] askSeparator asks for a new separator; nothing on cancel
ResultFileChoice ChooseResultFile(std::string_view name, int entry, const BatchState &state,
                                  const std::function<bool()> &askSameFormat,
                                  const std::function<std::optional<std::string>()> &askSeparator);

/// Appends one result record: @p number in decimal, @p separator, X,
/// @p separator, Y (both as core::FormatCoordinate writes them), CR LF.
/// @p separator is bytes in the file's encoding.
/// @throws core::Error as core::AppendCoordinate
void AppendResultRecord(std::string &out, std::int64_t number, core::Real X, core::Real Y,
                        std::string_view separator);

/// Writes the result log of @p log to the file at @p path, replacing it
/// whole: one record per converted entry (AppendResultRecord), oldest first,
/// which is the order of the source file; no records, no content. A result
/// file holds records only: the separator is written in the encoding of the
/// entries (BatchLog::Encoding), and no byte-order mark is written.
///
/// The bytes go to a temporary file beside the target that is renamed over it
/// at the end, so a failure never leaves a half-written file and an existing
/// file is replaced only by a complete one.
///
/// @param[in] path the file to write
/// @param[in] log the entries of the last run
/// @param[in] separator the separator typed or chosen (UTF-8)
/// @param[in] progress when given, called with the records written so far
///            every 65,536 records; returning false cancels the save, which
///            then leaves the target as it was
/// @return false when @p progress cancelled the save
/// @throws core::Error naming the file when it cannot be written, or when the
///         separator has no GBK form
bool SaveBatchResult(const std::string &path, const BatchLog &log, std::string_view separator,
                     const std::function<bool(std::size_t)> &progress = nullptr);

} // namespace batch
