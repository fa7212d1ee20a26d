// Fuzz target: the common-points reader of tessaro-cli calibrate and the
// window's drop. Arbitrary text gives a list of finite points or an error
// that names a line; a list of two or more points solves or fails cleanly.
#include "calibration/common_point_text.h"
#include "calibration/parameter_solver.h"
#include "core/error.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    calibration::CommonPointList points;
    try {
        points = calibration::ReadCommonPointText(text);
    } catch (const core::Error &) {
        return 0;
    }
    for (int i = 0; i < points.PointCount(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!std::isfinite(points.SourceX[k]) || !std::isfinite(points.SourceY[k]) ||
            !std::isfinite(points.TargetX[k]) || !std::isfinite(points.TargetY[k])) {
            std::abort();
        }
    }
    try {
        const auto set =
            calibration::SolveParameterSet(points, calibration::PointOrientation::AsEntered);
        if (set && (!std::isfinite(set->a) || !std::isfinite(set->b) || !std::isfinite(set->c) ||
                    !std::isfinite(set->d))) {
            std::abort();
        }
    } catch (const core::Error &) {
    }
    return 0;
}
