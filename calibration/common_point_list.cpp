/*
 * Keeps common points as parallel arrays of coordinates and names, words them for a log, and
 * checks what a user types to add or delete one. Points are known by their number from 1, which is
 * their index plus one, so a number holds only until an earlier point is removed.
 */
#include "common_point_list.h"

#include "messages.h"

#include "core/number_text.h"
#include "core/text_lines.h"

#include <cstddef>

namespace calibration {

// Number 0 or one past the end makes at() throw std::out_of_range, as it does in Name.
CommonPoint CommonPointList::Point(int number) const {
    const auto i = static_cast<std::size_t>(number - 1);
    return {SourceX.at(i), SourceY.at(i), TargetX.at(i), TargetY.at(i)};
}

const std::string &CommonPointList::Name(int number) const {
    return Names.at(static_cast<std::size_t>(number - 1));
}

// Falls back to the number when the name is empty or the index lies past the names, so it does not
// throw as Name does.
std::string CommonPointList::Label(int number) const {
    const auto i = static_cast<std::size_t>(number - 1);
    return i < Names.size() && !Names[i].empty() ? Names[i] : std::to_string(number);
}

void CommonPointList::Remove(int number) {
    if (number < 1 || number > PointCount()) {
        return;
    }
    const auto at = static_cast<std::ptrdiff_t>(number - 1);
    // The five arrays must lose the same index, or names and coordinates would shift against each
    // other. Later points move down by one number.
    SourceX.erase(SourceX.begin() + at);
    SourceY.erase(SourceY.begin() + at);
    TargetX.erase(TargetX.begin() + at);
    TargetY.erase(TargetY.begin() + at);
    Names.erase(Names.begin() + at);
}

std::string CommonPointBlock(const CommonPointList &list, int number) {
    const CommonPoint point = list.Point(number);
    std::string block = "\r\n第";
    block += std::to_string(number);
    block += "点";
    if (const std::string &name = list.Name(number); !name.empty()) {
        // The number stays: a point is deleted by it.
        block += "（" + name + "）";
    }
    block += "：\r\n　转前：(x, y)=( ";
    core::AppendCoordinate(block, point.sourceX);
    block += ", ";
    core::AppendCoordinate(block, point.sourceY);
    block += " )\r\n　转后：(X,Y)=( ";
    core::AppendCoordinate(block, point.targetX);
    block += ", ";
    core::AppendCoordinate(block, point.targetY);
    block += " )\r\n";
    return block;
}

std::string CommonPointLog(const CommonPointList &list) {
    std::string log;
    // The highest number comes first; an empty list gives an empty log.
    for (int number = list.PointCount(); number >= 1; --number) {
        log += CommonPointBlock(list, number);
    }
    return log;
}

std::optional<CommonPoint> ReadCommonPoint(std::string_view sourceX, std::string_view sourceY,
                                           std::string_view targetX, std::string_view targetY) {
    if (!core::IsNumber(sourceX) || !core::IsNumber(targetX) || !core::IsNumber(sourceY) ||
        !core::IsNumber(targetY)) {
        return std::nullopt;
    }
    CommonPoint point;
    // A text that passes the check above can still fail to convert; the caller then gets nothing,
    // not a half-filled point.
    if (!core::ToNumber(sourceX, point.sourceX) || !core::ToNumber(sourceY, point.sourceY) ||
        !core::ToNumber(targetX, point.targetX) || !core::ToNumber(targetY, point.targetY)) {
        return std::nullopt;
    }
    return point;
}

// Proposes the last point. An empty list gives "0", which ChoosePointToDelete answers with the
// no-such-point message.
std::string DeleteProposal(const CommonPointList &list) {
    return std::to_string(list.PointCount());
}

DeleteChoice ChoosePointToDelete(std::string_view text, int pointCount) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && core::IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Saturate: any number beyond the list is as good as PointCount() + 1.
    long long value = 0;
    // Tells "0", a number out of range, from a text without digits, since value is 0 in both.
    bool digits = false;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        // With 5 points, "12345" stops growing at 12, which is already too large. The remaining
        // digits are still consumed, so the text counts as a number and cannot overflow value.
        if (value <= pointCount) {
            value = value * 10 + (text[i] - '0');
        }
        digits = true;
        ++i;
    }
    while (i < n && core::IsBlank(text[i])) {
        ++i;
    }
    // Leftover characters, as in "2.5" or "3a", make the text no number; "-1" is a number but
    // names no point.
    if (!digits || i != n) {
        return {0, kNoValidPointNumberMessage};
    }
    if (negative || value < 1 || value > pointCount) {
        return {0, kNoSuchPointMessage};
    }
    return {static_cast<int>(value), {}};
}

} // namespace calibration
