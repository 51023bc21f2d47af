#pragma once

#include "app/Settings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

// Sets the interface language for one test and puts the old value back.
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

private:
    static QString key() { return QStringLiteral("uiLanguage"); }
    bool m_had;
    QVariant m_old;
};

inline QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(PALOMET_SOURCE_DIR "/tests/media/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Runs a task to its end on a nested event loop and rethrows its exception
// (QCoro::waitFor of this version neither rethrows nor returns on one).
template<typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                result.emplace(0);
            } else {
                result.emplace(co_await task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = body();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}
