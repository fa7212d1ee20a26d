#pragma once

#include "real.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

// What the least-squares solvers of the program share: the inverse of a
// normal matrix with its test of singularity, the check for common points
// typed twice, and the bounds of a coordinate.
namespace core {

/// π in the program's precision.
inline constexpr Real kPi = std::numbers::pi_v<Real>;

/// Arc seconds in a radian.
inline constexpr Real kSecondsPerRadian = 180 * 3600 / kPi;

/// The largest coordinate (metres) a solve or a chain takes: beyond it a
/// number is a typing error, and squares of it lose the millimetre.
inline constexpr Real kMaxCoordinateMetres = 1e9L;

/// Whether @p value is a coordinate a solve takes (finite, within
/// kMaxCoordinateMetres).
inline bool InCoordinateRange(Real value) {
    return std::fabs(value) <= kMaxCoordinateMetres;
}

/// A square matrix of up to N rows, of which a solve uses the first m.
template <std::size_t N> using Square = std::array<std::array<Real, N>, N>;

/// Below this pivot of the normal matrix scaled to a unit diagonal the
/// points do not determine the unknowns: it is 1/cond, and 10⁻¹⁰ lets points
/// within 1 cm of a line 1 km long count as on the line.
inline constexpr Real kSingularPivot = 1e-10L;

/// The inverse of the symmetric positive definite normal matrix @p n (its
/// first @p m rows and columns) by Cholesky, scaled to a unit diagonal for
/// the test of singularity. False when a pivot falls below kSingularPivot
/// (or is not finite): the observations do not determine the unknowns.
template <std::size_t N> bool InvertNormals(const Square<N> &n, std::size_t m, Square<N> &inverse) {
    std::array<Real, N> scale{};
    for (std::size_t j = 0; j < m; ++j) {
        if (!(n[j][j] > 0) || !std::isfinite(n[j][j])) {
            return false;
        }
        scale[j] = 1 / std::sqrt(n[j][j]);
    }
    Square<N> l{};
    for (std::size_t j = 0; j < m; ++j) {
        Real d = n[j][j] * scale[j] * scale[j];
        for (std::size_t k = 0; k < j; ++k) {
            d -= l[j][k] * l[j][k];
        }
        if (!(d > kSingularPivot) || !std::isfinite(d)) {
            return false;
        }
        l[j][j] = std::sqrt(d);
        for (std::size_t i = j + 1; i < m; ++i) {
            Real s = n[i][j] * scale[i] * scale[j];
            for (std::size_t k = 0; k < j; ++k) {
                s -= l[i][k] * l[j][k];
            }
            l[i][j] = s / l[j][j];
        }
    }
    // Columns of the inverse of the scaled matrix: L·Lᵀ·x = eᶜ.
    Square<N> scaled{};
    for (std::size_t c = 0; c < m; ++c) {
        std::array<Real, N> y{};
        for (std::size_t i = 0; i < m; ++i) {
            Real s = i == c ? 1 : 0;
            for (std::size_t k = 0; k < i; ++k) {
                s -= l[i][k] * y[k];
            }
            y[i] = s / l[i][i];
        }
        for (std::size_t i = m; i-- > 0;) {
            Real s = y[i];
            for (std::size_t k = i + 1; k < m; ++k) {
                s -= l[k][i] * scaled[k][c];
            }
            scaled[i][c] = s / l[i][i];
        }
    }
    for (std::size_t r = 0; r < m; ++r) {
        for (std::size_t c = 0; c < m; ++c) {
            inverse[r][c] = scale[r] * scaled[r][c] * scale[c];
        }
    }
    return true;
}

/// Two points closer than this (metres) are one point typed twice: they
/// tell nothing of a rotation or a scale.
inline constexpr Real kCoincidentMetres = 0.001L;

/// The first pair (by their places, the lower first) of @p points closer
/// than kCoincidentMetres to each other, or none. Sorted along the first
/// axis, so that only neighbours are compared.
template <std::size_t D>
std::optional<std::pair<std::size_t, std::size_t>>
FindCoincident(const std::vector<std::array<Real, D>> &points) {
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return points[a][0] < points[b][0]; });
    std::optional<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (std::size_t j = i + 1; j < order.size(); ++j) {
            const auto &a = points[order[i]];
            const auto &b = points[order[j]];
            if (b[0] - a[0] > kCoincidentMetres) {
                break;
            }
            Real squares = 0;
            for (std::size_t k = 0; k < D; ++k) {
                squares += (a[k] - b[k]) * (a[k] - b[k]);
            }
            if (std::sqrt(squares) < kCoincidentMetres) {
                const std::pair pair{std::min(order[i], order[j]), std::max(order[i], order[j])};
                if (!found || pair < *found) {
                    found = pair;
                }
            }
        }
    }
    return found;
}

} // namespace core
