/*
 * Checks how sixteen parameter values, four sets of a, b, c and d, travel between a ParameterStore
 * and the text of a parameter file. The tests on plain strings come first: formatting a number,
 * building a new text, updating an existing one and loading. The TempFolder tests then save and
 * load real files and look at the folder afterwards. Failing calls must throw a core::Error and
 * leave the file, the folder or the store as it was. Texts are compared byte for byte, so line
 * ends count everywhere.
 */
#include "calibration/parameter_file.h"

#include "core/atomic_file.h"
#include "core/error.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace calibration {
namespace {

namespace fs = std::filesystem;
using core::ParameterField;
using core::ParameterStore;
using core::Real;
using core::Slot;

// The build has to define TESSARO_CALIBRATION_DATA_DIR. The fixtures are compared byte for byte
// and defaults.pcs has CR LF ends, so a tool that converts line ends in the data folder breaks
// these tests.
std::string Fixture(const std::string &name) {
    return core::ReadWholeFile(std::string(TESSARO_CALIBRATION_DATA_DIR) + "/" + name);
}

// The bytes of a literal that may hold NUL bytes.
template <std::size_t N> std::string Bytes(const char (&literal)[N]) {
    // N counts the terminating NUL of the literal, so N - 1 drops that one and keeps those inside.
    // Building a string from the bare pointer would stop at the first NUL: of the 12 bytes in the
    // "binary" row further down, 10 would be left.
    return std::string(literal, N - 1);
}

using testing_support::Names;

// A fresh folder for one test, removed with everything in it afterwards.
class TempFolder : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a
        // folder that was not created.
        ASSERT_TRUE(m_scratch.Ok());
        m_folder = m_scratch.Path();
    }

    // gtest builds a new fixture object for each test, so no test sees files left by another.
    testing_support::ScratchFolder m_scratch;
    fs::path m_folder;
};

TEST(FormatParameter, WritesFifteenSignificantDigits) {
    struct Row {
        const char *name;
        Real value;
        const char *text;
    };
    // Rounding to 15 digits comes before the choice of notation: 999999999999999.9 becomes 1E15
    // and is therefore written in scientific form. Fixed notation still holds for 0.0001 and for
    // 999999999999999, while 0.00001 and 1e15 are scientific. For ties, 1000000000000005 lies
    // halfway between two 15-digit values and goes to the even last digit 0, and 1000000000000015
    // goes up to the even 2. The L suffixes are needed, since 1e-4000 as a double literal would be
    // zero.
    const Row rows[] = {
        {"zero", 0, "0"},
        {"negative_zero", -0.0L, "0"},
        {"one", 1, "1"},
        {"minus_one", -1, "-1"},
        {"two_and_a_half", 2.5L, "2.5"},
        {"hundred", 100, "100"},
        {"ten_thousandth_fixed", 0.0001L, "0.0001"},
        {"hundred_thousandth_scientific", 0.00001L, "1E-5"},
        {"millionth", 0.000001L, "1E-6"},
        {"small_fixed_digits", 0.00012345L, "0.00012345"},
        {"largest_15_digit_integer", 999999999999999.0L, "999999999999999"},
        {"ten_to_the_14", 1e14L, "100000000000000"},
        {"ten_to_the_15", 1e15L, "1E15"},
        {"sixteen_digits", 1234567890123456.0L, "1.23456789012346E15"},
        {"rounds_up_to_a_power_of_ten", 0.99999999999999999L, "1"},
        {"rounds_into_scientific", 999999999999999.9L, "1E15"},
        {"tie_goes_to_even_down", 1000000000000005.0L, "1E15"},
        {"tie_goes_to_even_up", 1000000000000015.0L, "1.00000000000002E15"},
        {"default_54_80_a", -58.3699999984192L, "-58.3699999984192"},
        {"default_54_80_c", 0.999999999999999L, "0.999999999999999"},
        {"default_54_80_d", 1.84869667424633E-16L, "1.84869667424633E-16"},
        {"default_54_CJ_d", 0.00489015739401732L, "0.00489015739401732"},
        {"coordinate", 2570000.12345678L, "2570000.12345678"},
        {"third", 1.0L / 3, "0.333333333333333"},
        {"negative_scientific", -1.5e300L, "-1.5E300"},
        {"tiny", 1e-4000L, "1E-4000"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FormatParameter(row.value), row.text);
    }
    // Infinity and NaN are refused rather than written, because the loader counts inf and NaN as
    // unreadable values and could not take them back.
    EXPECT_THROW(FormatParameter(std::numeric_limits<Real>::infinity()), core::Error);
    EXPECT_THROW(FormatParameter(std::numeric_limits<Real>::quiet_NaN()), core::Error);
}

