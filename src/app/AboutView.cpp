#include "app/AboutView.h"

#include "app/AcknowledgmentsView.h"
#include "app/ApplicationWindow.h"
#include "app/FixedWindow.h"
#include "app/ShellCommands.h"
#include "app/WebLinks.h"
#include "app/WindowTextStyles.h"
#include "platform/TextStyles.h"
#include "platform/FocusedButton.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/QuillfernHelp.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace quillfern {

namespace {

// A link button as a screen reader sees it: a link that can be pressed.
class AccessibleLinkButton final : public QAccessibleWidget {
public:
    explicit AccessibleLinkButton(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Link)
    {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    // A screen reader reads the button's label as its name and the full address as its value;
    // every other text comes from the base class.
    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name)
            return static_cast<const QToolButton*>(widget())->text();
        if (type == QAccessible::Value)
            return static_cast<const AboutLinkButton*>(widget())->url().toString();
        return QAccessibleWidget::text(type);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    // Pressing is the only action, and it clicks the button, so it opens the address just as a
    // mouse click does.
    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction())
            static_cast<QToolButton*>(widget())->click();
    }
};

QAccessibleInterface* accessibleLinkFactory(const QString& className, QObject* object)
{
    // The name must match the class's meta-object name, namespace included; returning null leaves
    // every other class to the other factories and to Qt's defaults.
    if (className == QLatin1String("quillfern::AboutLinkButton") && object && object->isWidgetType())
        return new AccessibleLinkButton(static_cast<QWidget*>(object));
    return nullptr;
}

// Links keep their own width, so the row of four fits the window.
void styleAsLink(QToolButton& button)
{
    button.setAutoRaise(true);
    button.setToolButtonStyle(Qt::ToolButtonTextOnly);
    button.setCursor(Qt::PointingHandCursor);
    button.setFont(WindowTextStyles::callout());
    QPalette palette = button.palette();
    // Only the active and inactive groups take the link colour; the disabled group keeps its own
    // text colour.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, palette.color(group, QPalette::Link));
    button.setPalette(palette);
}

QLabel* centredLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

AboutLinkButton::AboutLinkButton(QUrl url, const QString& label, QWidget* parent)
    : QToolButton(parent)
    , url_(std::move(url))
{
    // A function-local static, so the factory is installed once per process, when the first link
    // button is built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleLinkFactory);
        return true;
    }();
    (void)factoryInstalled;
    setText(label);
    styleAsLink(*this);
    // The address is escaped because a tooltip may be shown as rich text, where a "<" or "&" in it
    // would be read as markup.
    setToolTip(url_.toString().toHtmlEscaped());
    connect(this, &QToolButton::clicked, this, &AboutLinkButton::open);
}

void AboutLinkButton::open()
{
    assertMainThread();
    QuillfernHelp::openURL(url_);
}

AboutLinks::AboutLinks(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addStretch();
    //: Link in the About window that opens the Quillfern website in the default browser. Title case.
    layout->addWidget(new AboutLinkButton(WebLinks::websiteURL(), localized(QT_TRANSLATE_NOOP("Quillfern", "Website")), this));
    //: Link in the About window that opens the Quillfern support web page in the default browser. Title case.
    layout->addWidget(new AboutLinkButton(WebLinks::supportPageURL(), localized(QT_TRANSLATE_NOOP("Quillfern", "Support")), this));
    //: Link in the About window that opens the Quillfern privacy policy web page in the default browser. Title case.
    layout->addWidget(new AboutLinkButton(WebLinks::privacyPageURL(),
                                          localized(QT_TRANSLATE_NOOP("Quillfern", "Privacy Policy")), this));
    acknowledgmentsButton_ = new QToolButton(this);
    acknowledgmentsButton_->setText(AcknowledgmentsView::title());
    acknowledgmentsButton_->setObjectName(QStringLiteral("acknowledgmentsButton"));
    styleAsLink(*acknowledgmentsButton_);
    connect(acknowledgmentsButton_, &QToolButton::clicked, this, &AboutLinks::showAcknowledgments);
    layout->addWidget(acknowledgmentsButton_);
    layout->addStretch();
    // Gathered after all four buttons exist, because fitText measures and resizes exactly this
    // list.
    buttons_ = findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
}

void AboutLinks::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitText();
}

