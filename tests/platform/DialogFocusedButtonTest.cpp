#include "platform/FocusedButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Any dialog of the program, whoever made it: Return and Enter on a focused tool button or check
// box press that button, never the dialog's default; the default wears its frame only while no
// such button has the keyboard, and Return in a field presses it as before.

namespace quillfern {
namespace {

struct AnyDialog {
    AnyDialog()
    {
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(field);
        layout->addWidget(tool);
        layout->addWidget(check);
        layout->addWidget(buttons);
        tool->setText(QStringLiteral("Up"));
        tool->setFocusPolicy(Qt::TabFocus);
        ok = buttons->button(QDialogButtonBox::Ok);
        ok->setDefault(true);
        QObject::connect(tool, &QToolButton::clicked, [this] { ++toolPresses; });
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(&dialog, &QDialog::accepted, [this] { ++accepted; });
        dialog.show();
        QApplication::setActiveWindow(&dialog);
    }

    QDialog dialog;
    QLineEdit* field = new QLineEdit(&dialog);
    QToolButton* tool = new QToolButton(&dialog);
    QCheckBox* check = new QCheckBox(QStringLiteral("Include shadow"), &dialog);
    QDialogButtonBox* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = nullptr;
    int toolPresses = 0;
    int accepted = 0;
};

TEST(DialogFocusedButton, ReturnPressesAFocusedToolButtonOrCheckBoxNeverTheDefault)
{
    focusedButtonTakesReturnInDialogs();
    for (const bool onCheckBox : {false, true}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(std::string(onCheckBox ? "check box" : "tool button") + (key == Qt::Key_Return ? ", Return" : ", Enter"));
            AnyDialog any;
            QWidget* target = onCheckBox ? static_cast<QWidget*>(any.check) : any.tool;
            target->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), target);
            // The frame follows on the next turn.
            QApplication::processEvents();
            EXPECT_FALSE(any.ok->isDefault()) << "OK looks like Return's while another button has the keyboard";

            QTest::keyClick(target, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_EQ(any.toolPresses, onCheckBox ? 0 : 1);
            EXPECT_EQ(any.check->isChecked(), onCheckBox);
            EXPECT_EQ(any.accepted, 0) << "the default button was pressed";
            EXPECT_TRUE(any.dialog.isVisible());

            // Back in the field, at once: Return is the default's again, frame and all.
            any.field->setFocus(Qt::TabFocusReason);
            QTest::keyClick(any.field, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_EQ(any.accepted, 1);
            EXPECT_TRUE(any.ok->isDefault());
        }
    }
}

} // namespace
} // namespace quillfern
