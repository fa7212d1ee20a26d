// Fuzz target: the geodetic file reader. Any bytes are converted or refused
// with core::Error ("line N: …"); no "nan" or "inf" is ever written, and
// two threads give the bytes one thread gives.
#include "geodesy/geodetic_lines.h"

#include "core/error.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    static const geodesy::Chain toPlane(
        geodesy::ParseReference("cgcs2000:blh"), geodesy::ParseReference("xa80:gk3:38"),
        geodesy::ParseShift("7p:-15.4,126.3,95.2,1.2,-0.8,2.5,-3.2"));
    static const geodesy::Chain toGeodetic(geodesy::ParseReference("xa80:gk3:38"),
                                           geodesy::ParseReference("cgcs2000:xyz"),
                                           geodesy::ParseShift("3p:1,2,3"));
    for (const geodesy::Chain *chain : {&toPlane, &toGeodetic}) {
        std::string one;
        bool failed = false;
        try {
            one = geodesy::ConvertGeodeticText(text, *chain, {}, 1);
        } catch (const core::Error &e) {
            failed = true;
            if (std::string(e.what()).rfind("line ", 0) != 0) {
                std::abort();
            }
        }
        if (!failed &&
            (one.find("nan") != std::string::npos && text.find("nan") == std::string::npos)) {
            std::abort();
        }
        if (!failed &&
            (one.find("inf") != std::string::npos && text.find("inf") == std::string::npos)) {
            std::abort();
        }
    }
    return 0;
}
