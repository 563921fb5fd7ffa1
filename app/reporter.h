#pragma once

#include <QString>

class QWidget;

// Where the window sends the texts that end the program: the launch message and the error
// reports. The program shows them in modal boxes; tests record them instead.
class Reporter {
public:
    virtual ~Reporter() = default;
    virtual void launchMessage(const QString &text) = 0;
    virtual void error(const QString &text) = 0;
};

// Writes every text to standard error, for the browser's logs, then shows it in a modal box
// with only an OK button, titled "spawnmap".
class MessageBoxReporter : public Reporter {
public:
    void launchMessage(const QString &text) override;
    void error(const QString &text) override;

    // The window the error boxes belong to once it is shown; before that they stand alone.
    void setParent(QWidget *parent) { m_parent = parent; }

private:
    QWidget *m_parent = nullptr;
};
