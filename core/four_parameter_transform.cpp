#include "four_parameter_transform.h"

#include "error.h"

#include <cmath>

namespace core {

PreparedTransform::PreparedTransform(const ParameterSet &set, TransformDirection direction)
    : m_set(set), m_direction(direction) {
    if (m_direction == TransformDirection::Inverse) {
        const Real cc = m_set.c * m_set.c;
        const Real dd = m_set.d * m_set.d;
        m_norm = cc + dd;
        if (!std::isfinite(m_norm)) {
            ThrowOverflow();
        }
    }
}

void PreparedTransform::ThrowOverflow() {
    throw Error(kOverflowText);
}

Point PreparedTransform::ApplyInverse(Real first, Real second) const {
    const Real a = m_set.a;
    const Real b = m_set.b;
    const Real c = m_set.c;
    const Real d = m_set.d;
    const Real du = first - a;  // X − a
    const Real dv = second - b; // Y − b
    const Real numX = c * du - d * dv;
    const Real numY = d * du + c * dv;
    if (m_norm == 0) {
        // 0/0 is the invalid operation of an all-zero (c, d); a non-zero
        // numerator over a zero n (c and d so small that n underflowed) is a
        // division by zero. x is divided first, so its numerator decides.
        if (numX == 0 || std::isnan(numX)) {
            throw Error(kInvalidOperationText);
        }
        throw Error(kDivisionByZeroText);
    }
    const Real x = numX / m_norm;
    const Real y = numY / m_norm;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        ThrowOverflow(); // finite inputs: only an overflow gives this
    }
    return {x, y};
}

Point FourParameterTransform(const ParameterStore &store, Slot slot, TransformDirection direction,
                             Real first, Real second) {
    return PreparedTransform(store.Get(slot), direction).Apply(first, second);
}

} // namespace core
