/*
 * Answers which Whisper models exist and which file a transcription should use, and carries out
 * installs for the models pane. The static functions read only the built-in catalogue and the
 * folders; an instance keeps the installed set, the running downloads and the last error, and
 * shares the selection through the "whisperModel" setting. refresh() rescans the folder after each
 * change and moves the selection to the first installed row when the selected one is gone. An
 * install copies the application's own file when there is one, else hands the job to a
 * ModelDownload and hears its end in endDownload.
 */
#include "pipeline/ModelManager.h"

#include "base/ByteText.h"
#include "base/DataRoot.h"
#include "base/L.h"
#include "base/SafeWrite.h"
#include "base/Settings.h"
#include "pipeline/Engines.h"
#include "pipeline/ModelDownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString kSelectedKey = QStringLiteral("whisperModel");

// A model id names a file directly inside a folder. Ids also arrive from
// project documents, so anything that could lead elsewhere is no model.
bool isPlainName(const QString &id)
{
    // Refused: empty, ".", "..", anything holding a '/' and anything holding a NUL character.
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..")
           && !id.contains(QLatin1Char('/')) && !id.contains(QChar(0));
}

bool fileIn(const QString &folder, const QString &id)
{
    // The name is checked before any path is built from it.
    return isPlainName(id) && QFileInfo(QDir(folder).filePath(id)).isFile();
}

// An installed model: its file, that begins as a model does (the ggml magic,
// or the development stand-in's marker), of a size the install would have
// accepted for it (`catalogueBytes`, 0 when the id has no catalogue row). An
// empty, cut or zero-filled file left in the folder is no model. Only its
// first bytes are read.
bool existsIn(const QString &folder, const QString &id, qint64 catalogueBytes)
{
    if (!fileIn(folder, id))
        return false;
    const QString path = QDir(folder).filePath(id);
    const qint64 size = QFileInfo(path).size();
    // With a catalogue size of 1000 a 500-byte file is refused (1000 is not above 1000) and a
    // 501-byte one accepted; the size is checked before the file's first bytes are read.
    return size > 0 && ModelManager::isPlausibleSize(size, catalogueBytes)
           && (Engines::isGgml(path) || Engines::isMarker(path));
}

bool existsIn(const QString &folder, const QString &id)
{
    // An id with no catalogue row gets size 0, which accepts any non-empty file that begins as a
    // model.
    const WhisperModelInfo *row = ModelManager::catalogRow(id);
    return existsIn(folder, id, row ? row->bytes : 0);
}

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host name other than localhost gives a null address here and counts as remote.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Copies through a temporary file that replaces the destination only once
// complete: a failed copy keeps the model already there, and picking the
// installed file itself loses nothing.
QString copyReplacing(const QString &source, const QString &destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    SafeWrite::File out(destination);
    if (!out.open())
        return out.error();
    QByteArray block;
    // Reads in 1 MiB blocks; an empty block ends the loop both at the end of the file and on a
    // read error, hence the check after it.
    while (!(block = in.read(1 << 20)).isEmpty()) {
        if (out.write(block) != block.size())
            return out.error();
    }
    if (in.error() != QFileDevice::NoError)
        return in.errorString();
    if (!out.commit())
        return out.error();
    return {};
}

} // namespace

size_t qHash(const WhisperModelInfo &info, size_t seed)
{
    // Hashes every field, as the defaulted operator== compares every field, so equal rows hash
    // alike.
    return qHashMulti(seed, info.id, info.nameFR, info.nameEN, info.bytes, info.dtw, info.speedFR, info.speedEN, info.recommended);
}

