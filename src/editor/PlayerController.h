#pragma once

#include "model/FrameRate.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>

#include <memory>
#include <optional>

class MediaBackend;
class QFileSystemWatcher;
class QMediaPlayer;
class QVideoSink;
class StillPictures;

// Plays the proxy of the media item open in the editor. Publishes the
// position, rate and duration, and reports the position (timeChanged) 30 times
// a second while playing, after every seek and after every frame step.
// The engine only plays: while paused, the picture is the application's own
// decode of the frame at the position, so that the picture and the timecode
// come from one frame number whatever the engine or the machine's load does.
class PlayerController : public QObject
{
    Q_OBJECT
public:
    // The application's player; its QMediaPlayer is made on first use.
    explicit PlayerController(QObject *parent = nullptr);
    // Over another engine (tests).
    explicit PlayerController(std::unique_ptr<MediaBackend> backend, QObject *parent = nullptr);
    ~PlayerController() override;

    double time() const { return m_time; }
    // The time the picture on show stands for, which the position timecode
    // names: while paused, the start of the frame on show (the position
    // until a picture of it is there); while playing, the position.
    double pictureTime() const;
    // The picture's width over its height as shown (its pixels' shape and
    // turn applied); 0 when not known.
    double pictureAspect() const { return m_aspect; }
    // The engine's rate: 0 while paused, negative when playing backwards.
    float rate() const;
    bool isPlaying() const { return rate() != 0; }
    double duration() const { return m_duration; }
    QUrl source() const;
    // Why the open file cannot be played (gone, or cut short or damaged since
    // it was made), in the interface language with how to build it again;
    // empty when it can.
    QString problem() const;
    // Why the last play stopped when the engine failed, in the interface
    // language with what to do; empty otherwise. It stands until the next
    // play, move or file.
    QString failure() const { return m_failure; }
    // What is said over the picture: the file's problem, else that failure.
    QString notice() const;

    // Opens a file; the same file again keeps the position, an empty URL unloads.
    void load(const QUrl &url);
    // Drops the media; time and duration keep their last values.
    void unload();
    // The rate the open item is counted at (its timecode's): steps, the last
    // frame and the picture on show are whole frames of it. Without one, 25.
    void setFrameRate(const std::optional<FrameRate> &rate);
    FrameRate frameRate() const;
    // Where the last frame starts: the last position there is, once the
    // duration is known (else none).
    std::optional<double> lastPosition() const;

    // Seeks to the position, raised to 0 when negative or not a number and
    // lowered to the last frame once the duration is known.
    void seek(double seconds, bool exact = true);
    // Pauses when playing; otherwise plays at rate 1, from 0 when at the end.
    void togglePlay();
    // Plays from where it is: at rate 1 unless already playing forwards.
    void play();
    // Reverse shuttle (-1, -2, -4, -8); without reverse playback, 5 s back.
    void pressJ();
    // Forward (L): normal speed from a pause, backwards or NaN; else double, up to 8.
    void pressL();
    static float forwardRate(float current);
    void pause();
    // Sets the rate on the media player directly: 0 pauses, a positive rate
    // plays at that speed. A negative rate needs reverse playback.
    void setRate(float rate);
    // Pauses and moves by whole frames (negative: back); reports 0.05 s later.
    void step(int frames, double fps);

    // Loudness, 0 (silent) to 1 (full); kept from one file to the next.
    float volume() const;
    void setVolume(float volume);

