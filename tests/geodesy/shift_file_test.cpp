// Datum shifts in the parameter file: written beside the four-parameter
// sets, every other line kept, read back; the four-parameter reader and
// writer leave them alone.
#include "geodesy/shift_file.h"

#include "calibration/parameter_file.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/parameter_store.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using geodesy::StoredShift;

// Each call returns a fresh set, so a test can spoil its copy without touching the others. It
// carries both non-numeric settings, pv and exact, and a name outside ASCII.
StoredShift Seven() {
    return {"城区", geodesy::ParseShift("7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2,pv,exact"),
            "cgcs2000:blh", "xa80:gk3:38"};
}

TEST(ShiftFile, NewSectionAtTheEndKeepsEverythingElse) {
    // The line ends are mixed on purpose: two lines end in a bare LF among CR LF ones.
    const std::string existing =
        "; parameters\r\n[54-80]\r\na=1\r\nb=2\r\nc=1\r\nd=0\n\n[other]\r\nkey=v\r\n";
    const std::string text = geodesy::UpdateShiftText(existing, Seven());
    // The old text must come back byte for byte, bare LFs included, while the new lines take CR
    // LF. Shifts are written with 6 decimals, rotations and ppm with 9.
    EXPECT_EQ(text, "; parameters\r\n[54-80]\r\na=1\r\nb=2\r\nc=1\r\nd=0\n\n[other]\r\nkey=v\r\n"
                    "[七参数 城区]\r\n"
                    "dx=-15.415000\r\ndy=126.372000\r\ndz=95.183000\r\n"
                    "rx=1.200000000\r\nry=-0.800000000\r\nrz=2.500000000\r\nppm=-3.200000000\r\n"
                    "convention=pv\r\nrotation=exact\r\nfrom=cgcs2000:blh\r\nto=xa80:gk3:38\r\n");
    const auto found = geodesy::FindShift(text, "城区");
    ASSERT_TRUE(found.has_value());
    // The shifts are compared through their text, which covers the parameters, convention and
    // rotation together.
    EXPECT_EQ(geodesy::ShiftText(found->shift), geodesy::ShiftText(Seven().shift));
    EXPECT_EQ(found->from, "cgcs2000:blh");
    EXPECT_EQ(found->to, "xa80:gk3:38");
    // A name that is not there gives an empty result, not an error.
    EXPECT_FALSE(geodesy::FindShift(text, "郊区").has_value());
}

// Every line of the file used to be ended with CR LF when a set was saved
// into it.
TEST(ShiftFile, SavingKeepsTheLineEndsOfTheFile) {
    const StoredShift three{"K", geodesy::ParseShift("3p:1,2,3"), "cgcs2000:xyz", "xa80:xyz"};
    struct Row {
        const char *name;
        std::string existing;
        std::string saved;
    };
    // The bar stands for a line end, so one list of keys serves each style.
    const std::string keys = "dx=1.000000|dy=2.000000|dz=3.000000|from=cgcs2000:xyz|to=xa80:xyz|";
    auto ended = [](std::string text, const std::string &end) {
        for (std::size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at)) {
            text.replace(at, 1, end);
            // Going on after the inserted text keeps the search from scanning it again.
            at += end.size();
        }
        return text;
    };
    // An unfinished last line, as in the cr row, gets its end before the new header. The section
    // "k" is found for "K" and rewritten where it stands: its header takes the new kind and
    // spelling, rx and ppm go, and from and to come in before the closing comment. A byte order
    // mark stays the first thing in the file.
    const Row rows[] = {
        {"lf", "; my notes\n[other]\nkey=value\n",
         "; my notes\n[other]\nkey=value\n[三参数 K]\n" + ended(keys, "\n")},
        {"cr", "; my notes\r[other]\rkey=value",
         "; my notes\r[other]\rkey=value\r[三参数 K]\r" + ended(keys, "\r")},
        {"rewritten_in_place_lf", "[七参数 k]\ndx=0\nrx=1\nppm=2\n; end\n",
         "[三参数 K]\ndx=1.000000\ndy=2.000000\ndz=3.000000\nfrom=cgcs2000:xyz\nto=xa80:xyz\n"
         "; end\n"},
        {"byte_order_mark", "\xEF\xBB\xBF[a]\n",
         "\xEF\xBB\xBF[a]\n[三参数 K]\n" + ended(keys, "\n")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(geodesy::UpdateShiftText(row.existing, three), row.saved);
    }
}

