/*
 * Drives the confirmation alerts and the rename prompt that DialogPresenter shows while the model
 * holds a pending request, and checks through the real widgets which inputs change the store. Each
 * test sets a request on the model, then uses shown() to wait until the presenter exposes a
 * visible widget under the key "delete", "remove" or "rename". It then acts with clicks or keys,
 * waits with gone(), and reads the store and the model. The presenter is built after the base
 * SetUp and reset before the base TearDown. LanguageGuard picks the language of the button and
 * body texts being matched.
 */
#include "ShellFixture.h"
#include "LanguageGuard.h"

#include "base/L.h"
#include "ui/shell/DialogPresenter.h"
#include "ui/shell/RenamePrompt.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

struct AlertsTest : ShellFixture {
    // Handed to the presenter as its parent widget; declared before presenter, so it outlives it
    // even apart from the explicit reset.
    QWidget window;
    std::unique_ptr<DialogPresenter> presenter;

    void SetUp() override
    {
        ShellFixture::SetUp();
        // Needs *store and *model, so it can only be made once the base SetUp has run.
        presenter = std::make_unique<DialogPresenter>(*store, *model, &window);
    }
    void TearDown() override
    {
        // Dropped first so the presenter and its alerts go away while the store and model it
        // refers to are still in place.
        presenter.reset();
        ShellFixture::TearDown();
    }

    // Waits for the alert under name to exist and be visible, and returns it, or nullptr if
    // waitFor gave up first; the check is repeated because waitFor's result is not kept here.
    QWidget *shown(const char *name)
    {
        const QString key = QString::fromLatin1(name);
        waitFor([&] { return presenter->alert(key) && presenter->alert(key)->isVisible(); });
        QWidget *alert = presenter->alert(key);
        return alert && alert->isVisible() ? alert : nullptr;
    }
    // True once the alert under name is either absent or hidden, within waitFor's time limit; both
    // states count as closed.
    bool gone(const char *name)
    {
        const QString key = QString::fromLatin1(name);
        return waitFor([&] { return !presenter->alert(key) || !presenter->alert(key)->isVisible(); });
    }
    // Matches the exact visible text, so callers must pass the text of the current language;
    // nullptr when no button matches.
    static QPushButton *button(QWidget *alert, const QString &text)
    {
        for (QPushButton *b : alert->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // Confirms through the real widgets: a click on the button, or Return.
    static void confirm(QWidget *alert, const QString &text, bool byReturn)
    {
        QPushButton *b = button(alert, text);
        // An ASSERT here fails the test and returns from confirm; the text is printed to show
        // which button was missing.
        ASSERT_NE(b, nullptr) << text.toStdString();
        if (byReturn) {
            // On the Return path b is only checked to exist: the key goes to the focus holder, or
            // to the alert when nothing has focus, and what it triggers is up to the dialog.
            QWidget *target = alert->focusWidget() ? alert->focusWidget() : alert;
            QTest::keyClick(target, Qt::Key_Return);
        } else {
            QTest::mouseClick(b, Qt::LeftButton);
        }
    }
    // Adds one media item under the project and returns m.id as read after addMedia; the source
    // path is never opened by these tests.
    QUuid addMedia(const QUuid &project, const QString &name)
    {
        MediaItem m;
        m.name = name;
        m.sourcePath = QStringLiteral("/media/disk/") + name;
        store->addMedia(m, project);
        return m.id;
    }
};

// One way of confirming: the UI language and whether Return replaces the click; ways holds the
// four combinations, in the order fr click, fr Return, en click, en Return.
struct Way {
    const char *language;
    bool byReturn;
};
const Way ways[] = {{"fr", false}, {"fr", true}, {"en", false}, {"en", true}};

// Return and Escape, sent to whatever has the focus (then again after Tab
// moves the focus onto the destructive button), never destroy; a click does.
TEST_F(AlertsTest, OnlyAClickOnTheDestructiveButtonDestroys)
{
    const QUuid project = store->createProject(QStringLiteral("P")).id;
    // Each kind pairs its presenter key with the English text of its destructive button, which
    // matches because the loop runs under "en".
    const struct {
        const char *name;
        QString confirm;
    } alerts[] = {{"remove", QStringLiteral("Remove from project")}, {"delete", QStringLiteral("Delete project")}};
    LanguageGuard lang("en");
    for (const auto &kind : alerts) {
        // Only the remove alert needs a media item, and only the delete alert needs a second
        // project; the unused id stays a null QUuid.
        const bool remove = QLatin1String(kind.name) == QLatin1String("remove");
        const QUuid target = remove ? QUuid() : store->createProject(QStringLiteral("Doomed")).id;
        const QUuid media = remove ? addMedia(project, QStringLiteral("a.mov")) : QUuid();
        // Sets the matching request and waits for its alert; it is called again for every round,
        // because each round closes the alert.
        const auto ask = [&] {
            if (remove)
                model->setConfirmRemoveMedia(MediaRef{project, media});
            else
                model->setConfirmDelete(target);
            return shown(kind.name);
        };
        // True while the record the alert would destroy is still in the store.
        const auto stillThere = [&] { return remove ? store->media(project, media).has_value() : store->project(target).has_value(); };
        // Three keys, each with the focus either left where the alert put it or moved to the
        // destructive button, make six rounds per kind; every round must close the alert and
        // destroy nothing.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            for (const bool tabbedToConfirm : {false, true}) {
                QWidget *alert = ask();
                ASSERT_NE(alert, nullptr);
                if (tabbedToConfirm) {
                    QWidget *confirm = button(alert, kind.confirm);
                    // At most 8 Tabs, each sent to the current focus holder; the ASSERT below
                    // fails if the button never received focus.
                    for (int i = 0; i < 8 && !confirm->hasFocus(); ++i)
                        QTest::keyClick(alert->focusWidget() ? alert->focusWidget() : alert, Qt::Key_Tab);
                    ASSERT_TRUE(confirm->hasFocus());
                }
                // Sent to the focus holder, as a real key press would be, so a focused destructive
                // button receives Return or Enter itself.
                QWidget *receiver = alert->focusWidget() ? alert->focusWidget() : alert;
                QTest::keyClick(receiver, key);
                EXPECT_TRUE(gone(kind.name)) << kind.name << key;
                // What the closing alert queued has run; a removal takes the record at once.
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
                EXPECT_TRUE(stillThere()) << kind.name << " key " << key << " tabbed " << tabbedToConfirm;
                // The closed alert leaves neither request set on the model, so the next round
                // starts from none.
                EXPECT_FALSE(model->confirmRemoveMedia() || model->confirmDelete());
            }
        }
        // Only now is the destructive button clicked, on a fresh alert; the store may change
        // later, hence the wait.
        QTest::mouseClick(button(ask(), kind.confirm), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return !stillThere(); })) << kind.name;
        EXPECT_TRUE(gone(kind.name));
    }
}

