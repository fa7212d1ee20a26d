#include "cli.h"

#include "arguments.h"
#include "commands.h"
#include "core/error.h"
#include "core/version.h"
#include "exchange/point_file.h"

#include "core/number_text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <ostream>

namespace cli {

namespace {

constexpr std::array<const Command *, 5> kCommands = {
    &kPointCommand, &kConvertCommand, &kCalibrateCommand, &kParamsCommand, &kZoneCommand};

std::string VersionText() {
    return "tessaro-cli " + std::string(core::kVersionText);
}

void PrintHelp(std::ostream &out) {
    out << "Usage: tessaro-cli COMMAND [OPTIONS] ARGUMENTS\n"
           "\n"
           "Converts plane grid coordinates between the 1954 Beijing, 1980 Xi'an and\n"
           "Guangzhou city-construction systems and the user-defined pair M -> N with\n"
           "the plane four-parameter transformation, and geodetic coordinates\n"
           "(latitude and longitude, geocentric, Gauss–Krüger) between the Beijing 1954,\n"
           "Xi'an 1980, CGCS2000 and WGS 84 ellipsoids with three- and seven-parameter\n"
           "datum shifts.\n"
           "\n"
           "Commands:\n";
    for (const Command *command : kCommands) {
        out << "  " << command->name;
        for (std::size_t i = command->name.size(); i < 12; ++i) {
            out << ' ';
        }
        out << command->summary << '\n';
    }
    out << "\n"
           "Systems (SYS): 54 (1954北京坐标), 80 (1980西安坐标), CJ (广州城建坐标),\n"
           "M (自定义坐标 M), N (自定义坐标 N); letter case is ignored, and a system's\n"
           "full caption is accepted too.\n"
           "\n"
           "References (REF), in place of two systems: DATUM:blh, DATUM:xyz,\n"
           "DATUM:gk:L0, DATUM:gk3:N, DATUM:gk6:N or EPSG:N, where DATUM is bj54, xa80,\n"
           "cgcs2000, wgs84 or a=A,rf=RF; between different ellipsoids with\n"
           "--shift 7p:DX,DY,DZ,RX,RY,RZ,PPM[,cf|pv][,exact], 3p:DX,DY,DZ or @NAME.\n"
           "\n"
           "Options for every command but zone:\n"
           "  --params FILE  read the parameter sets from a parameter file (.pcs or\n"
           "                 .ini) over the default parameters\n"
           "  -h, --help     show the command's help\n"
           "  --version      show the version of tessaro-cli\n"
           "\n"
           "Parameter files and files of common points are regular files or pipes of\n"
           "at most 64 MiB.\n"
           "\n"
           "Exit status: 0 on success, 1 when the work fails (a result that cannot be\n"
           "written to standard output too), 2 for a wrong command line.\n"
           "'tessaro-cli COMMAND --help' shows the help of one command.\n";
}

// What the parser fills for one command: every option's value, the
// positional words, and the command's parser itself.
struct CommandSlot {
    const Command *command = nullptr;
    CLI::App *app = nullptr;
    std::map<std::string, std::string, std::less<>> values;
    std::map<std::string, bool, std::less<>> flags;
    std::vector<std::string> positionals;

