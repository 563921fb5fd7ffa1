#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What a launch handing its spawn over needs of the system: who may answer, and where.

// What tells apart the viewers that a launch may be handed to: program folder `folder` as the
// file system knows it (whatever letter case, links or short names name it), the user and the
// desktop session. Empty when the folder cannot be found.
QByteArray viewerScope(const QString &folder);

// A local socket's name for `key` that only this user reaches where the system allows: on
// Linux a path in the user's runtime folder (or the temporary folder, without one); on
// Windows a pipe name.
QString localServerName(const QString &key);
// File `name` in the folder for the user's runtime files: the runtime folder, else the
// temporary folder.
QString runtimeFilePath(const QString &name);

// Lets process `pid` bring its window to the front, as this process may: on Windows the
// right the launched program has and passes on; nothing where any program may.
void allowForegroundTo(qint64 pid);
