#pragma once

#include "editor/ProxyState.h"
#include "ui/editor/TabPage.h"

#include <QList>
#include <QSize>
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
    // known answer of the background check, nothing while it runs; proxy,
    // whether the proxy is on disk (asked as the tab is drawn).
    static QList<Row> rows(const MediaItem &item, std::optional<bool> sourceFound,
                           ProxyState::Kind proxy = ProxyState::Kind::Present);
    // The video row's value: codec, size, interlacing.
    static QString videoValue(const SourceInfo &info);
    // The size of the proxy's picture made from a source of this size: the
    // proxy's scale (at most 720 lines, never enlarged, the width keeping
    // the shape, even); nothing when the source's size is not known.
    static std::optional<QSize> proxyPicture(const SourceInfo &info);
    // The local proxy row's value: what processing builds for this item.
    static QString proxyValue(const MediaItem &item);

protected:
    void fill(QVBoxLayout *column) override;
};
