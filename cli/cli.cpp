#include "cli.h"

#include "arguments.h"
#include "commands.h"
#include "core/error.h"
#include "core/version.h"

#include <array>
#include <ostream>

namespace cli {

namespace {

constexpr std::array<const Command *, 4> kCommands = {&kPointCommand, &kConvertCommand,
                                                     &kCalibrateCommand, &kParamsCommand};

void PrintHelp(std::ostream &out) {
    out << "Usage: tessaro-cli COMMAND [OPTIONS] ARGUMENTS\n"
           "\n"
           "Converts plane grid coordinates between the 1954 Beijing, 1980 Xi'an and\n"
           "Guangzhou city-construction systems and the user-defined pair M -> N with\n"
           "the plane four-parameter transformation.\n"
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
           "Options for every command:\n"
           "  --params FILE  read the parameter sets from a parameter file (.pcs or\n"
           "                 .ini) over the default parameters\n"
           "  --help         show the command's help\n"
           "\n"
           "Exit status: 0 on success, 1 when the work fails, 2 for a wrong command line.\n"
           "'tessaro-cli COMMAND --help' shows the help of one command.\n";
}

} // namespace

int RunCli(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    if (args.empty()) {
        PrintHelp(err);
        return kExitUsage;
    }
    const std::string &name = args.front();
    if (name == "--help" || name == "-h" || name == "help") {
        PrintHelp(out);
        return kExitOk;
    }
    if (name == "--version") {
        out << "tessaro-cli " << core::kVersionText << '\n';
        return kExitOk;
    }
    const Command *command = nullptr;
    for (const Command *candidate : kCommands) {
        if (candidate->name == name) {
            command = candidate;
        }
    }
    if (command == nullptr) {
        err << "tessaro-cli: unknown command '" << name << "'; see 'tessaro-cli --help'\n";
        return kExitUsage;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        return command->run(rest, out, err);
    } catch (const UsageError &e) {
        err << "tessaro-cli " << command->name << ": " << e.what() << "; see 'tessaro-cli "
            << command->name << " --help'\n";
        return kExitUsage;
    } catch (const core::Error &e) {
        err << "tessaro-cli " << command->name << ": " << e.what() << '\n';
        return kExitError;
    }
}

} // namespace cli
