#pragma once

#include "model/Errors.h"
#include "translation/ApertiumRoutes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

struct TranslationRequest {
    QString id;   // "paragraph:sentence"
    QString text;
};

struct TranslationResponse {
    std::optional<QString> id;
    QString text;
};

// An engine's failure in words of ours, which can be said again once the
// interface language has changed (the dialog shows it until the next run).
class TranslationError : public ToolError
{
public:
    explicit TranslationError(std::function<QString()> say) : ToolError(say()), m_say(std::move(say)) {}
    QString said() const { return m_say(); }

private:
    std::function<QString()> m_say;
};

// What the translation controller needs of a translation engine. One run at
// a time; responses may come in any order, and a later response for an id
// replaces an earlier one. Main thread only.
class TranslationEngine
{
public:
    using ResponseHandler = std::function<void(const TranslationResponse &)>;
    using ActivityHandler = std::function<void()>;

    virtual ~TranslationEngine() = default;
    // The transcript codes of the languages on offer as targets.
    virtual QCoro::Task<QStringList> languages() = 0;
    virtual QCoro::Task<TranslationAvailability> availability(QString source, QString target) = 0;
    // Hands every response to `onResponse`, then returns; throws ToolError on
    // failure and CancelledError after cancel(). `onActivity`, when given, is
    // told of work done between responses (a step of a route), so that a
    // slow run can be told from a stuck one.
    virtual QCoro::Task<void> translate(QString source, QString target, QList<TranslationRequest> requests,
                                        ResponseHandler onResponse, ActivityHandler onActivity = {}) = 0;
    // Stops the run under way, if any.
    virtual void cancel() = 0;
};