TEST(NewParameterFileText, FromTheDefaultsIsTheTwentyLineFile) {
    const std::string text = NewParameterFileText(ParameterStore());
    EXPECT_EQ(text, Fixture("defaults.pcs"));
    std::size_t lines = 0;
    // Counts the CR LF pairs, going on two bytes after each hit. Four sections of one header and
    // four keys make 4 × 5 = 20 lines.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 20u);
}

// @p text without any @p byte: LF ends of CR LF lines without CR, CR ends
// without LF.
std::string Without(const std::string &text, char byte) {
    std::string out;
    for (const char c : text) {
        if (c != byte) {
            out += c;
        }
    }
    return out;
}

// Fits the generated section texts because they use CR LF throughout; a lone CR in the argument
// would vanish and join two lines.
std::string LfEnds(const std::string &text) {
    return Without(text, '\r');
}

std::string CrEnds(const std::string &text) {
    return Without(text, '\n');
}

TEST(UpdateParameterFileText, KeepsEverythingButTheSixteenValues) {
    ParameterStore store;
    // The same values and the same pair of fixtures are used again by
    // SavingIntoAnExistingFileKeepsItsOtherContent, there through a real file, so a change to
    // existing.ini or existing_saved.ini touches both tests.
    store.Set(Slot::MN, {1.5L, -2.25L, 1, 0.000001L});
    EXPECT_EQ(UpdateParameterFileText(Fixture("existing.ini"), store),
              Fixture("existing_saved.ini"));
}

TEST(UpdateParameterFileText, HandlesTheFinerPointsOfTheForm) {
    ParameterStore store;
    store.Set(Slot::S54_80, {1, 2, 3, 4});
    // Sections that a text lacks are appended at its end in this order. Most rows hold [54-80]
    // alone, so their expected text ends with these three sections, here with CR LF ends.
    const std::string rest = ParameterSectionText(Slot::S54_CJ, store.Get(Slot::S54_CJ)) +
                             ParameterSectionText(Slot::S80_CJ, store.Get(Slot::S80_CJ)) +
                             ParameterSectionText(Slot::MN, store.Get(Slot::MN));
    struct Row {
        const char *name;
        std::string existing;
        std::string updated;
    };
    // Keys that are present are rewritten in place, and missing ones follow the last key of the
    // section in the order a to d: a section holding just d=9 becomes d=4, a=1, b=2, c=3. A last
    // line without an end gets one before anything is added. In the mixed row the first line ends
    // in LF, so the added lines do too, while a=1 keeps the CR LF of the line it replaces. Of a
    // repeated section or key, the first one is updated.
    const Row rows[] = {
        {"empty_file", "", NewParameterFileText(store)},
        {"byte_order_mark_kept", "\xEF\xBB\xBF[54-80]\r\n",
         "\xEF\xBB\xBF[54-80]\r\na=1\r\nb=2\r\nc=3\r\nd=4\r\n" + rest},
        // Kept lines keep their ends, added ones take the first line's (every
        // line used to be re-ended with CR LF).
        {"missing_line_end_and_lf", "; note\n[54-80]\nd=9",
         "; note\n[54-80]\nd=4\na=1\nb=2\nc=3\n" + LfEnds(rest)},
        {"mixed_line_ends_kept", "; a\n;b\r\n[54-80]\ra=0\r\n[Other]\nx=1",
         "; a\n;b\r\n[54-80]\ra=1\r\nb=2\nc=3\nd=4\n[Other]\nx=1\n" + LfEnds(rest)},
        {"keys_added_before_trailing_blank_and_comment", "[54-80]\r\nb=0\r\n\r\n; next\r\n",
         "[54-80]\r\nb=2\r\na=1\r\nc=3\r\nd=4\r\n\r\n; next\r\n" + rest},
        {"repeated_section_left_alone", "[54-80]\r\na=0\r\n[54-80]\r\na=0\r\n",
         "[54-80]\r\na=1\r\nb=2\r\nc=3\r\nd=4\r\n[54-80]\r\na=0\r\n" + rest},
        {"repeated_key_left_alone", "[54-80]\r\na=0\r\nA=0\r\n",
         "[54-80]\r\na=1\r\nA=0\r\nb=2\r\nc=3\r\nd=4\r\n" + rest},
        {"cr_only_line_ends", "[x]\ry=1\r", "[x]\ry=1\r" + CrEnds(NewParameterFileText(store))},
    };
    // Each update starts from the same store, so the rows differ in the existing text alone.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(UpdateParameterFileText(row.existing, store), row.updated);
    }
    // A NUL byte (a UTF-16 file, say) is no text whose lines could be kept;
    // such a file used to be replaced whole.
    EXPECT_THROW(UpdateParameterFileText(Bytes("PK\x03\x04\0\x01[54-80]\n"), store), core::Error);
}

