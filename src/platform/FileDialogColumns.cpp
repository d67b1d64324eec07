#include "platform/FileDialogColumns.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace quillfern {

void fitFileDialogColumns(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || !view->header())
        return;
    const QFontMetrics metrics(view->font());
    const QLocale locale = view->locale();
    // The text's margins in a cell, the focus frame's on both sides, and room for the sort arrow.
    const int padding = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 16;
    const auto widest = [&](const QStringList& samples) {
        int width = 0;
        for (const QString& sample : samples)
            width = std::max(width, metrics.horizontalAdvance(sample));
        return width + padding;
    };
    // The widest each column holds in practice: sizes as the file system model writes them, the
    // types of pictures and folders, a date with two-digit fields everywhere.
    const QStringList sizes{locale.formattedDataSize(1023LL * 1024 * 1024 + 1000 * 1024),
                            locale.formattedDataSize(999LL * 1024 * 1024 * 1024)};
    QStringList types;
    const QMimeDatabase mimeTypes;
    for (const char* name : {"image/png", "image/jpeg", "image/webp", "image/heic", "inode/directory"})
        types << mimeTypes.mimeTypeForName(QLatin1String(name)).comment();
    const QString date = locale.toString(QDateTime(QDate(2028, 12, 28), QTime(22, 58)), QLocale::ShortFormat);
    QHeaderView* header = view->header();
    const int columns[] = {1, 2, 3};
    const int widths[] = {widest(sizes), widest(types), widest({date})};
    for (int i = 0; i < 3; ++i) {
        if (columns[i] < header->count())
            header->resizeSection(columns[i], std::max(header->sectionSize(columns[i]), widths[i]));
    }
}

} // namespace quillfern
