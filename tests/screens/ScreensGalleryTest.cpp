/*
 * Renders every shell screen to PNG files under the build's screens folder, once for each pairing
 * of language (fr, en) and appearance (light, dark). Each round rebuilds the fixture and installs
 * a job body that waits on the gate. It then frames each screen in the same row of sidebar,
 * divider and central widget and saves it. The seven projects from makeSeven give the project and
 * processing screens one item in each media status. The round's job is enqueued mid-round and
 * released only at the end, so the captures show it running; the palette found at the start is
 * restored after the last round.
 */
#include "ui/kit/Theme.h"
#include "ui/shell/ProcessingScreen.h"
#include "ui/shell/ProjectMediaRow.h"
#include "ui/shell/ProjectScreen.h"
#include "ui/shell/Sidebar.h"
#include "ui/shell/TextLabel.h"
#include "ui/shell/WelcomeScreen.h"

#include "ScreensFixture.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QHBoxLayout>

namespace {

// The main window's row: the sidebar, its divider, a central screen.
std::unique_ptr<QWidget> window(QWidget *sidebar, QWidget *central)
{
    auto w = std::make_unique<QWidget>();
    // The layout takes w as parent, so every widget added to it is reparented to w and destroyed
    // with the returned unique_ptr, including the raw sidebar and screen the callers create with
    // new.
    auto *row = new QHBoxLayout(w.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The sidebar keeps 260 pixels and the central screen has stretch 1, so at 1440 wide the
    // screen takes everything the sidebar and divider leave.
    sidebar->setFixedWidth(260);
    row->addWidget(sidebar);
    row->addWidget(new Divider(Qt::Vertical));
    row->addWidget(central, 1);
    w->resize(1440, 880);
    return w;
}

struct ScreensGallery : ScreensFixture {
    QString folder = QStringLiteral(PALOMET_BINARY_DIR "/screens");
    // Job bodies installed by the test await its opened signal, so a job enqueued in a round stays
    // current until the round emits it.
    Gate gate;

    void save(QWidget &w, const QString &name)
    {
        w.show();
        // The widget is shown and pending events are processed before the grab, so layout and
        // painting have happened; the ASSERT only returns from save, and the failing file name is
        // streamed with the EXPECT.
        QApplication::processEvents();
        const QImage image = w.grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    }

    // Seven projects; the first holds one item in every state, the second none.
    struct Seven {
        Project full, empty;
        QUuid proxy, failed, diarizing;
    };
    Seven makeSeven()
    {
        // Five filler projects numbered 7 down to 3, each with one ready item; with the empty and
        // full projects below that makes seven.
        for (int i = 7; i >= 3; --i)
            project(QStringLiteral("Projet %1 — archives").arg(i), {media(QStringLiteral("archive.mov"), MediaStatus::Ready)});
        Seven s;
        s.empty = project(QStringLiteral("Nouveau projet"));
        // The third argument of media marks video; b and e are audio only.
        MediaItem a = media(QStringLiteral("Entretien_Marie-Claude_camera_A_2025-03-14_prise_longue_version_finale.mov"),
                            MediaStatus::Ready);
        a.transcript = transcript(QStringLiteral("fr"));
        a.details = QStringLiteral("Caméra A\nSalle 3");
        MediaItem b = media(QStringLiteral("Son d'ambiance & voix.wav"), MediaStatus::Ready, false);
        b.transcript = transcript(QStringLiteral("en"));
        MediaItem c = media(QStringLiteral("Plateau_B.mxf"), MediaStatus::Proxy);
        c.info.container = QStringLiteral("MXF (Material eXchange Format)");
        // A drop-frame rate of 30000/1001 with a semicolon timecode, and 0.426 progress, which the
        // processing screen shows as 42 %.
        c.rate = FrameRate{30000, 1001, true};
        c.startTimecode = QStringLiteral("01:00:00;00");
        c.progress = 0.426;
        MediaItem d = media(QStringLiteral("Plan_large.mp4"), MediaStatus::Transcribing);
        d.progress = 0.73;
        MediaItem e = media(QStringLiteral("Réunion.m4a"), MediaStatus::Failed, false);
        e.errorMessage = QStringLiteral("ffmpeg: exit status 1\nInvalid data found when processing input <stream 0>");
        MediaItem f = media(QStringLiteral("Témoin_2.mov"), MediaStatus::Diarizing);
        MediaItem g = media(QStringLiteral("Entrée.mov"), MediaStatus::Queued);
        s.full = project(QStringLiteral("Documentaire « Les rives » & co"), {a, b, c, d, e, f, g});
        s.proxy = c.id;
        s.failed = e.id;
        s.diarizing = f.id;
        // Only a's source path is put in missing; the project capture waits for the first row's
        // offline badge before saving.
        missing->set({a.sourcePath});
        // Nothing is selected afterwards, so the sidebar starts with every project closed.
        store->setSelectedProjectID(std::nullopt);
        return s;
    }

    // Returns an unowned widget; ownership passes to the window row it is added to.
    Sidebar *sidebar() { return new Sidebar(*store, *model, *pipeline, *toasts, *windows); }
};

} // namespace

TEST_F(ScreensGallery, EveryScreenInBothLanguagesAndAppearances)
{
    Theme::registerFonts();
    QDir().mkpath(folder);
    // Taken before any appearance is applied and set back at the end, so the test leaves the
    // palette it found.
    const QPalette saved = QApplication::palette();
    for (const QString &lang : {QStringLiteral("fr"), QStringLiteral("en")}) {
        for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
            Theme::applyAppearance(appearance);
            // For example "-fr-light", giving names such as "welcome-fr-light-7".
            const QString tail = QLatin1Char('-') + lang + QLatin1Char('-') + appearance;
            // TearDown then SetUp gives each round a fresh fixture, the first round included,
            // since gtest already ran SetUp once.
            TearDown();
            SetUp();
            LanguageGuard language(lang);
            pipeline->setJobBody([this](Pipeline::Job) -> QCoro::Task<void> { co_await qCoro(&gate, &Gate::opened); });
            {
                // Taken before makeSeven, hence the "-0" suffix: the welcome screen with no
                // projects.
                auto w = window(sidebar(), new WelcomeScreen(*store, *model));
                save(*w, QStringLiteral("welcome") + tail + QStringLiteral("-0"));
            }
            const Seven seven = makeSeven();
            {
                auto w = window(sidebar(), new WelcomeScreen(*store, *model));
                save(*w, QStringLiteral("welcome") + tail + QStringLiteral("-7"));
                w->resize(1100, 680); // the main window's minimum
                save(*w, QStringLiteral("welcome-min") + tail + QStringLiteral("-7"));
            }
            store->setSelectedProjectID(seven.full.id);
            // The proxy item's job blocks on the gate; waiting until it is current makes the
            // sidebar footer and project screen show it running.
            pipeline->enqueue(seven.full.id, seven.proxy, JobMode::Full);
            ASSERT_TRUE(waitFor([&] { return pipeline->current().has_value(); }));
            {
                auto *screen = new ProjectScreen(*store, *model, *pipeline, *toasts, *sources, seven.full.id);
                auto w = window(sidebar(), screen);
                w->show();
                ASSERT_TRUE(waitFor([&] { return screen->rows()[0]->isOfflineBadgeShown(); }));
                save(*w, QStringLiteral("project") + tail + QStringLiteral("-7"));
            }
            store->setSelectedProjectID(seven.empty.id);
            {
                auto w = window(sidebar(), new ProjectScreen(*store, *model, *pipeline, *toasts, *sources, seven.empty.id));
                save(*w, QStringLiteral("project-empty") + tail + QStringLiteral("-7"));
            }
            // Each entry pairs an item of the full project with its file stem; the item is opened
            // in the model before its processing screen is built.
            const struct {
                QUuid media;
                const char *name;
            } processing[] = {{seven.proxy, "processing-proxy"}, {seven.failed, "processing-failed"},
                              {seven.diarizing, "processing-diarizing"}};
            for (const auto &p : processing) {
                model->openMedia(seven.full.id, p.media);
                auto w = window(sidebar(), new ProcessingScreen(*store, *pipeline, seven.full.id, p.media));
                save(*w, QString::fromLatin1(p.name) + tail + QStringLiteral("-7"));
            }
            {
                // This eighth project is added after the "-7" captures, so its file name has no
                // count suffix; it is framed at the minimum window size.
                const Project longName = project(QStringLiteral("Entretiens de la semaine du documentaire sur les "
                                                                "pêcheurs de l'estuaire, tournage de printemps"));
                store->setSelectedProjectID(longName.id);
                auto w = window(sidebar(), new ProjectScreen(*store, *model, *pipeline, *toasts, *sources, longName.id));
                w->resize(1100, 680);
                save(*w, QStringLiteral("project-long-name") + tail);
            }
            // Releases the held job and waits until the pipeline is idle, so the next round's
            // TearDown finds no job running.
            emit gate.opened();
            ASSERT_TRUE(waitFor([&] { return !pipeline->isActive(); }));
        }
    }
    QApplication::setPalette(saved);
}
