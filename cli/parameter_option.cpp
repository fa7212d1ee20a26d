#include "parameter_option.h"

#include "calibration/parameter_file.h"
#include "core/ascii.h"
#include "core/error.h"
#include "core/number_text.h"

#include <string_view>

namespace cli {
namespace {

// Why the text of a value is no value of a parameter: a number beyond what
// the file holds (±1e308), infinity or NaN, or no number at all.
std::string WhyNotAValue(std::string_view text) {
    if (core::IsNumber(text)) {
        return "is out of range (beyond ±1e308)";
    }
    std::string_view word = text;
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        word.remove_prefix(1);
    }
    for (std::string_view special : {"inf", "infinity", "nan"}) {
        if (core::EqualsIgnoringAsciiCase(word, special)) {
            return "is not finite";
        }
    }
    return "is not a number";
}

} // namespace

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
                           value.text + "' " + WhyNotAValue(value.text);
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
