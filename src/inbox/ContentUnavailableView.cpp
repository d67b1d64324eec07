/*
 * Lays out a centred column whose stretches above and below keep the symbol, title and description
 * in the vertical middle. The symbol lives in a slot widget with its own row, so it can be swapped
 * without changing its place between the stretches and the title. `setContent` remakes the symbol
 * only when its name changes, and hides an empty description.
 */
#include "inbox/ContentUnavailableView.h"

#include "platform/TextStyles.h"
#include "platform/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillfern {
namespace {

// Passed as the size of every SymbolIconView made here.
constexpr int kSymbolSize = 40;

} // namespace

ContentUnavailableView::ContentUnavailableView(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch();
    // The slot is added to the column now, so a symbol made later by `setContent` still sits above
    // the title.
    symbolSlot_ = new QWidget(this);
    auto* symbolRow = new QHBoxLayout(symbolSlot_);
    symbolRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(symbolSlot_, 0, Qt::AlignHCenter);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignHCenter);
    title_->setWordWrap(true);
    title_->setFont(TextStyles::font(TextStyles::Style::title2, font(), true));
    column->addWidget(title_);
    description_ = new QLabel(this);
    description_->setTextFormat(Qt::PlainText);
    description_->setAlignment(Qt::AlignHCenter);
    description_->setWordWrap(true);
    description_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(description_);
    column->addStretch();
}

ContentUnavailableView::ContentUnavailableView(const Content& content, QWidget* parent)
    : ContentUnavailableView(parent)
{
    setContent(content);
}

void ContentUnavailableView::setContent(const Content& content)
{
    // This must be worked out before `content_` is overwritten. On the first call `symbol_` is
    // null, so a symbol is made even when the new name equals the default, empty one.
    const bool newSymbol = !symbol_ || content.symbol != content_.symbol;
    content_ = content;
    if (newSymbol) {
        // Deleting the old view also takes it out of the slot's layout before the new one is
        // added.
        delete symbol_;
        symbol_ = new SymbolIconView(content.symbol, kSymbolSize, QPalette::PlaceholderText, symbolSlot_);
        symbolSlot_->layout()->addWidget(symbol_);
    }
    title_->setText(content.title);
    description_->setText(content.description);
    // A hidden description gives up its space and its spacing, so the title is centred alone.
    description_->setVisible(!content.description.isEmpty());
    setAccessibleName(content.title);
    setAccessibleDescription(content.description);
}

} // namespace quillfern
