/*
 * Decodes still pictures on a worker thread that owns a FrameDecoder. open and request only store
 * the newest value in a slot under m_mutex and wake the thread. The thread handles a pending open
 * before any picture. Each open clears the waiting picture request and bumps m_generation. Answers
 * are queued back to this object's thread and dropped if an open has happened since they were
 * made.
 */
#include "editor/StillPictures.h"

#include "editor/FrameDecoder.h"

#include <QMetaObject>

StillPictures::StillPictures(QObject *parent) : QObject(parent)
{
    // m_thread is the last member, so the mutex, condition and slots are built before run starts
    // using them.
    m_thread = std::thread([this] { run(); });
}

StillPictures::~StillPictures()
{
    {
        std::lock_guard lock(m_mutex);
        // Setting m_stop under the lock means the wait predicate in run cannot miss it between its
        // check and its sleep.
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void StillPictures::open(const QString &path)
{
    {
        std::lock_guard lock(m_mutex);
        m_toOpen = path;
        // Bumping the generation makes a decode in progress see stop() as true, and makes answers
        // already queued for the previous file be discarded.
        m_wanted.reset();
        ++m_generation;
    }
    m_wake.notify_all();
}

void StillPictures::request(qint64 frame, const FrameRate &rate)
{
    {
        std::lock_guard lock(m_mutex);
        // Overwrites a request not yet taken, so held-down steps collapse to the last one. A
        // decode already running is not interrupted by a new request.
        m_wanted = Request{frame, rate};
    }
    m_wake.notify_all();
}

void StillPictures::run()
{
    FrameDecoder decoder;
    quint64 generation = 0;
    for (;;) {
        std::optional<QString> toOpen;
        std::optional<Request> wanted;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_toOpen || m_wanted; });
            if (m_stop)
                return;
            // The generation is read under the same lock as the slots, so each answer is tagged
            // with the open it belongs to.
            generation = m_generation;
            toOpen = std::exchange(m_toOpen, std::nullopt);
            // m_wanted stays set while an open is handled. After open(a) then request(5), this
            // pass opens a and the next pass takes frame 5.
            if (!toOpen)
                wanted = std::exchange(m_wanted, std::nullopt);
        }
        // The owner's events die with it: an answer never reaches a gone owner.
        const auto answer = [this, generation](auto signal) {
            // The generation is checked again when the queued call runs, so an open made after the
            // decode finished still drops the answer.
            QMetaObject::invokeMethod(
                this,
                [this, generation, signal] {
                    bool current;
                    {
                        std::lock_guard lock(m_mutex);
                        current = generation == m_generation;
                    }
                    if (current)
                        signal();
                },
                Qt::QueuedConnection);
        };
        if (toOpen) {
            // An empty path never reaches decoder.open, so it always closes.
            const bool video = !toOpen->isEmpty() && decoder.open(*toOpen);
            if (!video)
                decoder.close();
            const double aspect = decoder.displayAspect();
            // An empty path is reported as whole.
            const bool whole = toOpen->isEmpty() || FrameDecoder::isWhole(*toOpen);
            answer([this, video, aspect, whole] { emit opened(video, aspect, whole); });
            continue;
        }
        // A picture request with no open file gets no answer.
        if (!wanted || !decoder.isOpen())
            continue;
        const auto stop = [this, generation] {
            std::lock_guard lock(m_mutex);
            return m_stop || generation != m_generation;
        };
        const FrameDecoder::Picture picture = decoder.decode(wanted->frame, wanted->rate, stop);
        // Checked again after decoding, since a stop or a new open may arrive while decode runs.
        if (stop())
            continue;
        // A picture that cannot be decoded is answered empty, so that it can be asked for again.
        const qint64 frame = picture.image.isNull() ? wanted->frame : picture.frame;
        answer([this, frame, rate = wanted->rate, image = picture.image] { emit ready(frame, rate, image); });
    }
}
