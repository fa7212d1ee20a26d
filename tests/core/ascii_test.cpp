// ASCII helpers: letter case and the length of an ASCII run.
#include "core/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace core {
namespace {

TEST(Ascii, LetterCaseOfAsciiOnly) {
    EXPECT_EQ(LowerAscii(".PRN"), ".prn");
    EXPECT_EQ(LowerAscii("点名AB"), "点名ab");
    EXPECT_TRUE(EqualsIgnoringAsciiCase("M-N", "m-n"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase(".prn", ".prn "));
}

// A byte of 0x80 or above at every place of texts of 0 to 20 bytes, and the
// longest such texts with none: the word steps and the tail agree.
TEST(Ascii, PrefixLengthStopsAtTheFirstByteAbove0x7F) {
    for (std::size_t size = 0; size <= 20; ++size) {
        const std::string plain(size, 'a');
        EXPECT_EQ(AsciiPrefixLength(plain), size);
        for (std::size_t at = 0; at < size; ++at) {
            for (const char high : {'\x80', '\xff', '\xe7'}) {
                std::string text = plain;
                text[at] = high;
                if (at + 1 < size) {
                    text[at + 1] = '\x81'; // a later mark must not win
                }
                EXPECT_EQ(AsciiPrefixLength(text), at) << "size " << size << " at " << at;
            }
        }
    }
    EXPECT_EQ(AsciiPrefixLength(std::string("\x7f\x00 ~", 4)), 4u);
}

} // namespace
} // namespace core