TEST(ShiftFile, ExistingSectionRewrittenInPlace) {
    // The section mixes its own keys with a comment, a foreign key and a loosely written "DY = 2",
    // to show what is replaced and what stays.
    const std::string existing = "[三参数 城区]\r\n"
                                 "; measured 2019\r\n"
                                 "dx=1\r\n"
                                 "note=keep me\r\n"
                                 "DY = 2\r\n"
                                 "dz=3\r\n"
                                 "\r\n"
                                 "[54-80]\r\na=1\r\n";
    const std::string text = geodesy::UpdateShiftText(existing, Seven());
    // Known keys are rewritten on their own lines, so the comment and note keep their places. Keys
    // the section lacked follow its last key, ahead of the blank line that separates it from the
    // next section.
    EXPECT_EQ(text, "[七参数 城区]\r\n"
                    "; measured 2019\r\n"
                    "dx=-15.415000\r\n"
                    "note=keep me\r\n"
                    "dy=126.372000\r\n"
                    "dz=95.183000\r\n"
                    "rx=1.200000000\r\nry=-0.800000000\r\nrz=2.500000000\r\nppm=-3.200000000\r\n"
                    "convention=pv\r\nrotation=exact\r\nfrom=cgcs2000:blh\r\nto=xa80:gk3:38\r\n"
                    "\r\n"
                    "[54-80]\r\na=1\r\n");
    // Back to three parameters: the keys it lacks go.
    StoredShift three{"城区", geodesy::ParseShift("3p:1,2,3"), "", ""};
    const std::string again = geodesy::UpdateShiftText(text, three);
    // The reference keys stay with empty values, unlike the rotation keys, which are removed.
    EXPECT_EQ(again, "[三参数 城区]\r\n"
                     "; measured 2019\r\n"
                     "dx=1.000000\r\n"
                     "note=keep me\r\n"
                     "dy=2.000000\r\n"
                     "dz=3.000000\r\n"
                     "from=\r\nto=\r\n"
                     "\r\n"
                     "[54-80]\r\na=1\r\n");
    // Saving is a fixed point.
    EXPECT_EQ(geodesy::UpdateShiftText(again, three), again);
}

TEST(ShiftFile, BadSectionsAndNamesAreReported) {
    // The header promises seven parameters but only three are present; that is an error, not a
    // three-parameter set.
    EXPECT_THROW(geodesy::FindShift("[七参数 A]\r\ndx=1\r\ndy=2\r\ndz=3\r\n", "A"), core::Error);
    // Asking for "a" also shows that the section "A" was matched: an unmatched name would return
    // empty and throw nothing.
    EXPECT_THROW(geodesy::FindShift("[三参数 A]\r\ndx=1\r\ndy=x\r\ndz=3\r\n", "a"), core::Error);
    StoredShift bad = Seven();
    // A closing bracket in the name would end the section header early when the file is read back.
    bad.name = "a]b";
    EXPECT_THROW(geodesy::UpdateShiftText("", bad), core::Error);
    bad.name = "";
    EXPECT_THROW(geodesy::UpdateShiftText("", bad), core::Error);
    // The length is given because a string built from the literal alone would stop at the NUL and
    // pass just "a".
    EXPECT_THROW(geodesy::UpdateShiftText(std::string("a\0b", 3), Seven()), core::Error);
}

TEST(ShiftFile, FourParameterFileAndShiftsLiveTogether) {
    const testing_support::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // The file name lies outside ASCII, so both writers and both readers must handle such a path.
    const std::string path = folder.PathOf("参数.ini");
    core::ParameterStore store;
    // The order matters: the four-parameter sets are written first, the shift is added to that
    // file, and the second save must then carry the shift through.
    calibration::SaveParameterFile(path, store);
    geodesy::SaveShift(path, Seven());
    store.Set(core::Slot::MN, {1, 2, 3, 4});
    calibration::SaveParameterFile(path, store); // keeps the shift section
    core::ParameterStore loaded;
    // The count stays at 16 with the shift section in the file, so that section is not taken for a
    // four-parameter set.
    EXPECT_EQ(calibration::LoadParameterFile(path, loaded).replaced, 16);
    EXPECT_EQ(loaded.Get(core::Slot::MN).d, 4);
    const geodesy::ShiftLookup lookup = geodesy::ShiftLookupFromFile(path);
    const geodesy::Shift shift = geodesy::ParseShift("@城区", lookup);
    EXPECT_EQ(geodesy::ShiftText(shift), geodesy::ShiftText(Seven().shift));
    // The other way round, the four-parameter sections are not listed as shifts.
    EXPECT_EQ(geodesy::LoadShifts(core::ReadWholeFile(path)).size(), 1U);
}

// A saved set is taken as it was saved, even where a shift text would now
// be refused (a small-angle rotation beyond 1000″, a scale beyond 10⁴ ppm):
// no parameter file stops loading.
TEST(ShiftFile, SetsBeyondTheTextLimitsStillLoad) {
    // The section also lacks the rotation, from and to keys, so their absence must not stop it
    // loading either.
    const std::string text = "[七参数 旧]\r\ndx=1\r\ndy=2\r\ndz=3\r\nrx=5000\r\nry=0\r\nrz=0\r\n"
                             "ppm=20000\r\nconvention=cf\r\n";
    // The same values given as a text are refused: 5000″ is over 1000″ and 20000 ppm over 10000.
    EXPECT_THROW(geodesy::ParseShift("7p:1,2,3,5000,0,0,20000"), core::Error);
    const geodesy::ShiftLookup lookup = geodesy::ShiftLookupFromSets(geodesy::LoadShifts(text));
    const geodesy::Shift shift = geodesy::ParseShift("@旧", lookup);
    // The stored values arrive unchanged, not cut down to the limits.
    EXPECT_EQ(shift.rx, 5000);
    EXPECT_EQ(shift.ppm, 20000);
}

} // namespace
