/*
 * Exercises the job pipeline's queue through two fixtures. PipelineQueue swaps in a job body that
 * is scripted per media item and records every job it starts, finishes or sees cancelled; each
 * test enqueues jobs, opens gates so bodies can end, then compares those lists with the queue's
 * state. QueueDuringAMove connects the pipeline to a real ProjectStore. It checks that a job asked
 * for while a project's folder is moving is held, then runs against the new folder. All waiting
 * spins the event loop through waitDeletingLater.
 */
#include "Await.h"
#include "Gate.h"
#include "base/Settings.h"
#include "model/ProjectStore.h"
#include "pipeline/Pipeline.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using Job = Pipeline::Job;
using Mode = Pipeline::Mode;

namespace {

// Unlike WaitFor.h's, also runs the deletions deferred meanwhile.
bool waitDeletingLater(const std::function<bool()> &condition)
{
    // Gives up after 180000 ms, three minutes, and returns whether the condition became true, so a
    // stuck pipeline fails an assertion instead of hanging the run.
    return QTest::qWaitFor(condition, 180000);
}

// A queue whose job body is scripted per media item: by default it waits on
// the item's gate; items in `longRun` run a program that only a cancel ends;
// items in `twoRuns` run one program, wait on their gate, then ask for a
// second program; items in `failing` throw.
class PipelineQueue : public ::testing::Test
{
protected:
    // Every job the pipeline starts goes through body(), so tests steer jobs only through the item
    // sets and gates below.
    void SetUp() override
    {
        pipeline.setJobBody([this](Job job) { return body(job); });
    }
    // Opens every gate so no body stays suspended, then waits for the pipeline to go idle. Members
    // declared after the pipeline are destroyed before it, so a body still waiting would otherwise
    // resume on gates and lists that no longer exist.
    void TearDown() override
    {
        for (auto &[media, gate] : gates)
            gate->open();
        EXPECT_TRUE(waitDeletingLater([this] { return !pipeline.isActive(); }));
    }

    // Creates the gate on first use, so a test can open an item's gate before its job starts; the
    // body's wait() then returns at once because the gate stays open.
    Gate &gate(const QUuid &media)
    {
        auto &slot = gates[media];
        if (!slot)
            slot = std::make_unique<Gate>();
        return *slot;
    }

    // The start is recorded before anything can throw, so a failing or cancelled job still appears
    // in started. Neither kind reaches finished.
    QCoro::Task<void> body(Job job)
    {
        started.append(job);
        try {
            // A ToolError thrown here is not caught below; it reaches the pipeline as the job's
            // failure without being recorded.
            if (failing.count(job.media))
                throw ToolError(QStringLiteral("boom"));
            if (longRun.count(job.media)) {
                const QStringList args{QStringLiteral("60")};
                // Runs far longer than any test waits, so the tests using longRun end it by
                // cancelling.
                co_await pipeline.newProcess(job)->run(sleepProgram, args);
            } else if (twoRuns.count(job.media)) {
                const QStringList first{QStringLiteral("-c"), QStringLiteral("exit 0")};
                co_await pipeline.newProcess(job)->run(QStringLiteral("/bin/sh"), first);
                // Set once the first run has returned, so a test waiting on it knows the job sits
                // between its two runs.
                firstRunDone = true;
                co_await gate(job.media).wait();
                const QStringList second{marker};
                // After a cancel the tests expect CancelledError by this point, so touch never
                // creates marker.
                co_await pipeline.newProcess(job)->run(touchProgram, second);
            } else {
                co_await gate(job.media).wait();
                // The gate resumes the body even after a cancel; this check turns that into
                // CancelledError, so a job cancelled while waiting lands in cancelled, not
                // finished.
                pipeline.throwIfCancelled(job);
            }
            finished.append(job);
        } catch (const CancelledError &) {
            cancelled.append(job);
            // Rethrown so the pipeline sees the cancellation as the job's end.
            throw;
        }
    }

    // current() is empty when nothing runs, and empty compares unequal to any job.
    bool isCurrent(const Job &job) const { return pipeline.current() == job; }
    bool waitUntilDrained()
    {
        return waitDeletingLater([this] { return !pipeline.isActive(); });
    }
    // Each call makes a fresh media id, so jobs from this helper are never duplicates of one
    // another, even with the same project and mode.
    Job job(const QUuid &project, Mode mode = Mode::Full) const { return Job{project, QUuid::createUuid(), mode}; }
    void enqueue(const Job &job) { pipeline.enqueue(job.project, job.media, job.mode); }