// Loading: which values a text replaces in a store of defaults.
TEST(LoadParameterText, ReadsWhatItCanAndKeepsTheRest) {
    // One value that is expected to differ from the defaults after the load.
    struct Change {
        Slot slot;
        ParameterField field;
        Real value;
    };
    struct Row {
        const char *name;
        std::string text;
        std::vector<Change> changes;
    };
    // The first line of a key counts even when it does not read: a=x followed by a=2 leaves a at
    // its default. The comma in b=1,5 makes the whole value unreadable instead of cutting it to 1.
    // In the binary row a NUL after a good a=3 means that nothing is taken, but unlike
    // UpdateParameterFileText the load does not throw.
    const Row rows[] = {
        {"lower_case_section", "[m-n]\r\nc=2.5\r\n", {{Slot::MN, ParameterField::C, 2.5L}}},
        {"blanks_and_case",
         " [ 54-cj ] \n  A  =  1.5  \n",
         {{Slot::S54_CJ, ParameterField::A, 1.5L}}},
        {"tabs", "[M-N]\n\tb\t=\t6\t\n", {{Slot::MN, ParameterField::B, 6}}},
        {"byte_order_mark", "\xEF\xBB\xBF[M-N]\r\na=3\r\n", {{Slot::MN, ParameterField::A, 3}}},
        {"comments", "; [M-N]\n# a=9\n[M-N]\n;a=8\na=7\n", {{Slot::MN, ParameterField::A, 7}}},
        {"header_comment", "[M-N] ; custom pair\na=5\n", {{Slot::MN, ParameterField::A, 5}}},
        {"cr_only", "[M-N]\ra=5\r", {{Slot::MN, ParameterField::A, 5}}},
        {"exponent", "[80-CJ]\nd=1.5e-3\n", {{Slot::S80_CJ, ParameterField::D, 0.0015L}}},
        {"no_numbers_keep_their_value",
         "[M-N]\na=abc\nb=1,5\nc=\nd=4\n[54-80]\na=1e5000\n",
         {{Slot::MN, ParameterField::D, 4}}},
        {"first_section_counts",
         "[M-N]\na=1\n[M-N]\na=2\nb=3\n",
         {{Slot::MN, ParameterField::A, 1}}},
        {"first_key_counts", "[M-N]\na=x\na=2\n", {}},
        {"keys_outside_the_sections", "a=5\n[Other]\nb=6\n", {}},
        {"other_file", "Hello\r\nworld\r\n", {}},
        {"binary", Bytes("[M-N]\na=3\n\0\x01"), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ParameterStore store;
        // Starts from the defaults and gets just the listed changes, so comparing whole stores
        // also catches a value that was changed but should not have been.
        ParameterStore expected;
        for (const Change &change : row.changes) {
            expected.SetValue(change.slot, change.field, change.value);
        }
        // The load itself happens inside this check, so it has to stay ahead of the comparison of
        // the stores.
        EXPECT_EQ(LoadParameterText(row.text, store).replaced,
                  static_cast<int>(row.changes.size()));
        EXPECT_EQ(store, expected);
    }
}

// A key that stands in the file but holds no number used to be skipped
// without a word: a decimal comma left the built-in value in place.
TEST(LoadParameterText, ListsTheKeysWhoseValuesDoNotRead) {
    struct Row {
        const char *name;
        std::string text;
        // Section, key and value stand as the file spells them, without the blanks around them: "
        // [ m-n ] " with "  B  =  abc  " is listed as m-n, B, abc.
        std::vector<UnreadableValue> unreadable;
        // Counts the values taken from the text. A key that is missing adds neither to this count
        // nor to the unreadable list.
        int replaced;
    };
    // A semicolon after a section header starts a comment, as the "header_comment" row above
    // shows, but after a value it belongs to the value and makes it unreadable. The limit for size
    // is that of a double, about 1.8e308, so 1e308 is taken while -2e308 is listed. The list
    // follows the order of the slots and keys, not that of the file: [M-N] b, [M-N] a, [54-80] c
    // come back as 54-80 c, M-N a, M-N b.
    const Row rows[] = {
        {"decimal_comma", "[54-CJ]\na=-2531700,5\nb=1\n", {{"54-CJ", "a", "-2531700,5"}}, 1},
        {"comment_after_the_value",
         "[54-CJ]\r\na=100 ; 平移\r\n",
         {{"54-CJ", "a", "100 ; 平移"}},
         0},
        {"full_width_digits",
         "[M-N]\nc=\xEF\xBC\x92\xEF\xBC\x8E\xEF\xBC\x95\n",
         {{"M-N", "c", "\xEF\xBC\x92\xEF\xBC\x8E\xEF\xBC\x95"}},
         0},
        {"letters_names_as_written", " [ m-n ] \n  B  =  abc  \n", {{"m-n", "B", "abc"}}, 0},
        {"empty_value", "[80-CJ]\nd=\n", {{"80-CJ", "d", ""}}, 0},
        {"out_of_range", "[54-80]\nd=1e5000\n", {{"54-80", "d", "1e5000"}}, 0},
        // Finite in the 80-bit format, but no double holds it.
        {"beyond_ten_to_the_308",
         "[54-80]\na=1e400\nb=-2e308\nc=1e308\n",
         {{"54-80", "a", "1e400"}, {"54-80", "b", "-2e308"}},
         1},
        {"infinity_and_nan",
         "[54-CJ]\nc=inf\nd=NaN\n",
         {{"54-CJ", "c", "inf"}, {"54-CJ", "d", "NaN"}},
         0},
        {"in_slot_and_key_order",
         "[M-N]\nb=x\na=y\n[54-80]\nc=z\n",
         {{"54-80", "c", "z"}, {"M-N", "a", "y"}, {"M-N", "b", "x"}},
         0},
        // Only the first line of a key in the first section of its name is
        // read, so only it can be unreadable.
        {"later_lines_are_not_read", "[M-N]\na=1\na=x\n[M-N]\nb=x\n", {}, 1},
        {"first_line_unreadable", "[M-N]\na=x\na=1\n", {{"M-N", "a", "x"}}, 0},
        {"missing_keys_are_not_reported", "[M-N]\nc=2.5\n[Other]\na=x\n", {}, 1},
        {"other_file", "Hello,\r\nworld\r\n", {}, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ParameterStore store;
        const ParameterLoad load = LoadParameterText(row.text, store);
        EXPECT_EQ(load.unreadable, row.unreadable);
        EXPECT_EQ(load.replaced, row.replaced);
    }
    EXPECT_EQ(UnreadableValueText({"54-CJ", "a", "-2531700,5"}), "[54-CJ] a=-2531700,5");
}

TEST(LoadParameterText, ReadsAllSixteenValuesOfAWrittenFile) {
    ParameterStore store;
    // Two sets are moved away from the defaults first; with an untouched store the final
    // comparison would also pass if nothing had been loaded.
    store.Set(Slot::MN, {1, 1, 1, 1});
    store.Set(Slot::S54_80, {1, 1, 1, 1});
    const ParameterLoad load = LoadParameterText(Fixture("defaults.pcs"), store);
    // The count covers values read, not values changed: the 54-CJ and 80-CJ sets already held the
    // defaults and still count towards the 4 × 4.
    EXPECT_EQ(load.replaced, 16);
    EXPECT_TRUE(load.unreadable.empty());
    EXPECT_EQ(store, ParameterStore());
}

TEST_F(TempFolder, SavingTheDefaultsWritesTheTwentyLineFile) {
    const fs::path path = m_folder / "survey.pcs";
    SaveParameterFile(path.string(), ParameterStore());
    EXPECT_EQ(core::ReadWholeFile(path.string()), Fixture("defaults.pcs"));
    // The save writes a temporary file beside the target, so the folder is checked for anything
    // left over besides the target itself.
    EXPECT_EQ(Names(m_folder), std::set<std::string>{"survey.pcs"});
}

TEST_F(TempFolder, SaveLoadSaveGivesTheSameText) {
    ParameterStore store;
    // Several of these values have more digits than the 15 that are written, so the first save has
    // to round and the loaded store is not bit for bit the saved one.
    store.Set(Slot::S54_80,
              {-58.123456789012345678L, 1.0L / 3, 0.99999123456789012345L, -2.0L / 3 * 1e-7L});
    store.Set(Slot::MN, {2570000.987654321987L, -430000.0000001L, 1e-5L, -1e15L});
    const fs::path first = m_folder / "first.ini";
    const fs::path second = m_folder / "second.ini";
    SaveParameterFile(first.string(), store);

    ParameterStore loaded;
    EXPECT_EQ(LoadParameterFile(first.string(), loaded).replaced, 16);
    for (Slot slot : core::kAllSlots) {
        for (ParameterField field :
             {ParameterField::A, ParameterField::B, ParameterField::C, ParameterField::D}) {
            // At most the rounding to 15 significant digits.
            const Real value = store.Value(slot, field);
            // Rounding to 15 digits moves a value by at most half a unit of the last digit. That
            // is relatively largest just above a power of ten, where it is 0.5e-14 of 1, hence
            // 5e-15. A value of 0 leaves no tolerance at all and has to come back as 0.
            EXPECT_LE(std::fabs(loaded.Value(slot, field) - value), 5e-15L * std::fabs(value))
                << core::SlotName(slot) << " " << static_cast<int>(field);
        }
    }
    SaveParameterFile(second.string(), loaded);
    // The loaded values already have 15 digits, so writing them again must not round any further;
    // repeated saving does not let a set drift.
    EXPECT_EQ(core::ReadWholeFile(second.string()), core::ReadWholeFile(first.string()));
}

TEST_F(TempFolder, SavingIntoAnExistingFileKeepsItsOtherContent) {
    const fs::path path = m_folder / "harbour.ini";
    m_scratch.Put("harbour.ini", Fixture("existing.ini"));
    ParameterStore store;
    store.Set(Slot::MN, {1.5L, -2.25L, 1, 0.000001L});
    SaveParameterFile(path.string(), store);
    EXPECT_EQ(core::ReadWholeFile(path.string()), Fixture("existing_saved.ini"));
    EXPECT_EQ(Names(m_folder), std::set<std::string>{"harbour.ini"});
}

TEST_F(TempFolder, SavingOneSetIntoAnExistingFileLeavesTheOtherSetsAsTheyStand) {
    ParameterStore store;
    store.Set(Slot::S54_80, {1, 2, 3, 4});
    // The M-N values differ from those in the store, so a save that also wrote the other sets
    // would show up in a and b.
    const std::string existing = "; survey\n[M-N]\na=7\nb=8\nc=1\nd=0\n";
    const std::string path = m_scratch.Put("survey.pcs", existing);
    SaveParameterSet(path, store, Slot::S54_80);
    // Just the section asked for is appended, with the LF ends of the first line.
    // SaveParameterFile would have rewritten [M-N] and added the two missing sections as well.
    EXPECT_EQ(core::ReadWholeFile(path), existing + "[54-80]\na=1\nb=2\nc=3\nd=4\n");

    // A new file gets all four sets, the one solved among them.
    const fs::path fresh = m_folder / "new.pcs";
    SaveParameterSet(fresh.string(), store, Slot::S54_80);
    EXPECT_EQ(core::ReadWholeFile(fresh.string()), NewParameterFileText(store));
    EXPECT_EQ(Names(m_folder), (std::set<std::string>{"new.pcs", "survey.pcs"}));
}

TEST_F(TempFolder, AFailedSaveLeavesTheOldFileAsItWas) {
    const std::string old = Fixture("existing.ini");
    // A name the file system takes, but with no room for the temporary
    // file's longer name beside it: fails even for root.
    const std::string longName(250, 'p');
    m_scratch.Put(longName, old);
    fs::create_directory(m_folder / "folder.pcs");

    struct Row {
        const char *name;
        fs::path path;
    };
    const Row rows[] = {
        {"no_room_for_the_temporary_file", m_folder / longName},
        {"a_folder_of_that_name", m_folder / "folder.pcs"},
        {"missing_folder", m_folder / "missing" / "p.pcs"},
    };
    // Taken after the long-named file and the folder were made, so the comparison below shows what
    // a failed save adds or removes. For the last row it also shows that saving does not create a
    // missing folder.
    const std::set<std::string> before = Names(m_folder);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            SaveParameterFile(row.path.string(), ParameterStore());
            ADD_FAILURE() << "saved";
        } catch (const core::Error &e) {
            EXPECT_NE(std::string(e.what()).find(row.path.string()), std::string::npos) << e.what();
        }
        EXPECT_EQ(Names(m_folder), before);
    }
    EXPECT_EQ(core::ReadWholeFile((m_folder / longName).string()), old);
}

