#pragma once

#include <QString>

#include <stdexcept>

// The kinds of error that stop the program. Each has a fixed name that starts the report.
enum class ErrorKind {
    FileNotFound,
    FileAccess,
    SubscriptOutOfRange,
    TypeMismatch,
    Overflow,
    FloatingPoint,
    BadPicture,
};

QString errorKindName(ErrorKind kind);

// Raised wherever the program must stop. `where` names the place (file, line, field) and
// `detail` reads on from it ("is not a number");
// readers fill it in on the way out when the place that failed did not know it.
class SpawnError : public std::runtime_error {
public:
    SpawnError(ErrorKind kind, QString detail, QString where = {});

    ErrorKind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }
    const QString &where() const { return m_where; }
    void setWhere(const QString &where) { m_where = where; }

    // "Kind: where detail", the text the user and the browser's logs see.
    QString report() const;

private:
    ErrorKind m_kind;
    QString m_detail;
    QString m_where;
};
