#pragma once

#include "coordinate_system.h"
#include "parameter_set.h"

#include <array>

namespace core {

/// The four parameter sets of the run, one per slot: plain data, nothing
/// derived or checked (a set may be all zero). Every conversion reads it at
/// the time it runs, so a set replaced by calibration or a loaded parameter
/// file applies from the next conversion on.
class ParameterStore {
public:
    /// A store holding the defaults (SetDefaultParameters).
    ParameterStore();

    /// Writes the default sets into all four slots. Each default is the
    /// nearest long double to its 15-significant-digit literal:
    ///
    /// | slot  | a                 | b                 | c                 | d                    |
    /// |-------|-------------------|-------------------|-------------------|----------------------|
    /// | 54-80 | -58.3699999984192 | -58.8099999992578 | 0.999999999999999 | 1.84869667424633E-16 |
    /// | 54-CJ | -2531725.21758066 | -374003.204136417 | 0.999913689648979 | 0.00489015739401732  |
    /// | 80-CJ | -2531666.56502843 | -373944.684650816 | 0.999913689648979 | 0.00489015739401743  |
    /// | M-N   | 0                 | 0                 | 0                 | 0                    |
    void SetDefaultParameters();

    /// The set of @p slot.
    const ParameterSet &Get(Slot slot) const { return m_sets[static_cast<std::size_t>(slot)]; }

    /// Replaces all four values of @p slot at once.
    void Set(Slot slot, const ParameterSet &set) { m_sets[static_cast<std::size_t>(slot)] = set; }

    /// Replaces one value of @p slot.
    void SetValue(Slot slot, ParameterField field, Real value);

    /// Reads one value of @p slot.
    Real Value(Slot slot, ParameterField field) const;

    friend bool operator==(const ParameterStore &, const ParameterStore &) = default;

private:
    std::array<ParameterSet, kSlotCount> m_sets;
};

} // namespace core
