#include "arguments.h"
#include "cli.h"
#include "commands.h"
#include "parameter_option.h"

#include "batch/batch_convert.h"
#include "batch/batch_reader.h"
#include "core/ascii.h"
#include "core/atomic_file.h"
#include "core/byte_order_mark.h"
#include "core/conversion_route.h"
#include "core/error.h"
#include "core/text_encoding.h"
#include "core/text_lines.h"
#include "exchange/point_file.h"
#include "exchange_convert.h"
#include "geodesy/geodetic_lines.h"
#include "geodetic_point.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <ostream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace cli {

namespace {

constexpr std::array<OptionSpec, 11> kOptions = {{
    {"--from", true},
    {"--to", true},
    {"--params", true},
    {"--format", true},
    {"--separator", true},
    {"--out-separator", true},
    {"--shift", true},
    {"--angles", true},
    {"--output-format", true},
    {"--sheet", true},
    {"--no-header", false},
}};

// The extension that decides how INPUT is read: "--format prn|txt|csv" when
// given, else the file name's; standard input without a format is read at
// the separator.
std::string InputExtension(const ParsedArguments &parsed, const std::string &input) {
    if (const std::optional<std::string> format = parsed.Value("--format")) {
        // Letter case ignored, as in the extension it stands for.
        const std::string lower = core::LowerAscii(*format);
        if (lower != "prn" && lower != "txt" && lower != "csv") {
            throw UsageError("'" + *format + "' is no file format (use prn, txt or csv)");
        }
        return "." + lower;
    }
    if (input == "-") {
        if (!parsed.Value("--separator")) {
            throw UsageError("standard input needs --format prn|txt|csv or --separator");
        }
        return std::string();
    }
    return batch::ExtensionOf(input);
}

// An output separator must keep the fields of a record apart and the
// records on their lines, so that the file reads back with the same
// separator: not empty, and without a digit, ".", "-" (all of which the
// numbers hold) or a line break.
void RefuseOutSeparator(const std::string &separator) {
    if (separator.empty()) {
        throw UsageError("--out-separator is empty: the numbers of a record would run together");
    }
    if (separator.find_first_of("0123456789.-\r\n") != std::string::npos) {
        throw UsageError("--out-separator " + core::Quoted(separator) +
                         " holds a digit, '.', '-' or a line break, which would mix with the "
                         "numbers or split the records");
    }
}

// The bytes of a point file that must be text: a NUL byte (which no text
// of points holds, and which binary files, workbooks and archives are full
// of) refuses the file as it is read, before its lines are converted, so
// that nothing of it reaches a message. UTF-16 is told as the converter
// tells it.
class TextOnlySource : public core::ByteSource {
public:
    explicit TextOnlySource(std::unique_ptr<core::ByteSource> source)
        : m_source(std::move(source)) {}
    std::size_t Read(char *into, std::size_t room) override {
        const std::size_t got = m_source->Read(into, room);
        const std::string_view bytes(into, got);
        if (m_first && got > 0) {
            m_first = false;
            if (core::LooksLikeUtf16(bytes)) {
                throw core::Utf16Error(Name());
            }
        }
        if (bytes.find('\0') != std::string_view::npos) {
            throw exchange::NotTextError(Name());
        }
        return got;
    }
    const std::string &Name() const override { return m_source->Name(); }
    std::uint64_t Size() const override { return m_source->Size(); }

private:
    std::unique_ptr<core::ByteSource> m_source;
    bool m_first = true;
};

// Records to standard output (or the stream the caller gave), in large writes.
class StreamSink : public core::ByteSink {
public:
    explicit StreamSink(std::ostream &out) : m_out(out) {}
    void Write(std::string_view bytes) override {
        m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!m_out) {
            throw core::Error("Cannot write to standard output");
        }
    }

private:
    std::ostream &m_out;
};

