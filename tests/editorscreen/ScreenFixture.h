#pragma once

#include "EditorFixture.h"
#include "LanguageGuard.h"

#include "app/AppModel.h"
#include "app/SourceAvailability.h"
#include "base/ToastCenter.h"
#include "ui/editor/EditorContext.h"
#include "ui/editor/EditorScreen.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/kit/Theme.h"
#include "ui/shell/MenuBar.h"
#include "ui/shell/TextLabel.h"
#include "ui/shell/WindowRegistry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMutex>
#include <QSet>
#include <QTest>
#include <QTextCursor>

#include <memory>

// The main window's sidebar and its divider take this much of the window.
constexpr int sidebarWidth = 261;

// Where a text block breaks a line without ending its paragraph.
constexpr QChar lineSeparator(QChar::LineSeparator);

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

// Paragraph by paragraph: its id, speaker, and each word with its times and marks.
inline void PrintTo(const Transcript &t, std::ostream *os)
{
    for (const Paragraph &p : t.paragraphs) {
        *os << "\n" << p.id.toString().toStdString() << " " << p.speakerID.toStdString() << ":";
        for (const Word &w : p.words)
            *os << " " << w.text.toStdString() << "(" << w.start << "-" << w.end << (w.highlighted ? " hl" : "")
                << (w.uncertain ? (*w.uncertain ? " unc" : " sure") : "") << ")";
    }
}

// A quality report of the 65 s item: whether it was applied, and in how many
// regions its 42.4 s of speech lie.
inline QCReport speechReport(bool enabled, qint64 regions = 3)
{
    QCReport qc;
    qc.enabled = enabled;
    qc.totalSeconds = 65;
    qc.speechSeconds = 42.4;
    qc.speechRegions = regions;
    return qc;
}

// Source paths the check reports offline. The check runs on the pool's
// threads: it holds its own share of them, never the fixture.
class OfflinePaths
{
public:
    void insert(const QString &path)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->paths.insert(path);
    }
    bool contains(const QString &path) const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->paths.contains(path);
    }

private:
    struct State {
        QMutex mutex;
        QSet<QString> paths;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The editor fixture with what the screen and its panels need: the shared
// state, a source check the test decides, and a video item with a proxy.
struct ScreenFixture : EditorFixture {
    ToastCenter toasts;
    std::unique_ptr<AppModel> model;
    OfflinePaths missing;
    std::unique_ptr<SourceAvailability> sources;

    // Every text a tab's labels show (labels being replaced are gone first).
    QStringList texts(QWidget *tab) const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList out;
        for (TextLabel *label : tab->findChildren<TextLabel *>())
            out.append(label->text());
        return out;
    }

    void SetUp() override
    {
        EditorFixture::SetUp();
        Theme::registerFonts();
        model = std::make_unique<AppModel>(*store, toasts);
        sources = std::make_unique<SourceAvailability>(
            [offline = missing](const QString &path) { return !offline.contains(path); });
        store->mutateMedia(project, first, false, [](MediaItem &m) {
            m.info.videoCodec = QStringLiteral("h264");
            m.info.duration = 65;
            m.sourcePath = QStringLiteral("/media/interviews/entretien-1.mov");
        });
        makeProxy(first);
    }

    void TearDown() override
    {
        sources.reset();
        model.reset();
        EditorFixture::TearDown();
    }

    EditorContext context(const QUuid &media) { return {*store, *model, *editor, *sources, *settings, project, media}; }
    EditorContext context() { return context(first); }

    // Selects the characters of a word of the text, as a drag would.
    static void selectWord(TranscriptTextView *view, const QString &word, const QString &last = {})
    {
        const QString text = view->document()->toRawText();
        QTextCursor cursor(view->document());
        cursor.setPosition(int(text.indexOf(word)));
        const QString end = last.isEmpty() ? word : last;
        cursor.setPosition(int(text.indexOf(end) + end.size()), QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    }
};

// The editor screen in a main window with the real menu bar, over the
// application state's editor (the one the menu drives), as the user has it.
struct ScreenInWindow : ScreenFixture {
    std::unique_ptr<QMainWindow> window;
    WindowRegistry windows;
    EditorScreen *screen = nullptr;
    EditorController *appEditor = nullptr;

    // What the store holds before the screen opens its item.
    virtual void beforeScreen() {}

    void SetUp() override
    {
        ScreenFixture::SetUp();
        beforeScreen();
        appEditor = &model->editor();
        window = std::make_unique<QMainWindow>();
        MenuBar::build(window->menuBar(), *model, windows);
        screen = new EditorScreen(0, {*store, *model, *appEditor, *sources, *settings, project, first});
        window->setCentralWidget(screen);
        window->resize(1400, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ToastCenter::shared().setMessage(std::nullopt);
    }

    void TearDown() override
    {
        appEditor->close();
        window.reset();
        ScreenFixture::TearDown();
    }
};
