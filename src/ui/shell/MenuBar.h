#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class AppModel;
class QMainWindow;
class QMenuBar;
class WindowRegistry;

// The application's menu bar, built in the interface language. Rebuilt when
// the language changes; the edit-mode item retitles itself.
namespace MenuBar {

// One menu entry as shown: its menu, title and shortcut (for tests too).
struct Entry {
    QString menu;
    QString title;
    QKeySequence shortcut;
};

// A key and what it does, for the manual's table and prose.
struct Shortcut {
    QString keys;        // named as the menus name them
    QString description;
    QString id;          // the command's own name ("translate")
};

void build(QMenuBar *bar, AppModel &model, WindowRegistry &windows);
// Every entry of a built bar, separators left out.
QList<Entry> entries(const QMenuBar *bar);
// Every item that has a key, in menu order, in one language.
QList<Shortcut> shortcuts(bool french);

} // namespace MenuBar