// Records to a file that appears only whole.
class FileSink : public core::ByteSink {
public:
    explicit FileSink(const std::string &path) : m_file(path) {}
    void Write(std::string_view bytes) override { m_file.Write(bytes); }
    void Commit() { m_file.Commit(); }

private:
    core::AtomicFile m_file;
};

// A bar on one terminal line, redrawn when the percentage changes.
class ProgressBar {
public:
    explicit ProgressBar(std::ostream &err) : m_err(err) {}
    ~ProgressBar() {
        if (m_shown >= 0) {
            m_err << "\r\033[K" << std::flush; // clear the line
        }
    }
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    void Show(const core::StreamProgress &progress) {
        if (progress.fileBytes == 0) {
            return;
        }
        const int percent = static_cast<int>(
            std::min<std::uint64_t>(100, progress.bytesDone * 100 / progress.fileBytes));
        if (percent == m_shown) {
            return;
        }
        m_shown = percent;
        constexpr int kWidth = 40;
        std::string bar = "\r[";
        const int filled = percent * kWidth / 100;
        bar.append(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(kWidth - filled), ' ');
        bar += "] " + std::to_string(percent) + "%";
        m_err << bar << std::flush;
    }

private:
    std::ostream &m_err;
    int m_shown = -1;
};

bool IsTerminal(const std::ostream &err) {
    return err.rdbuf() == std::cerr.rdbuf() && isatty(STDERR_FILENO) == 1;
}

// The progress callback: a bar when standard error is a terminal.
std::function<void(const core::StreamProgress &)> ProgressFor(std::ostream &err,
                                                              std::optional<ProgressBar> &bar) {
    if (!IsTerminal(err)) {
        return {};
    }
    bar.emplace(err);
    return [&bar](const core::StreamProgress &p) { bar->Show(p); };
}

// The files a Shapefile is made of, by their extensions: writing any of
// them replaces a part of the others' layer.
constexpr std::array<std::string_view, 7> kShapefileParts = {".shp", ".shx", ".dbf", ".prj",
                                                             ".cpg", ".qix", ".sbn"};

bool IsShapefilePart(const std::string &path) {
    const std::string extension = core::LowerAscii(batch::ExtensionOf(path));
    return std::find(kShapefileParts.begin(), kShapefileParts.end(), extension) !=
           kShapefileParts.end();
}

// @p path without its extension.
std::string StemPath(const std::string &path) {
    const std::string extension = batch::ExtensionOf(path);
    return path.substr(0, path.size() - extension.size());
}

// The files that hold the points of @p path as they stand: the file, and
// for a part of a Shapefile every other part beside it (its extension in
// any letter case). Those not there are left out.
std::vector<struct stat> FilesOf(const std::string &path) {
    std::vector<struct stat> files;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        files.push_back(info);
    }
    if (!IsShapefilePart(path)) {
        return files;
    }
    const std::string stem = StemPath(path);
    for (const std::string_view part : kShapefileParts) {
        for (const bool upper : {false, true}) {
            std::string extension(part);
            if (upper) {
                std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
                    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
                });
            }
            if (stat((stem + extension).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                files.push_back(info);
            }
        }
    }
    return files;
}

