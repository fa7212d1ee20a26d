// Workbooks written with libxlsxwriter in its constant-memory mode: each
// row goes to disk as it is written, so a million points take no more
// memory than ten.
#include "xlsx_writer.h"

#include "core/atomic_file.h"
#include "core/error.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace exchange::detail {

namespace {

// The widest a column is made, in Latin letters.
constexpr double kMaxColumnWidth = 60;

[[noreturn]] void Fail(const std::string &path, const std::string &reason) {
    throw core::Error(core::ErrorKind::FileUnwritable, {path, "0"},
                      "Cannot write file " + core::Quoted(path) + ". " + reason);
}

std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file name of @p path without its extension, as a sheet's name: at most
// 31 characters, none of []:*?/\ (which Excel refuses), "Sheet1" when
// nothing is left.
std::string SheetName(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    std::string sheet;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size() && characters < 31; ++characters) {
        const auto lead = static_cast<unsigned char>(name[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const std::string character = name.substr(i, length);
        sheet += std::strchr("[]:*?/\\'", lead) != nullptr || lead < 0x20 ? "_" : character;
        i += length;
    }
    return sheet.empty() || sheet.front() == '\'' ? "Sheet1" : sheet;
}

// An unnamed file in @p folder for libxlsxwriter to write the workbook into,
// reached through /proc/self/fd: nothing of it remains however the run ends.
class StagingFile {
public:
    StagingFile(const std::string &folder, const std::string &path) {
        m_fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            // A file system without unnamed files: a hidden name, removed at once.
            std::string name = folder + "/.tessaro-xlsx.XXXXXX";
            m_fd = mkstemp(name.data());
            if (m_fd >= 0) {
                unlink(name.c_str());
            }
        }
        if (m_fd < 0) {
            throw core::Error(core::ErrorKind::FileUnwritable, {path, std::to_string(errno)},
                              "Cannot create file " + core::Quoted(path) + ". " +
                                  std::strerror(errno));
        }
    }
    ~StagingFile() { close(m_fd); }
    StagingFile(const StagingFile &) = delete;
    StagingFile &operator=(const StagingFile &) = delete;

    std::string Name() const { return "/proc/self/fd/" + std::to_string(m_fd); }

    // Copies what was written into @p file.
    void CopyTo(core::AtomicFile &file, const std::string &path) const {
        if (lseek(m_fd, 0, SEEK_SET) != 0) {
            Fail(path, std::strerror(errno));
        }
        std::vector<char> buffer(std::size_t{1} << 20);
        while (true) {
            const ssize_t got = read(m_fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                Fail(path, std::strerror(errno));
            }
            if (got == 0) {
                return;
            }
            file.Write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
    }

private:
    int m_fd = -1;
};

// Standard error silenced while it lives: libxlsxwriter prints its own
// "[ERROR] ..." lines, and the reason of a failure is ours to tell.
class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0) {
            dup2(null, STDERR_FILENO);
        }
        if (null >= 0) {
            close(null);
        }
    }
    ~QuietStandardError() {
        std::fflush(stderr);
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
    }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    int m_saved = -1;
};

// The workbook being written; closed (and freed) once, by Close() or when
// it goes.
class Workbook {
public:
    Workbook(const std::string &file, const std::string &path) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        const QuietStandardError quiet;
        m_workbook = workbook_new_opt(file.c_str(), &options);
        if (m_workbook == nullptr) {
            Fail(path, "libxlsxwriter cannot start a workbook");
        }
    }
    ~Workbook() {
        if (m_workbook != nullptr) {
            const QuietStandardError quiet;
            workbook_close(m_workbook);
        }
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    lxw_workbook *Handle() const { return m_workbook; }

    lxw_error Close() {
        const QuietStandardError quiet;
        const lxw_error status = workbook_close(m_workbook);
        m_workbook = nullptr;
        return status;
    }

private:
    lxw_workbook *m_workbook = nullptr;
};

// How many characters the number @p value takes with @p decimals decimals.
double NumberWidth(double value, int decimals) {
    const double magnitude = std::fabs(value);
    const int digits = magnitude < 10 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    return digits + 1 + decimals + (value < 0 ? 1 : 0);
}

} // namespace