    Pipeline pipeline;
    // unique_ptr keeps each Gate at a fixed address; a body holds a reference to its gate while
    // suspended.
    std::map<QUuid, std::unique_ptr<Gate>> gates;
    std::set<QUuid> longRun, twoRuns, failing;
    QList<Job> started, finished, cancelled;
    bool firstRunDone = false;
    QTemporaryDir dir;
    // Initialised after dir because it is declared after it; the file exists only if the second
    // run of a twoRuns job happens.
    QString marker = dir.filePath(QStringLiteral("second-run"));
    // Looked up through PATH because a run with a relative program name is refused.
    const QString sleepProgram = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    const QString touchProgram = QStandardPaths::findExecutable(QStringLiteral("touch"));
    const QUuid p1 = QUuid::createUuid();
    const QUuid p2 = QUuid::createUuid();
};

} // namespace

// A second request for the same media is dropped whatever its project or mode, both while the
// first waits and while it runs; isBusy still reports the running item.
TEST_F(PipelineQueue, DuplicateRequestsAreDroppedWaitingAndRunning)
{
    const Job a = job(p1);
    enqueue(a);
    pipeline.enqueue(p1, a.media, Mode::Speakers);
    pipeline.enqueue(p2, a.media, Mode::Retranscribe);
    EXPECT_EQ(pipeline.queue(), QList<Job>{a});

    ASSERT_TRUE(waitDeletingLater([&] { return isCurrent(a); }));
    pipeline.enqueue(p1, a.media, Mode::Speakers);
    EXPECT_TRUE(pipeline.queue().isEmpty());
    EXPECT_TRUE(pipeline.isBusy(a.media));

    gate(a.media).open();
    ASSERT_TRUE(waitUntilDrained());
    EXPECT_EQ(started, QList<Job>{a});
    EXPECT_EQ(finished, QList<Job>{a});
    EXPECT_FALSE(pipeline.current().has_value());
}

// Jobs run in enqueue order across projects and modes, and d, enqueued while b runs, goes after c.
// Opening the gates of c and d early lets them finish as soon as they start.
TEST_F(PipelineQueue, RunsInSubmissionOrderWithALateEnqueue)
{
    const Job a = job(p1), b = job(p2, Mode::Speakers), c = job(p1, Mode::Retranscribe), d = job(p2);
    enqueue(a);
    enqueue(b);
    enqueue(c);
    gate(c.media).open();
    gate(d.media).open();

    ASSERT_TRUE(waitDeletingLater([&] { return isCurrent(a); }));
    gate(a.media).open();
    ASSERT_TRUE(waitDeletingLater([&] { return isCurrent(b); }));
    // a has finished, so it is no longer busy; c only waits yet still counts as busy.
    EXPECT_FALSE(pipeline.isBusy(a.media));
    EXPECT_TRUE(pipeline.isBusy(b.media));
    EXPECT_TRUE(pipeline.isBusy(c.media));
    enqueue(d);
    EXPECT_EQ(pipeline.queue(), (QList<Job>{c, d}));

    gate(b.media).open();
    ASSERT_TRUE(waitUntilDrained());
    EXPECT_EQ(finished, (QList<Job>{a, b, c, d}));
    for (const Job &j : {a, b, c, d})
        EXPECT_FALSE(pipeline.isBusy(j.media));
}

// a throws ToolError, yet the queue still starts b, and only b finishes.
TEST_F(PipelineQueue, AFailingJobDoesNotStopTheQueue)
{
    const Job a = job(p1), b = job(p1);
    failing.insert(a.media);
    gate(b.media).open();
    enqueue(a);
    enqueue(b);
    ASSERT_TRUE(waitUntilDrained());
    EXPECT_EQ(started, (QList<Job>{a, b}));
    EXPECT_EQ(finished, QList<Job>{b});
}