// Refuses an OUTPUT file that is the INPUT file, by its own name or another
// (./a.prn, a hard link, a symbolic link: the same device and inode), one
// of the INPUT Shapefile's parts (a.shp into a.dbf), a Shapefile whose parts
// would replace INPUT, and one that standard input is read from: the
// conversion would replace the only copy of the points. Before anything is
// read or written.
void RefuseOutputOverInput(const std::string &input, const std::string &output) {
    if (output == "-") {
        return;
    }
    std::vector<struct stat> sources;
    struct stat source {};
    if (input == "-") {
        if (fstat(STDIN_FILENO, &source) == 0 && S_ISREG(source.st_mode)) {
            sources.push_back(source);
        }
    } else {
        sources = FilesOf(input);
    }
    bool same = false;
    for (const struct stat &target : FilesOf(output)) {
        for (const struct stat &file : sources) {
            same = same || (file.st_dev == target.st_dev && file.st_ino == target.st_ino);
        }
    }
    // Parts of one Shapefile not there yet: the same folder and name.
    const bool bothParts = input != "-" && IsShapefilePart(input) && IsShapefilePart(output);
    struct stat inputFolder {};
    struct stat outputFolder {};
    const auto folderOf = [](const std::string &path) {
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    };
    const auto nameOf = [](const std::string &stem) {
        const std::size_t slash = stem.rfind('/');
        return slash == std::string::npos ? stem : stem.substr(slash + 1);
    };
    if (bothParts && nameOf(StemPath(input)) == nameOf(StemPath(output)) &&
        stat(folderOf(input).c_str(), &inputFolder) == 0 &&
        stat(folderOf(output).c_str(), &outputFolder) == 0 &&
        inputFolder.st_dev == outputFolder.st_dev && inputFolder.st_ino == outputFolder.st_ino) {
        same = true;
    }
    if (!same) {
        return;
    }
    throw core::Error("OUTPUT " + core::Quoted(output) + " is " +
                      (input == "-" ? std::string("the file standard input reads")
                       : IsShapefilePart(input) || IsShapefilePart(output)
                           ? "the INPUT " + core::Quoted(input) + " or a part of its Shapefile"
                           : "the INPUT file " + core::Quoted(input)) +
                      ": its points would be replaced by their conversion; write to another file");
}

// The names of the first points of INPUT that a site end of the chain took
// beyond its calibrated area, read again one line after another through a
// chain of their own (so that each point's count is its own); only when
// some were found, so that a conversion that keeps inside costs nothing.
// Standard input, read once, gives no names; nor does a line that does not
// convert as text (a workbook, a GIS layer).
void NameBeyondPoints(const ParsedArguments &parsed, const site::ChainEnd &from,
                      const site::ChainEnd &to, const std::string &input,
                      const geodesy::GeodeticLineOptions &options,
                      std::vector<site::AreaFindings> &findings) {
    if (input == "-") {
        return;
    }
    site::ChainEnd again[2] = {from, to};
    for (site::ChainEnd &end : again) {
        if (end.site) {
            end.watch = std::make_shared<site::AreaWatch>();
        }
    }
    const geodesy::Chain chain = ChainFromOptions(parsed, again[0], again[1]);
    const geodesy::GeodeticLineConverter converter(chain, options);
    bool mayBeHeader = options.header;
    bool first = true;
    std::string converted;
    // Whether every name the warnings can show is known.
    const auto complete = [&findings]() {
        for (const site::AreaFindings &f : findings) {
            if (f.names.size() < std::min(f.beyond, site::kNamesInWarning) ||
                f.heightNames.size() < std::min(f.heightBeyond, site::kNamesInWarning)) {
                return false;
            }
        }
        return true;
    };
    const auto take = [&](std::string_view line) {
        if (std::exchange(first, false)) {
            line = core::WithoutByteOrderMark(line);
        }
        if (geodesy::IsBlankOrCommentLine(line)) {
            return;
        }
        const bool header = std::exchange(mayBeHeader, false);
        std::size_t before[2][2] = {};
        for (std::size_t k = 0; k < 2; ++k) {
            if (again[k].watch) {
                before[k][0] = again[k].watch->beyond;
                before[k][1] = again[k].watch->heightBeyond;
            }
        }
        try {
            bool heightAssumed = false;
            converted.clear();
            if (converter.ConvertLine(line, header, converted, heightAssumed) !=
                geodesy::GeodeticLineKind::Point) {
                return;
            }
        } catch (const core::Error &) {
            return;
        }
        const std::vector<std::string> fields = geodesy::FieldTexts(line);
        const std::string name = fields.empty() ? std::string() : fields.front();
        for (std::size_t k = 0; k < 2; ++k) {
            if (!again[k].watch) {
                continue;
            }
            site::AreaFindings &f = findings[k];
            if (again[k].watch->beyond > before[k][0] && f.names.size() < site::kNamesInWarning) {
                f.names.push_back(name);
            }
            if (again[k].watch->heightBeyond > before[k][1] &&
                f.heightNames.size() < site::kNamesInWarning) {
                f.heightNames.push_back(name);
            }
        }
    };
    // Read again in pieces of whole lines, decoded as the conversion read
    // them, until the names are known.
    try {
        const std::unique_ptr<core::ByteSource> file = batch::OpenFileSource(input);
        core::Utf8Source source(*file);
        std::string buffer;
        std::vector<char> block(std::size_t{1} << 20);
        bool end = false;
        while (!end && !complete()) {
            const std::size_t got = source.Read(block.data(), block.size());
            end = got == 0;
            buffer.append(block.data(), got);
            if (buffer.find('\0') != std::string::npos) {
                return; // no text
            }
            const std::size_t ready = end ? buffer.size() : geodesy::CompleteLineBytes(buffer);
            std::string_view lines(buffer.data(), ready);
            while (!lines.empty() && !complete()) {
                const std::size_t length = geodesy::FirstLineBytes(lines);
                std::string_view line = lines.substr(0, length);
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
                    line.remove_suffix(1);
                }
                take(line);
                lines.remove_prefix(length);
            }
            buffer.erase(0, ready);
        }
    } catch (const core::Error &) {
        // Names where the file reads again; the count stands either way.
    }
}

