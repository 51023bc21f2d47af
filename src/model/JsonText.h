#pragma once

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>

// The project document's text form, written piece by piece: two-space
// indentation, " : " after each key, "/" escaped, other non-ASCII text as
// UTF-8, whole numbers in full and other reals in the shortest form that reads
// back to the same double. Callers give keys in sorted order. QJsonDocument
// indents by four spaces, hence this writer.
class JsonTextWriter
{
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(QStringView key);
    void key(QLatin1StringView key);

    void string(QStringView text);
    void integer(qint64 value);
    void real(double value); // JsonError (no member) when not finite
    void boolean(bool value);
    void null();

    QByteArray take();

private:
    struct Level {
        bool array;
        bool empty;
    };
    void beforeValue();
    void newline(qsizetype depth);
    char *room(qsizetype bytes);
    void put(const char *text, qsizetype length);
    void commit(char *end) { m_size = end - m_out.data(); }

    QByteArray m_out;
    qsizetype m_size = 0;
    QVarLengthArray<Level, 16> m_levels;
};
