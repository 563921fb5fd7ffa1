#pragma once

#include <QAnyStringView>
#include <QtGlobal>

// The one place where a real becomes a stored 16-bit value: nearest integer, halves to the
// even neighbour, and an Overflow error outside -32768..32767. `what` names the value in
// the error ("map column"); it is made into text only for the error.
qint16 roundTo16(double value, QAnyStringView what);

// 16-bit sum and difference, with the same Overflow error.
qint16 add16(qint16 a, int b, QAnyStringView what);
