/*
 * Writes screenshots of the preferences on both tabs, the project manager, the help with a search
 * typed into it, and the about window, for French and English in the light and dark appearances,
 * into the build folder's "windows" folder. Before that, it fills a models folder with two files
 * of the catalog's sizes and a store with three projects, and gives the project manager services
 * that know two folder sizes and the free space. The application palette is saved first and
 * restored at the end.
 */
#include "WindowsFixture.h"

#include "pipeline/ModelManager.h"
#include "ui/windows/AboutView.h"
#include "ui/windows/GeneralPrefs.h"
#include "ui/windows/HelpModel.h"
#include "ui/windows/HelpView.h"
#include "ui/windows/ModelsPane.h"
#include "ui/windows/PreferencesView.h"
#include "ui/windows/ProjectManagerView.h"

#include <QTest>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPromise>

// Draws every secondary window in both languages and both appearances into
// the build folder ("windows/"), to be looked at.
TEST_F(WindowsFixture, EveryWindowInBothLanguagesAndAppearances)
{
    const QString folder = QStringLiteral(PALOMET_BINARY_DIR "/windows");
    QDir().mkpath(folder);
    // Each round applies an appearance, so the palette is put back once all rounds are done.
    const QPalette saved = QApplication::palette();

    const QString models = dir.filePath(QStringLiteral("Models"));
    QDir().mkpath(models);
    for (const char *id : {"ggml-base.bin", "ggml-large-v3-turbo-q5_0.bin"}) {
        QFile f(QDir(models).filePath(QLatin1String(id)));
        f.open(QIODevice::WriteOnly);
        f.write("lmgg");
        // Only a few bytes are written, and resize extends the file to the catalog's size for that
        // model.
        f.resize(ModelManager::catalogRow(QLatin1String(id))->bytes); // whole, as a hole
    }
    ModelManager::Options options{models, QUrl(QStringLiteral("http://127.0.0.1:1/")), {}, ModelManager::catalog(),
                                  settings.get()};
    ModelManager manager(options);

    const Project a = store->createProject(QStringLiteral("Documentaire « Les rives » & co"));
    store->addMedia(readyItem(QStringLiteral("entretien.mov")), a.id);
    store->addMedia(readyItem(QStringLiteral("plateau.mxf")), a.id);
    const Project b = store->createProject(QStringLiteral("Archives 2024"));
    store->createProject(QStringLiteral("Nouveau projet"));
    ProjectManagerView::Services services;
    services.pickFolder = [] { return std::nullopt; };
    // Matches a project folder by the upper-case, brace-free form of its id; for the third project
    // it answers with no result.
    services.folderSize = [a, b](const QString &folder) {
        QPromise<qint64> p;
        p.start();
        if (folder.contains(a.id.toString(QUuid::WithoutBraces).toUpper()))
            p.addResult(1'284'000'000);
        else if (folder.contains(b.id.toString(QUuid::WithoutBraces).toUpper()))
            p.addResult(52'300'000);
        p.finish(); // the third stays unknown
        return p.future();
    };
    services.freeSpace = [] { return std::optional<qint64>(212'400'000'000); };

    for (const QString &lang : {QStringLiteral("fr"), QStringLiteral("en")}) {
        // The guard sets the language for the rounds inside this loop body.
        LanguageGuard guard(lang);
        for (const QString &look : {QStringLiteral("light"), QStringLiteral("dark")}) {
            Theme::applyAppearance(look);
            const QString tail = QLatin1Char('-') + lang + QLatin1Char('-') + look + QStringLiteral(".png");
            auto save = [&](QWidget &w, const QString &name) {
                w.show();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
                // EXPECT rather than ASSERT, so a save that fails is reported and the other
                // screenshots are still made.
                EXPECT_TRUE(w.grab().toImage().save(folder + QLatin1Char('/') + name + tail)) << name.toStdString();
            };
            for (int tab : {0, 1}) {
                // The tab is stored before the view is built, which opens it on that tab.
                settings->setValue(QStringLiteral("prefsTab"), tab);
                PreferencesView prefs(
                    *settings, [&] { return new GeneralPrefs(*settings, store->root(), model->editor()); },
                    [&] { return new ModelsPane(manager); });
                prefs.adjustSize();
                save(prefs, tab == 0 ? QStringLiteral("prefs-general") : QStringLiteral("prefs-models"));
            }
            ProjectManagerView projects(*store, *model, services);
            projects.resize(900, 560);
            save(projects, QStringLiteral("projects"));

            HelpModel helpModel(HelpModel::defaultHelpDir());
            HelpView help(helpModel, [](const QString &) { return std::nullopt; });
            help.resize(1100, 800);
            help.show();
            // Typing "proj" into the search field puts search results into the screenshot.
            QTest::keyClicks(help.searchField(), QStringLiteral("proj"));
            save(help, QStringLiteral("help"));

            AboutView about;
            about.adjustSize();
            save(about, QStringLiteral("about"));
        }
    }
    // Puts back the palette that was current before the appearances were applied.
    QApplication::setPalette(saved);
}
