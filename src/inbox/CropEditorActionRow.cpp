#include "inbox/CropEditorActionRow.h"

#include "popup/ActionButtonStyle.h"
#include "platform/Localization.h"
#include "popup/AdaptiveActionRow.h"
#include "popup/RowLayout.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace quillfern {

namespace {

QPushButton* button(const QString& name, const QString& title, QWidget* parent)
{
    auto* result = new QPushButton(title, parent);
    result->setObjectName(name);
    // Return presses a button the person moved the focus to; elsewhere it is Save as New's.
    result->setAutoDefault(true);
    return result;
}

void run(const std::function<void()>& action)
{
    if (action)
        action();
}

QWidget* group(std::initializer_list<QPushButton*> buttons, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* each : buttons) {
        each->setParent(widget);
        layout->addWidget(each, 0, Qt::AlignVCenter);
    }
    return widget;
}

} // namespace

CropEditorActionRow::CropEditorActionRow(QWidget* parent)
    : QWidget(parent)
    //: Button in the crop editor that keeps the whole screenshot and closes the editor. Title case.
    , keep_(button(QStringLiteral("keepFullScreenshot"), localized(QT_TRANSLATE_NOOP("Quillfern", "Keep Full Screenshot")), this))
    //: Button in the crop editor that copies the cropped image to the clipboard. Title case.
    , copy_(button(QStringLiteral("copyCroppedImage"), localized(QT_TRANSLATE_NOOP("Quillfern", "Copy Cropped Image")), this))
    //: Button in the crop editor that asks for confirmation, then moves the original screenshot to Trash and saves the cropped image under its name. The ellipsis character (…) means it asks first. Title case.
    , replace_(button(QStringLiteral("replaceOriginal"), localized(QT_TRANSLATE_NOOP("Quillfern", "Replace Original…")), this))
    //: Button in the crop editor that closes it without saving.
    , cancel_(button(QStringLiteral("cancel"), localized(QT_TRANSLATE_NOOP("Quillfern", "Cancel")), this))
    //: Default button in the crop editor that saves the crop as a new screenshot file. Title case.
    , save_(button(QStringLiteral("saveAsNew"), localized(QT_TRANSLATE_NOOP("Quillfern", "Save as New Screenshot")), this))
{
    setObjectName(QStringLiteral("actionRow"));
    //: Tooltip of the Replace Original… button in the crop editor.
    replace_->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Move the original to Trash and save the crop under its name")).toHtmlEscaped());
    save_->setDefault(true);
    applyActionButtonStyle(save_, ActionButtonStyle::prominent);
    applyActionButtonStyle(replace_, ActionButtonStyle::destructive);

    AdaptiveActionRow row;
    row.distribution = AdaptiveActionRow::Distribution::leadingAndTrailing;
    row.spacing = 8;
    row.trailingSpacing = 16;
    auto* layout = new AdaptiveActionRowLayout(row, this);
    layout->addWidget(group({keep_, copy_}, this));
    layout->addWidget(group({replace_, cancel_, save_}, this));

    // Each runs the action of the values shown last.
    connect(keep_, &QPushButton::clicked, this, [this] { run(alternate_.onKeep); });
    connect(copy_, &QPushButton::clicked, this, [this] { run(alternate_.onCopy); });
    connect(replace_, &QPushButton::clicked, this, [this] { run(confirm_.onReplace); });
    connect(cancel_, &QPushButton::clicked, this, [this] { run(confirm_.onCancel); });
    connect(save_, &QPushButton::clicked, this, [this] { run(confirm_.onSave); });
}

void CropEditorActionRow::showActions(const CropEditorAlternateActions& alternate, const CropEditorConfirmActions& confirm)
{
    alternate_ = alternate;
    confirm_ = confirm;
    keep_->setVisible(alternate.showsKeep);
    copy_->setEnabled(alternate.canCopy);
    replace_->setEnabled(confirm.canReplace);
    save_->setEnabled(confirm.canSave);
}

} // namespace quillfern
