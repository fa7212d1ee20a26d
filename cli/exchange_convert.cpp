/*
 * Runs a point conversion when at least one side is not plain text. It first settles both formats
 * from the option, the file names and the chain's two references, and refuses bad combinations
 * before any input is read. File to file then goes through one block-wise call, while a conversion
 * with a standard stream on one side holds the lines in memory. Both paths end in the same notes
 * and height flag, which go to the error stream so that converted text on the output stream stays
 * unmixed.
 */
#include "exchange_convert.h"

#include "cli.h"
#include "geodetic_point.h"

#include "core/error.h"
#include "core/text_encoding.h"
#include "exchange/point_file.h"

#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace cli {

namespace {

// The format a file name or "--output-format" asks for; a .dat file is
// CASS only for a plane reference.
exchange::FileFormat FormatFor(exchange::FileFormat format, const geodesy::Reference &reference) {
    // With a reference that is not a CASS one, "points.dat" is handled as Text; every other format
    // passes through unchanged.
    if (format == exchange::FileFormat::CassDat && !exchange::IsCassReference(reference)) {
        return exchange::FileFormat::Text;
    }
    return format;
}

} // namespace

std::optional<int> RunExchangeConvert(const ParsedArguments &parsed, const geodesy::Chain &chain,
                                      const geodesy::GeodeticLineOptions &options,
                                      std::ostream &out, std::ostream &err) {
    const std::string &input = parsed.positionals.at(0);
    // Only exactly two positionals name an output; otherwise the result goes to standard output,
    // written as "-".
    const std::string output = parsed.positionals.size() == 2 ? parsed.positionals[1] : "-";
    exchange::FileFormat outputFormat = exchange::FileFormat::Text;
    if (const std::optional<std::string> name = parsed.Value("--output-format")) {
        const std::optional<exchange::FileFormat> format = exchange::FormatFromName(*name);
        if (!format) {
            throw UsageError("'" + *name + "' is no output format (use " + exchange::FormatNames() +
                             ")");
        }
        outputFormat = *format;
    } else if (output != "-") {
        outputFormat = exchange::FormatOfPath(output);
    }
    if (outputFormat == exchange::FileFormat::CassDat && !exchange::IsCassReference(chain.To())) {
        throw core::Error("a CASS .dat file holds plane coordinates only (name,code,y,x,H), and " +
                          geodesy::ReferenceText(chain.To()) +
                          " is no plane: write a .txt or .csv file, or convert --to a "
                          "Gauss–Krüger reference");
    }
    outputFormat = FormatFor(outputFormat, chain.To());
    // Standard input has no extension to judge by, so it always counts as text.
    const exchange::FileFormat inputFormat =
        input == "-" ? exchange::FileFormat::Text
                     : FormatFor(exchange::FormatOfPath(input), chain.From());
    exchange::ReadOptions readOptions;
    readOptions.angles = options.inputAngles;
    // Checked ahead of the text-to-text return below, so "--sheet" with a text input is refused
    // here too and not silently dropped.
    if (const std::optional<std::string> sheet = parsed.Value("--sheet")) {
        if (inputFormat != exchange::FileFormat::Xlsx) {
            throw UsageError("--sheet names a sheet of an .xlsx workbook, and " +
                             core::Quoted(input) + " is none");
        }
        readOptions.sheet = *sheet;
    }
    if (output == "-" && outputFormat != exchange::FileFormat::Text) {
        throw UsageError("standard output takes text; give an OUTPUT file for " +
                         std::string(exchange::FormatName(outputFormat)));
    }
    // Nothing has been read yet, standard input included, so the caller can still stream the whole
    // input itself.
    if (inputFormat == exchange::FileFormat::Text && outputFormat == exchange::FileFormat::Text) {
        return std::nullopt;
    }

    // Refused before anything is read: a target the format cannot hold.
    exchange::CheckTarget(outputFormat, chain.To());
    std::vector<std::string> notes;
    bool heightAssumed = false;
    if (input != "-" && output != "-") {
        // From file to file the points flow through in blocks.
        const exchange::WriteSummary summary = exchange::ConvertPointFile(
            input, inputFormat, output, outputFormat, chain, options, readOptions);
        notes = summary.notes;
        heightAssumed = summary.heightAssumed;
    } else {
        // Exactly one side is "-" here: with both, the input is Text and the output is Text as
        // well, which has already returned or thrown above.
        exchange::PointLines lines;
        if (input == "-") {
            std::string bytes(std::istreambuf_iterator<char>(std::cin), {});
            // Binary bytes are refused, never converted into a message.
            exchange::RefuseBinaryText(bytes, "standard input");
            lines = exchange::TextPointLines(std::move(bytes));
        } else {
            lines = exchange::ReadPointFile(input, inputFormat, chain.From(), readOptions);
        }
        const exchange::ConvertedPoints converted = exchange::ConvertPointLines(
            lines, input == "-" ? "standard input" : input, chain, options, outputFormat);
        notes = converted.notes;
        heightAssumed = converted.heightAssumed;
        // The input is a non-text file in this case, and the output format is Text by the check
        // above.
        if (output == "-") {
            out << converted.text;
            out.flush();
        } else {
            notes = exchange::WritePointFile(output, outputFormat, converted, chain.To()).notes;
        }
    }
    // Repeated notes are printed once, in order of first appearance: A, B, A gives A, B.
    std::set<std::string> said;
    for (const std::string &note : notes) {
        if (said.insert(note).second) {
            err << "tessaro-cli convert: " << note << '\n';
        }
    }
    // The height note is kept as a flag apart from the list, so it comes last and at most once.
    if (heightAssumed) {
        err << "tessaro-cli convert: " << kHeightAssumedNote << '\n';
    }
    return kExitOk;
}

} // namespace cli
