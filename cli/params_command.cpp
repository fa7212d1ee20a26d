/*
 * Prints the parameter sets in force, followed by the saved sites, as the text of a parameter
 * file. With --params the handler goes to the file twice: first for its sites, then through
 * StoreFromOptions for the sets, which needs to know whether sites were found. The whole text is
 * built before the first byte goes out, so a file that is refused prints nothing.
 */
#include "arguments.h"
#include "cli.h"
#include "commands.h"
#include "parameter_option.h"

#include "calibration/parameter_file.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "site/site_file.h"

#include <array>
#include <ostream>

namespace cli {

namespace {

constexpr std::array<OptionSpec, 1> kOptions = {{
    {"--params", true},
}};

int RunParams(const ParsedArguments &parsed, std::ostream &out, std::ostream &) {
    if (!parsed.positionals.empty()) {
        throw UsageError("unexpected argument '" + parsed.positionals.front() + "'");
    }
    // The sites follow the sets, each as its section stands in a file.
    std::vector<site::StoredSite> sites;
    // Without --params the list stays empty, and the output holds the default sets alone.
    if (const std::optional<std::string> path = parsed.Value("--params")) {
        try {
            sites = site::LoadSites(core::ReadWholeFile(*path));
        } catch (const core::Error &e) {
            throw core::Error("cannot use the parameter file " + core::Quoted(*path) + ": " +
                              e.what());
        }
    }
    // A file that holds sites but no parameter set is accepted here, because the second argument
    // tells StoreFromOptions that something else was read from it; the sets then print with their
    // defaults.
    std::string text = calibration::NewParameterFileText(StoreFromOptions(parsed, !sites.empty()));
    for (const site::StoredSite &stored : sites) {
        // Updating an empty text yields just this site's section; the CR LF in front sets it apart
        // from what precedes.
        text += "\r\n" + site::UpdateSiteText({}, stored);
    }
    out << text;
    return kExitOk;
}

} // namespace

const Command kParamsCommand = {
    "params",
    "print the parameter sets and sites as a parameter file",
    "Usage: tessaro-cli params [--params FILE]\n"
    "\n"
    "Prints the four parameter sets 54-80, 54-CJ, 80-CJ and M-N as the text of a\n"
    "newly written parameter file: a section per set with the keys a, b, c, d,\n"
    "each value with up to 15 significant digits. Lines end with CR LF, as in\n"
    "the file, so 'tessaro-cli params > sets.pcs' writes a parameter file.\n"
    "The sites (点校正) of FILE follow, each as its section [点校正 NAME]: its\n"
    "source, plane and shift, the four parameters and the height model, every\n"
    "number written so that it reads back to the same value.\n"
    "\n"
    "  --params FILE  load the parameter sets from FILE over the defaults\n"
    "\n"
    "Example:\n"
    "  tessaro-cli params --params survey.pcs\n",
    kOptions,
    RunParams,
};

} // namespace cli
