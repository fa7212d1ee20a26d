#pragma once

#include "core/real.h"

#include <vector>

namespace calibration {

/// The common points of a calibration: points known both before conversion
/// (source x, y) and after it (target X, Y). A point's number is its
/// position, counted from 1, so numbers stay contiguous and move down when an
/// earlier point is deleted. One list exists for the whole run.
class CommonPointList {
public:
    /// Number of points; 0 when empty.
    int PointCount() const { return static_cast<int>(SourceX.size()); }

    /// Appends a point; it gets the number PointCount().
    void Add(core::Real sourceX, core::Real sourceY, core::Real targetX, core::Real targetY) {
        SourceX.push_back(sourceX);
        SourceY.push_back(sourceY);
        TargetX.push_back(targetX);
        TargetY.push_back(targetY);
    }

    /// Empties the list.
    void Clear() {
        SourceX.clear();
        SourceY.clear();
        TargetX.clear();
        TargetY.clear();
    }

    // Element i belongs to point number i + 1; the four always have
    // PointCount() elements.
    std::vector<core::Real> SourceX;
    std::vector<core::Real> SourceY;
    std::vector<core::Real> TargetX;
    std::vector<core::Real> TargetY;
};

} // namespace calibration