const QList<WhisperModelInfo> &ModelManager::catalog()
{
    // Built once, on first call. The order matters: activeModel tries rows from the last up, and
    // refresh() under the standard options picks the first installed one.
    static const QList<WhisperModelInfo> rows{
        {QStringLiteral("ggml-tiny.bin"), QStringLiteral("Tiny"), QStringLiteral("Tiny"), 77691713,
         QStringLiteral("tiny"), QStringLiteral("Très rapide, précision limitée"),
         QStringLiteral("Very fast, limited accuracy"), false},
        {QStringLiteral("ggml-base.bin"), QStringLiteral("Base"), QStringLiteral("Base"), 147951465,
         QStringLiteral("base"), QStringLiteral("Rapide, brouillons"), QStringLiteral("Fast, drafts"), false},
        {QStringLiteral("ggml-small-q5_1.bin"), QStringLiteral("Small (q5)"), QStringLiteral("Small (q5)"), 190085487,
         QStringLiteral("small"), QStringLiteral("Bon compromis pour machines modestes"),
         QStringLiteral("Good trade-off on modest computers"), false},
        {QStringLiteral("ggml-medium-q5_0.bin"), QStringLiteral("Medium (q5)"), QStringLiteral("Medium (q5)"),
         539212467, QStringLiteral("medium"), QStringLiteral("Précis, plus lent"), QStringLiteral("Accurate, slower"),
         false},
        {QStringLiteral("ggml-large-v3-turbo-q5_0.bin"), QStringLiteral("Large v3 Turbo (q5)"),
         QStringLiteral("Large v3 Turbo (q5)"), 574041195, QStringLiteral("large.v3.turbo"),
         QStringLiteral("Recommandé : très précis et rapide"), QStringLiteral("Recommended: very accurate and fast"),
         true},
        {QStringLiteral("ggml-large-v3-q5_0.bin"), QStringLiteral("Large v3 (q5)"), QStringLiteral("Large v3 (q5)"),
         1081140203, QStringLiteral("large.v3"), QStringLiteral("Le plus précis, lent"),
         QStringLiteral("Most accurate, slow"), false},
        {QStringLiteral("ggml-large-v3-turbo.bin"), QStringLiteral("Large v3 Turbo (complet)"),
         QStringLiteral("Large v3 Turbo (full)"), 1624555275, QStringLiteral("large.v3.turbo"),
         QStringLiteral("Pleine précision, gros fichier"), QStringLiteral("Full precision, large file"), false},
    };
    return rows;
}

QString WhisperModelInfo::name() const
{
    return L::tr(nameFR, nameEN);
}

const WhisperModelInfo *ModelManager::catalogRow(const QString &id)
{
    const auto &rows = catalog();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const WhisperModelInfo &r) { return r.id == id; });
    // The pointer is into the static list, so it stays valid for the whole run; null for an
    // unknown id.
    return it == rows.end() ? nullptr : &*it;
}

QString ModelManager::defaultFolder()
{
    return QDir(DataRoot::path()).filePath(QStringLiteral("Models"));
}

QStringList ModelManager::defaultCopyFolders()
{
    return {QDir(QStringLiteral(PALOMET_INSTALL_DATADIR)).filePath(QStringLiteral("models")),
            QDir(QStringLiteral(PALOMET_DEV_TOOLS_DIR)).filePath(QStringLiteral("models"))};
}

QUrl ModelManager::defaultBaseUrl()
{
    QUrl url(QStringLiteral(PALOMET_MODEL_BASE_URL));
    // The build's address is kept unless the variable holds a valid URL with a host and either
    // https, or http to localhost or a loopback address.
    if (qEnvironmentVariableIsSet("PL_MODEL_BASE_URL")) {
        // Plain HTTP only to this computer (tests); the repository itself is
        // always reached over HTTPS.
        const QUrl wanted(qEnvironmentVariable("PL_MODEL_BASE_URL"));
        const bool secure = wanted.scheme() == QLatin1String("https");
        const bool local = wanted.scheme() == QLatin1String("http") && isLoopback(wanted.host());
        if (wanted.isValid() && !wanted.host().isEmpty() && (secure || local))
            url = wanted;
        else
            qWarning("PL_MODEL_BASE_URL ignored: an https address (or http to this computer) is required");
    }
    // The trailing '/' lets startDownload append an id to the path: "/models" becomes "/models/",
    // then "/models/ggml-tiny.bin".
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url;
}

std::optional<QString> ModelManager::localCopy(const QString &id, const QStringList &copyFolders)
{
    for (const QString &folder : copyFolders) {
        // Only the file's presence is checked here; the instance overload also requires ggml
        // content.
        if (fileIn(folder, id))
            return QDir(folder).filePath(id);
    }
    return std::nullopt;
}

QStringList ModelManager::installedIDs(const QString &folder, const QStringList &copyFolders)
{
    QStringList ids;
    for (const WhisperModelInfo &row : catalog()) {
        // Models in the folder come first, in catalogue order; application copies not already
        // listed follow.
        if (existsIn(folder, row.id))
            ids << row.id;
    }
    for (const WhisperModelInfo &row : catalog()) {
        if (!ids.contains(row.id) && localCopy(row.id, copyFolders))
            ids << row.id;
    }
    return ids;
}