// A file that is no text (a UTF-16 INI holds NUL bytes) is refused and left
// as it was; it used to be replaced whole, losing its other sections.
TEST_F(TempFolder, AFileThatIsNoTextIsRefusedAndKept) {
    const fs::path path = m_folder / "utf16.ini";
    // UTF-16 with the low byte first puts a NUL after each of these characters. The last one is
    // written out because Bytes drops just the NUL the compiler adds. A digit directly after \0
    // would be read as part of the octal escape, which matters when this text is changed.
    const std::string utf16 = Bytes("\xFF\xFE[\0O\0t\0h\0e\0r\0]\0\r\0\n\0");
    m_scratch.Put("utf16.ini", utf16);
    try {
        SaveParameterFile(path.string(), ParameterStore());
        ADD_FAILURE() << "saved";
    } catch (const core::Error &e) {
        EXPECT_NE(std::string(e.what()).find("\"" + path.string() + "\""), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(core::ReadWholeFile(path.string()), utf16);
    EXPECT_EQ(Names(m_folder), std::set<std::string>{"utf16.ini"});
}

TEST_F(TempFolder, ReadOnlyFilesAndFoldersAreNotWritten) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only files and folders; the failure path is "
                        "covered by AFailedSaveLeavesTheOldFileAsItWas";
    }
    const std::string old = Fixture("existing.ini");
    const fs::path folder = m_folder / "read_only";
    fs::create_directory(folder);
    m_scratch.Put("read_only/in_folder.pcs", old);
    m_scratch.Put("read_only.pcs", old);
    // The folder around this file stays writable, and renaming another file over it would need
    // nothing more than that. The refusal therefore has to come from the mode of the file itself.
    fs::permissions(m_folder / "read_only.pcs", fs::perms::owner_read);
    // Has to come after the file was put inside. Read and execute permission remain, so the test
    // can still list the folder and read the file back.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    for (const fs::path &path : {folder / "in_folder.pcs", m_folder / "read_only.pcs"}) {
        SCOPED_TRACE(path.filename().string());
        try {
            SaveParameterFile(path.string(), ParameterStore());
            ADD_FAILURE() << "saved";
        } catch (const core::Error &e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
        EXPECT_EQ(core::ReadWholeFile(path.string()), old);
    }
    EXPECT_EQ(Names(folder), std::set<std::string>{"in_folder.pcs"});
}

