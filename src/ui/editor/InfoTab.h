#pragma once

#include "ui/editor/TabPage.h"

#include <QList>
#include <QString>

#include <optional>

// What is known about the open media item: source, formats, rate, start
// timecode, proxy and word count, with the properties and the proxy's folder.
class InfoTab : public TabPage
{
    Q_OBJECT
public:
    explicit InfoTab(const EditorContext &context, QWidget *parent = nullptr);

    struct Row {
        QString label;
        QString value;
        bool operator==(const Row &) const = default;
    };
    // The rows in order, the first being the name. sourceFound is the last
    // known answer of the background check, nothing while it runs.
    static QList<Row> rows(const MediaItem &item, std::optional<bool> sourceFound);
    // The video row's value: codec, size, interlacing.
    static QString videoValue(const SourceInfo &info);

protected:
    void fill(QVBoxLayout *column) override;
};