// cancelAll(p1) drops the waiting p1 jobs, cancels the running p1 job, and keeps p2's jobs in
// their order.
TEST_F(PipelineQueue, CancelAllStopsTheRunningToolAndKeepsOtherProjectsInOrder)
{
    const Job running = job(p1), other1 = job(p2), mine1 = job(p1), other2 = job(p2), mine2 = job(p1);
    longRun.insert(running.media);
    for (const Job &j : {other1, mine1, other2, mine2})
        gate(j.media).open();
    for (const Job &j : {running, other1, mine1, other2, mine2})
        enqueue(j);

    // Waits until the sleep process really runs, so the cancel has a live process to stop.
    ASSERT_TRUE(waitDeletingLater([&] { return pipeline.processes().size() == 1 && pipeline.processes()[0]->isRunning(); }));
    pipeline.cancelAll(p1);
    EXPECT_EQ(pipeline.queue(), (QList<Job>{other1, other2}));
    // The process is marked cancelled at once, before it has ended.
    EXPECT_TRUE(pipeline.processes()[0]->isCancelled());

    ASSERT_TRUE(waitUntilDrained());
    EXPECT_EQ(cancelled, QList<Job>{running});
    EXPECT_EQ(started, (QList<Job>{running, other1, other2}));
    EXPECT_EQ(finished, (QList<Job>{other1, other2}));
    // Once drained, the pipeline lists no processes.
    EXPECT_TRUE(pipeline.processes().isEmpty());
}

TEST_F(PipelineQueue, NoNewRunStartsAfterACancelBetweenTwoRuns)
{
    const Job a = job(p1), b = job(p1);
    twoRuns.insert(a.media);
    gate(b.media).open();
    enqueue(a);
    enqueue(b);

    // The job is now between its runs: the first process has returned and the body waits on its
    // gate.
    ASSERT_TRUE(waitDeletingLater([&] { return firstRunDone; }));
    pipeline.cancel(a.media);
    EXPECT_TRUE(pipeline.isCancelled(a));
    // Resumes the body after the cancel, so it attempts the second run only once the job is
    // already cancelled.
    gate(a.media).open();

    ASSERT_TRUE(waitUntilDrained());
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(cancelled, QList<Job>{a});
    EXPECT_EQ(finished, QList<Job>{b});
}

// Cancelling the waiting b empties the queue. Cancels naming unknown ids change nothing, and the
// running a still finishes.
TEST_F(PipelineQueue, CancellingAWaitingItemLeavesTheRunningJobAlone)
{
    const Job a = job(p1), b = job(p1);
    enqueue(a);
    enqueue(b);
    ASSERT_TRUE(waitDeletingLater([&] { return isCurrent(a); }));
    pipeline.cancel(b.media);
    pipeline.cancel(QUuid::createUuid());
    pipeline.cancelAll(QUuid::createUuid());
    EXPECT_TRUE(pipeline.queue().isEmpty());
    EXPECT_FALSE(pipeline.isCancelled(a));

    gate(a.media).open();
    ASSERT_TRUE(waitUntilDrained());
    EXPECT_EQ(started, QList<Job>{a});
    EXPECT_EQ(finished, QList<Job>{a});
}

TEST_F(PipelineQueue, WaitUntilIdleEndsWhenTheCancelledJobHasEnded)
{
    const Job a = job(p1), b = job(p2);
    longRun.insert(a.media);
    enqueue(a);
    enqueue(b);
    ASSERT_TRUE(waitDeletingLater([&] { return pipeline.processes().size() == 1 && pipeline.processes()[0]->isRunning(); }));

    // Nothing of p2 runs yet: no wait.
    EXPECT_TRUE(await(pipeline.waitUntilIdle(p2), std::chrono::milliseconds(0))->done);

    pipeline.cancelAll(p1);
    // By the time this resolves, the body of a has caught the cancel and recorded it in cancelled.
    const auto idle = await(pipeline.waitUntilIdle(p1));
    ASSERT_TRUE(idle->done);
    EXPECT_EQ(cancelled, QList<Job>{a});
    EXPECT_FALSE(pipeline.current() && pipeline.current()->project == p1);
    // b belongs to p2 and was never cancelled; it runs now, and TearDown waits for it.
    gate(b.media).open();
}