TEST_F(AlertsTest, DestructiveButtonsDestroyInBothLanguages)
{
    const QUuid project = store->createProject(QStringLiteral("P")).id;
    // L::tr returns the text for the language set by LanguageGuard, so the same lookup finds the
    // button in French and in English.
    for (const char *language : {"fr", "en"}) {
        LanguageGuard lang(language);
        // A new item each round, because the previous round removed the last one; project P stays
        // as its home.
        const QUuid media = addMedia(project, QStringLiteral("a.mov"));
        model->setConfirmRemoveMedia(MediaRef{project, media});
        QWidget *alert = shown("remove");
        ASSERT_NE(alert, nullptr);
        confirm(alert, L::tr(QStringLiteral("Retirer du projet"), QStringLiteral("Remove from project")), false);
        EXPECT_TRUE(waitFor([&] { return !store->media(project, media); })) << language;
        EXPECT_FALSE(model->confirmRemoveMedia().has_value());
        EXPECT_TRUE(gone("remove"));

        // A new project each round for the same reason, kept apart from P so the media test keeps
        // a project.
        const QUuid doomed = store->createProject(QStringLiteral("Doomed")).id;
        model->setConfirmDelete(doomed);
        alert = shown("delete");
        ASSERT_NE(alert, nullptr);
        confirm(alert, L::tr(QStringLiteral("Effacer le projet"), QStringLiteral("Delete project")), false);
        EXPECT_TRUE(waitFor([&] { return !store->project(doomed); })) << language;
        EXPECT_FALSE(model->confirmDelete().has_value());
        EXPECT_TRUE(gone("delete"));
    }
}

TEST_F(AlertsTest, RenameButtonRenamesAsTyped)
{
    const QUuid project = store->createProject(QStringLiteral("Old")).id;
    // Four rounds over ways, clicking and pressing Return in each language, all renaming the same
    // project.
    for (const Way &way : ways) {
        LanguageGuard lang(way.language);
        model->setRenameProject(project);
        auto *prompt = qobject_cast<RenamePrompt *>(shown("rename"));
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->text(), store->project(project)->name); // pre-filled
        // The surrounding spaces are part of the check: the name must be stored exactly as typed,
        // so for "fr" the expected name is " Entrevues fr " with both spaces kept.
        const QString typed = QStringLiteral(" Entrevues %1 ").arg(QString::fromLatin1(way.language));
        // The pre-filled name is cleared first, otherwise the typed text would be added to it.
        prompt->field()->clear();
        QTest::keyClicks(prompt->field(), typed);
        confirm(prompt, L::tr(QStringLiteral("Renommer"), QStringLiteral("Rename")), way.byReturn);
        EXPECT_TRUE(waitFor([&] { return store->project(project)->name == typed; })) << way.language << way.byReturn;
        EXPECT_FALSE(model->renameProject().has_value());
        EXPECT_TRUE(gone("rename"));
    }
}

