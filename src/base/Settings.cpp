/*
 * Wraps a QSettings store behind a mutex and adds defaults, an optional in-memory overlay and
 * checked writes. A read looks first in the overlay, then in the store, then in the registered
 * defaults. A write goes to the store, then writeChecked syncs it, reads the file back through a
 * hard link and puts back the earlier file if the result is cut. A failure is reported through
 * writeFailed only after the lock is released. The typed readers convert leniently and return the
 * caller's fallback for anything they cannot read.
 */
#include "base/Settings.h"

#include "base/SafeWrite.h"

#include <QFile>
#include <QMutexLocker>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <unistd.h>

Settings &Settings::shared()
{
    // Created on first use and kept for the rest of the process.
    static Settings *instance = new Settings();
    return *instance;
}

Settings::Settings(const QString &filePath, QObject *parent)
    : QObject(parent)
{
    // An empty path selects the per-user native store; any other path is read and written as an
    // INI file.
    if (filePath.isEmpty())
        m_settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                 QStringLiteral("Palomet"), QStringLiteral("Palomet"));
    else
        m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

Settings::~Settings() = default;

QString Settings::storedKey(const QString &key)
{
    // QSettings splits keys at "/" and "\": keep such keys whole.
    if (!key.contains(QLatin1Char('/')) && !key.contains(QLatin1Char('\\')))
        return key;
    // For example, a key holding a folder path has its "/" percent-encoded so that QSettings does
    // not split it into groups. Defaults stay under the raw key.
    return QString::fromLatin1(QUrl::toPercentEncoding(key));
}

void Settings::registerDefaults(const QVariantMap &defaults)
{
    QMutexLocker lock(&m_mutex);
    // A key registered again takes the newer value, and earlier keys remain.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_defaults.insert(it.key(), it.value());
}

void Settings::keepChangesInMemory()
{
    QMutexLocker lock(&m_mutex);
    // Calling this a second time keeps what the overlay already holds.
    if (!m_memory)
        m_memory.emplace();
}

QVariant Settings::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QString stored = storedKey(key);
    // An invalid value in the overlay marks a removal, so the read goes to the default and not to
    // the file.
    if (m_memory && m_memory->contains(stored)) {
        const QVariant kept = m_memory->value(stored);
        return kept.isValid() ? kept : m_defaults.value(key);
    }
    if (m_settings->contains(stored))
        return m_settings->value(stored);
    return m_defaults.value(key);
}

bool Settings::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QString stored = storedKey(key);
    if (m_memory && m_memory->contains(stored))
        return m_memory->value(stored).isValid();
    return m_settings->contains(stored);
}

void Settings::setValue(const QString &key, const QVariant &value)
{
    std::optional<int> failure;
    {
        QMutexLocker lock(&m_mutex);
        if (m_memory) {
            m_memory->insert(storedKey(key), value);
            // Unlocked before emitting, so slots that read settings can take the lock again.
            lock.unlock();
            emit changed(key);
            return;
        }
        m_settings->setValue(storedKey(key), value);
        // Recorded so that a later write tries it again if this one fails; the record is cleared
        // only once a check passes.
        m_unwritten.insert(storedKey(key), value);
        failure = writeChecked();
    }
    emit changed(key);
    // Said once the lock is let go: the words depend on a setting.
    if (failure)
        emit writeFailed(SafeWrite::reason(*failure));
}

void Settings::remove(const QString &key)
{
    std::optional<int> failure;
    {
        QMutexLocker lock(&m_mutex);
        if (m_memory) {
            m_memory->insert(storedKey(key), QVariant());
            lock.unlock();
            emit changed(key);
            return;
        }
        m_settings->remove(storedKey(key));
        // An invalid QVariant marks a removal, which writeChecked replays as remove().
        m_unwritten.insert(storedKey(key), QVariant());
        failure = writeChecked();
    }
    emit changed(key);
    // Said once the lock is let go: the words depend on a setting.
    if (failure)
        emit writeFailed(SafeWrite::reason(*failure));
}

bool Settings::sync()
{
    QMutexLocker lock(&m_mutex);
    // In memory mode nothing reaches the disk, so the sync reports success.
    if (m_memory)
        return true;
    return !writeChecked();
}

namespace {

// The same setting, as written and as read back from the INI text.
bool sameValue(const QVariant &mine, const QVariant &read)
{
    if (mine == read)
        return true;
    const auto isText = [](const QVariant &v) {
        const int id = v.metaType().id();
        return id != QMetaType::QVariantMap && id != QMetaType::QVariantList && id != QMetaType::QStringList
               && v.canConvert<QString>();
    };
    // The INI file reads values back as text: 16 written and "16" read match through toString().
    // Maps and lists must compare equal as a whole.
    return isText(mine) && isText(read) && mine.toString() == read.toString();
}

} // namespace

bool Settings::fileHoldsEverything(const QString &path) const
{
    // Read through a second name of the same file, so that QSettings reads
    // the disk and not its own memory of the file.
    const QString check = path + QStringLiteral(".check-%1").arg(m_checks);
    QFile::remove(check);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(check).constData()) != 0)
        return true; // cannot look: the write's own status is all there is
    bool same = true;
    {
        QSettings written(check, QSettings::IniFormat);
        const QStringList keys = m_settings->allKeys();
        // The key counts must match first; after that each value is compared until the first
        // difference.
        same = written.status() == QSettings::NoError && written.allKeys().size() == keys.size();
        for (const QString &key : keys) {
            if (!same)
                break;
            same = sameValue(m_settings->value(key), written.value(key));
        }
    }
    QFile::remove(check);
    return same;
}

