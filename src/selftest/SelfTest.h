#pragma once

#include "model/Records.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <optional>

class Settings;
struct TrackCandidate;

// The headless end-to-end self-test ("--selftest <media> <work folder>"):
// one media file through the whole chain, one printed line per stage, exit
// status 0 or 1. Every line it prints itself is in English.
namespace SelfTest {

// Thrown by the second series when all its checks passed: the run succeeded.
struct SkipRest {};

// True when the arguments ask for it: the switch and two more arguments.
bool isRequested(const QStringList &arguments);
// The two paths after the first "--selftest"; empty when not requested.
QStringList paths(const QStringList &arguments);
// Starts the self-test when asked and returns true; false otherwise.
bool runIfRequested();
// A self-test in a data folder of its own (PL_ROOT) reads the user's
// settings but writes none: its changes stay in memory. Called before
// anything reads or writes a setting.
void keepUserSettings(Settings &settings, const QStringList &arguments);

QCoro::Task<void> run(QString source, QString work);
// Prints a check's line; throws ToolError "check failed: <text>" when false,
// followed by ": <reason>" when one is given.
void check(bool condition, const QString &text, const std::optional<QString> &reason = std::nullopt);
// Waits until the item's job has ended; fails with its message when the item
// is not ready afterwards.
QCoro::Task<void> waitReady(QUuid project, QUuid media);
// The second series (PL_V03): always ends by throwing.
QCoro::Task<void> v03Checks(QUuid project, QUuid media);

// --- Printed forms ------------------------------------------------------
// Writes one line to standard output, UTF-8, flushed.
void print(const QString &line);
// A list of texts: ["a", "b\"c"]; [] when empty.
QString list(const QStringList &texts);
QString probeLine(const SourceInfo &info);
QString trackLine(const TrackCandidate &candidate);
// The timecode of media time `seconds` for the item (its start timecode and rate).
QString tc(const MediaItem &item, double seconds);
QString qcLine(const QCReport &qc);
QString removedLine(const MediaItem &item, const QCItem &removed);
QString paragraphLine(const MediaItem &item, const Paragraph &paragraph);
// The proxy report as printed: line feeds turned into " | ".
QString proxyText(const QByteArray &ffprobeOutput);
qsizetype wordCount(const MediaItem &item);
// What the second series searches for: the word's first four characters as
// the user sees them (graphemes), the whole word when it is shorter.
QString searchQuery(const QString &word);

// How long a wait for processing may last before the run fails.
std::chrono::seconds processingLimit(double sourceDuration);

} // namespace SelfTest
