#pragma once

#include "model/Records.h"

#include <QUuid>

#include <optional>

#include <QCoro/QCoroTask>

// What the project store needs of the processing queue. The queue
// (pipeline/Pipeline) implements it; the store holds a pointer to it so the
// model does not depend on the pipeline.

class JobQueue
{
public:
    virtual ~JobQueue() = default;
    virtual void enqueue(const QUuid &project, const QUuid &media, JobMode mode) = 0;
    virtual bool isBusy(const QUuid &media) const = 0;
    virtual void cancel(const QUuid &media) = 0;
    virtual void cancelAll(const QUuid &project) = 0;
    // Completes once no job of the project runs (after cancelAll, before a
    // move or a deletion touches its folder).
    virtual QCoro::Task<void> waitUntilIdle(const QUuid &project) = 0;

    // A job admitted for an item that is not running yet.
    struct Waiting {
        JobMode mode = JobMode::Full;
        // Another job runs first: it does not start at once.
        bool behindOthers = false;
    };
    // None while the item's job runs, or when it has none.
    virtual std::optional<Waiting> waiting(const QUuid &media) const
    {
        (void)media;
        return std::nullopt;
    }
};