std::optional<ActiveModel> ModelManager::activeModel(const std::optional<QString> &preferred, const QString &folder,
                                                     const QStringList &copyFolders, Settings *settings)
{
    // An explicit preferred id beats the setting, even when it names no catalogue row.
    const QString wanted = preferred ? *preferred : (settings ? *settings : Settings::shared()).whisperModel();
    const auto dtwOf = [](const QString &id) {
        const WhisperModelInfo *row = catalogRow(id);
        return row ? row->dtw : QString();
    };
    QStringList candidates{wanted};
    const auto &rows = catalog();
    // Candidates are the wanted id, then every other row from the last up. With "ggml-base.bin"
    // wanted but only tiny and medium installed, the walk reaches medium (fourth from the end)
    // before tiny, so medium is used.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (it->id != wanted)
            candidates << it->id;
    }
    for (const QString &id : candidates) {
        if (existsIn(folder, id))
            return ActiveModel{QDir(folder).filePath(id), dtwOf(id)};
    }
    // The copy is tried only for the wanted id, and only when no catalogue model lies in the
    // folder.
    if (const auto copy = localCopy(wanted, copyFolders))
        return ActiveModel{*copy, dtwOf(wanted)};
    return std::nullopt;
}

ModelManager::Options ModelManager::Options::standard()
{
    return {defaultFolder(), defaultBaseUrl(), defaultCopyFolders(), ModelManager::catalog(), nullptr};
}

ModelManager &ModelManager::shared()
{
    // Built on first use from the standard options.
    static ModelManager *instance = new ModelManager(Options::standard());
    return *instance;
}

ModelManager::ModelManager(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    QDir().mkpath(m_options.folder); // a failure shows later, when a copy fails
    // Connected before refresh() so that a selection the first refresh makes is signalled too;
    // changes made elsewhere to the setting are signalled as well.
    connect(&settings(), &Settings::changed, this, [this](const QString &key) {
        if (key == kSelectedKey)
            emit selectedIDChanged();
    });
    refresh();
}

ModelManager::~ModelManager()
{
    // Each task is a child and is deleted with this object; cancel() first stops its transfer and
    // removes its part file.
    for (ModelDownload *task : std::as_const(m_tasks))
        task->cancel(); // leaves no partial file behind
}

Settings &ModelManager::settings() const
{
    return m_options.settings ? *m_options.settings : Settings::shared();
}

QString ModelManager::selectedID() const
{
    return settings().whisperModel();
}

void ModelManager::setSelectedID(const QString &id)
{
    // An unchanged id is not written, so no change signal follows.
    if (id != selectedID())
        settings().setValue(kSelectedKey, id);
}

std::optional<QString> ModelManager::localCopy(const QString &id) const
{
    // The development marker only lets the stand-in run: it is no model.
    const std::optional<QString> copy = localCopy(id, m_options.copyFolders);
    // The copy is returned only when it begins with the ggml magic.
    return copy && Engines::isGgml(*copy) ? copy : std::nullopt;
}

bool ModelManager::isPlausibleSize(qint64 bytes, qint64 catalogueBytes)
{
    // More than half: with a catalogue size of 1000, 501 bytes pass and 500 do not. An unknown
    // size (0 or less) accepts anything, including 0 bytes, so existsIn checks for emptiness
    // apart.
    return catalogueBytes <= 0 || bytes * 2 > catalogueBytes;
}

QString ModelManager::installRefusal(const QString &path, const WhisperModelInfo &row)
{
    const QString name = QFileInfo(path).fileName();
    // The open only probes readability; the file closes at the end of the if.
    if (QFile file(path); !file.open(QIODevice::ReadOnly))
        return file.errorString(); // the system's reason, as it gives it
    if (!Engines::isGgml(path))
        return L::tr(QStringLiteral("« %1 » n'est pas un modèle Whisper (format ggml) : il n'a pas été installé."),
                     QStringLiteral("“%1” is not a Whisper model (ggml format): it was not installed."))
            .arg(name);
    const qint64 size = QFileInfo(path).size();
    // Tested after the ggml check, so a small file that is not ggml is refused as not a model
    // rather than as too small.
    if (!isPlausibleSize(size, row.bytes))
        return L::tr(QStringLiteral("« %1 » est trop petit pour être le modèle %2 (%3 au lieu d'environ %4) : il est "
                                    "incomplet ou abîmé et n'a pas été installé."),
                     QStringLiteral("“%1” is too small to be the %2 model (%3 instead of about %4): it is incomplete "
                                    "or damaged and was not installed."))
            .arg(name, row.name(), ByteText::format(size), ByteText::format(row.bytes));
    return {};
}

