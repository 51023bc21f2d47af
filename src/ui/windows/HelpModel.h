#pragma once

#include <QObject>
#include <QString>

// What the help window keeps while the application runs: the keyword typed
// (it survives closing the window and switching the language) and where the
// pages lie.
class HelpModel : public QObject
{
    Q_OBJECT
public:
    static HelpModel &shared();
    explicit HelpModel(QString helpDir, QObject *parent = nullptr);

    // The help folder: the installed one, else the source tree's.
    static QString defaultHelpDir();
    QString helpDir() const { return m_helpDir; }
    // The page of the interface language.
    QString pagePath() const;

    QString query() const { return m_query; }
    void setQuery(const QString &query) { m_query = query; }

    struct Export {
        bool ok = false;
        QString error;
    };
    // Prints the page of the interface language into a PDF file, with 36
    // points of margin on the locale's paper; the file appears only once
    // complete.
    Export exportPDF(const QString &path) const;
    static QString suggestedFileName();

private:
    QString m_helpDir;
    QString m_query;
};
