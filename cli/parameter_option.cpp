#include "parameter_option.h"

#include "calibration/parameter_file.h"
#include "core/error.h"

namespace cli {

core::ParameterStore StoreFromOptions(const ParsedArguments &parsed, bool otherSectionsRead) {
    core::ParameterStore store;
    if (const std::optional<std::string> path = parsed.Value("--params")) {
        const calibration::ParameterLoad load = calibration::LoadParameterFile(*path, store);
        // A value that does not read (a decimal comma, a comment after it)
        // would otherwise leave its default in place unnoticed.
        if (!load.unreadable.empty()) {
            std::string message = "cannot use the parameter file " + core::Quoted(*path);
            char separator = ':';
            for (const calibration::UnreadableValue &value : load.unreadable) {
                message += separator;
                message += " section [" + value.section + "], key " + value.key + ": '" +
                           value.text + "' is not a number";
                separator = ';';
            }
            throw core::Error(message);
        }
        // A file that sets nothing (another file, a misspelt section) would
        // otherwise pass for the defaults unnoticed.
        if (load.replaced == 0 && !otherSectionsRead) {
            throw core::Error("no parameter value was read from " + core::Quoted(*path));
        }
    }
    return store;
}

} // namespace cli
