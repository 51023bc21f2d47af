/*
 * Test fixture for TranslationController: a scripted TranslationEngine, builders for words and
 * paragraphs, and a gtest fixture that creates a temporary store holding one project. Tests call
 * addItem, whose id becomes `media`, then translate or controller->start, and read the result with
 * stored(). FakeEngine records every batch and answers through the response handler in the way its
 * flags set. It parks its coroutines in m_waiting through Gate until release or cancel schedules
 * them to resume from the event loop.
 */
#pragma once

#include "Await.h"
#include "LanguageGuard.h"
#include "WaitFor.h"
#include "base/Settings.h"
#include "base/ToastCenter.h"
#include "model/Errors.h"
#include "model/ProjectStore.h"
#include "translation/TranslationController.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <vector>

// An engine that answers each sentence with "<text> [target]", in reverse
// order unless told otherwise; it can hold a run until released, and fail
// after a number of responses.
class FakeEngine : public TranslationEngine
{
public:
    // Each translate call appends its requests here, so size() counts the runs that reached the
    // engine.
    QList<QList<TranslationRequest>> batches;
    QStringList offered{QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("fr")};
    // availability hands back a copy of this value.
    TranslationAvailability answer{TranslationAvailability::Status::Installed, {QStringLiteral("eng-spa")}, {}, {}};
    bool reverse = true;
    bool hold = false;
    std::optional<int> failAfter;
    std::optional<int> holdAfter; // pause the run after this many responses
    bool outOfStep = false;       // answer every id once wrongly before the right answers
    int cancels = 0;

    QCoro::Task<QStringList> languages() override { co_return QStringList(offered); } // co_return moves from lvalues
    bool holdAvailability = false;
    QCoro::Task<TranslationAvailability> availability(QString, QString) override
    {
        if (holdAvailability)
            co_await Gate{this};
        co_return TranslationAvailability(answer);
    }

    QCoro::Task<void> translate(QString, QString target, QList<TranslationRequest> requests,
                                ResponseHandler onResponse, ActivityHandler = {}) override
    {
        batches.append(requests);
        // A new flag for each call, shared with m_cancelled, so cancel marks only the latest run.
        auto cancelled = std::make_shared<bool>(false);
        m_cancelled = cancelled;
        if (hold)
            co_await Gate{this};
        // This is checked after the gate, so a run cancelled while held throws CancelledError
        // instead of answering.
        if (*cancelled)
            throw CancelledError();
        QList<TranslationRequest> order = requests;
        if (reverse)
            std::reverse(order.begin(), order.end());
        if (outOfStep)
            for (const TranslationRequest &request : order)
                onResponse({request.id, QStringLiteral("out of step")});
        int sent = 0;
        for (const TranslationRequest &request : order) {
            // Checked before each answer: with failAfter = 1, one answer goes out and the second
            // throws.
            if (failAfter && sent == *failAfter)
                throw ToolError(QStringLiteral("engine broke"));
            // With holdAfter = 1, the run parks before its second answer. The cancelled flag is
            // not read again after this gate, so a released run sends its remaining answers.
            if (holdAfter && sent == *holdAfter)
                co_await Gate{this};
            // E.g. "Four" to target "es" gives "Four [es]".
            onResponse({request.id, request.text + QStringLiteral(" [") + target + u']'});
            ++sent;
        }
    }
    void cancel() override
    {
        // Counts the call, marks the latest run as cancelled and lets every parked coroutine go
        // on.
        ++cancels;
        if (m_cancelled)
            *m_cancelled = true;
        release();
    }
    // Lets held runs go on (from the event loop).
    void release()
    {
        // exchange empties m_waiting before any resume, so isHeld is false at once and a run that
        // gates again is parked anew. Each resume is posted with singleShot(0), so it runs from
        // the event loop, not inside the caller.
        for (std::coroutine_handle<> h : std::exchange(m_waiting, {}))
            QTimer::singleShot(0, [h] { h.resume(); });
    }
    bool isHeld() const { return !m_waiting.empty(); }

private:
    // An awaitable that always suspends and stores the handle for release.
    struct Gate {
        FakeEngine *engine;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) const { engine->m_waiting.push_back(h); }
        void await_resume() const noexcept {}
    };
    std::vector<std::coroutine_handle<>> m_waiting;
    std::shared_ptr<bool> m_cancelled;
};

// A word with its text and times; the remaining two fields are false and std::nullopt.
inline Word tw(const char *text, double start, double end)
{
    return Word{QString::fromUtf8(text), start, end, false, std::nullopt};
}

inline Paragraph para(QList<Word> words)
{
    Paragraph p;
    p.speakerID = QStringLiteral("S1");
    p.words = std::move(words);
    return p;
}

// A store with one project holding one media item with the transcript given.
struct TranslationFixture : ::testing::Test {
    QTemporaryDir dir;
    // Settings live in the temporary folder, so each test starts from a fresh file.
    Settings settings{dir.filePath(QStringLiteral("settings.ini"))};
    std::unique_ptr<ProjectStore> store;
    ToastCenter toasts;
    FakeEngine engine;
    std::unique_ptr<TranslationController> controller;
    QUuid project;
    QUuid media;

    void SetUp() override
    {
        store = std::make_unique<ProjectStore>(dir.filePath(QStringLiteral("root")), settings);
        // The store must exist first, because the controller takes a reference to it.
        controller = std::make_unique<TranslationController>(*store, settings, toasts, engine);
        project = store->createProject(QStringLiteral("P")).id;
    }

    void addItem(std::optional<Transcript> transcript)
    {
        MediaItem item;
        item.name = QStringLiteral("interview.wav");
        item.status = MediaStatus::Ready;
        item.transcript = std::move(transcript);
        // media always names the item added last, which every later call uses.
        media = item.id;
        store->addMedia(item, project);
    }

    static Transcript transcript(QList<Paragraph> paragraphs, const QString &language = QStringLiteral("en"))
    {
        Transcript t;
        t.language = language;
        t.paragraphs = std::move(paragraphs);
        return t;
    }

    // Dereferences the transcript, so the item must have one.
    Transcript stored() const { return *store->media(project, media)->transcript; }

    // Starts and waits for the end of the run.
    void translate(const QString &target)
    {
        controller->start(project, media, target);
        // A failed ASSERT here returns only from this helper; the calling test goes on.
        ASSERT_TRUE(waitFor([&] { return !controller->isRunning(); }));
    }
};