std::size_t WriteXlsxFile(const std::string &path, const PointRows &rows,
                          const geodesy::Reference &reference) {
    if (rows.count + 1 > kMaxWorkbookRows) {
        throw core::Error("Cannot write file " + core::Quoted(path) + ". " +
                          std::to_string(rows.count) +
                          " points and the header take more rows than the 1048576 of a sheet "
                          "of Excel; write them to a .csv file, which has no such limit");
    }
    RefuseIrregularOutput(path, "a workbook");
    core::AtomicFile file(path, core::AtomicFile::Target::RegularFile);
    const StagingFile staging(FolderOf(path), path);
    Workbook workbook(staging.Name(), path);
    lxw_workbook *book = workbook.Handle();
    const std::string sheetName = SheetName(path);
    lxw_worksheet *sheet = workbook_add_worksheet(book, sheetName.c_str());
    if (sheet == nullptr) {
        sheet = workbook_add_worksheet(book, nullptr);
    }
    lxw_format *bold = workbook_add_format(book);
    lxw_format *metres = workbook_add_format(book);
    lxw_format *degrees = workbook_add_format(book);
    lxw_format *text = workbook_add_format(book);
    if (sheet == nullptr || bold == nullptr || metres == nullptr || degrees == nullptr ||
        text == nullptr) {
        Fail(path, "libxlsxwriter cannot make the sheet");
    }
    format_set_bold(bold);
    format_set_num_format(metres, "0.0000");
    format_set_num_format(degrees, "0.000000000");
    format_set_num_format(text, "@");

    const bool height = rows.anyHeight || reference.form == geodesy::Form::Xyz;
    const std::size_t coordinates = height ? 3 : 2;
    const auto isAngle = [&reference](std::size_t index) {
        return reference.form == geodesy::Form::Blh && index < 2;
    };
    const std::size_t columns = 1 + coordinates + rows.laterColumns;
    const auto check = [&path](lxw_error status, const std::string &where) {
        if (status != LXW_NO_ERROR) {
            Fail(path, where + ": " + lxw_strerror(status));
        }
    };

    // The header, the widths of the columns and their formats.
    for (std::size_t column = 0; column < columns; ++column) {
        const std::string caption = ColumnCaption(rows, reference, column);
        double width = static_cast<double>(DisplayWidth(caption));
        lxw_format *format = text;
        if (column >= 1 && column <= coordinates) {
            const std::size_t index = column - 1;
            const int decimals = isAngle(index) ? 9 : 4;
            width = std::max({width, NumberWidth(rows.low[index], decimals),
                              NumberWidth(rows.high[index], decimals)});
            format = isAngle(index) ? degrees : metres;
        } else {
            const std::size_t k = column == 0 ? 0 : column - coordinates;
            if (k < rows.textWidths.size()) {
                width = std::max(width, static_cast<double>(rows.textWidths[k]));
            }
        }
        const auto col = static_cast<lxw_col_t>(column);
        check(worksheet_set_column(sheet, col, col, std::min(width + 2, kMaxColumnWidth), format),
              "column " + std::to_string(column + 1));
        check(worksheet_write_string(sheet, 0, col, caption.c_str(), bold), "the header");
    }
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_row_t row = 0;
    rows.ForEach([&](const PointRow &point) {
        ++row;
        const std::string where =
            "point " + core::Quoted(point.name) + " (row " + std::to_string(row + 1) + ")";
        lxw_col_t column = 0;
        check(worksheet_write_string(sheet, row, column++, point.name.c_str(), text), where);
        for (std::size_t i = 0; i < coordinates; ++i, ++column) {
            // A missing height stays an empty cell.
            if (static_cast<int>(i) < point.coordinates) {
                check(worksheet_write_number(sheet, row, column, point.values[i],
                                             isAngle(i) ? degrees : metres),
                      where);
            }
        }
        for (const std::string &cell : point.later) {
            if (!cell.empty()) {
                check(worksheet_write_string(sheet, row, column, cell.c_str(), text), where);
            }
            ++column;
        }
    });
    // libxlsxwriter writes the rows into a temporary file of its own and
    // does not check those writes: the last row is written out here and
    // the file's error state checked, so that a full disk fails the run
    // instead of leaving a workbook without its last rows.
    lxw_worksheet_write_single_row(sheet);
    if (sheet->optimize_tmpfile != nullptr) {
        errno = 0;
        const bool flushed = std::fflush(sheet->optimize_tmpfile) == 0;
        const int error = errno;
        if (!flushed || std::ferror(sheet->optimize_tmpfile) != 0) {
            Fail(path, std::string("The rows of its sheet could not be written to a temporary "
                                   "file: ") +
                           (error != 0 ? std::strerror(error) : "a write failed"));
        }
    }
    errno = 0;
    const lxw_error closed = workbook.Close();
    const int closeError = errno;
    if (closed != LXW_NO_ERROR) {
        // The system's reason (a full disk) first, where there is one.
        Fail(path,
             (closeError != 0 ? std::string(std::strerror(closeError)) + ": " : std::string()) +
                 "libxlsxwriter cannot finish the workbook: " + lxw_strerror(closed));
    }
    staging.CopyTo(file, path);
    file.Commit();
    return rows.count;
}

} // namespace exchange::detail
