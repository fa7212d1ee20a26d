#pragma once

#include "real.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

/// The text of a coordinate or distance: the pattern "0.0000".
///
///  1. The value is reduced to 18 significant decimal digits, rounding to
///     nearest (an exact tie, which only a value with 19 significant digits
///     can be, goes to the even digit).
///  2. That decimal is rounded to four places, halves away from zero.
///  3. A minus sign when the value is negative and the result is not zero;
///     the integer part without leading zeros or grouping ("0" when zero);
///     a point; exactly four decimals.
///
/// Everything that rounds to zero, negative zero included, is "0.0000".
/// Examples: 0.00005 -> "0.0001", -0.00005 -> "-0.0001", -0.00004 -> "0.0000",
/// 0.03125 -> "0.0313", 1234567.891 -> "1234567.8910".
///
/// The result is exact (it is what the two decimal roundings of the exact
/// binary value give) for every finite value. From 10^18 on, where the 18
/// digits no longer reach the decimals, the integer part is the 18
/// significant digits followed by zeros and the decimals are "0000"
/// (1e20 -> "100000000000000000000.0000"). The text never depends on the
/// process locale.
///
/// One computation behind three doors (this, AppendCoordinate and
/// WriteCoordinate): a fast form in integer arithmetic on the bits of the
/// value, for magnitudes from 2^-15 to 2^36 not close to a half of the
/// fourth decimal (all but about 1 in 100,000 coordinates), and the plain
/// form beside it for every other value (number_text_detail::AppendCoordinatePlain).
///
/// @param[in] value a finite value
/// @return the text
/// @throws Error "Invalid floating point operation" for NaN or an infinity
std::string FormatCoordinate(Real value);

/// Room WriteCoordinate needs where it writes.
inline constexpr std::size_t kCoordinateBufferChars = 32;

/// Writes FormatCoordinate(value) at @p out, which has room for
/// kCoordinateBufferChars characters, and returns the end of the text
/// (at most 25 characters). For a value this short form does not cover
/// (NaN, the infinities and magnitudes from 10^18 on after the rounding to
/// 18 digits) it writes nothing and returns nullptr: AppendCoordinate then
/// writes or refuses the value. The value's bits are read where it lies: a
/// value stored a while before (several at once) is read without waiting
/// for its store.
inline char *WriteCoordinate(char *out, const Real &value) noexcept;

/// The same for a double (the text of the value as Real, which holds every
/// double exactly), read from the double's own bits.
inline char *WriteCoordinate(char *out, double value) noexcept;

/// Room WriteWholeNumber needs where it writes.
inline constexpr std::size_t kWholeNumberBufferChars = 24;

/// Writes @p number in decimal ("-" for a negative one, no leading zeros) at
/// @p out, which has room for kWholeNumberBufferChars characters, and
/// returns the end: the point numbers of written records. Below 10^8 eight
/// digits at a time.
inline char *WriteWholeNumber(char *out, std::int64_t number) noexcept;

/// Appends FormatCoordinate(value) to @p out, without a temporary string.
/// @throws Error as FormatCoordinate
void AppendCoordinate(std::string &out, Real value);

/// The same for a double (the text of the value as Real, which holds every
/// double exactly), read from the double's own bits.
/// @throws Error as FormatCoordinate
inline void AppendCoordinate(std::string &out, double value);

/// True when the whole of @p text is a number written with the point:
/// leading blanks (U+0020 only), an optional "+" or "-", digits with at most
/// one "." (digits may be missing on either side, but not both the digits
/// and the point), then optionally "E" or "e", an optional sign and at least
/// one digit. Nothing may follow, not even a blank. The value is not computed,
/// so a number out of range is still a number here.
///
/// Accepted: "12.5", " 12.5", "+3", "-0.5", ".5", "5.", ".", "1E-3", "1e400000".
/// Refused: "", " ", "+", "12.5 ", "1e", "1.2.3", "1,5", "e5", "1 000", "\t1".
bool IsNumber(std::string_view text);

/// Converts @p text to the nearest Real, correctly rounded to the last bit.
/// The short form of ReadShortNumber is read eight bytes at a time; every
/// other text by the plain reader beside it (number_text_detail::ToNumberPlain).
///
/// Grammar: leading blanks, an optional sign, digits with at most one "."
/// (digits may be missing on either side, but not both the digits and the
/// point), optionally "E" or "e" with an optional sign and digits (none
/// needed), then trailing blanks; nothing else. The separator is always the
/// point, whatever the process locale. A value that overflows the Real range
/// (above about 1.19e4932 in magnitude) is no number; one that underflows is
/// the nearest subnormal or zero.
///
/// Accepted: "12.5", "12.5 ", " -7", "1e" (1), "." (0), "-0" (negative zero),
/// "2570000.1234", "1e-4950". Refused: "", " ", "+", "1,5", "12a", "1e4933", "e5".
///
/// @param[in] text the text
/// @param[out] value the number; left exactly as it was when the text is refused
/// @return whether the text is a number
bool ToNumber(std::string_view text, Real &value);

/// The common form of a number, read in place by the readers of records:
/// at @p p an optional sign and fewer than eight digits, then optionally a
/// point and fewer than eight digits (not all the digits missing). When the
/// bytes there start with this form, writes the number to @p value and
/// returns its end, the first byte after the digits; @p value is then what
/// ToNumber gives for the bytes from @p p to that end. Otherwise returns
/// nullptr and leaves @p value alone. The caller checks what follows the
/// number (a digit or a point there means the text is longer than this form).
///
/// @param[in] p where the number starts, between @p begin and @p end
/// @param[in] begin, end the bytes that may be read (a whole line, say)
/// @param[out] value the number
inline const char *ReadShortNumber(const char *p, const char *begin, const char *end,
                                   Real &value) noexcept;

/// Reads the whole of @p text as a plain decimal to the nearest double: an
/// optional sign, digits, optionally a point and digits (not all the digits
/// missing), nothing else, at most 19 digits in all. Where the digits as a
/// whole number are at most 2^53, both that number and the power of ten (at
/// most 10^19) are exact doubles, and one division gives the correctly
/// rounded value (what std::from_chars gives). For any other text returns
/// false and leaves @p value alone.
///
/// Accepted: "38.542409357", "-0.5", "+3", ".5", "5.". Refused: "", ".",
/// "1e3", " 1", "1 ", "12345678901234567890" (20 digits), "9007199254740993"
/// (above 2^53).
inline bool ReadShortDecimal(std::string_view text, double &value) noexcept;

/// The shortest text ToNumber reads back to exactly @p value, bit for bit:
/// what std::to_chars writes for a long double without a format (fixed or
/// scientific, whichever is shorter; "1e-05", "-2531700.125", "-0"). For
/// parameters saved in a file and read back unchanged.
/// @throws Error "Invalid floating point operation" for NaN or an infinity
std::string ExactNumberText(Real value);

/// The text a coordinate field shows for @p text: the number read with
/// ToNumber, rounded to the nearest double, written with FormatCoordinate.
/// The round trip through double is what makes 2.00005 become "2.0000" and
/// 1.00005 become "1.0001".
///
/// @param[in] text the text typed
/// @param[out] normalised the normalised text, or empty when @p text is no number
/// @return whether @p text is a number
/// @throws Error "Floating point overflow" for a number beyond the double range
bool NormalizeNumberText(std::string_view text, std::string &normalised);

} // namespace core

#include "number_text_inline.h"