std::optional<int> Settings::writeChecked()
{
    // What an earlier failed write did not store goes again.
    for (auto it = m_unwritten.cbegin(); it != m_unwritten.cend(); ++it) {
        if (it.value().isValid())
            m_settings->setValue(it.key(), it.value());
        else
            m_settings->remove(it.key());
    }
    const QString path = m_settings->fileName();
    const QByteArray file = QFile::encodeName(path);
    const QByteArray earlier = QFile::encodeName(path + QStringLiteral(".earlier"));
    // A second name for the file as it is: put back if the write is cut.
    ::unlink(earlier.constData());
    // Fails when no file exists yet, in which case there is nothing to put back.
    const bool kept = ::link(file.constData(), earlier.constData()) == 0;
    errno = 0;
    m_settings->sync();
    // Read straight after the sync, before the later calls can change errno.
    const int error = errno;
    ++m_checks;
    const bool whole = m_settings->status() == QSettings::NoError && fileHoldsEverything(path);
    if (kept) {
        if (whole)
            ::unlink(earlier.constData());
        else
            ::rename(earlier.constData(), file.constData());
    }
    if (!whole) {
        // Written but cut short: the data did not fit. Otherwise the file
        // could not be made or replaced at all.
        if (m_settings->status() == QSettings::NoError)
            return ENOSPC;
        // Any other errno gives 0, which reason() turns into "erreur d’écriture" / "write error".
        return error == EACCES || error == EPERM || error == EROFS ? error : 0;
    }
    m_unwritten.clear();
    return std::nullopt;
}

QString Settings::string(const QString &key, const QString &fallback) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return fallback;
    // A registered default such as "uiLanguage" → "fr" also arrives here through value().
    if (v.metaType().id() == QMetaType::QString)
        return v.toString();
    // Numbers become text (16 → "16"); maps and lists give the fallback.
    if (v.canConvert<QString>() && v.metaType().id() != QMetaType::QVariantMap
        && v.metaType().id() != QMetaType::QVariantList && v.metaType().id() != QMetaType::QStringList)
        return v.toString();
    return fallback;
}

std::optional<bool> Settings::readBool(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Any non-zero integer reads as true.
        return v.toLongLong() != 0;
    case QMetaType::QString: {
        // Case and surrounding spaces are ignored ("Yes " → true); any other word gives nullopt,
        // so boolean() returns its fallback.
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("yes"))
            return true;
        if (s == QLatin1String("false") || s == QLatin1String("0") || s == QLatin1String("no"))
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool Settings::boolean(const QString &key, bool fallback) const
{
    return readBool(key).value_or(fallback);
}

double Settings::number(const QString &key, double fallback) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return fallback;
    bool ok = false;
    double d = 0;
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        d = v.toDouble(&ok);
        break;
    case QMetaType::QString:
        // "1,5" fails under the C locale and gives the fallback, and so does "inf", which parses
        // but is not finite.
        d = v.toString().trimmed().toDouble(&ok); // C locale
        break;
    default:
        break;
    }
    return ok && std::isfinite(d) ? d : fallback;
}

qint64 Settings::integer(const QString &key, qint64 fallback) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return fallback;
    bool ok = false;
    qint64 n = 0;
    // A Double such as 16.0 falls to the default case and gives the fallback.
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        n = v.toLongLong(&ok);
        break;
    case QMetaType::QString:
        n = v.toString().trimmed().toLongLong(&ok);
        break;
    default:
        break;
    }
    return ok ? n : fallback;
}

QString Settings::projectLocationsKey(const QString &projectsFolder)
{
    // The folder path in the key gets percent-encoded by storedKey.
    return QStringLiteral("projectLocations:") + projectsFolder;
}

QVariantMap Settings::projectLocations(const QString &projectsFolder) const
{
    const QVariant v = value(projectLocationsKey(projectsFolder));
    // A value that is not a map reads as no locations; inside the map, only entries with text
    // values are kept.
    if (v.metaType().id() != QMetaType::QVariantMap)
        return {};
    QVariantMap out;
    const QVariantMap map = v.toMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.value().metaType().id() == QMetaType::QString)
            out.insert(it.key(), it.value());
    return out;
}

void Settings::setProjectLocations(const QString &projectsFolder, const QVariantMap &locations)
{
    // An empty table removes the key instead of storing an empty map.
    if (locations.isEmpty())
        remove(projectLocationsKey(projectsFolder));
    else
        setValue(projectLocationsKey(projectsFolder), locations);
}

QVariantMap Settings::launchDefaults()
{
    // Only returned here; they take effect once they are passed to registerDefaults. "uiLanguage"
    // matches the "fr" fallback that L::isFrench uses.
    return {
        {QStringLiteral("uiLanguage"), QStringLiteral("fr")},
        {QStringLiteral("appearance"), QStringLiteral("system")},
        {QStringLiteral("copySpeaker"), true},
        {QStringLiteral("editorFontSize"), 16},
    };
}
