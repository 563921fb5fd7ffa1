#pragma once

#include <QString>
#include <QtGlobal>

// The one place where a real becomes a stored 16-bit value: nearest integer, halves to the
// even neighbour, and an Overflow error outside -32768..32767. `what` names the value in
// the error ("map column").
qint16 roundTo16(double value, const QString &what);

// 16-bit sum and difference, with the same Overflow error.
qint16 add16(qint16 a, int b, const QString &what);