TEST_F(AlertsTest, CancelChangesNothing)
{
    // Three ways out without confirming follow: the French cancel button on the delete alert,
    // Escape on the remove alert, and the prompt's cancel button after typing. After them, neither
    // the store nor the model may have changed.
    const QUuid project = store->createProject(QStringLiteral("Kept")).id;
    const QUuid media = addMedia(project, QStringLiteral("a.mov"));
    LanguageGuard lang("fr");
    model->setConfirmDelete(project);
    // "Annuler" only matches because the language is French.
    QTest::mouseClick(button(shown("delete"), QStringLiteral("Annuler")), Qt::LeftButton);
    model->setConfirmRemoveMedia(MediaRef{project, media});
    QTest::keyClick(shown("remove"), Qt::Key_Escape);
    model->setRenameProject(project);
    auto *prompt = qobject_cast<RenamePrompt *>(shown("rename"));
    ASSERT_NE(prompt, nullptr);
    QTest::keyClicks(prompt->field(), QStringLiteral("x"));
    QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
    // && stops at the first false, so a failure here does not tell which alert stayed open.
    EXPECT_TRUE(gone("delete") && gone("remove") && gone("rename"));
    EXPECT_EQ(store->project(project)->name, QStringLiteral("Kept"));
    EXPECT_TRUE(store->media(project, media).has_value());
    EXPECT_FALSE(model->confirmDelete() || model->confirmRemoveMedia() || model->renameProject());
}

TEST_F(AlertsTest, RequestClearedElsewhereClosesItsAlert)
{
    const QUuid project = store->createProject(QStringLiteral("Kept")).id;
    const QUuid media = addMedia(project, QStringLiteral("a.mov"));
    // All three requests are open at once, so three alerts are up together.
    model->setConfirmDelete(project);
    model->setConfirmRemoveMedia(MediaRef{project, media});
    model->setRenameProject(project);
    ASSERT_TRUE(shown("delete") && shown("remove") && shown("rename"));
    // The requests are cleared straight on the model, with no user input; each alert must close
    // and nothing may be applied.
    model->setConfirmDelete(std::nullopt);
    model->setConfirmRemoveMedia(std::nullopt);
    model->setRenameProject(std::nullopt);
    EXPECT_TRUE(gone("delete") && gone("remove") && gone("rename"));
    EXPECT_EQ(store->project(project)->name, QStringLiteral("Kept"));
    EXPECT_TRUE(store->media(project, media).has_value());
}

TEST_F(AlertsTest, QuestionsAreInTheBody)
{
    const QUuid project = store->createProject(QStringLiteral("P")).id;
    const QUuid media = addMedia(project, QStringLiteral("a.mov"));
    LanguageGuard lang("fr");
    model->setConfirmDelete(project);
    model->setConfirmRemoveMedia(MediaRef{project, media});
    model->setRenameProject(project);
    // Collects the text of every visible label in the alert, so a question shown only in the
    // window title would not be found.
    const auto bodyTexts = [](QWidget *w) {
        QStringList texts;
        for (QLabel *label : w->findChildren<QLabel *>())
            if (label->isVisible())
                texts << label->text();
        return texts;
    };
    EXPECT_TRUE(bodyTexts(shown("delete")).contains(QStringLiteral("Êtes-vous vraiment certain de vouloir effacer ce projet ?")));
    EXPECT_TRUE(bodyTexts(shown("remove")).contains(QStringLiteral("Retirer ce fichier du projet ?")));
    QWidget *rename = shown("rename");
    EXPECT_TRUE(bodyTexts(rename).contains(QStringLiteral("Renommer le projet")));
    EXPECT_GE(rename->width(), 440);
}

} // namespace

namespace {

// Saves each alert for a look, in both languages (build/screens).
TEST_F(AlertsTest, Gallery)
{
    // PALOMET_BINARY_DIR is pasted next to a literal, so it must expand to a string literal; the
    // folder is made if missing and the images stay after the run.
    const QString folder = QStringLiteral(PALOMET_BINARY_DIR "/screens");
    QDir().mkpath(folder);
    // The long name puts long text into the captures of every alert.
    const QUuid project = store->createProject(QStringLiteral(
        "Entretiens de la semaine du documentaire sur les pêcheurs de l'estuaire, tournage de printemps")).id;
    const QUuid media = addMedia(project, QStringLiteral("a.mov"));
    for (const char *lang : {"fr", "en"}) {
        LanguageGuard language(lang);
        // All three requests are set once per language; each alert is then captured and closed
        // before the next one.
        model->setConfirmDelete(project);
        model->setConfirmRemoveMedia(MediaRef{project, media});
        model->setRenameProject(project);
        for (const char *name : {"delete", "remove", "rename"}) {
            QWidget *alert = shown(name);
            ASSERT_NE(alert, nullptr);
            const QImage image = alert->grab().toImage();
            // Names follow alert-<name>-<lang>.png, for example alert-rename-fr.png.
            EXPECT_TRUE(image.save(folder + QStringLiteral("/alert-%1-%2.png").arg(QLatin1String(name), QLatin1String(lang))));
            // Closed as a cancel, so nothing is applied between captures.
            qobject_cast<QDialog *>(alert)->reject();
            EXPECT_TRUE(gone(name));
        }
    }
}

} // namespace
