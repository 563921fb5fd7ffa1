#pragma once

#include <QObject>
#include <QString>

class Form1;

// Ctrl+S (the platform's key for Save): the whole picture of the shown pane with the spawn
// drawn, the map or the open tile, saved where the user chooses, as PNG pixel for pixel as
// spawnmap-export writes it (or as JPEG or BMP, by the name's extension), through its
// writing: atomically, never over the spawn file, the tile or the program. The platform's
// save dialog offers the spawn's title in the user's pictures folder, then the last folder
// chosen in this run. A zoom under way is left alone.
class Saving : public QObject {
public:
    // Gives `form` the shortcut; `form` owns it.
    explicit Saving(Form1 &form);

    void save();

private:
    Form1 &m_form;
    QString m_lastFolder;   // of this run
};