// A job that was never enqueued counts as cancelled, so newProcess throws instead of handing out a
// process.
TEST_F(PipelineQueue, NewProcessRefusesAJobThatIsNotRunning)
{
    const Job idle = job(p1);
    EXPECT_TRUE(pipeline.isCancelled(idle));
    EXPECT_THROW(pipeline.newProcess(idle), CancelledError);
}


namespace {

// The queue beside a real store: jobs asked for while the store moves their
// project's folder (retry, "Detect speakers", the properties dialog) must not
// read the old folder.
class QueueDuringAMove : public ::testing::Test
{
protected:
    // Store and pipeline point at each other before media is added, so addMedia can queue a job.
    // The body starts no tools; it records the folder the store reports and whether a move was
    // under way when the job ran.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        store.setJobQueue(&pipeline);
        pipeline.setStore(&store);
        pipeline.setJobBody([this](Job job) -> QCoro::Task<void> {
            ran.append(job);
            folders.append(store.mediaDir(job.project, job.media));
            movingSeen = movingSeen || store.isMoving(job.project);
            co_return;
        });
        project = store.createProject(QStringLiteral("Entretiens")).id;
        MediaItem item;
        item.status = MediaStatus::Ready;
        media = item.id;
        store.addMedia(item, project); // queues its full job
        // Lets the full job queued by addMedia run, then clears its records, so each test sees
        // only its own jobs.
        ASSERT_TRUE(waitDeletingLater([this] { return !pipeline.isActive(); }));
        ran.clear();
        folders.clear();
        // Disque is the folder the project moves into.
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("Disque"))));
    }

    // Returns the store's task unawaited, so a test can enqueue jobs while the move is in
    // progress.
    QCoro::Task<void> move() { return store.moveProject(project, root.filePath(QStringLiteral("Disque"))); }

    QTemporaryDir root;
    // settings and store are declared after root, so they are built from its path once root
    // exists.
    Settings settings{root.filePath(QStringLiteral("settings.ini"))};
    ProjectStore store{root.path(), settings};
    Pipeline pipeline;
    QList<Job> ran;
    QStringList folders;
    bool movingSeen = false;
    QUuid project;
    QUuid media;
};

// A request made during the move is held and counts as busy, so a duplicate is dropped. It runs
// only after the move, sees no move in progress, and gets the new folder.
TEST_F(QueueDuringAMove, AJobAskedForDuringTheMoveRunsInTheMovedFolder)
{
    QCoro::Task<void> moving = move();
    ASSERT_TRUE(store.isMoving(project));
    pipeline.enqueue(project, media, Mode::Speakers); // "Detect speakers" during the move
    EXPECT_TRUE(pipeline.isBusy(media));              // held, so it counts as waiting
    pipeline.enqueue(project, media, Mode::Full);     // a second request is still dropped
    EXPECT_TRUE(ran.isEmpty());

    const auto moved = await(std::move(moving));
    ASSERT_TRUE(moved->done && !moved->error);
    ASSERT_TRUE(waitDeletingLater([this] { return !ran.isEmpty() && !pipeline.isActive(); }));
    EXPECT_EQ(ran, (QList<Job>{{project, media, Mode::Speakers}}));
    EXPECT_FALSE(movingSeen);
    // The moved project's folder sits under Disque, named after the project with the .plproject
    // suffix.
    EXPECT_TRUE(folders.value(0).startsWith(root.filePath(QStringLiteral("Disque/Entretiens.plproject/"))));
}

// Cancelling a held job drops it, so once the move ends only the later request runs.
TEST_F(QueueDuringAMove, AHeldJobThatIsCancelledNeverRuns)
{
    QCoro::Task<void> moving = move();
    pipeline.enqueue(project, media, Mode::Full); // the processing screen's retry
    pipeline.cancel(media);                       // then the file is removed
    EXPECT_FALSE(pipeline.isBusy(media));
    const auto moved = await(std::move(moving));
    ASSERT_TRUE(moved->done && !moved->error);
    // A later request runs alone: a held job still kept would run first.
    pipeline.enqueue(project, media, Mode::Speakers);
    ASSERT_TRUE(waitDeletingLater([this] { return !ran.isEmpty() && !pipeline.isActive(); }));
    EXPECT_EQ(ran, (QList<Job>{{project, media, Mode::Speakers}}));
}

} // namespace
