/*
 * Tests the context menu for one media item, built on the shared screens fixture. SetUp makes a
 * "Home" project holding one ready item. menu() builds a fresh MediaActionMenu over the fixture's
 * store, model, pipeline and toasts, and every test changes the state first and builds the menu
 * afterwards. A parameter table checks which entries are enabled for each mix of processing,
 * transcript and project count. The other tests check the entry order and move targets, and what
 * each entry asks of the model, store, pipeline or toasts.
 */
#include "app/ScreenActions.h"
#include "ui/shell/MediaActionMenu.h"

#include "ScreensFixture.h"

namespace {

struct MediaActionMenuTest : ScreensFixture {
    Project home;
    QUuid item;
    void SetUp() override
    {
        ScreensFixture::SetUp();
        home = project(QStringLiteral("Home"), {media(QStringLiteral("a.mov"), MediaStatus::Ready)});
        item = home.media[0].id;
    }
    std::unique_ptr<MediaActionMenu> menu()
    {
        return std::make_unique<MediaActionMenu>(*store, *model, *pipeline, *toasts, home.id, item);
    }
    // Gives the item a transcript, or takes it away, through the store; the speaker-detection
    // entry depends on it.
    void setTranscript(bool on)
    {
        store->mutateMedia(home.id, item, false, [on](MediaItem &m) {
            m.transcript = on ? std::optional<Transcript>(transcript()) : std::nullopt;
        });
    }
};

} // namespace

namespace {

// One row of the matrix: the item's situation (a job running, a transcript present, the project
// count including Home), then whether retranscribe, detect speakers and move should be enabled.
struct Enablement {
    bool busy;
    bool transcript;
    int projects;
    bool retranscribe, detect, move;
};

struct MediaActionEnablement : MediaActionMenuTest, ::testing::WithParamInterface<Enablement> {
};

} // namespace

TEST_P(MediaActionEnablement, FollowsProcessingTranscriptAndProjects)
{
    const Enablement c = GetParam();
    // Adds projects - 1 others because Home already counts; a row with 3 adds "Other 1" and "Other
    // 2".
    for (int i = 1; i < c.projects; ++i)
        project(QStringLiteral("Other %1").arg(i));
    setTranscript(c.transcript);
    // A queued Full job is what makes the item count as busy.
    if (c.busy)
        pipeline->enqueue(home.id, item, JobMode::Full);
    const auto m = menu();
    // These three entries stay enabled in every row.
    EXPECT_TRUE(m->entry(QStringLiteral("properties"))->isEnabled());
    EXPECT_TRUE(m->entry(QStringLiteral("open"))->isEnabled());
    EXPECT_TRUE(m->entry(QStringLiteral("remove"))->isEnabled());
    EXPECT_EQ(m->entry(QStringLiteral("retranscribe"))->isEnabled(), c.retranscribe);
    EXPECT_EQ(m->entry(QStringLiteral("detectSpeakers"))->isEnabled(), c.detect);
    EXPECT_EQ(m->entry(QStringLiteral("moveTo"))->isEnabled(), c.move);
}

// Read down the rows: retranscribe depends only on the item not being busy, speaker detection also
// needs a transcript, and move needs another project, even while a job runs.
INSTANTIATE_TEST_SUITE_P(Matrix, MediaActionEnablement,
                         ::testing::Values(Enablement{false, true, 1, true, true, false},
                                           Enablement{false, true, 3, true, true, true},
                                           Enablement{false, false, 1, true, false, false},
                                           Enablement{false, false, 3, true, false, true},
                                           Enablement{true, true, 1, false, false, false},
                                           Enablement{true, true, 3, false, false, true},
                                           Enablement{true, false, 3, false, false, true}));

TEST_F(MediaActionMenuTest, MissingItemCannotDetectSpeakers)
{
    // An id that is absent from the store still allows retranscribing, but not speaker detection.
    const MediaActions::State s = MediaActions::state(*store, *pipeline, home.id, QUuid::createUuid());
    EXPECT_TRUE(s.retranscribe);
    EXPECT_FALSE(s.detectSpeakers);
}

TEST_F(MediaActionMenuTest, EntriesInOrderAndMoveTargetsInStoreOrder)
{
    const Project first = project(QStringLiteral("R&D"));
    const Project second = project(QStringLiteral("Zeta"));
    const auto m = menu();
    QStringList texts;
    // Separators are recorded as "-" so the list also captures the grouping.
    for (QAction *a : m->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Properties…"), QStringLiteral("Open"), QStringLiteral("-"),
                                  QStringLiteral("Retranscribe (other model or language)…"), QStringLiteral("Detect speakers"),
                                  QStringLiteral("Move to"), QStringLiteral("-"), QStringLiteral("Remove from project…")}));
    QMenu *move = m->entry(QStringLiteral("moveTo"))->menu();
    ASSERT_TRUE(move);
    QStringList targets;
    for (QAction *a : move->actions())
        targets << a->text();
    // Newest first, the item's own project left out; "&" stays a character.
    EXPECT_EQ(targets, (QStringList{QStringLiteral("Zeta"), QStringLiteral("R&&D")}));
}

