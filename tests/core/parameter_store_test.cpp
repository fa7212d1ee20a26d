/*
 * Checks that the default parameter sets match their decimal literals bit for bit, and that
 * writing one value or one set leaves the other slots alone. The literals are kept as strings and
 * converted at run time by Nearest, then compared by SameBits, so no tolerance hides an error in
 * the last bit. The second test uses a store nobody has written to as its yardstick.
 */
#include "core/parameter_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace core {
namespace {

// The nearest long double to a decimal literal, by the C library's correctly
// rounded reader (the tests run in the C locale).
Real Nearest(const char *literal) {
    return std::strtold(literal, nullptr);
}

bool SameBits(Real a, Real b) {
    // Ten bytes carry the value of an 80-bit long double; the bytes after them are padding, which
    // may differ between equal values. Unlike ==, this also tells 0 from -0.
    return std::memcmp(&a, &b, 10) == 0;
}

TEST(ParameterStore, DefaultsAreTheNearestValuesToTheirLiterals) {
    struct Row {
        Slot slot;
        const char *a;
        const char *b;
        const char *c;
        const char *d;
    };
    const Row rows[] = {
        {.slot = Slot::S54_80,
         .a = "-58.3699999984192",
         .b = "-58.8099999992578",
         .c = "0.999999999999999",
         .d = "1.84869667424633E-16"},
        {.slot = Slot::S54_CJ,
         .a = "-2531725.21758066",
         .b = "-374003.204136417",
         .c = "0.999913689648979",
         .d = "0.00489015739401732"},
        {.slot = Slot::S80_CJ,
         .a = "-2531666.56502843",
         .b = "-373944.684650816",
         .c = "0.999913689648979",
         .d = "0.00489015739401743"},
        {.slot = Slot::MN, .a = "0", .b = "0", .c = "0", .d = "0"},
    };
    ParameterStore store;
    // Fills the slot first, so the zeros expected for it below can come only from
    // SetDefaultParameters.
    store.Set(Slot::MN, {1, 2, 3, 4});
    store.SetDefaultParameters();
    for (const Row &row : rows) {
        SCOPED_TRACE(SlotName(row.slot));
        const ParameterSet &set = store.Get(row.slot);
        EXPECT_TRUE(SameBits(set.a, Nearest(row.a)));
        EXPECT_TRUE(SameBits(set.b, Nearest(row.b)));
        EXPECT_TRUE(SameBits(set.c, Nearest(row.c)));
        EXPECT_TRUE(SameBits(set.d, Nearest(row.d)));
    }
}

TEST(ParameterStore, ReplacingOneValueOrOneSetLeavesTheRest) {
    ParameterStore store;
    const ParameterStore defaults;
    store.SetValue(Slot::MN, ParameterField::C, 2.5L);
    EXPECT_EQ(store.Get(Slot::MN), (ParameterSet{0, 0, 2.5L, 0}));
    EXPECT_EQ(store.Value(Slot::MN, ParameterField::C), 2.5L);
    for (Slot slot : {Slot::S54_80, Slot::S54_CJ, Slot::S80_CJ}) {
        EXPECT_EQ(store.Get(slot), defaults.Get(slot));
    }
    store.Set(Slot::S54_80, {10, 20, 1, 0});
    EXPECT_EQ(store.Get(Slot::S54_80), (ParameterSet{10, 20, 1, 0}));
    EXPECT_EQ(store.Get(Slot::S54_CJ), defaults.Get(Slot::S54_CJ));
}

} // namespace
} // namespace core
