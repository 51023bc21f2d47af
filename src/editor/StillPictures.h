#pragma once

#include "model/FrameRate.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// The paused player's pictures, decoded from the open file on a thread of
// their own so that the interface never waits. The newest request wins: a
// request not yet begun is replaced by the next, so held-down steps do not
// queue. Answers come on the owner's thread.
class StillPictures : public QObject
{
    Q_OBJECT
public:
    explicit StillPictures(QObject *parent = nullptr);
    ~StillPictures() override;

    // Opens a file (an empty path closes); answered by opened(). Requests
    // for the file before are dropped.
    void open(const QString &path);
    // Asks for the picture of a frame of the open file.
    void request(qint64 frame, const FrameRate &rate);

signals:
    // Whether the file has pictures, their shape as shown (width over
    // height), and whether it reads whole (see FrameDecoder::isWhole).
    void opened(bool hasVideo, double aspect, bool whole);
    // The picture of a frame at a rate (see FrameDecoder::decode for which);
    // empty when it could not be decoded.
    void ready(qint64 frame, const FrameRate &rate, const QImage &image);

private:
    struct Request {
        qint64 frame;
        FrameRate rate;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<QString> m_toOpen;
    std::optional<Request> m_wanted;
    quint64 m_generation = 0; // counts the opens; answers of an older one are dropped
    bool m_stop = false;
    std::thread m_thread;
};