    // The engine (made on first use) and, for the video widget, its QMediaPlayer
    // (none when the engine is not the Qt one).
    MediaBackend *backend();
    QMediaPlayer *mediaPlayer();
    // Where the pictures go: the engine's while playing, the decoded ones
    // while paused. A QVideoSink; any other output takes the engine's alone.
    void setVideoOutput(QObject *output);
    QObject *videoOutput() const { return m_output; }

signals:
    void timeChanged(double seconds);
    void rateChanged(float rate);
    void durationChanged(double seconds);
    // pictureTime() or pictureAspect() changed.
    void pictureChanged();
    void volumeChanged(float volume);
    // A clear message in the interface language when the media cannot be
    // played, a play stopped on a failure, or the sound output was lost.
    void errorOccurred(const QString &message);
    // problem() or failure() changed.
    void problemChanged();

private:
    // Where a play stands beyond what the engine does by itself. Set by
    // setPlay() alone, which holds the moves allowed:
    //   Engine -> Ended      the play reached its end (endPlay)
    //   Engine -> Reloading  a lost or failed play goes on (startReload)
    //   Reloading -> Sent    the engine loaded anew and sent on (reloadLostPlay)
    //   any -> Engine        paused, played again, the engine's answer to the
    //                        reload, another file or a file that cannot play
    enum class Play {
        Engine,    // paused or playing as the engine is
        Ended,     // ended on the last picture: paused here, the engine maybe still running to its end
        Reloading, // a play goes on once the engine is loaded again, shown playing meanwhile
        Sent,      // ... the engine loaded anew and sent there: its failures are the reload's
    };
    void setPlay(Play next);
    bool reloading() const { return m_play == Play::Reloading || m_play == Play::Sent; }
    void attach(std::unique_ptr<MediaBackend> backend);
    void report(double seconds);
    void reportPosition();
    // Playing stopped: the position is the picture on show (the last one at the end).
    void settle(bool byItself);
    // Why the engine is being stopped here, for the signals it gives on its
    // way (none: a stop of its own).
    enum class Stop { None, Asked, AtEnd };
    // Pauses the engine as asked here (not a stop of its own).
    void stopEngine(Stop why = Stop::Asked);
    void refreshRate();
    // `reloadFailed`: the engine loaded anew for this play failed before it played.
    bool resumeLostPlay(bool reloadFailed);
    // The play goes on from `from` once the engine is loaded anew (or, not
    // `anew`, only placed there and started), after the events at hand.
    void startReload(double from, bool anew);
    // The same, shown playing at `rate` meanwhile.
    void playLater(double from, float rate, bool anew);
    void reloadLostPlay();
    void onEngineError(const QString &detail);
    void setFailure(const QString &text);
    // Watches the open file while paused too.
    void watchFile();
    void setDuration(double seconds);
    // Where a play of the whole ends (see playEnd): the sound may run on
    // past the last picture.
    double end() const;
    // Where the last picture ends.
    double picturesEnd() const;
    // Whether the paused picture is decoded here (a file with video, open).
    bool decodesStills() const { return m_stillsOpen; }
    void askStill();
    // The last picture, decoded and kept aside.
    void askClosing();
    void forgetClosing();
    qint64 lastPictureFrame() const;
    void onStill(qint64 frame, const FrameRate &rate, const QImage &image);
    void showStill(qint64 frame, const FrameRate &rate, const QVideoFrame &still);
    // Playing forwards onto the last picture (on show, or its time reached
    // by the position): stops there. Whether it stopped.
    bool stopOnTheLastPicture(double position);
    // The play ended (the one place that ends one).
    void endPlay();
    void onEngineFrame(const QVideoFrame &frame);
    void forgetStill();
    void forgetPicture();
    void setOnShow(double seconds);
    // The engine was sent to a place: until its pictures show it, they are
    // from before, and so is its position.
    void awaitLanding(double seconds);
    void openStills(const QUrl &url);
    void showOutput(const QVideoFrame &frame);
    enum class Problem { None, Missing, Damaged };
    // Whether the open file is still the one opened, asked at the moment of
    // use; says why not otherwise.
    bool fileIsPlayable();
    void setProblem(Problem problem);
    // While the file cannot be played, waits for it to be made again.
    void watchForRebuild();
    void takeUpRebuild();
    // The file, made or written again while open, taken up anew.
    void reopenFile();

    std::unique_ptr<MediaBackend> m_backend;
    QTimer m_ticker;
    double m_time = 0;
    float m_rate = 0;
    double m_duration = 0;
    std::optional<FrameRate> m_frameRate;
    QVideoSink *m_engineSink = nullptr; // what the engine draws into
    QPointer<QObject> m_output;          // where the pictures are shown
    QPointer<QObject> m_engineOutput;    // where the engine draws
    StillPictures *m_stills = nullptr;
    bool m_stillsOpen = false;
    bool m_decodedWhole = false; // our own decode opened the file and found it whole
    bool m_soundOnly = false;    // ... and found no pictures in it
    double m_aspect = 0;
    qint64 m_stillFrame = -1;  // the decoded frame on show (-1: none)
    qint64 m_askedFrame = -1;  // the frame asked for and not come yet
    QVideoFrame m_still;       // the decoded picture on show
    QVideoFrame m_opening;     // the decoded first picture, kept while the file is open
    bool m_openingAsked = false; // ... asked for first, to be kept aside
    QVideoFrame m_closing;     // the decoded last picture, kept while the file is open
    qint64 m_closingFrame = -1;
    bool m_closingAsked = false; // ... asked for, to be kept aside
    double m_onShow = -1;      // where the frame of the picture on show starts (-1: not known)
    bool m_enginePlaced = true; // the engine stands at the position (paused moves leave it)
    double m_playFrom = -1;    // playing started from there: the engine's earlier pictures are stale
    bool m_shownWhilePlaying = false; // the engine's picture on show came during this play
    int m_staleFrames = 0;     // how many of those were passed over
    Stop m_stop = Stop::None;  // the stop under way
    bool m_sentAgain = false;  // a place not reached was asked for once more
    qint64 m_lostFrame = -1;   // a play the engine lost was sent on from this frame
    bool m_sendingAgain = false; // ... and is being asked for now
    Play m_play = Play::Engine;
    double m_reloadFrom = 0;   // a reload goes on from here
    bool m_reloadAnew = true;  // ... in an engine loaded anew (else the same one, only placed)
    bool m_soundLostTold = false; // playing on without the sound output was told
    bool m_stoppedByFailure = false; // the last stop was the engine's failure, not told yet
    QString m_failure;         // why the last play stopped, told over the picture
    QString m_file;            // the local file opened, or asked for and missing
    struct FileStamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileStamp &) const = default;
    };
    FileStamp m_fileStamp;     // its size and time when opened (or judged since)
    Problem m_problem = Problem::None;
    QFileSystemWatcher *m_rebuild = nullptr; // the file's folder, while it cannot be played
    QFileSystemWatcher *m_fileWatch = nullptr; // the open file
};

// Where a step of `frames` frames from `position` lands: the start of the
// target frame, kept within the first and the last frame (when the duration
// is known).
double frameStepTarget(double position, int frames, const FrameRate &rate, double duration);
double frameStepTarget(double position, int frames, double fps, double duration);
// The rate of a number of frames a second (29.97... read as 30000/1001); 25
// when it is no rate.
FrameRate rateOf(double fps);
// The start of the last frame of a duration (0 for none).
double lastFrameStart(double duration, const FrameRate &rate);
