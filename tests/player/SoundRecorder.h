#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <cstring>

// What reaches a sound server's null sink, recorded at its monitor as 8 kHz
// mono: how much of it is sound rather than silence. Counted in blocks of
// 10 ms, so that a test asks how many seconds of sound were heard.
class SoundRecorder
{
public:
    static constexpr int kRate = 8000;
    static constexpr int kBlock = kRate / 100;

    // Starts recording the sink "palomet" of the server at `address`; false
    // with the reason in failure() when it cannot.
    bool start(const QString &address)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("parec"));
        if (program.isEmpty())
            return fail(QStringLiteral("parec is not installed"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), address);
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { take(); });
        m_process.start(program, {QStringLiteral("-d"), QStringLiteral("palomet.monitor"), QStringLiteral("--raw"),
                                  QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
                                  QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        if (!m_process.waitForStarted(60000))
            return fail(QStringLiteral("parec did not start: ") + m_process.errorString());
        // Recording once the first samples come (silence, nothing plays yet).
        if (!QTest::qWaitFor([&] { return m_blocks > 0 || m_process.state() == QProcess::NotRunning; }, 120000)
            || m_blocks == 0)
            return fail(QStringLiteral("parec records nothing: ") + QString::fromLocal8Bit(m_process.readAllStandardError()));
        return true;
    }

    ~SoundRecorder()
    {
        m_process.disconnect();
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(60000);
    }

    QString failure() const { return m_failure; }
    // Blocks recorded so far, and those of them that held sound.
    qint64 blocks() const { return m_blocks; }
    qint64 soundBlocks() const { return m_sound; }
    double soundSeconds() const { return m_sound / 100.0; }
    // Sound heard since a count of soundBlocks().
    double soundSecondsSince(qint64 sound) const { return (m_sound - sound) / 100.0; }
    // Waits until `seconds` more of the recording have come (whatever they hold).
    bool recordOn(double seconds, int hangMs = 120000)
    {
        const qint64 until = m_blocks + qint64(std::ceil(seconds * 100));
        return QTest::qWaitFor([&] { return m_blocks >= until; }, hangMs);
    }

private:
    bool fail(const QString &why)
    {
        m_failure = why;
        return false;
    }

    void take()
    {
        m_pending += m_process.readAllStandardOutput();
        const qsizetype block = kBlock * 2;
        while (m_pending.size() >= block) {
            double power = 0;
            for (int i = 0; i < kBlock; ++i) {
                qint16 sample;
                std::memcpy(&sample, m_pending.constData() + 2 * i, 2);
                power += double(sample) * sample;
            }
            m_pending.remove(0, block);
            ++m_blocks;
            // A tone at an eighth of full scale is far above this; digital
            // silence and a faint hiss are below.
            if (std::sqrt(power / kBlock) > 300)
                ++m_sound;
        }
    }

    QProcess m_process;
    QByteArray m_pending;
    qint64 m_blocks = 0;
    qint64 m_sound = 0;
    QString m_failure;
};
