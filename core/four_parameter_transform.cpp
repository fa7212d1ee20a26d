#include "four_parameter_transform.h"

#include "error.h"

#include <cmath>

namespace core {

namespace {

// The inputs are finite (they come from ToNumber or from earlier results), so
// a non-finite result can only come from an operation that overflowed.
Point Checked(Real first, Real second) {
    if (!std::isfinite(first) || !std::isfinite(second)) {
        throw Error(kOverflowText);
    }
    return {first, second};
}

} // namespace

PreparedTransform::PreparedTransform(const ParameterSet &set, TransformDirection direction)
    : m_set(set), m_direction(direction) {
    if (m_direction == TransformDirection::Inverse) {
        const Real cc = m_set.c * m_set.c;
        const Real dd = m_set.d * m_set.d;
        m_norm = cc + dd;
        if (!std::isfinite(m_norm)) {
            throw Error(kOverflowText);
        }
    }
}

Point PreparedTransform::Apply(Real first, Real second) const {
    const Real a = m_set.a;
    const Real b = m_set.b;
    const Real c = m_set.c;
    const Real d = m_set.d;
    if (m_direction == TransformDirection::Forward) {
        const Real cx = c * first;
        const Real dy = d * second;
        const Real cy = c * second;
        const Real dx = d * first;
        return Checked((cx + a) + dy, (cy + b) - dx);
    }
    const Real du = first - a;  // X − a
    const Real dv = second - b; // Y − b
    const Real numX = c * du - d * dv;
    const Real numY = d * du + c * dv;
    if (m_norm == 0) {
        // 0/0 is the invalid operation of an all-zero (c, d); a non-zero
        // numerator over a zero n (c and d so small that n underflowed) is a
        // division by zero.
        // x is divided first, so its numerator decides which fault it is.
        if (numX == 0 || std::isnan(numX)) {
            throw Error(kInvalidOperationText);
        }
        throw Error(kDivisionByZeroText);
    }
    return Checked(numX / m_norm, numY / m_norm);
}

Point FourParameterTransform(const ParameterStore &store, Slot slot, TransformDirection direction,
                             Real first, Real second) {
    return PreparedTransform(store.Get(slot), direction).Apply(first, second);
}

} // namespace core
