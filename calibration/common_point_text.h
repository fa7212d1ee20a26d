#pragma once

#include "common_point_list.h"

#include <string_view>

namespace calibration {

/// Reads common points from text, one point per line that is neither blank
/// nor a "#" comment (its first character after any blanks a "#"):
///
///     x y X Y
///     name x y X Y
///
/// x y in the source system, X Y in the target system (northing first,
/// metres); the fields are separated by any run of commas, blanks and tabs,
/// so "1,2,3,4", "1 2\t3 4" and "P1, 1, 2, 3, 4" all read. Line ends may be
/// LF, CR LF or CR; a UTF-8 byte-order mark at the start is skipped. Each
/// coordinate must pass core::IsNumber and core::ToNumber (the point as the
/// decimal separator; "1,5" is two fields). As in the geodetic files, the
/// first line of the text that is neither blank nor a comment, and only it,
/// is a header and skipped when none
/// of its coordinate fields reads as a number ("点名,x,y,X,Y"; the last four
/// fields of a line of four or five, else every field). A first line with
/// a number among them ("P1,1,2,3,x") is a point, read or refused.
///
/// @param[in] text the text
/// @return the points in the order of the lines, each with its name when
///         the line gives one
/// @throws core::Error "line N: ..." for the first line that does not read:
///         not four or five fields, or a coordinate that is no number or
///         out of range
CommonPointList ReadCommonPointText(std::string_view text);

} // namespace calibration
