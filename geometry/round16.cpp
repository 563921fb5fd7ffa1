/*
 * Turns a real or a sum into a stored 16-bit value, throwing a SpawnError of kind Overflow that
 * names the value and shows it to 12 significant digits when it falls outside -32768..32767.
 */
#include "round16.h"

#include "spawn/spawnerror.h"

#include <cmath>
#include <limits>

namespace {

[[noreturn]] void overflow(double value, QAnyStringView what)
{
    throw SpawnError(ErrorKind::Overflow,
                     QStringLiteral("gives %1 %2, outside -32768..32767").arg(what.toString()).arg(value, 0, 'g', 12));
}

} // namespace

qint16 roundTo16(double value, QAnyStringView what)
{
    // nearbyint follows the default rounding mode, which is to nearest with ties to even.
    const double rounded = std::nearbyint(value);
    // Written as a negated range test so that a NaN, for which both comparisons are false, also
    // overflows.
    if (!(rounded >= std::numeric_limits<qint16>::min() && rounded <= std::numeric_limits<qint16>::max()))
        overflow(value, what);
    return static_cast<qint16>(rounded);
}

qint16 add16(qint16 a, int b, QAnyStringView what)
{
    // Summed in int so the 16-bit range can be checked before narrowing: 32767 + 5 gives 32772 and
    // throws.
    const int sum = int(a) + b;
    if (sum < std::numeric_limits<qint16>::min() || sum > std::numeric_limits<qint16>::max())
        overflow(sum, what);
    return static_cast<qint16>(sum);
}
