// Converts standard input to standard output with the geodesy library's own
// file conversion, for the window's end-to-end test to compare against:
//   geodesy_convert_helper FROM TO [SHIFT] < input > output
#include "core/error.h"
#include "geodesy/chain.h"
#include "geodesy/geodetic_lines.h"

#include <iostream>
#include <iterator>
#include <optional>
#include <string>

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: geodesy_convert_helper FROM TO [SHIFT] < input > output\n";
        return 2;
    }
    try {
        std::optional<geodesy::Shift> shift;
        if (argc == 4) {
            shift = geodesy::ParseShift(argv[3]);
        }
        const geodesy::Chain chain(geodesy::ParseReference(argv[1]),
                                   geodesy::ParseReference(argv[2]), shift);
        const std::string input((std::istreambuf_iterator<char>(std::cin)),
                                std::istreambuf_iterator<char>());
        std::cout << geodesy::ConvertGeodeticText(input, chain, {});
    } catch (const core::Error &e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
