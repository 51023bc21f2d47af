#include "EditorOnFilm.h"
#include "LanguageGuard.h"

#include "base/L.h"
#include "editor/ProxyState.h"
#include "pipeline/Proxy.h"
#include "ui/editor/InfoTab.h"
#include "ui/editor/PictureView.h"
#include "ui/editor/TranscriptTextView.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

// A proxy deleted or cut short while its project is open, or before it is
// opened: the picture says which, and how to build it again, in the
// interface's language; Play and steps play nothing; the proxy's mark of a
// whole file goes, so that the next processing builds it again.
namespace {

using numberedproxy::kWaitMs;

const char *const kMissingFr =
    "Le proxy de ce fichier est introuvable : son image et son son ne peuvent pas être lus.\n"
    "Pour le refaire à partir du fichier source (qui doit être accessible), ouvrez les propriétés du fichier "
    "(Infos ▸ Propriétés…) et lancez «\u00A0Détecter les locuteurs\u00A0» ou «\u00A0Retranscrire…\u00A0».";
const char *const kMissingEn =
    "This file's proxy is missing: its picture and sound cannot be played.\n"
    "To build it again from the source file (which must be reachable), open the file's properties "
    "(Info ▸ Properties…) and run “Detect speakers” or “Retranscribe…”.";
const char *const kDamagedFr =
    "Le proxy de ce fichier est endommagé : son image et son son ne peuvent pas être lus.\n"
    "Pour le refaire à partir du fichier source (qui doit être accessible), ouvrez les propriétés du fichier "
    "(Infos ▸ Propriétés…) et lancez «\u00A0Détecter les locuteurs\u00A0» ou «\u00A0Retranscrire…\u00A0».";
const char *const kDamagedEn =
    "This file's proxy is damaged: its picture and sound cannot be played.\n"
    "To build it again from the source file (which must be reachable), open the file's properties "
    "(Info ▸ Properties…) and run “Detect speakers” or “Retranscribe…”.";

enum class Harm { Deleted, Cut };
enum class When { WhileOpen, BeforeOpening };

struct Case {
    Harm harm;
    When when;
    const char *language;
    const char *expected;
};

struct ProxyProblem : numberedproxy::Suite, EditorOnFilm {
    QString proxy, marker;
    QUuid projectId;
    MediaItem item;

    // The editor on the numbered film as a processed item has it (with the
    // proxy's mark), harmed before the editor opens when asked.
    void openHarmed(const Case &c)
    {
        if (film.isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        item = numberedproxy::readyItem(film);
        giveOneWord(item);
        QUuid project;
        ASSERT_NO_FATAL_FAILURE(project = add(item, film));
        projectId = project;
        const QString folder = store->mediaDir(project, item.id);
        proxy = QDir(folder).filePath(item.proxyFileName);
        marker = Proxy::completeMarkerPath(folder);
        QFile mark(marker);
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.close();
        if (c.when == When::BeforeOpening)
            harm(c.harm);
        ASSERT_NO_FATAL_FAILURE(show(project, item.id));
    }

    void harm(Harm h)
    {
        if (h == Harm::Deleted) {
            ASSERT_TRUE(QFile::remove(proxy));
            return;
        }
        QFile file(proxy);
        ASSERT_TRUE(file.resize(file.size() / 2));
    }

    QLabel *problem() const { return screen->sidePanel()->picture()->problemLabel(); }

    void TearDown() override { close(); }
};

} // namespace

TEST_F(ProxyProblem, ThePictureSaysWhatHappenedAndHowToBuildItAgain)
{
    const Case cases[] = {
        {Harm::Deleted, When::WhileOpen, "fr", kMissingFr},  {Harm::Deleted, When::WhileOpen, "en", kMissingEn},
        {Harm::Cut, When::WhileOpen, "fr", kDamagedFr},      {Harm::Cut, When::WhileOpen, "en", kDamagedEn},
        {Harm::Deleted, When::BeforeOpening, "fr", kMissingFr}, {Harm::Cut, When::BeforeOpening, "en", kDamagedEn},
    };
    for (const Case &c : cases) {
        const std::string cell = std::string(c.harm == Harm::Deleted ? "deleted" : "cut")
                                 + (c.when == When::WhileOpen ? " while open" : " before opening") + ", "
                                 + c.language;
        LanguageGuard language(QString::fromLatin1(c.language));
        ASSERT_NO_FATAL_FAILURE(openHarmed(c)) << cell;
        if (film.isEmpty())
            return;
        TranscriptTextView *text = screen->textView();
        text->setFocus();
        if (c.when == When::WhileOpen) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return player()->duration() > 0 && player()->pictureAspect() > 0; },
                                        kWaitMs))
                << cell;
            EXPECT_FALSE(problem()->isVisible()) << cell;
            harm(c.harm);
            // The user steps, then plays.
            QTest::keyClick(text, Qt::Key_Right);
        }
        QTest::keyClick(text, Qt::Key_Space);
        EXPECT_TRUE(QTest::qWaitFor([&] { return problem()->isVisible(); }, kWaitMs)) << cell;
        EXPECT_EQ(problem()->text().toStdString(), std::string(c.expected)) << cell;
        EXPECT_FALSE(player()->isPlaying()) << cell;
        // No picture that nothing names: the timecode and the slider show
        // one position, the picture none.
        EXPECT_EQ(numberedproxy::numberOf(surface->frame()), -1) << cell;
        EXPECT_EQ(label(), numberedproxy::timecodeAt(player()->time())) << cell;
        EXPECT_EQ(screen->sidePanel()->picture()->positionSlider()->value(), std::lround(player()->time() * 1000)) << cell;
        EXPECT_FALSE(QFile::exists(marker)) << cell << ": the proxy's mark stayed";
        close();
    }
}

