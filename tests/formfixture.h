#pragma once

#include "app/form1.h"
#include "app/reporter.h"
#include "decode/worldmap.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <memory>

// Keeps what the window would have shown in its modal boxes.
class RecordingReporter : public Reporter {
public:
    void launchMessage(const QString &text) override { launchMessages << text; }
    void error(const QString &text) override
    {
        errors << text;
        busyAtError << (QGuiApplication::overrideCursor() != nullptr);
    }
    QStringList launchMessages;
    QStringList errors;
    QList<bool> busyAtError;   // whether the busy pointer was still up when each error came
};

// A Form1 whose program folder is a fresh temporary folder holding graph.txt.
struct FormFixture {
    QTemporaryDir folder;
    RecordingReporter reporter;
    std::unique_ptr<Form1> form;

    static const QImage &worldMap()
    {
        static const QImage map = loadWorldMap();
        return map;
    }

    void writeGraph(const QByteArray &bytes) const
    {
        QFile file(folder.filePath(QStringLiteral("graph.txt")));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write graph.txt");
    }

    // Writes graph.txt (unless `graph` is null) and runs start-up, with the window on `screen`
    // unless that is null and the map from `map` (the map decoded once for all tests unless
    // given); returns its status.
    int load(const QByteArray &graph, const QStringList &arguments = {QStringLiteral("vornex2")},
             QScreen *screen = nullptr, Form1::WorldMapSource map = {})
    {
        if (!graph.isNull())
            writeGraph(graph);
        form = std::make_unique<Form1>(arguments, folder.filePath(QStringLiteral("graph.txt")), reporter);
        if (screen)
            form->setScreen(screen);
        if (!map)
            map = [] { return worldMap(); };
        return form->Form_Load(map);
    }
};
