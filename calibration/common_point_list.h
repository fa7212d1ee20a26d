#pragma once

#include "core/real.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calibration {

/// One common point: known before conversion (source x, y) and after it
/// (target X, Y). Metres; x and X are northings, y and Y eastings.
struct CommonPoint {
    core::Real sourceX = 0;
    core::Real sourceY = 0;
    core::Real targetX = 0;
    core::Real targetY = 0;

    friend bool operator==(const CommonPoint &, const CommonPoint &) = default;
};

/// The common points of a calibration: points known both before conversion
/// (source x, y) and after it (target X, Y). A point's number is its
/// position, counted from 1, so numbers stay contiguous and move down when an
/// earlier point is deleted. One list exists for the whole run.
class CommonPointList {
public:
    /// Number of points; 0 when empty.
    int PointCount() const { return static_cast<int>(SourceX.size()); }

    /// Appends a point; it gets the number PointCount().
    void Add(core::Real sourceX, core::Real sourceY, core::Real targetX, core::Real targetY,
             std::string name = {}) {
        SourceX.push_back(sourceX);
        SourceY.push_back(sourceY);
        TargetX.push_back(targetX);
        TargetY.push_back(targetY);
        Names.push_back(std::move(name));
    }

    /// Appends @p point; it gets the number PointCount(). @p name is the
    /// name a points file gives it ("P3", "GP07"); a typed point has none
    /// and is known by its number.
    void Add(const CommonPoint &point, std::string name = {}) {
        Add(point.sourceX, point.sourceY, point.targetX, point.targetY, std::move(name));
    }

    /// How the point with the number @p number is shown in the log and the
    /// report: its name when it has one, else its number ("P3", "2").
    std::string Label(int number) const;

    /// The point with the number @p number (1 to PointCount()).
    CommonPoint Point(int number) const;

    /// The name of the point with the number @p number; empty when it has none.
    const std::string &Name(int number) const;

    /// Removes the point with the number @p number (1 to PointCount()); the
    /// points after it move down by one number. A number outside the list
    /// changes nothing.
    void Remove(int number);

    /// Empties the list.
    void Clear() {
        SourceX.clear();
        SourceY.clear();
        TargetX.clear();
        TargetY.clear();
        Names.clear();
    }

    // Element i belongs to point number i + 1; the five always have
    // PointCount() elements. A name is empty for a typed point.
    std::vector<core::Real> SourceX;
    std::vector<core::Real> SourceY;
    std::vector<core::Real> TargetX;
    std::vector<core::Real> TargetY;
    std::vector<std::string> Names;
};

/// The block with which point @p number stands in the common-point log: four
/// lines, each ended by CR LF,
///
///     (empty)
///     第k点：          (a point with a name: 第k点（NAME）：)
///     　转前：(x, y)=( x, y )
///     　转后：(X,Y)=( X, Y )
///
/// where k is the number, the lines 3 and 4 begin with a full-width space
/// (U+3000), "：" is the full-width colon, and every coordinate is written
/// with core::FormatCoordinate ("0.0000").
///
/// @param[in] list the list
/// @param[in] number 1 to list.PointCount()
std::string CommonPointBlock(const CommonPointList &list, int number);

/// The text of the common-point log: the blocks of the points PointCount(),
/// PointCount() − 1, … 1, newest first. An empty list gives an empty text.
/// After an add the new log is CommonPointBlock(list, PointCount()) followed
/// by the old one, so a caller may prepend instead of rebuilding.
std::string CommonPointLog(const CommonPointList &list);

/// The point typed into the four fields of point A, or nothing when it can't
/// be added. Each text must pass core::IsNumber (so the empty text, "12a",
/// "12.5 " are refused) and then convert with core::ToNumber; a text that is
/// a number by its form but out of range ("1e5000") is refused too, rather
/// than added with a made-up value. On nothing the window shows
/// ui::texts::kAddPointMessage and changes nothing.
///
/// @param[in] sourceX text of "点A_x"
/// @param[in] sourceY text of "点A_y"
/// @param[in] targetX text of "点A_X"
/// @param[in] targetY text of "点A_Y"
std::optional<CommonPoint> ReadCommonPoint(std::string_view sourceX, std::string_view sourceY,
                                           std::string_view targetX, std::string_view targetY);

/// The text proposed in the delete input box: the newest point's number.
std::string DeleteProposal(const CommonPointList &list);

/// What the delete input box asked for: a point number to remove, or the
/// message to show instead.
struct DeleteChoice {
    int number = 0;           ///< 1 to PointCount() when message is empty
    std::string_view message; ///< empty, kNoValidPointNumberMessage or kNoSuchPointMessage

    bool Ok() const { return message.empty(); }
};

/// Reads the text entered in the delete input box.
///
/// A whole number is optional blanks (spaces or tabs), an optional "+" or
/// "-", decimal digits, optional blanks; nothing else. Accepted: "3", " 3 ",
/// "+3", "007". Refused with kNoValidPointNumberMessage: "", "abc", "3.0",
/// "1e1", "3 4", "0x3". A whole number outside 1 to @p pointCount (0,
/// negative ones, PointCount() + 1, numbers of any length) gives
/// kNoSuchPointMessage.
///
/// @param[in] text the text of the input box
/// @param[in] pointCount the current PointCount()
DeleteChoice ChoosePointToDelete(std::string_view text, int pointCount);

} // namespace calibration