// A proxy removed or cut while the user only looks at the paused picture is
// told at once; the information tab and Properties say the same state in the
// same words (missing, damaged).
TEST_F(ProxyProblem, AProxyHarmedWhilePausedIsToldAtOnceAndTheSameEverywhere)
{
    struct Harmed {
        Harm harm;
        const char *language;
        const char *picture;
        ProxyState::Kind kind;
        const char *row;
    };
    const Harmed cases[] = {
        {Harm::Deleted, "fr", kMissingFr, ProxyState::Kind::Missing,
         "Introuvable — à refaire à partir du fichier source (Propriétés… ▸ «\u00A0Détecter les locuteurs\u00A0»)"},
        {Harm::Cut, "fr", kDamagedFr, ProxyState::Kind::Damaged,
         "Endommagé — à refaire à partir du fichier source (Propriétés… ▸ «\u00A0Détecter les locuteurs\u00A0»)"},
        {Harm::Cut, "en", kDamagedEn, ProxyState::Kind::Damaged,
         "Damaged — build it again from the source file (Properties… ▸ “Detect speakers”)"},
    };
    for (const Harmed &c : cases) {
        SCOPED_TRACE(std::string(c.harm == Harm::Deleted ? "deleted, " : "cut, ") + c.language);
        LanguageGuard language(QString::fromLatin1(c.language));
        ASSERT_NO_FATAL_FAILURE(openHarmed({c.harm, When::WhileOpen, c.language, c.picture}));
        if (film.isEmpty())
            return;
        ASSERT_TRUE(QTest::qWaitFor([&] { return player()->duration() > 0 && player()->pictureAspect() > 0; }, kWaitMs));
        EXPECT_EQ(ProxyState::of(*store, projectId, item).kind, ProxyState::Kind::Present);
        screen->sidePanel()->setTab(2);
        const auto reveal = [&] { return screen->sidePanel()->findChild<QAbstractButton *>(QStringLiteral("revealProxy")); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return reveal() != nullptr; }, kWaitMs));
        harm(c.harm);
        // No key, no click: the picture says it by itself.
        EXPECT_TRUE(QTest::qWaitFor([&] { return problem()->isVisible(); }, kWaitMs));
        // A file that is there, damaged or not, can be shown; one that is gone is not offered.
        if (c.kind == ProxyState::Kind::Missing)
            EXPECT_TRUE(QTest::qWaitFor([&] { return reveal() == nullptr; }, kWaitMs));
        else
            EXPECT_NE(reveal(), nullptr);
        EXPECT_EQ(problem()->text().toStdString(), std::string(c.picture));
        const ProxyState::State state = ProxyState::of(*store, projectId, item);
        EXPECT_EQ(state.kind, c.kind);
        QStringList rows;
        for (const InfoTab::Row &r : InfoTab::rows(item, true, state.kind))
            if (r.label == L::tr(QStringLiteral("Proxy local"), QStringLiteral("Local proxy")))
                rows << r.value;
        EXPECT_EQ(rows, QStringList{QString::fromUtf8(c.row)});
        EXPECT_TRUE(ProxyState::runsNote(state.kind)
                        .startsWith(L::tr(QStringLiteral("Le proxy local de ce fichier est "),
                                          QStringLiteral("This file's local proxy is "))
                                    + (c.kind == ProxyState::Kind::Damaged
                                           ? L::tr(QStringLiteral("endommagé"), QStringLiteral("damaged"))
                                           : L::tr(QStringLiteral("introuvable"), QStringLiteral("missing")))));
        EXPECT_FALSE(QFile::exists(marker));
        close();
    }
}