void ModelManager::setLastError(const QString &error)
{
    // A repeated error emits nothing, so views redraw only on a change.
    if (error == m_lastError)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void ModelManager::refresh()
{
    QSet<QString> found;
    for (const WhisperModelInfo &row : m_options.catalog) {
        // Uses this instance's catalogue and its sizes, so an instance with its own rows sees only
        // those.
        if (existsIn(m_options.folder, row.id, row.bytes))
            found.insert(row.id);
    }
    if (found != m_installed) {
        m_installed = found;
        emit installedChanged();
    }
    // A selected model still installed is kept; otherwise the first installed row in catalogue
    // order becomes the selection, and with none installed the setting stays as it was.
    if (m_installed.contains(selectedID()))
        return;
    for (const WhisperModelInfo &row : m_options.catalog) {
        if (m_installed.contains(row.id)) {
            setSelectedID(row.id);
            return;
        }
    }
}

void ModelManager::install(const WhisperModelInfo &model)
{
    // Cleared first, so an install that succeeds or is refused silently shows no old error.
    setLastError({});
    // An id that could name a path outside the folder installs nothing and reports nothing.
    if (!isPlainName(model.id))
        return;
    if (const auto copy = localCopy(model.id)) {
        // Only shown for a model not installed: a file of that name there
        // is an empty or cut leftover, which the copy replaces.
        const QString error = copyReplacing(*copy, QDir(m_options.folder).filePath(model.id));
        if (!error.isEmpty())
            setLastError(error); // the system's reason, as it gives it
        refresh();
        return;
    }
    if (m_tasks.contains(model.id))
        return; // one download per model at a time
    startDownload(model);
}

void ModelManager::startDownload(const WhisperModelInfo &model)
{
    // Made on the first download and owned as a child, so it goes with this object.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QUrl url = m_options.baseUrl;
    url.setPath(url.path() + model.id);
    const QString id = model.id;
    // The id is kept by value because the lambdas can outlive the `model` reference.
    auto *task = new ModelDownload(*m_network, url, QDir(m_options.folder).filePath(id), model.bytes, this);
    connect(task, &ModelDownload::progress, this, [this, id](double fraction) {
        // After cancelDownload the task is no longer listed, so a late progress value is dropped.
        if (!m_tasks.contains(id))
            return;
        m_downloading[id] = fraction;
        emit downloadingChanged();
    });
    connect(task, &ModelDownload::finished, this, [this, id](const QString &error) { endDownload(id, error); });
    // Registered before start(), so even a failure to open the part file, which start() reports
    // through the event loop, finds its entry in endDownload.
    m_tasks.insert(id, task);
    m_downloading.insert(id, 0);
    emit downloadingChanged();
    task->start();
}

void ModelManager::endDownload(const QString &id, const QString &error)
{
    // deleteLater because this runs from the task's own finished signal.
    if (ModelDownload *task = m_tasks.take(id))
        task->deleteLater();
    m_downloading.remove(id);
    emit downloadingChanged();
    // An installed model also takes away the previous error.
    setLastError(error);
    if (!error.isEmpty())
        return; // nothing new is installed: the lists stay as they are
    refresh(); // a new model becomes the selection when none is installed
}

void ModelManager::cancelDownload(const QString &id)
{
    // Taken out first so its progress lambda stops updating; cancel() emits no finished signal, so
    // endDownload never runs and the last error stays as it was.
    ModelDownload *task = m_tasks.take(id);
    if (!task)
        return;
    task->cancel();
    task->deleteLater();
    m_downloading.remove(id);
    emit downloadingChanged();
}

QString ModelManager::filePrompt()
{
    return L::tr(QStringLiteral("Choisissez un fichier de modèle Whisper (ggml-….bin)"),
                 QStringLiteral("Choose a Whisper model file (ggml-….bin)"));
}

void ModelManager::installFromFile()
{
    if (!m_filePicker)
        return;
    if (const std::optional<QString> path = m_filePicker(filePrompt()))
        installFromFile(*path);
}

void ModelManager::installFromFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // The picked file's name must be a row of this instance's catalogue; the folder it lies in
    // does not matter.
    const auto row = std::find_if(m_options.catalog.begin(), m_options.catalog.end(),
                                  [&](const WhisperModelInfo &r) { return r.id == name; });
    if (row == m_options.catalog.end()) {
        setLastError(L::tr(QStringLiteral("Nom de modèle non reconnu : "), QStringLiteral("Unrecognised model name: "))
                     + name);
        return;
    }
    if (const QString refusal = installRefusal(path, *row); !refusal.isEmpty()) {
        setLastError(refusal); // the model already installed, if any, stays
        return;
    }
    // The file is copied under its own name, which is the row's id.
    const QString error = copyReplacing(path, QDir(m_options.folder).filePath(name));
    setLastError(error); // a success clears an earlier error
    refresh();
}

void ModelManager::remove(const WhisperModelInfo &model)
{
    // An unsafe id deletes nothing, but refresh still runs; removing the selected model moves the
    // selection to the first installed row left.
    if (isPlainName(model.id))
        QFile::remove(QDir(m_options.folder).filePath(model.id));
    refresh();
}
