/*
 * Fills the four slots with built-in sets and gives access to a single value by slot and field.
 * Construction runs the same reset that callers can invoke later, so a new store and a reset one
 * compare equal.
 */
#include "parameter_store.h"

namespace core {

ParameterStore::ParameterStore() {
    SetDefaultParameters();
}

void ParameterStore::SetDefaultParameters() {
    // The L suffix makes the compiler round each literal once, to the nearest
    // long double (GCC converts literals with correct rounding).
    Set(Slot::S54_80,
        {-58.3699999984192L, -58.8099999992578L, 0.999999999999999L, 1.84869667424633E-16L});
    Set(Slot::S54_CJ,
        {-2531725.21758066L, -374003.204136417L, 0.999913689648979L, 0.00489015739401732L});
    Set(Slot::S80_CJ,
        {-2531666.56502843L, -373944.684650816L, 0.999913689648979L, 0.00489015739401743L});
    // With c and d zero this set maps every point to (0, 0); it is not the identity, which needs c
    // = 1.
    Set(Slot::MN, {0.0L, 0.0L, 0.0L, 0.0L});
}

void ParameterStore::SetValue(Slot slot, ParameterField field, Real value) {
    ParameterSet &set = m_sets[static_cast<std::size_t>(slot)];
    switch (field) {
    case ParameterField::A:
        set.a = value;
        break;
    case ParameterField::B:
        set.b = value;
        break;
    case ParameterField::C:
        set.c = value;
        break;
    case ParameterField::D:
        set.d = value;
        break;
    }
}

Real ParameterStore::Value(Slot slot, ParameterField field) const {
    const ParameterSet &set = Get(slot);
    switch (field) {
    case ParameterField::A:
        return set.a;
    case ParameterField::B:
        return set.b;
    case ParameterField::C:
        return set.c;
    case ParameterField::D:
        return set.d;
    }
    // Reached only when field holds none of the four enumerators; SetValue leaves the set
    // unchanged for such a value.
    return 0;
}

} // namespace core
