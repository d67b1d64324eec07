/*
 * Shows the crop editor's detected windows in a menu and a shadow checkbox, built twice, once as a
 * row and once as a column. Both pairs are added to forms_, row first, so a pair's index in
 * pickers_ and switches_ equals its form index there. showCandidates writes the same values into
 * both pairs with signals blocked, and rebuilds the menus only when the list of candidate ids
 * changes. Choices the person makes are passed on as candidateChosen and includesShadowToggled.
 * picker() and shadowSwitch() return the pair of the form currently in use.
 */
#include "inbox/CropCandidateControls.h"

#include "platform/FirstThatFits.h"
#include "platform/Localization.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

namespace quillfern {

namespace {

// The number is passed as a long long to match the %lld in the translated text.
QString candidateTitle(int number)
{
    //: Item of the crop editor’s “Detected content” menu for one window that Extract Window… found. %lld is its number, counting from 1.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Possible Window %lld"), {static_cast<long long>(number)});
}

} // namespace

CropCandidateControls::CropCandidateControls(QWidget* parent)
    : QWidget(parent)
    , forms_(new FirstThatFits(this))
{
    setObjectName(QStringLiteral("candidateControls"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(forms_);

    //: Title of the crop editor’s menu of the windows that Extract Window… found.
    const QString pickerTitle = localized(QT_TRANSLATE_NOOP("Quillfern", "Detected content"));
    //: Checkbox in the crop editor that grows the crop by the chosen window’s drop shadow.
    const QString switchTitle = localized(QT_TRANSLATE_NOOP("Quillfern", "Include window shadow"));
    //: Tooltip of the “Include window shadow” checkbox in the crop editor.
    const QString switchHelp = localized(QT_TRANSLATE_NOOP("Quillfern", "Grow the crop to take in the window’s drop shadow"));

    // Form 0 is the row and form 1 the column; each gets its own widgets, named apart so both can
    // be found.
    for (int form = 0; form < 2; ++form) {
        auto* alternative = new QWidget;
        QBoxLayout* layout = form == 0 ? static_cast<QBoxLayout*>(new QHBoxLayout(alternative))
                                       : static_cast<QBoxLayout*>(new QVBoxLayout(alternative));
        layout->setContentsMargins(0, 0, 0, 0);
        // The row spaces the menu group and the checkbox 20 apart, the stacked column 8.
        layout->setSpacing(form == 0 ? 20 : 8);

        auto* pickerRow = new QHBoxLayout;
        pickerRow->setSpacing(8);
        auto* title = new QLabel(pickerTitle, alternative);
        title->setTextFormat(Qt::PlainText);
        auto* picker = new QComboBox(alternative);
        picker->setObjectName(form == 0 ? QStringLiteral("candidatePicker") : QStringLiteral("candidatePickerColumn"));
        picker->setAccessibleName(pickerTitle);
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Makes the label's mnemonic move the focus to the menu.
        title->setBuddy(picker);
        pickerRow->addWidget(title);
        pickerRow->addWidget(picker);
        layout->addLayout(pickerRow);

        auto* shadowSwitch = new QCheckBox(switchTitle, alternative);
        shadowSwitch->setObjectName(form == 0 ? QStringLiteral("includeShadowSwitch")
                                              : QStringLiteral("includeShadowSwitchColumn"));
        // The tooltip text is escaped so it is shown literally even if Qt reads it as rich text.
        shadowSwitch->setToolTip(switchHelp.toHtmlEscaped());
        layout->addWidget(shadowSwitch);
        layout->addStretch(1);
        if (form == 1)
            layout->setAlignment(Qt::AlignLeft);

        pickers_[form] = picker;
        switches_[form] = shadowSwitch;
        // Adding in loop order keeps forms_'s alternative indices matching pickers_ and switches_.
        forms_->addAlternative(alternative);

        // `activated` and `clicked` come from the person only: values shown here never echo back.
        connect(picker, &QComboBox::activated, this, [this, picker](int index) {
            const QVariant id = picker->itemData(index);
            // Items without data are not reported.
            if (id.isValid())
                emit candidateChosen(id.toUuid());
        });
        connect(shadowSwitch, &QCheckBox::clicked, this, &CropCandidateControls::includesShadowToggled);
    }
}

void CropCandidateControls::showCandidates(const std::vector<WindowCandidate>& candidates,
                                           const std::optional<QUuid>& selected, bool includesShadow, bool switchEnabled)
{
    std::vector<QUuid> ids;
    ids.reserve(candidates.size());
    for (const WindowCandidate& candidate : candidates)
        ids.push_back(candidate.id);
    for (int form = 0; form < 2; ++form) {
        QComboBox* picker = pickers_[form];
        const QSignalBlocker quiet(picker);
        // Compared against the ids shown last, so an unchanged list keeps its items; shownIDs_ is
        // only updated after the loop, so both forms see the same comparison and both are rebuilt.
        if (ids != shownIDs_) {
            picker->clear();
            for (const WindowCandidate& candidate : candidates)
                picker->addItem(candidateTitle(candidate.number), candidate.id);
        }
        // findData gives -1 for an id not in the menu, which, like no selection, leaves the menu
        // with nothing chosen.
        picker->setCurrentIndex(selected ? picker->findData(*selected) : -1);
        QCheckBox* shadowSwitch = switches_[form];
        const QSignalBlocker quietSwitch(shadowSwitch);
        shadowSwitch->setChecked(includesShadow);
        shadowSwitch->setEnabled(switchEnabled);
    }
    shownIDs_ = std::move(ids);
}

int CropCandidateControls::formIndex() const
{
    return forms_->currentIndex();
}

QComboBox* CropCandidateControls::picker() const
{
    // Any index other than 1, such as -1 when forms_ has none current, falls back to the row's
    // controls.
    return pickers_[formIndex() == 1 ? 1 : 0];
}

QCheckBox* CropCandidateControls::shadowSwitch() const
{
    return switches_[formIndex() == 1 ? 1 : 0];
}

} // namespace quillfern