TEST_F(TempFolder, LoadingAMissingFileNamesItAndChangesNothing) {
    const std::string path = (m_folder / "none.pcs").string();
    ParameterStore store;
    try {
        LoadParameterFile(path, store);
        ADD_FAILURE() << "loaded";
    } catch (const core::Error &e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // The store was never changed before the load, so equality with a fresh one shows that the
    // failed load left no trace.
    EXPECT_EQ(store, ParameterStore());
}

// A file that gives a section or a key twice is refused, naming the file
// and what stands twice: the first used to win silently on load, and a save
// wrote into the first while the second stayed.
TEST_F(TempFolder, AFileGivingANameTwiceIsRefusedWhenLoadedOrSaved) {
    struct Row {
        const char *name;
        std::string text;
        const char *message;
    };
    // Refusing doubles is a rule for files: LoadParameterText and UpdateParameterFileText accept
    // such texts and use the first occurrence. Keys are compared without regard to case, so c and
    // C are the same key, and the message gives both spellings. The first row repeats [54-80]
    // while the save below concerns M-N, so a double in a section that would not be written is
    // refused too.
    const Row rows[] = {
        {"section", "[54-80]\r\na=1\r\n[M-N]\r\n[54-80]\r\nb=2\r\n",
         "holds the section [54-80] twice"},
        {"key", "[M-N]\nc=1\nd=0\nC=2\n", "gives the key c twice in the section [M-N], once as C"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row writes the same file name again, which is why the folder must hold a single
        // name at the end of the loop.
        const std::string path = m_scratch.Put("twice.pcs", row.text);
        ParameterStore store;
        try {
            LoadParameterFile(path, store);
            ADD_FAILURE() << "loaded";
        } catch (const core::Error &e) {
            EXPECT_EQ(std::string(e.what()), "the parameter file " + core::Quoted(path) + " " +
                                                 row.message + "; keep one of them");
            // The first value carried by the error is the bare path, while the message text holds
            // it in quoted form.
            EXPECT_EQ(e.Value(0), path);
        }
        EXPECT_EQ(store, ParameterStore());
        try {
            SaveParameterSet(path, store, Slot::MN);
            ADD_FAILURE() << "saved";
        } catch (const core::Error &e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
            EXPECT_EQ(e.Value(0), path);
        }
        EXPECT_EQ(core::ReadWholeFile(path), row.text);
        EXPECT_EQ(Names(m_folder), std::set<std::string>{"twice.pcs"});
    }
}

TEST(CompleteParameterFileName, AddsTheExtensionOfTheChosenFileType) {
    struct Row {
        const char *name;
        // Entry 1 completes with .pcs and entry 2 with .ini; entry 3 leaves the name as it is.
        int entry;
        const char *completed;
    };
    // An extension that already fits is recognised in upper or lower case and stays as typed. One
    // of the other type is not replaced but extended, so abc.ini becomes abc.ini.pcs. The dot has
    // to be in the last part of the path: neither dir.pcs/abc nor a bare pcs counts as having the
    // extension.
    const Row rows[] = {
        {"abc", 1, "abc.pcs"},         {"abc.PCS", 1, "abc.PCS"},
        {"abc.ini", 1, "abc.ini.pcs"}, {"dir.pcs/abc", 1, "dir.pcs/abc.pcs"},
        {"pcs", 1, "pcs.pcs"},         {"参数.Pcs", 1, "参数.Pcs"},
        {"abc", 2, "abc.ini"},         {"abc.INI", 2, "abc.INI"},
        {"abc.pcs", 2, "abc.pcs.ini"}, {"abc", 3, "abc"},
        {"abc.txt", 3, "abc.txt"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.name) + " entry " + std::to_string(row.entry));
        EXPECT_EQ(CompleteParameterFileName(row.name, row.entry), row.completed);
    }
}

} // namespace
} // namespace calibration