TEST_F(MediaActionMenuTest, RequestsAndOpening)
{
    const auto m = menu();
    m->entry(QStringLiteral("properties"))->trigger();
    EXPECT_EQ(model->editMedia(), (MediaRef{home.id, item}));
    // Cleared so that the next assertion shows the retranscribe entry set the request itself.
    model->setEditMedia(std::nullopt);
    m->entry(QStringLiteral("retranscribe"))->trigger();
    EXPECT_EQ(model->editMedia(), (MediaRef{home.id, item}));
    m->entry(QStringLiteral("remove"))->trigger();
    EXPECT_EQ(model->confirmRemoveMedia(), (MediaRef{home.id, item}));
    // The selection is cleared first, so the open entry is seen selecting both the project and the
    // item.
    store->setSelectedProjectID(std::nullopt);
    m->entry(QStringLiteral("open"))->trigger();
    EXPECT_EQ(store->selectedProjectID(), home.id);
    EXPECT_EQ(store->selectedMediaID(), item);
}

TEST_F(MediaActionMenuTest, DetectSpeakersLetsDetectionChooseForOneOrNone)
{
    setTranscript(true);
    // A stored count of 1 or less, including -1, is reset to 0 before the job is queued, which
    // leaves the choice to detection; 2 and 3 are kept as they are.
    const struct {
        qint64 before, after;
    } cases[] = {{-1, 0}, {0, 0}, {1, 0}, {2, 2}, {3, 3}};
    for (const auto &c : cases) {
        store->mutateMedia(home.id, item, false, [&c](MediaItem &m) { m.speakerCount = c.before; });
        menu()->entry(QStringLiteral("detectSpeakers"))->trigger();
        EXPECT_EQ(store->media(home.id, item)->speakerCount, c.after) << c.before;
        ASSERT_FALSE(pipeline->queue().isEmpty());
        EXPECT_EQ(pipeline->queue().last(), (Pipeline::Job{home.id, item, JobMode::Speakers}));
        // Removing the job stops the item from counting as busy, which would disable the entry on
        // the next pass; QAction::trigger does nothing on a disabled action.
        pipeline->cancel(item);
    }
}

TEST_F(MediaActionMenuTest, MoveSaysHowItWent)
{
    const Project other = project(QStringLiteral("Other"));
    // "Other" is the only target, since Home is left out of the submenu.
    menu()->entry(QStringLiteral("moveTo"))->menu()->actions().first()->trigger();
    // The toast arrives later, so the test waits for it instead of reading it at once.
    ASSERT_TRUE(waitFor([&] { return toasts->message().has_value(); }));
    EXPECT_EQ(toasts->message(), QStringLiteral("File moved"));
    EXPECT_TRUE(store->media(other.id, item));
    EXPECT_FALSE(store->media(home.id, item));
}

TEST_F(MediaActionMenuTest, RefusedMoveShowsTheReasonAndKeepsTheItem)
{
    const Project other = project(QStringLiteral("Other"));
    // Gives the store the pipeline's queue so it can tell that the item is being processed.
    store->setJobQueue(pipeline.get());
    pipeline->enqueue(home.id, item, JobMode::Full); // being processed: the store refuses
    menu()->entry(QStringLiteral("moveTo"))->menu()->actions().first()->trigger();
    ASSERT_TRUE(waitFor([&] { return toasts->message().has_value(); }));
    EXPECT_NE(toasts->message(), QStringLiteral("File moved"));
    EXPECT_TRUE(store->media(home.id, item));
    EXPECT_FALSE(store->media(other.id, item));
    // Detached again so later use of the store no longer sees this pipeline.
    store->setJobQueue(nullptr);
}

// Asked from the menu as from the properties sheet, the speaker detection is
// told in a toast: started, or queued behind another file's run.
TEST_F(MediaActionMenuTest, DetectSpeakersSaysItWasAskedFor)
{
    setTranscript(true);
    // Id of another file; a Full job for it makes the detection wait behind that run.
    const QUuid other = QUuid::createUuid();
    const struct {
        const char *language;
        bool behind;
        const char *told;
    } cases[] = {
        {"fr", false, "Détection des locuteurs lancée"},
        {"en", false, "Speaker detection started"},
        {"fr", true, "Détection des locuteurs en attente"},
        {"en", true, "Speaker detection queued"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.behind ? " behind another" : ""));
        // The interface language is switched only for this pass of the loop.
        LanguageGuard guard(QString::fromLatin1(c.language));
        if (c.behind)
            pipeline->enqueue(home.id, other, JobMode::Full);
        menu()->entry(QStringLiteral("detectSpeakers"))->trigger();
        EXPECT_EQ(toasts->message(), std::optional<QString>(QString::fromUtf8(c.told)));
        // Both jobs are removed so the next case starts with an empty queue and the item not busy.
        pipeline->cancel(item);
        pipeline->cancel(other);
    }
}
