/*
 * Gives each error kind its fixed name and builds the exception that carries a kind, a place and a
 * detail. The name is also the runtime_error message, so what() shows only the kind, while
 * report() adds the place and detail.
 */
#include "spawnerror.h"

QString errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::FileNotFound: return QStringLiteral("File not found");
    case ErrorKind::FileAccess: return QStringLiteral("File access error");
    case ErrorKind::SubscriptOutOfRange: return QStringLiteral("Subscript out of range");
    case ErrorKind::TypeMismatch: return QStringLiteral("Type mismatch");
    case ErrorKind::Overflow: return QStringLiteral("Overflow");
    case ErrorKind::FloatingPoint: return QStringLiteral("Floating-point error");
    case ErrorKind::BadPicture: return QStringLiteral("Bad picture");
    }
    // Reached only by a value outside the listed kinds.
    return QStringLiteral("Error");
}

SpawnError::SpawnError(ErrorKind kind, QString detail, QString where)
    : std::runtime_error(errorKindName(kind).toStdString())
    , m_kind(kind)
    , m_detail(std::move(detail))
    , m_where(std::move(where))
{
}

QString SpawnError::report() const
{
    const QString head = errorKindName(m_kind) + QStringLiteral(": ");
    return m_where.isEmpty() ? head + m_detail : head + m_where + u' ' + m_detail;
}
