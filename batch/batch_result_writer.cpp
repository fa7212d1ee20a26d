/*
 * Settles the name and field separator of a result file and writes a batch log's records to it. A
 * dialog filter entry, numbered from 1, selects a row of kFileKinds; that row, or for "all files"
 * the source's format or the user's answers, gives the extension and separator. ChooseResultFile
 * returns both, and SaveBatchResult takes a path and separator, formats the log entry by entry
 * through AppendResultRecord, and commits the file only after the last write.
 */
#include "batch_result_writer.h"

#include "batch_convert.h"
#include "batch_reader.h"

#include "core/ascii.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/number_text.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace batch {

namespace {

// The last @p count characters of UTF-8 @p text (all of it when shorter).
std::string_view LastCharacters(std::string_view text, std::size_t count) {
    std::size_t i = text.size();
    while (i > 0 && count > 0) {
        --i;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so only lead bytes count and the
        // cut never lands inside a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            --count;
        }
    }
    return text.substr(i);
}

// Also bounds the text held in memory, since the buffer is written out and emptied at the same
// step.
constexpr std::size_t kProgressInterval = 65536;

// The file kind of filter entry @p entry; nullptr for "all files".
const FileKind *KindOfEntry(int entry) {
    return entry >= 1 && entry <= static_cast<int>(std::size(kFileKinds)) ? &kFileKinds[entry - 1]
                                                                          : nullptr;
}

} // namespace

int PreselectedFilterEntry(std::string_view sourceExtension) {
    const FileKind *kind = FileKindOf(sourceExtension);
    // The pointer difference is the zero-based row: ".csv" is row 2, hence entry 3; an unknown
    // extension gives entry 4.
    return kind != nullptr ? static_cast<int>(kind - kFileKinds) + 1 : kFilterEntryCount;
}

std::string_view FilterEntryExtension(int entry) {
    const FileKind *kind = KindOfEntry(entry);
    return kind != nullptr ? kind->extension : std::string_view();
}

std::string_view FilterEntrySeparator(int entry) {
    const FileKind *kind = KindOfEntry(entry);
    return kind != nullptr ? kind->separator : std::string_view();
}

std::string CompleteResultName(std::string_view name, int entry) {
    const std::string_view extension = FilterEntryExtension(entry);
    std::string completed(name);
    // Four characters are compared because each extension in kFileKinds has four, dot included.
    // With entry 3, "a.CSV" stays as it is and "a.txt" becomes "a.txt.csv".
    if (!extension.empty() && core::LowerAscii(LastCharacters(name, 4)) != extension) {
        completed += extension;
    }
    return completed;
}

bool NameHasSourceExtension(std::string_view name, std::string_view sourceExtension) {
    // Only the name is lowered; sourceExtension is compared as given.
    return core::LowerAscii(LastCharacters(name, 4)) == sourceExtension;
}

// The callbacks run only for "all files" with a name lacking the source's extension, and
// askSeparator only after askSameFormat returned false.
ResultFileChoice ChooseResultFile(std::string_view name, int entry, const BatchState &state,
                                  const std::function<bool()> &askSameFormat,
                                  const std::function<std::optional<std::string>()> &askSeparator) {
    if (KindOfEntry(entry) != nullptr) {
        return {CompleteResultName(name, entry), std::string(FilterEntrySeparator(entry))};
    }
    if (NameHasSourceExtension(name, state.SourceExtension)) {
        return {std::string(name), state.SourceSeparator};
    }
    if (askSameFormat()) {
        return {std::string(name) + state.SourceExtension, state.SourceSeparator};
    }
    std::optional<std::string> typed = askSeparator();
    // No answer falls back to a space, whereas an empty typed separator is kept as empty.
    return {std::string(name), typed ? std::move(*typed) : std::string(" ")};
}

void AppendResultRecord(std::string &out, std::int64_t number, core::Real X, core::Real Y,
                        std::string_view separator) {
    // The record is put together in a buffer and appended at once: millions
    // of small appends cost more than the digits.
    char record[kResultRecordBufferChars];
    if (const char *end = WriteResultRecord(record, number, X, Y, separator)) {
        out.append(record, static_cast<std::size_t>(end - record));
        return;
    }
    // Long separators, and coordinates from 10^18 on (or none at all).
    char head[24];
    // A signed 64-bit number needs at most 20 characters, so to_chars cannot run out of room here.
    out.append(head, std::to_chars(head, head + sizeof head, number).ptr);
    out += separator;
    core::AppendCoordinate(out, X);
    out += separator;
    core::AppendCoordinate(out, Y);
    out += "\r\n";
}

bool SaveBatchResult(const std::string &path, const BatchLog &log, std::string_view separator,
                     const std::function<bool(std::size_t)> &progress) {
    std::string bytes;
    try {
        // Encoded once, before the output file object exists, so a separator that cannot be
        // encoded fails before anything is written.
        bytes = core::EncodeText(separator, log.Encoding());
    } catch (const core::Error &) {
        throw core::Error("Cannot write file " + core::Quoted(path) + ". The separator " +
                          core::Quoted(separator) + " has no form in GBK");
    }
    core::AtomicFile file(path);
    std::string text;
    const std::size_t count = log.ResultCount();
    for (std::size_t i = 0; i < count; ++i) {
        const BatchEntry &entry = log.Entry(i);
        AppendResultRecord(text, entry.number, entry.X, entry.Y, bytes);
        if ((i + 1) % kProgressInterval == 0) {
            file.Write(text);
            text.clear();
            // Returning here skips Commit. With 150000 records, progress is called at 65536 and
            // 131072.
            if (progress && !progress(i + 1)) {
                return false;
            }
        }
    }
    // Writes the records since the last full interval, 18928 of those 150000.
    file.Write(text);
    file.Commit();
    return true;
}

} // namespace batch
