#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The headless export of the manual ("--export-manual <file.pdf>"): the
// bilingual help page printed between a drawn cover and a drawn back cover,
// every printed page with a footer and its number.
namespace ManualExport {

// The path after the first "--export-manual", when there is one.
std::optional<QString> requestedPath(const QStringList &arguments);
bool isRequested(const QStringList &arguments);

struct Result {
    bool ok = false;
    int pages = 0;     // pages actually written
    int englishPage = 0; // the page the cover announces for the English part
    QString error;     // why it failed, for whoever calls it interactively
};

// Writes the manual from the help folder's "bilingual.html". The file
// appears only once complete; a failure leaves nothing behind.
Result write(const QString &helpDir, const QString &outPath, const QString &version);

// The version the manual shows ("0.3" when the process declares none).
QString version();
// "MANUAL PDF OK (n pages)" or "MANUAL PDF FAILED".
QString resultLine(const Result &result);

// Starts the export when the command line asks for it and returns true; the
// process then ends with 0 (written), 1 (failed) or 2 (no result in 90 s).
bool runIfRequested();

} // namespace ManualExport
