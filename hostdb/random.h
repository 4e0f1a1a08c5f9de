#pragma once

#include <QtGlobal>
#include <iterator>

namespace hostdb {

// SplitMix64: small, fast and defined bit for bit, so a seed gives the same
// numbers on every platform and compiler (the standard distributions do not
// promise that).
class Random {
public:
    explicit Random(quint64 seed) : m_state(seed) { }

    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // 0 <= n < bound (bound > 0).
    qint64 below(qint64 bound) { return qint64(next() % quint64(bound)); }

    // low <= n <= high.
    qint64 between(qint64 low, qint64 high) { return low + below(high - low + 1); }

    // True with the given chance in percent.
    bool chance(int percent) { return below(100) < percent; }

    // A random element of a non-empty container or array.
    template <typename List> const auto& pick(const List& list) { return list[size_t(below(qint64(std::size(list))))]; }

private:
    quint64 m_state;
};

} // namespace hostdb
