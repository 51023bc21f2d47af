/*
 * Remembers whether the shared settings held an interface language and which value, overwrites it
 * on construction, and on destruction restores the old value or removes the key; copying is
 * deleted so only one restore runs.
 */
#pragma once

#include "base/Settings.h"

#include <QString>
#include <QVariant>

// Sets the interface language for the guard's lifetime.
class LanguageGuard
{
public:
    explicit LanguageGuard(const QString &language)
        : m_had(Settings::shared().contains(key())), m_old(Settings::shared().value(key()))
    {
        Settings::shared().setValue(key(), language);
    }
    ~LanguageGuard()
    {
        if (m_had)
            Settings::shared().setValue(key(), m_old);
        else
            Settings::shared().remove(key());
    }
    LanguageGuard(const LanguageGuard &) = delete;
    LanguageGuard &operator=(const LanguageGuard &) = delete;

private:
    static QString key() { return QStringLiteral("uiLanguage"); }
    bool m_had;
    QVariant m_old;
};
