/*
 * Serves the conversion of points with two steps: one builds the chain from the two ends and the
 * optional shift, the other sends one point's words through such a chain and joins the result into
 * a line. Both reword library errors in terms of what the user typed, choosing by error kind or by
 * the index of the failing coordinate.
 */
#include "geodetic_point.h"

#include "core/error.h"
#include "geodesy/point_table.h"

#include <array>

namespace cli {

namespace {

// How messages name coordinate @p index of a point in @p reference.
std::string CoordinateName(const geodesy::Reference &reference, std::size_t index) {
    // The index must be 0 to 2, as the tables are read without a check. Gk leaves the switch for
    // the plane names.
    static constexpr const char *kBlh[] = {"B", "L", "H"};
    static constexpr const char *kXyz[] = {"X", "Y", "Z"};
    static constexpr const char *kPlane[] = {"x", "y", "H"};
    switch (reference.form) {
    case geodesy::Form::Blh:
        return kBlh[index];
    case geodesy::Form::Xyz:
        return kXyz[index];
    case geodesy::Form::Gk:
        break;
    }
    return kPlane[index];
}

} // namespace

geodesy::Chain ChainFromOptions(const ParsedArguments &parsed, const site::ChainEnd &from,
                                const site::ChainEnd &to) {
    // Read outside the try block, so errors from parsing the option itself pass on without the
    // rewording below.
    const std::optional<geodesy::Shift> shift = ShiftFromOptions(parsed);
    try {
        return site::SiteChain(from, to, shift);
    } catch (const core::Error &e) {
        if (e.Kind() == core::ErrorKind::EllipsoidsDiffer) {
            // A site meets the chain at its plane: name it, for the
            // ellipsoid that differs is that plane's.
            std::string planes;
            // An end that is no site adds nothing; two sites add two parts, each starting with ";
            // ", which continue the message.
            for (const site::ChainEnd *end : {&from, &to}) {
                if (end->site) {
                    planes += "; " + site::ChainEndText(*end) + " lies on the plane " +
                              geodesy::ReferenceText(end->site->site.plane);
                }
            }
            throw core::Error("the conversion from " + site::ChainEndText(from) + " to " +
                              site::ChainEndText(to) +
                              " changes the ellipsoid and needs a datum shift: give --shift "
                              "7p:DX,DY,DZ,RX,RY,RZ,PPM, --shift 3p:DX,DY,DZ or --shift @NAME" +
                              planes);
        }
        if (e.Kind() == core::ErrorKind::StoredShiftDirection) {
            throw e.WithPrefix("--shift: ");
        }
        // Any other kind goes on as the same exception, unchanged.
        throw;
    }
}

std::string ConvertPointText(const geodesy::Chain &chain,
                             const std::vector<std::string> &coordinates,
                             geodesy::AngleFormat angles, bool &heightAssumed) {
    // These are views into the caller's strings, not copies. With two words the third view stays
    // empty, and words after the third are ignored.
    std::array<std::string_view, 3> texts;
    for (std::size_t i = 0; i < coordinates.size() && i < texts.size(); ++i) {
        texts[i] = coordinates[i];
    }
    // The same angle format serves for reading and for writing.
    const geodesy::PointConversion conversion =
        geodesy::ConvertPointTexts(chain, texts, angles, angles);
    if (const auto &problem = conversion.problem) {
        if (problem->Kind() == core::ErrorKind::MissingHeight) {
            throw *problem;
        }
        // A negative index means that no single coordinate is to blame. Index 1 with a Blh source
        // gives a message starting with "L: ".
        if (conversion.problemCoordinate >= 0) {
            throw core::Error(CoordinateName(chain.From(), static_cast<std::size_t>(
                                                               conversion.problemCoordinate)) +
                              ": " + problem->what());
        }
        throw core::Error("the point cannot be converted: " + std::string(problem->what()));
    }
    // Set only on success; when an error is thrown the caller's flag keeps its old value.
    heightAssumed = conversion.heightAssumed;
    std::string line;
    for (int i = 0; i < conversion.written; ++i) {
        if (i > 0) {
            line += ' ';
        }
        line += conversion.texts[static_cast<std::size_t>(i)];
    }
    line += '\n';
    return line;
}

} // namespace cli