void AboutLinks::fitText()
{
    const QFont full = WindowTextStyles::callout();
    const auto rowWidth = [this](const QFont& font) {
        // Gaps between buttons: with four buttons and spacing 12, that is 36 pixels before any
        // button width is added.
        int total = layout()->spacing() * static_cast<int>(buttons_.size() - 1);
        for (QToolButton* button : std::as_const(buttons_)) {
            // Measuring also applies the font, so the first call puts every button back at full
            // size before the fit is decided; the second call applies the smaller font.
            button->setFont(font);
            total += button->sizeHint().width();
        }
        return total;
    };
    const int needed = rowWidth(full);
    // A row that fits keeps the full font just set; the check on zero also keeps the division
    // below from dividing by zero.
    if (needed <= width() || needed <= 0)
        return;
    QFont smaller = full;
    // The scale is the width over the needed width, never below 0.6: width 300 against 400 needed
    // gives 0.75, so 13 points become 9.75; width 200 against 400 gives 0.5, raised to 0.6.
    smaller.setPointSizeF(full.pointSizeF() * std::max(0.6, static_cast<double>(width()) / needed));
    rowWidth(smaller);
}

void AboutLinks::showAcknowledgments()
{
    assertMainThread();
    // A second click while the popup is open does nothing; once the popup is deleted the guarded
    // pointer turns null, so the next click opens a fresh one.
    if (acknowledgments_)
        return;
    // A popup of its own: a click elsewhere or Escape closes it, which deletes it and so clears
    // showsAcknowledgments.
    acknowledgments_ = new AcknowledgmentsView(this);
    // The popup's size must be final before placement uses it.
    acknowledgments_->adjustSize();
    const QRect button(acknowledgmentsButton_->mapToGlobal(QPoint(0, 0)), acknowledgmentsButton_->size());
    const QScreen* screen = acknowledgmentsButton_->screen();
    // Without a screen, the available area is just the popup's own size at the button's corner, so
    // placement still gets a rectangle to work within.
    const QRect available = screen ? screen->availableGeometry() : QRect(button.topLeft(), acknowledgments_->size());
    acknowledgments_->move(AcknowledgmentsView::placement(button, acknowledgments_->size(), available));
    acknowledgments_->show();
}

AboutView::AboutView(AboutContent content, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("about"));
    setWindowTitle(aboutWindowTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 40);
    layout->setSpacing(0);
    layout->addStretch();

    // The label is null when the program has no icon; the row is then left out.
    if (QLabel* image = makeApplicationIconLabel(96, this))
        layout->addWidget(image, 0, Qt::AlignHCenter);

    QLabel* name = centredLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern")), this);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(WindowTextStyles::largeTitle());
    layout->addSpacing(10);
    layout->addWidget(name);

    //: The app’s tagline, below the app name in the About window.
    QLabel* tagline = centredLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot now, decide later.")), this);
    TextStyles::makeSecondary(*tagline);
    layout->addSpacing(2);
    layout->addWidget(tagline);

    // Added whether or not either line follows, so the links keep their distance from the tagline.
    layout->addSpacing(14);
    if (!content.version.isEmpty()) {
        QLabel* version = centredLabel(content.version, this);
        version->setObjectName(QStringLiteral("versionLine"));
        version->setFont(WindowTextStyles::callout());
        version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        TextStyles::makeSecondary(*version);
        layout->addWidget(version);
    }
    if (content.copyright) {
        // The 4-pixel gap goes between the two lines only when both are shown.
        if (!content.version.isEmpty())
            layout->addSpacing(4);
        QLabel* copyright = centredLabel(*content.copyright, this);
        copyright->setObjectName(QStringLiteral("copyright"));
        copyright->setFont(WindowTextStyles::callout());
        TextStyles::makeSecondary(*copyright);
        layout->addWidget(copyright);
    }

    links_ = new AboutLinks(this);
    layout->addSpacing(20);
    layout->addWidget(links_);
    layout->addStretch();
    // The links are buttons: Return presses the one with the focus, as Space does.
    pressFocusedButtonOnReturn(this, {});
}

QAction* makeAboutQuillfernButton(const ShellCommands& commands, QObject* parent)
{
    // The action bears the window's title; triggering it calls ShellCommands::openAbout.
    return makeCommandAction(aboutWindowTitle(), commands, &ShellCommands::openAbout, parent);
}

} // namespace quillfern
