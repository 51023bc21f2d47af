#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

#include <optional>

class TranslationController;

// The launch automation's steps that drive the editor, the translation and
// the dialogs.
namespace SnapshotAutomation {
// Suspends the task for `ms` while the event loop runs.
QCoro::Task<void> wait(int ms);
// Searches the open transcript (PL_SEARCH).
void search(const QString &query);
// Translates the open transcript and prints the outcome (PL_TRANSLATE);
// false when the translation failed.
QCoro::Task<bool> translate(QString target);
// Starts translating the item and waits for the run's end (the controller
// ends a run that stops moving); the line to print.
QCoro::Task<QString> awaitTranslation(TranslationController &controller, QUuid project, QUuid media, QString target);
// The line printed after the wait: OK only for a run that stored its result.
QString translationOutcome(bool finished, const std::optional<QString> &error);
// Highlights a first passage when there is none, selects a second one,
// seeks to 9.4 s, and with `copy` prints what the copy put on the clipboard.
QCoro::Task<void> selectPassage(bool copy);
// Requests the export, translate or details dialog (PL_SHEET).
QCoro::Task<void> openSheet(QString name);
} // namespace SnapshotAutomation
