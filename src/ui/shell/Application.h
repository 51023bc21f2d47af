#pragma once

#include <QStringList>

#include <memory>
#include <optional>

class QApplication;
class QMessageBox;
class SingleInstance;

// The application's entry and its start and stop sequences.
namespace Application {

// Whether the arguments ask for a headless mode (self-test first, then the
// manual export).
bool isHeadless(const QStringList &arguments);
// Before the QApplication exists: a headless run without a display goes
// offscreen.
void prepareEnvironment(int argc, char **argv);
// Fonts, appearance, registered defaults, signal handling, the stop sequence.
void startUp();
// Headless modes, else the main window and the launch task. Returns false
// when a headless mode took over.
bool finishLaunching();
// The stop sequence: the editor's pending edit, then every pending save.
void stop();

// Takes the data root for this process. For a second start on a root that a
// running application holds, the exit status: the user has been told, and
// the process goes (0; a self-test fails with 1). Where no lock can be taken
// at all (see SingleInstance), the user is told why and the status is 1.
std::optional<int> claimDataRoot(QApplication &app);
// The window telling why no lock can be taken on the data folder `where`
// (as resolved), in the interface language: the cause and what to do.
std::unique_ptr<QMessageBox> lockFailureBox(const SingleInstance &instance, const QString &where);

int run(int argc, char **argv);

} // namespace Application
