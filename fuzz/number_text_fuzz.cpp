// Fuzz target: the number readers on arbitrary text.
//  - IsNumber, ToNumber and NormalizeNumberText never crash or hang;
//  - ToNumber leaves its target alone on refusal and is correctly rounded
//    (the same bits as strtold) on every text its grammar accepts;
//  - IsNumber accepts nothing that ToNumber's grammar refuses, apart from
//    values out of range;
//  - NormalizeNumberText agrees with ToNumber and writes four decimals;
//  - the plain reader gives what ToNumber gives, to the bit, fast form or not.
#include "core/error.h"
#include "core/number_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const bool isNumber = core::IsNumber(text);
    core::Real value = 42.5L;
    const bool parsed = core::ToNumber(text, value);
    if (!parsed) {
        if (value != 42.5L) {
            std::abort(); // the target changed on refusal
        }
    }
    core::Real plainValue = 42.5L;
    const bool plainParsed = core::number_text_detail::ToNumberPlain(text, plainValue);
    if (plainParsed != parsed || std::memcmp(&plainValue, &value, 10) != 0) {
        std::abort(); // the fast form and the plain one disagree
    }
    if (isNumber && !parsed) {
        // Only a value out of range may be refused after IsNumber.
        const std::string body = text.substr(text.find_first_not_of(' '));
        const core::Real reference = std::strtold(body.c_str(), nullptr);
        if (!std::isinf(reference)) {
            std::abort();
        }
    }
    if (parsed) {
        if (!std::isfinite(value)) {
            std::abort();
        }
        // strtold on the same text: it stops at a digitless exponent ("1e")
        // and gives nothing for a lone point, which the grammar reads as 0.
        char *end = nullptr;
        core::Real reference = std::strtold(text.c_str(), &end);
        if (end == text.c_str()) {
            reference = text[text.find_first_not_of(' ')] == '-' ? -0.0L : 0.0L;
        }
        if (std::memcmp(&value, &reference, 10) != 0) {
            std::abort();
        }
    }
    std::string normalised = "x";
    try {
        const bool ok = core::NormalizeNumberText(text, normalised);
        if (ok != parsed || (ok && normalised.find('.') != normalised.size() - 5) ||
            (!ok && !normalised.empty())) {
            std::abort();
        }
    } catch (const core::Error &) {
        // beyond the double range: only after a successful parse
        if (!parsed || std::fabs(value) <= 1.7976931348623157e308L) {
            std::abort();
        }
    }
    return 0;
}