// The warnings for the points a site end took beyond its calibrated area.
void WarnBeyondArea(const ParsedArguments &parsed, const site::ChainEnd &from,
                    const site::ChainEnd &to, const std::string &input,
                    const geodesy::GeodeticLineOptions &options, std::ostream &err) {
    std::vector<site::AreaFindings> findings(2);
    bool any = false;
    const site::ChainEnd *ends[2] = {&from, &to};
    for (std::size_t k = 0; k < 2; ++k) {
        if (ends[k]->watch) {
            findings[k].beyond = ends[k]->watch->beyond;
            findings[k].heightBeyond = ends[k]->watch->heightBeyond;
            any = any || findings[k].beyond > 0 || findings[k].heightBeyond > 0;
        }
    }
    if (!any) {
        return;
    }
    NameBeyondPoints(parsed, from, to, input, options, findings);
    for (std::size_t k = 0; k < 2; ++k) {
        if (ends[k]->site) {
            for (const std::string &warning : site::AreaWarnings(*ends[k]->site, findings[k])) {
                err << "tessaro-cli convert: " << warning << '\n';
            }
        }
    }
}

// A file between geodetic references.
int RunGeodeticConvert(const ParsedArguments &parsed, site::ChainEnd from, site::ChainEnd to,
                       std::ostream &out, std::ostream &err) {
    for (std::string_view option : {"--format", "--separator", "--out-separator"}) {
        if (parsed.Value(option)) {
            throw UsageError(std::string(option) +
                             " applies to plane systems; a geodetic file is read at its commas "
                             "or blanks and keeps them");
        }
    }
    if (parsed.positionals.empty() || parsed.positionals.size() > 2) {
        throw UsageError("expected an input file and at most one output file");
    }
    const std::string &input = parsed.positionals[0];
    const std::string output = parsed.positionals.size() == 2 ? parsed.positionals[1] : "-";
    geodesy::GeodeticLineOptions options;
    options.inputAngles = AnglesFromOptions(parsed);
    options.outputAngles = options.inputAngles;
    options.header = !parsed.Has("--no-header");
    // A site on either side counts the points it takes beyond its
    // calibrated area.
    for (site::ChainEnd *end : {&from, &to}) {
        if (end->site) {
            end->watch = std::make_shared<site::AreaWatch>();
        }
    }
    const geodesy::Chain chain = ChainFromOptions(parsed, from, to);

    RefuseOutputOverInput(input, output);
    if (const std::optional<int> status = RunExchangeConvert(parsed, chain, options, out, err)) {
        WarnBeyondArea(parsed, from, to, input, options, err);
        return *status;
    }
    std::optional<ProgressBar> bar;
    const auto progress = ProgressFor(err, bar);
    // Opened before the output, so that a missing input leaves no output file.
    std::unique_ptr<core::ByteSource> bytes = std::make_unique<TextOnlySource>(
        input == "-" ? batch::StandardInputSource() : batch::OpenFileSource(input));
    geodesy::GeodeticStreamSummary summary;
    if (output == "-") {
        StreamSink sink(out);
        summary = geodesy::ConvertGeodeticStream(std::move(bytes), chain, options, sink, progress);
        out.flush();
    } else {
        // A .csv file with commas, a .txt one with blanks, whatever INPUT's.
        FileSink sink(output);
        exchange::SeparatorSink separated(sink, exchange::SeparatorOfPath(output));
        summary =
            geodesy::ConvertGeodeticStream(std::move(bytes), chain, options, separated, progress);
        separated.Finish();
        sink.Commit();
    }
    bar.reset();
    if (summary.heightAssumed) {
        err << "tessaro-cli convert: " << kHeightAssumedNote << '\n';
    }
    WarnBeyondArea(parsed, from, to, input, options, err);
    return kExitOk;
}

