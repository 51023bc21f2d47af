#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

// The launch task: resumes interrupted processing, then follows the PL_
// environment variables (navigate, search, import, and with PL_SNAPSHOT a
// timed script that ends by saving every visible window as PNG and exiting).
namespace SnapshotAutomation {

// Starts the task on the main thread (once per launch).
void start();
QCoro::Task<void> run();

// Index chosen by a variable's text among `count` entries, or nullopt.
std::optional<qsizetype> index(const std::optional<QString> &text, qsizetype count);
// Where window i goes: the path itself for 0, "<name>-<i>.png" after.
QString snapshotPath(const QString &path, int i);
// Visible windows wider than 300 px, largest area first (stable).
QList<QWidget *> windowsToCapture(const QList<QWidget *> &topLevels);
// Grabs each window and writes it; a failure passes the window over.
void capture(const QList<QWidget *> &windows, const QString &path);

} // namespace SnapshotAutomation
