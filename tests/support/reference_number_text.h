#pragma once

// Slow, independent references for the number text, shared by the tests and
// the fuzz targets.

#include "core/real.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace testing_support {

// printf("%.17Le") gives the 18 significant digits, correctly rounded (ties
// to even); then round the decimal string to four places, halves away from
// zero. The tests run in the C locale.
inline std::string ReferenceFormat(core::Real value) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.17Le", value);
    const bool negative = buffer[0] == '-';
    const char *p = negative ? buffer + 1 : buffer;
    std::string digits;
    for (; *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits += *p;
        }
    }
    const int exponent = std::atoi(p + 1);
    // Digit i of `digits` has the weight 10^(exponent - i); the fourth
    // decimal has weight 10^-4.
    std::string fixed; // all digits down to the fifth decimal
    for (int weight = std::max(exponent, 0); weight >= -5; --weight) {
        const int i = exponent - weight;
        fixed += (i >= 0 && i < static_cast<int>(digits.size()))
                     ? digits[static_cast<std::size_t>(i)]
                     : '0';
    }
    const bool up = fixed.back() >= '5';
    fixed.pop_back();
    if (up) {
        int i = static_cast<int>(fixed.size()) - 1;
        while (i >= 0 && fixed[static_cast<std::size_t>(i)] == '9') {
            fixed[static_cast<std::size_t>(i--)] = '0';
        }
        if (i < 0) {
            fixed.insert(fixed.begin(), '1');
        } else {
            ++fixed[static_cast<std::size_t>(i)];
        }
    }
    std::string integer = fixed.substr(0, fixed.size() - 4);
    const std::string decimals = fixed.substr(fixed.size() - 4);
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
    if (integer.empty()) {
        integer = "0";
    }
    const bool zero = integer == "0" && decimals == "0000";
    return (negative && !zero ? "-" : "") + integer + "." + decimals;
}

} // namespace testing_support
