#include "geodetic_point.h"

#include "core/atomic_file.h"
#include "core/error.h"
#include "geodesy/geodetic_lines.h"
#include "geodesy/shift_file.h"

namespace cli {

namespace {

// How messages name coordinate @p index of a point in @p reference.
std::string CoordinateName(const geodesy::Reference &reference, std::size_t index) {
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

// The ellipsoid of a reference text saved with a shift, if it reads.
std::optional<geodesy::Ellipsoid> SavedEllipsoid(const std::string &text) {
    try {
        return geodesy::ParseReference(text).ellipsoid;
    } catch (const core::Error &) {
        return std::nullopt;
    }
}

// A set saved with its references converts from the first to the second:
// used between other ellipsoids, or the other way round, it would give
// wrong points without a word.
void CheckSavedDirection(const ParsedArguments &parsed, const geodesy::Reference &from,
                         const geodesy::Reference &to) {
    const std::optional<std::string> text = parsed.Value("--shift");
    const std::optional<std::string> path = parsed.Value("--params");
    if (!text || !text->starts_with('@') || !path) {
        return;
    }
    const std::optional<geodesy::StoredShift> stored =
        geodesy::FindShift(core::ReadWholeFile(*path), text->substr(1));
    if (!stored) {
        return;
    }
    const std::optional<geodesy::Ellipsoid> savedFrom = SavedEllipsoid(stored->from);
    const std::optional<geodesy::Ellipsoid> savedTo = SavedEllipsoid(stored->to);
    if (!savedFrom || !savedTo) {
        return; // saved without its references
    }
    if (savedFrom->SameShape(from.ellipsoid) && savedTo->SameShape(to.ellipsoid)) {
        return;
    }
    throw core::Error("--shift: the set '" + stored->name + "' converts from " + stored->from +
                      " to " + stored->to + ", not from the ellipsoid " +
                      geodesy::EllipsoidText(from.ellipsoid) + " to " +
                      geodesy::EllipsoidText(to.ellipsoid));
}

} // namespace

geodesy::Chain ChainFromOptions(const ParsedArguments &parsed, const geodesy::Reference &from,
                                const geodesy::Reference &to) {
    const std::optional<geodesy::Shift> shift = ShiftFromOptions(parsed);
    CheckSavedDirection(parsed, from, to);
    if (!shift && !from.ellipsoid.SameShape(to.ellipsoid)) {
        throw core::Error("the conversion from " + geodesy::ReferenceText(from) + " to " +
                          geodesy::ReferenceText(to) +
                          " changes the ellipsoid and needs a datum shift: give --shift "
                          "7p:DX,DY,DZ,RX,RY,RZ,PPM, --shift 3p:DX,DY,DZ or --shift @NAME");
    }
    return geodesy::Chain(from, to, shift);
}

std::string ConvertPointText(const geodesy::Chain &chain,
                             const std::vector<std::string> &coordinates,
                             geodesy::AngleFormat angles, bool &heightAssumed) {
    const geodesy::Reference &from = chain.From();
    const geodesy::Reference &to = chain.To();
    if (coordinates.size() == 2 && from.form == geodesy::Form::Xyz) {
        throw core::Error("geocentric coordinates need X, Y and Z");
    }
    geodesy::Coordinates point{0, 0, 0};
    for (std::size_t i = 0; i < coordinates.size(); ++i) {
        try {
            point[i] =
                geodesy::ReadCoordinateField(coordinates[i], from, static_cast<int>(i), angles);
        } catch (const core::Error &e) {
            throw core::Error(CoordinateName(from, i) + ": " + e.what());
        }
    }
    geodesy::Coordinates result{};
    try {
        result = chain.Convert(point);
    } catch (const core::Error &e) {
        throw core::Error("the point cannot be converted: " + std::string(e.what()));
    }
    heightAssumed = coordinates.size() == 2 && chain.UsesHeight();
    const std::size_t written = to.form == geodesy::Form::Xyz ? 3 : coordinates.size();
    std::string line;
    for (std::size_t i = 0; i < written; ++i) {
        if (i > 0) {
            line += ' ';
        }
        geodesy::AppendCoordinateField(line, result[i], to, static_cast<int>(i), angles);
    }
    line += '\n';
    return line;
}

} // namespace cli
