#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

// What a thread said through Qt's messages (warnings and the like), held back.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
using HeldMessages = std::vector<HeldMessage>;

// While it lives, what its thread says through Qt's messages goes into `messages` instead of
// to the program's message handler; fatal messages are said at once. A decoder's thread holds
// its messages so that a picture never taken says nothing.
class HoldingMessages {
public:
    explicit HoldingMessages(HeldMessages &messages);
    ~HoldingMessages();
    HoldingMessages(const HoldingMessages &) = delete;
    HoldingMessages &operator=(const HoldingMessages &) = delete;

private:
    HeldMessages *m_before;
};

// Says the messages held, in order, as they would have been said, and forgets them.
void sayHeld(HeldMessages &messages);
