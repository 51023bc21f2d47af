#include "base/Settings.h"

#include <QMutexLocker>
#include <QUrl>

#include <cmath>

Settings &Settings::shared()
{
    static Settings *instance = new Settings();
    return *instance;
}

Settings::Settings(const QString &filePath, QObject *parent)
    : QObject(parent)
{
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
    return QString::fromLatin1(QUrl::toPercentEncoding(key));
}

void Settings::registerDefaults(const QVariantMap &defaults)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_defaults.insert(it.key(), it.value());
}

QVariant Settings::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QString stored = storedKey(key);
    if (m_settings->contains(stored))
        return m_settings->value(stored);
    return m_defaults.value(key);
}

bool Settings::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->contains(storedKey(key));
}

void Settings::setValue(const QString &key, const QVariant &value)
{
    {
        QMutexLocker lock(&m_mutex);
        m_settings->setValue(storedKey(key), value);
    }
    emit changed(key);
}

void Settings::remove(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        m_settings->remove(storedKey(key));
    }
    emit changed(key);
}

void Settings::sync()
{
    QMutexLocker lock(&m_mutex);
    m_settings->sync();
}

QString Settings::string(const QString &key, const QString &fallback) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return fallback;
    if (v.metaType().id() == QMetaType::QString)
        return v.toString();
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
        return v.toLongLong() != 0;
    case QMetaType::QString: {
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
    return QStringLiteral("projectLocations:") + projectsFolder;
}

QVariantMap Settings::projectLocations(const QString &projectsFolder) const
{
    const QVariant v = value(projectLocationsKey(projectsFolder));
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
    if (locations.isEmpty())
        remove(projectLocationsKey(projectsFolder));
    else
        setValue(projectLocationsKey(projectsFolder), locations);
}

QVariantMap Settings::launchDefaults()
{
    return {
        {QStringLiteral("uiLanguage"), QStringLiteral("fr")},
        {QStringLiteral("appearance"), QStringLiteral("system")},
        {QStringLiteral("copySpeaker"), true},
        {QStringLiteral("editorFontSize"), 16},
    };
}
