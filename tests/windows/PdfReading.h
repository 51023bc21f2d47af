#pragma once

// The help's PDFs read back with poppler's programs, as a reader's viewer
// reads them.

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

namespace PdfReading {

// A program's standard output; its exit status in `status` (-1 when it
// crashed or could not start).
inline QString run(const QString &program, const QStringList &args, int *status = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(300000);
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// -1 when pdfinfo cannot tell.
inline int pageCount(const QString &pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// One page's text; `raw` keeps the order in which it was drawn.
inline QString pageText(const QString &pdf, int page, bool raw = false)
{
    QStringList args;
    if (raw)
        args << QStringLiteral("-raw");
    args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page) << pdf
         << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), args);
}

// The manual as the application exports it headless, made once in a test
// program and only read: the PDF, the line printed and the exit status.
struct HeadlessManual {
    QString pdf;
    QString line;
    int status = -1;
};
inline const HeadlessManual &headlessManual()
{
    static const QTemporaryDir dir;
    static const HeadlessManual made = [] {
        HeadlessManual manual;
        manual.pdf = dir.filePath(QStringLiteral("manual.pdf"));
        manual.line = run(QStringLiteral(PALOMET_EXE), {QStringLiteral("--export-manual"), manual.pdf}, &manual.status);
        return manual;
    }();
    return made;
}

} // namespace PdfReading
