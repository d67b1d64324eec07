#include "imaging/AnalysisStatusRow.h"

#include "imaging/TrailingButtonLayout.h"
#include "platform/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillfern {

namespace {

constexpr int kSpacing = 8;     // between the items of the row
constexpr int kIconSpacing = 6; // between an icon and its text
constexpr int kIconSize = 14;

} // namespace

AnalysisStatusRow::AnalysisStatusRow(QWidget* parent)
    : QWidget(parent)
    , m_frame(new QVBoxLayout(this))
{
    m_frame->setContentsMargins(0, 0, 0, 0);
    m_frame->setSpacing(0);
}

bool AnalysisStatusRow::sameParts(const AnalysisStatusContent& a, const AnalysisStatusContent& b)
{
    const auto hasProgress = [](const AnalysisStatusContent& c) { return c.kind == AnalysisStatusContent::Kind::analyzing; };
    return !a.isEmpty() && !b.isEmpty() && hasProgress(a) == hasProgress(b) && a.iconName.isEmpty() == b.iconName.isEmpty()
           && a.buttonText.isEmpty() == b.buttonText.isEmpty() && a.alignsFirstBaseline == b.alignsFirstBaseline;
}

void AnalysisStatusRow::setInputs(const ScreenshotItem& item, bool isAnalyzing, AnalysisAvailability availability,
                                  AnalysisStatusSurface surface, std::function<void()> onAnalyze)
{
    m_onAnalyze = std::move(onAnalyze);
    const AnalysisStatusContent content =
        AnalysisStatusContent::of(item, isAnalyzing, availability, surface, bool(m_onAnalyze));
    // The analysing row is one element for a screen reader, named by its text.
    const QString accessibleText = content.kind == AnalysisStatusContent::Kind::analyzing ? content.text : QString();
    if (accessibleName() != accessibleText)
        setAccessibleName(accessibleText);
    if (m_shown && sameParts(m_content, content)) {
        if (content != m_content)
            redrawInPlace(content);
        m_content = content;
        return;
    }
    if (m_shown) {
        // Deleted later: the row may be rebuilt from inside one of its own buttons' click.
        m_shown->hide();
        m_frame->removeWidget(m_shown);
        m_shown->setParent(nullptr);
        m_shown->deleteLater();
        m_shown = nullptr;
        m_text = nullptr;
        m_icon = nullptr;
        m_button = nullptr;
    }
    m_content = content;
    if (!m_content.isEmpty()) {
        m_shown = build(m_content);
        m_frame->addWidget(m_shown);
        m_shown->show(); // now, not at the layout's next turn of the loop
    }
    updateGeometry();
}

void AnalysisStatusRow::redrawInPlace(const AnalysisStatusContent& content)
{
    if (m_text->text() != content.text)
        m_text->setText(content.text);
    if (m_icon)
        m_icon->setSymbol(content.iconName);
    if (m_button) {
        if (m_button->text() != content.buttonText)
            m_button->setText(content.buttonText);
        if (content.buttonIconName != m_content.buttonIconName)
            m_button->setIcon(SymbolIcon(content.buttonIconName).icon(m_button));
    }
    // A row never shown yet tells its parent nothing of a new text: measured again here.
    for (QWidget* part : {m_text->parentWidget(), m_shown}) {
        if (part->layout())
            part->layout()->invalidate();
        part->updateGeometry();
    }
    updateGeometry();
}

QWidget* AnalysisStatusRow::build(const AnalysisStatusContent& content)
{
    auto* shown = new QWidget(this);
    QPushButton* button = nullptr;
    if (!content.buttonText.isEmpty()) {
        button = new QPushButton(content.buttonText, shown);
        m_button = button;
        button->setIcon(SymbolIcon(content.buttonIconName).icon(button));
        connect(button, &QPushButton::clicked, this, [this] {
            if (auto action = m_onAnalyze)
                action();
        });
    }
    // Side by side, the items are centred vertically, or the first line of text is set level
    // with the button's text.
    int firstLineOffset = 0;
    if (button && content.alignsFirstBaseline)
        firstLineOffset = std::max(1, (button->sizeHint().height() - fontMetrics().height()) / 2);
    new TrailingButtonLayout(shown, leadingFor(content), button, kSpacing, firstLineOffset);
    return shown;
}

QWidget* AnalysisStatusRow::leadingFor(const AnalysisStatusContent& content)
{
    auto* leading = new QWidget;
    auto* layout = new QHBoxLayout(leading);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    if (content.kind == AnalysisStatusContent::Kind::analyzing) {
        auto* progress = new QProgressBar;
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(48, 8);
        layout->addWidget(progress, 0, Qt::AlignVCenter);
    }
    if (!content.iconName.isEmpty()) {
        // The icon sits on the first line of the text, however many lines it wraps to.
        auto* icon = new SymbolIconView(content.iconName, kIconSize, QPalette::PlaceholderText);
        m_icon = icon;
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, std::max(0, (fontMetrics().height() - kIconSize) / 2), 0, 0);
        column->addWidget(icon);
        column->addStretch();
        layout->addLayout(column);
        layout->addSpacing(kIconSpacing - kSpacing);
    }
    auto* text = new QLabel(content.text);
    m_text = text;
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The secondary style, read from the palette whenever the text is painted.
    text->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(text, 1);
    return leading;
}

} // namespace quillfern
