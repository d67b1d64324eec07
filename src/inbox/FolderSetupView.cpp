/*
 * Builds the Inbox's first-run screen as one centred column: a folder symbol, a heading, a wrapped
 * explanation and a Choose Folder button, with equal stretches above and below so that the group
 * stays vertically centred. The only action is the button, which hands folder choice to the
 * model's inbox actions, reporting errors in the inbox's scope.
 */
#include "inbox/FolderSetupView.h"

#include "inbox/InboxBanners.h"
#include "inbox/InboxModelActions.h"
#include "platform/TextStyles.h"
#include "model/AppModel.h"
#include "platform/Localization.h"
#include "platform/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillfern {

FolderSetupView::FolderSetupView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
{
    setObjectName(QStringLiteral("folderSetup"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(16);
    column->addStretch();
    column->addWidget(new SymbolIconView(QStringLiteral("folder.badge.gearshape"), 48, QPalette::PlaceholderText, this), 0,
                      Qt::AlignHCenter);

    //: Heading of the Inbox’s first-run screen.
    auto* heading = new QLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "Choose Your Screenshot Folder")), this);
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignHCenter);
    heading->setFont(TextStyles::font(TextStyles::Style::title2, font(), true));
    heading->setAccessibleDescription(heading->text());
    column->addWidget(heading);

    //: Text of the Inbox’s first-run screen.
    auto* text = new QLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern watches the folder where macOS saves screenshots. Your normal screenshot shortcuts stay unchanged.")),
                            this);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    // Capped at 440 so a wide window doesn't stretch the sentence into one long line; with
    // Expanding it still shrinks in a narrow one.
    text->setMaximumWidth(440);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    text->setForegroundRole(QPalette::PlaceholderText);
    // Centred between stretches rather than by alignment, so that the text keeps its wrapped height.
    auto* textRow = new QHBoxLayout;
    textRow->addStretch();
    textRow->addWidget(text, 1);
    textRow->addStretch();
    column->addLayout(textRow);

    auto* choose = new QPushButton(InboxBanners::chooseFolderTitle(), this);
    choose->setObjectName(QStringLiteral("chooseFolderButton"));
    choose->setIcon(SymbolIcon(QStringLiteral("folder")).icon(choose));
    // Default, so Return on this screen chooses the folder.
    choose->setDefault(true);
    connect(choose, &QPushButton::clicked, this, [this] {
        // model_ is a QPointer: once the model is destroyed, a click does nothing instead of
        // reaching a dangling model.
        if (model_)
            InboxModelActions::chooseWatchFolder(*model_, std::nullopt, AppModel::ErrorScope::inbox);
    });
    column->addWidget(choose, 0, Qt::AlignHCenter);
    column->addStretch();
    // The screen is announced by its heading's localized text.
    setAccessibleName(heading->text());
}

} // namespace quillfern