int RunConvert(const ParsedArguments &parsed, std::ostream &out, std::ostream &err) {
    if (const auto ends = GeodeticEnds(parsed)) {
        return RunGeodeticConvert(parsed, ends->first, ends->second, out, err);
    }
    RefuseGeodeticOptions(parsed, {"--output-format", "--sheet", "--no-header"});
    const core::CoordinateSystem source = RequiredSystem(parsed, "--from");
    const core::CoordinateSystem target = RequiredSystem(parsed, "--to");
    if (parsed.positionals.empty() || parsed.positionals.size() > 2) {
        throw UsageError("expected an input file and at most one output file");
    }
    const std::string &input = parsed.positionals[0];
    const std::string output = parsed.positionals.size() == 2 ? parsed.positionals[1] : "-";

    const std::string extension = InputExtension(parsed, input);
    batch::StreamOptions options;
    const std::optional<std::string> separator = parsed.Value("--separator");
    if (batch::FormatForExtension(extension) == batch::SourceFormat::SeparatorSeparated) {
        if (!separator) {
            throw UsageError(core::Quoted(input) +
                             " is not a .prn, .txt or .csv file, so --format or --separator is "
                             "needed");
        }
        options.separator = *separator;
    }
    options.outSeparator = parsed.Value("--out-separator");
    if (options.outSeparator) {
        RefuseOutSeparator(*options.outSeparator);
    }

    const core::Route route = RequiredRoute(source, target);
    const core::ParameterStore store = StoreFromOptions(parsed);
    const core::PreparedTransform transform(store.Get(route.slot), route.direction);

    RefuseOutputOverInput(input, output);
    std::optional<ProgressBar> bar;
    const auto progress = ProgressFor(err, bar);
    // Opened before the output, so that a missing input leaves no output file.
    std::unique_ptr<core::ByteSource> bytes =
        input == "-" ? batch::StandardInputSource() : batch::OpenFileSource(input);
    if (output == "-") {
        StreamSink sink(out);
        batch::ConvertBatchStream(std::move(bytes), extension, transform, options, sink, progress);
        out.flush();
        return kExitOk;
    }
    FileSink sink(output);
    batch::ConvertBatchStream(std::move(bytes), extension, transform, options, sink, progress);
    sink.Commit();
    return kExitOk;
}

} // namespace

