#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace core {

/// The one exception type of the libraries. Its text is shown to the user as
/// it stands (the window adds a full stop), so it is a complete, plain message.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string &text) : std::runtime_error(text) {}
};

/// @p text in double quotes, as messages name files and separators:
/// `Cannot open file "a.csv"`.
inline std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

/// Texts of the floating-point faults, as the user sees them.
inline constexpr const char *kInvalidOperationText = "Invalid floating point operation";
inline constexpr const char *kOverflowText = "Floating point overflow";
inline constexpr const char *kDivisionByZeroText = "Floating point division by zero";

} // namespace core
