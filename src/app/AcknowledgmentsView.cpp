#include "app/AcknowledgmentsView.h"

#include "app/WindowTextStyles.h"
#include "platform/TextStyles.h"
#include "platform/Localization.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace quillfern {

namespace {

QLabel* wrappingLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

const std::vector<AcknowledgedLibrary>& acknowledgedLibraries()
{
    static const std::vector<AcknowledgedLibrary> libraries{
        {QStringLiteral("Qt 6"), QStringLiteral("LGPL-3.0"), {QStringLiteral("libQt6")}},
        {QStringLiteral("Tesseract"), QStringLiteral("Apache-2.0"), {QStringLiteral("libtesseract")}},
        {QStringLiteral("Leptonica"), QStringLiteral("BSD-2-Clause"), {QStringLiteral("liblept")}},
        {QStringLiteral("libpng"), QStringLiteral("libpng-2.0"), {QStringLiteral("libpng")}},
        {QStringLiteral("libjpeg-turbo"), QStringLiteral("IJG, BSD-3-Clause, Zlib"), {QStringLiteral("libjpeg")}},
        {QStringLiteral("GCC OpenMP runtime"), QStringLiteral("GPL-3.0 with the GCC Runtime Library Exception"),
         {QStringLiteral("libgomp")}},
        {QStringLiteral("libxcb, xcb-util-keysyms"), QStringLiteral("MIT"), {QStringLiteral("libxcb")}},
        {QStringLiteral("libxkbcommon"), QStringLiteral("MIT"), {QStringLiteral("libxkbcommon")}},
        {QStringLiteral("curl"), QStringLiteral("curl"), {QStringLiteral("libcurl")}},
        {QStringLiteral("ICU"), QStringLiteral("Unicode (MIT-style)"), {QStringLiteral("libicu")}},
        {QStringLiteral("OpenSSL"), QStringLiteral("Apache-2.0"), {QStringLiteral("libcrypto"), QStringLiteral("libssl")}},
        {QStringLiteral("nlohmann-json"), QStringLiteral("MIT"), {}},
    };
    return libraries;
}

AcknowledgmentsView::AcknowledgmentsView(QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("acknowledgments"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(260);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    QLabel* heading = wrappingLabel(title(), this);
    heading->setFont(WindowTextStyles::headline());
    layout->addWidget(heading);

    //: Acknowledgments popover in the About window, above the list of the open-source libraries Quillfern is built with, such as Qt and Tesseract. Quillfern Help is the name of the app’s help pages.
    layout->addWidget(wrappingLabel(localized(QT_TRANSLATE_NOOP(
                                     "Quillfern", "Quillfern is built with these open-source libraries. Their licences "
                                                  "are in Quillfern Help.")),
                                 this));

    // One element for a screen reader: the list is read as a whole.
    QStringList lines;
    for (const AcknowledgedLibrary& library : acknowledgedLibraries())
        lines.append(library.name + QStringLiteral(" — ") + library.licence);
    QLabel* list = wrappingLabel(lines.join(QLatin1Char('\n')), this);
    list->setObjectName(QStringLiteral("libraries"));
    TextStyles::makeSecondary(*list);
    layout->addWidget(list);

    //: Last line of the Acknowledgments popover in the About window. Verrowdale is the company that publishes Quillfern and Tobin Wrayford is a person’s name: don’t translate either.
    layout->addWidget(wrappingLabel(localized(QT_TRANSLATE_NOOP(
                                     "Quillfern", "Quillfern is published by Verrowdale. Brand artwork by Tobin Wrayford.")),
                                 this));
    // Wrapped lines need the width first; then the height follows.
    setFixedHeight(heightForWidth(width()));
}

QString AcknowledgmentsView::title()
{
    //: Button in the About window, and the title of the popover it opens, which lists the frameworks Quillfern uses and credits its artwork. Title case.
    static const QString text = localized(QT_TRANSLATE_NOOP("Quillfern", "Acknowledgments"));
    return text;
}

QPoint AcknowledgmentsView::placement(const QRect& button, QSize size, const QRect& available)
{
    const int centred = button.left() + (button.width() - size.width()) / 2;
    const int x = std::clamp(centred, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    const int below = button.bottom() + 1;
    const int above = button.top() - size.height();
    int y = below;
    if (below + size.height() > available.bottom() + 1)
        y = above >= available.top() ? above
                                     : std::max(available.top(), available.bottom() + 1 - size.height());
    return {x, y};
}

} // namespace quillfern
