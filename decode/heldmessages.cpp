#include "heldmessages.h"

#include <mutex>

namespace {

thread_local HeldMessages *holding = nullptr;
QtMessageHandler passedOn = nullptr;   // the program's handler

void holdMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (holding && type != QtFatalMsg)
        holding->push_back({type, context.file, context.function, context.category, context.line, text});
    else
        passedOn(type, context, text);
}

void installOnce()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        // The handler it passes messages on to is stored before it is installed: a message of
        // another thread may reach it at once. Meanwhile Qt's default handler takes them.
        passedOn = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(holdMessages);
    });
}

} // namespace

HoldingMessages::HoldingMessages(HeldMessages &messages)
    : m_before(holding)
{
    installOnce();
    holding = &messages;
}

HoldingMessages::~HoldingMessages()
{
    holding = m_before;
}

void sayHeld(HeldMessages &messages)
{
    const auto text = [](const QByteArray &bytes) { return bytes.isNull() ? nullptr : bytes.constData(); };
    for (const HeldMessage &message : messages) {
        const QMessageLogContext context(text(message.file), message.line, text(message.function),
                                         text(message.category));
        if (passedOn)
            passedOn(message.type, context, message.text);
    }
    messages.clear();
}