    ParsedArguments Parsed() const {
        ParsedArguments parsed;
        for (const OptionSpec &option : command->options) {
            const std::string name(option.name);
            if (app->get_option(name)->count() == 0) {
                continue;
            }
            if (option.takesValue) {
                parsed.values.emplace(name, values.at(name));
            } else {
                parsed.flags.push_back(name);
            }
        }
        parsed.positionals = positionals;
        return parsed;
    }
};

// The one place where the commands and their options are made known to the
// parser. Every command gets "-h"/"--help" and "--version" as well.
void RegisterCommands(CLI::App &app, std::array<CommandSlot, kCommands.size()> &slots) {
    const std::string version = VersionText();
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        CommandSlot &slot = slots[i];
        slot.command = kCommands[i];
        slot.app =
            app.add_subcommand(std::string(slot.command->name), std::string(slot.command->summary));
        slot.app->set_version_flag("--version", version);
        for (const OptionSpec &option : slot.command->options) {
            const std::string name(option.name);
            if (option.takesValue) {
                slot.app->add_option(name, slot.values[name]);
            } else {
                slot.app->add_flag(name, slot.flags[name]);
            }
        }
        // Positional words in any number; the command checks how many.
        slot.app->add_option("arguments", slot.positionals);
    }
}

// A negative number such as "-.5" starts like an option to the parser;
// written "-0.5" it reads as the number it is. Other words stay as they are.
std::string NumberAsPositional(const std::string &word) {
    core::Real ignored = 0;
    if (word.size() > 1 && word[0] == '-' && word[1] == '.' && core::ToNumber(word, ignored)) {
        return "-0" + word.substr(1);
    }
    return word;
}

// The parser's complaint as a sentence of ours, its own words after a colon
// (on one line).
std::string ParseErrorText(const CLI::ParseError &error) {
    std::string detail = error.what();
    for (char &c : detail) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    while (!detail.empty() && detail.back() == ' ') {
        detail.pop_back();
    }
    std::string sentence = "the command line cannot be read";
    if (dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr) {
        sentence = "an option the command does not know";
    } else if (dynamic_cast<const CLI::ArgumentMismatch *>(&error) != nullptr) {
        // CLI11 says "At Most 1 required but received 2" of an option given
        // twice; its other mismatches are values that are missing.
        sentence = detail.find("At Most") != std::string::npos ? "an option is given more than once"
                                                               : "an option lacks its value";
    }
    return detail.empty() ? sentence : sentence + ": " + detail;
}

// Flushes @p out (tessaro-cli's standard output throws core::Error with the
// reason when a write fails). A stream that failed before is left alone:
// every operation on it would throw std::ios_base::failure.
// @throws core::Error when a write to @p out failed, now or before
void FlushOutput(std::ostream &out) {
    if (out.good()) {
        out.flush();
    }
    if (!out.good()) {
        throw core::Error("cannot write to standard output");
    }
}

// RunCli without the last flush of @p out.
int RunCommandLine(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    if (args.empty()) {
        PrintHelp(err);
        return kExitUsage;
    }
    const std::string &name = args.front();
    if (name == "help") {
        PrintHelp(out);
        return kExitOk;
    }
    if (!name.starts_with('-') &&
        std::none_of(kCommands.begin(), kCommands.end(),
                     [&](const Command *command) { return command->name == name; })) {
        err << "tessaro-cli: unknown command '" << name << "'; see 'tessaro-cli --help'\n";
        return kExitUsage;
    }

    CLI::App app("tessaro-cli", "tessaro-cli");
    app.set_version_flag("--version", VersionText());
    app.require_subcommand(0, 1);
    std::array<CommandSlot, kCommands.size()> slots;
    RegisterCommands(app, slots);

    // The parser takes the words last first.
    std::vector<std::string> words;
    words.reserve(args.size());
    bool optionsEnded = false;
    for (const std::string &word : args) {
        words.push_back(optionsEnded ? word : NumberAsPositional(word));
        optionsEnded = optionsEnded || word == "--";
    }
    std::reverse(words.begin(), words.end());

    const auto chosen = [&]() -> const CommandSlot * {
        for (const CommandSlot &slot : slots) {
            if (slot.app->parsed()) {
                return &slot;
            }
        }
        return nullptr;
    };
    try {
        app.parse(words);
    } catch (const CLI::CallForVersion &) {
        out << VersionText() << '\n';
        return kExitOk;
    } catch (const CLI::Success &) { // -h or --help
        const CommandSlot *slot = chosen();
        if (slot != nullptr && slot->app->get_help_ptr()->count() > 0) {
            out << slot->command->help;
        } else {
            PrintHelp(out);
        }
        return kExitOk;
    } catch (const CLI::ParseError &e) {
        const CommandSlot *slot = chosen();
        const std::string command =
            slot != nullptr ? "tessaro-cli " + std::string(slot->command->name) : "tessaro-cli";
        err << command << ": " << ParseErrorText(e) << "; see '" << command << " --help'\n";
        return kExitUsage;
    }

    const CommandSlot *slot = chosen();
    if (slot == nullptr) {
        PrintHelp(err);
        return kExitUsage;
    }
    const Command &command = *slot->command;
    try {
        const int status = command.run(slot->Parsed(), out, err);
        // Within the command: a write that fails only now is its failure.
        FlushOutput(out);
        return status;
    } catch (const UsageError &e) {
        err << "tessaro-cli " << command.name << ": " << e.what() << "; see 'tessaro-cli "
            << command.name << " --help'\n";
        return kExitUsage;
    } catch (const core::Error &e) {
        err << "tessaro-cli " << command.name << ": " << e.what() << '\n';
        return kExitError;
    }
}

} // namespace

int RunCli(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    static const bool grids = (exchange::ReadGeoidGridsThroughGdal(), true);
    (void)grids;
    int status = kExitError;
    try {
        status = RunCommandLine(args, out, err);
        if (status == kExitOk) {
            FlushOutput(out); // the help and the version
        } else if (out.good()) {
            out.flush(); // what a failed command wrote before its failure
        }
    } catch (const core::Error &e) {
        // Standard output failed outside a command, or after its failure.
        err << "tessaro-cli: " << e.what() << '\n';
        return kExitError;
    }
    return status;
}

} // namespace cli