// A whole proxy says nothing, and keeps its mark.
TEST_F(ProxyProblem, AWholeProxySaysNothing)
{
    ASSERT_NO_FATAL_FAILURE(openHarmed({Harm::Deleted, When::WhileOpen, "fr", ""}));
    if (film.isEmpty())
        return;
    ASSERT_TRUE(QTest::qWaitFor([&] { return player()->duration() > 0 && player()->pictureAspect() > 0; }, kWaitMs));
    QTest::keyClick(screen->textView(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player()->isPlaying(); }, kWaitMs));
    QTest::keyClick(screen->textView(), Qt::Key_Space);
    EXPECT_FALSE(problem()->isVisible());
    EXPECT_TRUE(player()->problem().isEmpty());
    EXPECT_TRUE(QFile::exists(marker));
}

// The engine failing on a proxy our own decode read whole (its sound output
// gone, say) tells the engine's error, and neither calls the proxy damaged
// nor takes its mark away: no run would have to build it again.
TEST_F(ProxyProblem, AnEngineErrorOnAWholeProxyKeepsItsMark)
{
    LanguageGuard language(QStringLiteral("en"));
    ASSERT_NO_FATAL_FAILURE(openHarmed({Harm::Deleted, When::WhileOpen, "en", ""}));
    if (film.isEmpty())
        return;
    ASSERT_TRUE(QTest::qWaitFor([&] { return player()->duration() > 0 && player()->pictureAspect() > 0; }, kWaitMs));
    QSignalSpy told(player(), &PlayerController::errorOccurred);
    emit player()->backend()->errorOccurred(QStringLiteral("Could not open audio device for playback."));
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.at(0).at(0).toString().toStdString(),
              "The media cannot be played: Could not open audio device for playback.");
    EXPECT_TRUE(player()->problem().isEmpty());
    EXPECT_FALSE(problem()->isVisible());
    EXPECT_TRUE(QFile::exists(marker));
}

// The proxy made again while its file is open (Properties ▸ Detect speakers
// as the message advises): the message goes and the film plays, without
// leaving the file.
TEST_F(ProxyProblem, AProxyMadeAgainIsPlayedAtOnce)
{
    LanguageGuard language(QStringLiteral("en"));
    ASSERT_NO_FATAL_FAILURE(openHarmed({Harm::Deleted, When::WhileOpen, "en", ""}));
    if (film.isEmpty())
        return;
    ASSERT_TRUE(QTest::qWaitFor([&] { return player()->duration() > 0 && player()->pictureAspect() > 0; }, kWaitMs));
    harm(Harm::Deleted);
    TranscriptTextView *text = screen->textView();
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return problem()->isVisible(); }, kWaitMs));

    // As the proxy stage leaves it: the file, then its mark.
    ASSERT_TRUE(QFile::copy(film, proxy));
    QFile mark(marker);
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !problem()->isVisible() && player()->pictureAspect() > 0; }, kWaitMs));
    EXPECT_TRUE(player()->problem().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return numberedproxy::numberOf(surface->frame()) >= 0; }, kWaitMs));
    QTest::keyClick(text, Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player()->isPlaying(); }, kWaitMs));
    QTest::keyClick(text, Qt::Key_Space);
}

// A proxy written over in place with bytes of the same size while paused:
// judged by what it holds, it is told at once as damaged over the picture,
// and Space plays nothing; made again, the paused picture of the place
// shows without leaving the file, and every other place after it.
TEST_F(ProxyProblem, AProxyWrittenOverWithTheSameSizeIsDamagedUntilMadeAgain)
{
    LanguageGuard language(QStringLiteral("en"));
    ASSERT_NO_FATAL_FAILURE(openHarmed({Harm::Deleted, When::WhileOpen, "en", ""}));
    if (film.isEmpty())
        return;
    ASSERT_TRUE(QTest::qWaitFor([&] { return player()->duration() > 0 && player()->pictureAspect() > 0; }, kWaitMs));
    player()->seek(2.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return numberedproxy::numberOf(surface->frame()) == 50; }, kWaitMs));

    QFile file(proxy);
    const qint64 size = file.size();
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(QByteArray(size, 'x')), size);
    file.close();
    ASSERT_EQ(QFileInfo(proxy).size(), size);
    EXPECT_TRUE(QTest::qWaitFor([&] { return problem()->isVisible(); }, kWaitMs)) << "told at once, paused";
    EXPECT_EQ(problem()->text().toStdString(), kDamagedEn);
    TranscriptTextView *text = screen->textView();
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Space);
    EXPECT_FALSE(player()->isPlaying());

    // As the proxy stage leaves it: the file, then its mark.
    ASSERT_TRUE(QFile::remove(proxy));
    ASSERT_TRUE(QFile::copy(film, proxy));
    QFile mark(marker);
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !problem()->isVisible() && numberedproxy::numberOf(surface->frame()) == 50; },
                                kWaitMs))
        << "picture " << numberedproxy::numberOf(surface->frame());
    player()->seek(5.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return numberedproxy::numberOf(surface->frame()) == 125; }, kWaitMs))
        << "picture " << numberedproxy::numberOf(surface->frame());
}
