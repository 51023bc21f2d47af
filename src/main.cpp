#include <QApplication>
#include <QMainWindow>

#include "app/QuitSignals.h"
#include "app/Settings.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Palomet"));
    QApplication::setApplicationName(QStringLiteral("Palomet"));
    QApplication::setApplicationVersion(QStringLiteral(PALOMET_VERSION));
    Settings::shared().registerDefaults(Settings::launchDefaults());
    QuitSignals::install();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Palomet"));
    window.setMinimumSize(1100, 680);
    window.resize(1440, 900);
    window.show();
    return app.exec();
}
