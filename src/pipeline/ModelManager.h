#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class ModelDownload;
class Settings;

// One row of the catalogue of Whisper model files.
struct WhisperModelInfo {
    QString id; // file name: installed file and last part of the download address
    // Display names; they differ only where a word is said ("complet" / "full").
    QString nameFR;
    QString nameEN;
    qint64 bytes = 0;
    QString dtw; // whisper-cli's word-timing preset
    QString speedFR;
    QString speedEN;
    bool recommended = false;

    // The display name in the interface language.
    QString name() const;

    friend bool operator==(const WhisperModelInfo &, const WhisperModelInfo &) = default;
};
size_t qHash(const WhisperModelInfo &info, size_t seed = 0);

// The model file a transcription uses and its timing preset.
struct ActiveModel {
    QString path;
    QString dtw;
    friend bool operator==(const ActiveModel &, const ActiveModel &) = default;
};

// The catalogue, the models folder and the installed models. The static
// queries need no instance; the instance owns the downloads and the state the
// models pane shows. Everything runs on the main thread.
class ModelManager : public QObject
{
    Q_OBJECT
public:
    // What an instance depends on; tests build their own.
    struct Options {
        QString folder;                  // the models folder
        QUrl baseUrl;                    // the repository's address, ending with "/"
        QStringList copyFolders;         // where the application's own copies lie
        QList<WhisperModelInfo> catalog; // the rows install() and refresh() know
        Settings *settings = nullptr;    // holds "whisperModel"; null: the shared one
        static Options standard();
    };

    static ModelManager &shared();
    explicit ModelManager(Options options, QObject *parent = nullptr);
    ~ModelManager() override;

    // --- Static queries
    static const QList<WhisperModelInfo> &catalog();
    static const WhisperModelInfo *catalogRow(const QString &id);
    // "Models" in the data folder (DataRoot).
    static QString defaultFolder();
    // The installed data folder's "models", then the development tree's.
    static QStringList defaultCopyFolders();
    // PL_MODEL_BASE_URL when set and usable, else the build's address.
    static QUrl defaultBaseUrl();
    // The application's own copy of a model: the first of `copyFolders` that
    // holds it (usually defaultCopyFolders()).
    static std::optional<QString> localCopy(const QString &id, const QStringList &copyFolders);
    static QStringList installedIDs(const QString &folder = defaultFolder(),
                                    const QStringList &copyFolders = defaultCopyFolders());
    // The wanted model (argument, else the "whisperModel" setting), else the
    // installed models from the last catalogue row up, else the application's
    // copy of the wanted one.
    static std::optional<ActiveModel> activeModel(const std::optional<QString> &preferred,
                                                  const QString &folder = defaultFolder(),
                                                  const QStringList &copyFolders = defaultCopyFolders(),
                                                  Settings *settings = nullptr);

    // --- State
    const QList<WhisperModelInfo> &models() const { return m_options.catalog; }
    QString folder() const { return m_options.folder; }
    QUrl baseUrl() const { return m_options.baseUrl; }
    QString selectedID() const;
    void setSelectedID(const QString &id);
    QSet<QString> installed() const { return m_installed; }
    bool isInstalled(const QString &id) const { return m_installed.contains(id); }
    // Running downloads: model id -> fraction (not clamped: with a guessed
    // total it can pass 1).
    QHash<QString, double> downloading() const { return m_downloading; }
    bool isDownloading(const QString &id) const { return m_tasks.contains(id); }
    // The last error of an install, a download or a file pick, in the
    // interface language of the moment; empty when none.
    QString lastError() const { return m_lastError; }
    void clearLastError() { setLastError({}); }
    // The application's copy that can be installed, from this instance's
    // copy folders: a ggml model, never the development stand-in's marker.
    std::optional<QString> localCopy(const QString &id) const;
    // Whether `bytes` can be a whole model whose catalogue size is
    // `catalogueBytes`: more than half of it, as for downloads.
    static bool isPlausibleSize(qint64 bytes, qint64 catalogueBytes);
    // Why the file cannot be installed as the model of `row` (unreadable,
    // not ggml, too small for it); empty when it can.
    static QString installRefusal(const QString &path, const WhisperModelInfo &row);

    // --- Operations
    void refresh();
    // The application's copy when there is one, else a download.
    void install(const WhisperModelInfo &model);
    // Asks for a model file with filePrompt(), then installs it as below;
    // nothing when the user cancels or no picker is installed.
    void installFromFile();
    // Copies a picked file into the models folder, replacing a model of the
    // same name; the name must be a catalogue id and the file a ggml model of
    // a plausible size for it. A success clears the last error.
    void installFromFile(const QString &path);
    // The ui layer installs a file dialog; it returns the chosen path.
    using FilePicker = std::function<std::optional<QString>(const QString &prompt)>;
    void setFilePicker(FilePicker picker) { m_filePicker = std::move(picker); }
    static QString filePrompt();
    void remove(const WhisperModelInfo &model);
    // Stops a download: no partial file, no model, no message.
    void cancelDownload(const QString &id);

signals:
    void installedChanged();
    void downloadingChanged();
    void lastErrorChanged();
    void selectedIDChanged();

private:
    Settings &settings() const;
    void setLastError(const QString &error);
    void startDownload(const WhisperModelInfo &model);
    void endDownload(const QString &id, const QString &error);

    Options m_options;
    QSet<QString> m_installed;
    QHash<QString, double> m_downloading;
    QHash<QString, ModelDownload *> m_tasks;
    QString m_lastError;
    QNetworkAccessManager *m_network = nullptr; // created on the first download
    FilePicker m_filePicker;
};
