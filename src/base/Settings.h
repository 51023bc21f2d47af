#pragma once

#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

// The user's settings over QSettings (~/.config/Palomet/Palomet.conf).
// INI files hand values back as text in a new process, so every typed read
// parses text. Registered defaults are answered in memory and never written.
// Safe to call from any thread: every access is serialised.
//
// Every change is written at once and the file read back: QSettings reports
// success over a file cut short by a full disk. A write that did not reach
// the disk whole puts the earlier file back; the change stays in memory and
// goes with the next write (writeFailed tells why).
class Settings : public QObject
{
    Q_OBJECT
public:
    static Settings &shared();

    // An empty path means the standard per-user file.
    explicit Settings(const QString &filePath = {}, QObject *parent = nullptr);
    ~Settings() override;

    void registerDefaults(const QVariantMap &defaults);
    // From now on changes are answered from memory and never written: the
    // file stays as it is (a self-test in a data folder of its own reads the
    // user's settings but leaves no trace in them).
    void keepChangesInMemory();

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant value(const QString &key) const;
    bool contains(const QString &key) const; // stored only
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Writes what is not on disk yet; false when the file could not be
    // written whole (the earlier file is then kept).
    bool sync();

    // Typed reads. Something unreadable counts as missing.
    QString string(const QString &key, const QString &fallback = {}) const;
    bool boolean(const QString &key, bool fallback) const;
    std::optional<bool> readBool(const QString &key) const;
    double number(const QString &key, double fallback) const;
    qint64 integer(const QString &key, qint64 fallback) const;

    // The keys of the application, with their defaults.
    QString uiLanguage() const { return string(QStringLiteral("uiLanguage"), QStringLiteral("fr")); }
    QString appearance() const { return string(QStringLiteral("appearance"), QStringLiteral("system")); }
    double editorFontSize() const { return number(QStringLiteral("editorFontSize"), 16); }
    bool copySpeaker() const { return boolean(QStringLiteral("copySpeaker"), true); }
    bool copyFileName() const { return boolean(QStringLiteral("copyFileName"), false); }
    bool qcEnabled() const { return boolean(QStringLiteral("qcEnabled"), true); }
    bool showTranslation() const { return boolean(QStringLiteral("showTranslation"), true); }
    QString whisperModel() const
    {
        return string(QStringLiteral("whisperModel"), QStringLiteral("ggml-large-v3-turbo-q5_0.bin"));
    }
    QString lastLanguage() const { return string(QStringLiteral("lastLanguage"), QStringLiteral("auto")); }
    QString lastProject() const { return string(QStringLiteral("lastProject")); }
    bool burnTC() const { return boolean(QStringLiteral("burnTC"), false); }
    qint64 prefsTab() const { return integer(QStringLiteral("prefsTab"), 0); }

    // Projects kept outside the projects folder: project UUID text -> folder.
    // The key carries the projects folder's path, so it is stored encoded.
    QVariantMap projectLocations(const QString &projectsFolder) const;
    void setProjectLocations(const QString &projectsFolder, const QVariantMap &locations);
    static QString projectLocationsKey(const QString &projectsFolder);

    // The four defaults registered at launch.
    static QVariantMap launchDefaults();

signals:
    void changed(const QString &key);
    // A change could not be written; the reason in the interface language.
    void writeFailed(const QString &reason);

private:
    static QString storedKey(const QString &key);
    // With the lock held: writes, checks, and puts the earlier file back on
    // failure. None when the file holds every setting, else the errno that
    // says why (0 when unknown); its words are made once the lock is let go,
    // since they depend on a setting.
    std::optional<int> writeChecked();
    bool fileHoldsEverything(const QString &path) const;

    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_defaults;
    // Changes not known to be on disk: key -> value (invalid: removed).
    QVariantMap m_unwritten;
    int m_checks = 0;
    // While changes are kept in memory: stored key -> value (invalid: removed).
    std::optional<QVariantMap> m_memory;
};
