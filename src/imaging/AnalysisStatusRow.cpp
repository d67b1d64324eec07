#include "imaging/AnalysisStatusRow.h"

#include "platform/Localization.h"
#include "records/AnalysisFailureCode.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayoutItem>
#include <QProgressBar>
#include <QPushButton>

namespace quillfern {

namespace {

constexpr int kSpacing = 8;
constexpr int kIconSize = 14;

QIcon bundledIcon(const QString& name) { return QIcon(QStringLiteral(":/icons/%1.svg").arg(name)); }

} // namespace

AnalysisStatusRow::AnalysisStatusRow(QWidget* parent)
    : QWidget(parent)
    , layout_(new QHBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(kSpacing);
}

void AnalysisStatusRow::setInputs(const ScreenshotItem& item, bool isAnalyzing, AnalysisAvailability availability,
                                  AnalysisStatusSurface surface, std::function<void()> onAnalyze)
{
    clearContent();
    onAnalyze_ = std::move(onAnalyze);
    setAccessibleName(QString());

    if (isAnalyzing) {
        layout_->setAlignment(Qt::AlignVCenter);
        addProgress();
        //: Shown while the on-device analysis of a screenshot runs.
        const QString text = localized(QT_TRANSLATE_NOOP("Quillfern", "Analyzing screenshot…"));
        addLabel({}, text);
        setAccessibleName(text);
        layout_->addStretch();
        return;
    }
    if (item.analysisFailure) {
        layout_->setAlignment(Qt::AlignTop);
        addLabel(QStringLiteral("analysis-failed"), analysisError(*item.analysisFailure).errorDescription(), true);
        if (availability == AnalysisAvailability::enabled && item.analysisRetryable.value_or(true) && onAnalyze_) {
            layout_->addSpacing(kSpacing);
            layout_->addStretch();
            //: Button that starts the on-device analysis of a screenshot again after it failed.
            addButton(QStringLiteral("analyze-again"), localized(QT_TRANSLATE_NOOP("Quillfern", "Analyze Again")));
        } else {
            layout_->addStretch();
        }
        return;
    }
    if (item.imageDescription)
        return;

    switch (availability) {
    case AnalysisAvailability::enabled:
        if (surface == AnalysisStatusSurface::popup)
            return;
        layout_->setAlignment(Qt::AlignVCenter);
        //: Shown for a screenshot that has no description yet.
        addLabel(QStringLiteral("analysis-sparkles"), localized(QT_TRANSLATE_NOOP("Quillfern", "No description yet.")));
        if (onAnalyze_) {
            layout_->addSpacing(kSpacing);
            layout_->addStretch();
            //: Button that starts the on-device analysis of a screenshot.
            addButton(QStringLiteral("analysis-sparkles"), localized(QT_TRANSLATE_NOOP("Quillfern", "Analyze")));
        } else {
            layout_->addStretch();
        }
        return;
    case AnalysisAvailability::turnedOff:
        //: Shown for a screenshot without description while image analysis is turned off in Settings.
        addLabel(QStringLiteral("analysis-info"), localized(QT_TRANSLATE_NOOP("Quillfern", "Image analysis is off.")));
        layout_->addStretch();
        return;
    case AnalysisAvailability::unavailable:
        if (surface == AnalysisStatusSurface::popup)
            return;
        //: Shown in the Inbox for a screenshot without description when the on-device model can’t run on this computer.
        addLabel(QStringLiteral("analysis-info"),
                 localized(QT_TRANSLATE_NOOP(
                     "Quillfern",
                     "Apple Intelligence isn’t available on this Mac, so there’s no description. Extract Text still works.")),
                 true);
        return;
    }
}

bool AnalysisStatusRow::isEmpty() const { return layout_->count() == 0; }

void AnalysisStatusRow::clearContent()
{
    while (QLayoutItem* child = layout_->takeAt(0)) {
        // Deleted later: the row may be rebuilt from inside one of its own buttons' click.
        if (QWidget* widget = child->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete child;
    }
}

void AnalysisStatusRow::addProgress()
{
    auto* progress = new QProgressBar(this);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(48, 8);
    layout_->addWidget(progress, 0, Qt::AlignVCenter);
}

void AnalysisStatusRow::addLabel(const QString& iconName, const QString& text, bool wraps)
{
    QPalette dimmed = palette();
    dimmed.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    if (!iconName.isEmpty()) {
        auto* icon = new QLabel(this);
        icon->setTextFormat(Qt::PlainText);
        icon->setPixmap(bundledIcon(iconName).pixmap(kIconSize, kIconSize));
        icon->setFixedSize(kIconSize, kIconSize);
        layout_->addWidget(icon, 0, wraps ? Qt::AlignTop : Qt::AlignVCenter);
    }
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setPalette(dimmed);
    label->setWordWrap(wraps);
    layout_->addWidget(label, wraps ? 1 : 0);
}

void AnalysisStatusRow::addButton(const QString& iconName, const QString& text)
{
    auto* button = new QPushButton(bundledIcon(iconName), text, this);
    connect(button, &QPushButton::clicked, this, [this] {
        if (auto action = onAnalyze_)
            action();
    });
    layout_->addWidget(button, 0, Qt::AlignTop);
}

} // namespace quillfern