const Command kConvertCommand = {
    "convert",
    "convert a coordinate file of numbered points",
    "Usage: tessaro-cli convert --from SYS --to SYS [--params FILE] [--format FMT]\n"
    "                           [--separator SEP] [--out-separator SEP] INPUT [OUTPUT]\n"
    "       tessaro-cli convert --from REF --to REF [--shift SHIFT] [--params FILE]\n"
    "                           [--angles deg|dms|dmsdot] [--output-format FORMAT]\n"
    "                           [--sheet NAME] [--no-header] INPUT [OUTPUT]\n"
    "\n"
    "Converts every point of the coordinate file INPUT from system --from into\n"
    "system --to and writes the records that the window's \"保存结果\" writes:\n"
    "the record's number (its place among the records of INPUT), X and Y with\n"
    "four decimals, each line ending in CR LF. A record whose x and y are both 0\n"
    "is skipped but counted, so the numbers then leave a gap.\n"
    "\n"
    "INPUT is read by its extension, letter case ignored, or by --format: .prn\n"
    "and .txt with fields separated by spaces and tabs, .csv by commas, any other\n"
    "extension by the text given with --separator. A record is one line (lines\n"
    "end with LF, CR LF or CR): point number (a whole number), x (northing) and\n"
    "y (easting); further fields are ignored and blank lines skipped. The file\n"
    "may be UTF-8 or GBK, as its first 64 KiB tell; a separator is written in\n"
    "the same encoding. INPUT \"-\" is standard input, which needs --format or\n"
    "--separator; every input is read once, so it may be a pipe.\n"
    "\n"
    "  --from SYS             the system of the file: 54, 80, CJ or M\n"
    "  --to SYS               the system to convert into: 54, 80, CJ or N\n"
    "  --params FILE          take the parameter sets from this parameter file\n"
    "  --format FMT           read INPUT as a .prn, .txt or .csv file: prn, txt or\n"
    "                         csv (letter case ignored), whatever its name\n"
    "  --separator SEP        the field separator of INPUT (needed unless INPUT is\n"
    "                         .prn, .txt or .csv); several characters are allowed\n"
    "  --out-separator SEP    the separator of the output; by default the one of\n"
    "                         INPUT (space for .prn, tab for .txt, comma for .csv);\n"
    "                         not empty, and without digits, '.', '-' or line\n"
    "                         breaks, so that the output reads back\n"
    "\n"
    "OUTPUT omitted or \"-\" is standard output. An OUTPUT file is written whole\n"
    "or not at all: on an error (which names the file and the line) it is left\n"
    "as it was, and the exit status is 1; a run ended by Ctrl-C or a signal\n"
    "leaves it as it was too. OUTPUT cannot be the INPUT file, under any of its\n"
    "names. A progress bar goes to standard error when that is a terminal.\n"
    "\n"
    "With two geodetic references (REF, local:NAME for a site's grid included;\n"
    "see 'tessaro-cli point --help') and\n"
    "--shift SHIFT where the ellipsoids differ, every line of INPUT is a point\n"
    "name and its coordinates in the order of --from (B L [H], X Y Z or x y\n"
    "[H]), separated by commas (\",\" or \"，\", when the line holds one) or\n"
    "blanks (spaces, tabs, \"　\"), then any further columns. A comma-separated\n"
    "field may be in double quotes, as spreadsheets write a name holding a\n"
    "comma (\"P,1\"; \"\" inside is one quote). A third field written as a\n"
    "number is H (or Z): one that does not read as a number (13.5m) is an\n"
    "error, while a text (CP, 水准点) is a further column of a point without\n"
    "height. Only the coordinates are rewritten (four decimals, angles as\n"
    "--angles deg|dms|dmsdot says); the name, every separator, the further\n"
    "columns, blank lines, \"#\" comments and the line ends (LF, CR LF or CR)\n"
    "stay as they are, except that an OUTPUT .csv file is separated by commas\n"
    "and a .txt or .prn file by blanks, whatever INPUT's separators (a line\n"
    "whose fields blanks cannot keep apart stays comma-separated). The first line\n"
    "that is neither blank nor a comment is a header and is copied when its\n"
    "coordinates are not numbers (never with --no-header, for the pieces of a\n"
    "file after its first), their captions the target's (B L H, X Y Z or x y\n"
    "H) where its form differs; any other line that cannot be converted is an\n"
    "error naming the line. INPUT may be UTF-8 or GBK, as its first 64 KiB\n"
    "tell, and the output is written in the same encoding; UTF-16 is refused.\n"
    "--format, --separator and --out-separator do not apply.\n"
    "Onto or from a site's grid (local:NAME), the points that lie farther than a\n"
    "margin beyond the site's calibrated area (the convex hull of its common\n"
    "points on its plane; the margin 10 % of the hull's diameter, at least\n"
    "200 m) are converted and then counted in a warning on standard error that\n"
    "names the first of them (not for standard input, which is read once); so\n"
    "are heights from a height plane or quadratic surface beyond the area of its\n"
    "height points. The exit status stays 0. A site saved without its area is\n"
    "not checked.\n"
    "\n"
    "Between geodetic references INPUT and OUTPUT may also be other files, told\n"
    "by their extension (OUTPUT also by --output-format FORMAT: txt, dat, xlsx,\n"
    "kml, kmz, dxf, gpkg, shp, geojson): an Excel workbook .xlsx (the first sheet\n"
    "of points, or --sheet NAME; its rows as the lines above, a header row\n"
    "recognised as the header line; written with a bold header that stays in\n"
    "view, the coordinates as numbers shown with four decimals, nine for degrees,\n"
    "a missing height as an empty cell, the name and further columns as text;\n"
    "more points than the 1048576 rows of a sheet are refused), KML .kml/.kmz\n"
    "(placemarks named by their points, with the height; WGS 84 longitude and\n"
    "latitude, so the reference on that side is wgs84:blh or cgcs2000:blh, whose\n"
    "frames agree within a few centimetres), DXF .dxf (written only, AutoCAD R12\n"
    "in metres: a point and a text label with the name for each point, X east,\n"
    "Y north, Z the height, none for a point without one, which CAD shows at 0;\n"
    "needs a plane --to), GIS layers .gpkg, .shp and .geojson (points with the\n"
    "name and the further columns as attributes, the reference as an EPSG code\n"
    "where one fits), and CASS .dat (plane coordinates only, so a .dat OUTPUT\n"
    "needs a plane --to; name,code,y,x,H: the easting first; the code is the\n"
    "first further column; a name or code holding a comma is refused, as CASS\n"
    "splits its lines at every comma).\n"
    "Standard output stays text. A file that holds no points, a DXF for geodetic\n"
    "coordinates, a file that cannot be read, a workbook, KML or GIS layer that\n"
    "is a named pipe, a workbook or DXF OUTPUT that is a device or a pipe, and\n"
    "an INPUT holding a NUL byte (binary, not text) are refused and nothing is\n"
    "written. OUTPUT cannot be INPUT, nor a part of INPUT's Shapefile (.shp .shx\n"
    ".dbf .prj .cpg .qix .sbn, in any letter case).\n"

    "\n"
    "Examples:\n"
    "  tessaro-cli convert --from 54 --to CJ points.prn points_cj.prn\n"
    "  cat points.prn | tessaro-cli convert --from 54 --to CJ --format prn - > cj.prn\n"
    "  tessaro-cli convert --from cgcs2000:blh --to xa80:gk3:38 \\\n"
    "      --shift 7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2 gnss.csv plane.csv\n"
    "  tessaro-cli convert --from cgcs2000:gk3:38 --to cgcs2000:blh plane.xlsx map.kml\n",
    kOptions,
    RunConvert,
};

} // namespace cli
