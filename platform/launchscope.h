#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What a launch handing its spawn over needs of the system: where it meets the viewer, who
// is on the other end, and the right to come to the front.

// What tells apart the viewers that a launch may be handed to: program folder `folder` as the
// file system knows it (whatever letter case, links or short names name it), the user and the
// desktop session. Empty when the folder cannot be found.
QByteArray viewerScope(const QString &folder);

// A folder where only this user can make files, for the hand-over's socket and lock, with room
// for a name of `nameLength` characters in a local socket's path. Linux: the runtime folder
// when it is the user's own with mode 0700; else spawnmap-UID in the temporary folder (or in
// /tmp, when that path is too long for a socket), made with mode 0700 or found to be the
// user's own folder, not a link, with mode 0700. Windows: the user's own temporary folder.
// Empty when there is no such folder: the launch then keeps a window of its own.
QString handOverFolder(qsizetype nameLength);

// The local socket's name for `key` in `folder` (from handOverFolder): on Linux the path of a
// socket there; on Windows a pipe name, which the pipe's peers are checked against instead.
QString localServerName(const QString &folder, const QString &key);

// Which end of a local connection the peer is.
enum class PeerEnd { Server, Client };

// Whether the process at the other end of the connected local socket `descriptor` (Linux: a
// socket; Windows: a pipe handle) runs as this user, in this desktop session on Windows. False
// when that cannot be told.
bool peerIsThisUser(qintptr descriptor, PeerEnd end);

// Lets process `pid` bring its window to the front, as this process may: on Windows the
// right the launched program has and passes on; nothing where any program may.
void allowForegroundTo(qint64 pid);
