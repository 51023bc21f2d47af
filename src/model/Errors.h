#pragma once

#include <QString>

#include <exception>

// The error values of the system. Each carries its user-facing text.

// A general failure; its message is shown to the user unchanged.
class ToolError : public std::exception
{
public:
    explicit ToolError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A run or a job was cancelled: a stop, never a failure message.
class CancelledError : public std::exception
{
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// A JSON document that does not have the records' form; names the member.
class JsonError : public std::exception
{
public:
    explicit JsonError(QString member, QString detail = {})
        : m_member(std::move(member)), m_detail(std::move(detail)),
          m_utf8((m_member + QStringLiteral(": ") + m_detail).toUtf8())
    {
    }
    const QString &member() const noexcept { return m_member; }
    const QString &detail() const noexcept { return m_detail; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_member;
    QString m_detail;
    QByteArray m_utf8;
};
