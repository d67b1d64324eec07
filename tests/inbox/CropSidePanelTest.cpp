/*
 * Drives a shown CropSidePanel through its fields and preview. showSelection writes the selection
 * into four locale-formatted fields. An edit is reported through fieldCommitted when focus leaves
 * its field. The widgets carry names, roles and sizes for screen readers and layout.
 */
#include "inbox/CropEditorNote.h"
#include "inbox/CropSidePanel.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace quillfern;

namespace {

using Field = CropSidePanel::Field;

struct Commit {
    Field field;
    double value;
};

// A panel in a window of its own, reporting what the person commits.
class PanelWindow {
public:
    // Waiting for the window to become active lets the tests' setFocus calls move keyboard focus,
    // so that leaving a field can commit it.
    PanelWindow()
    {
        panel.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        // Each commit is recorded with its field and value, so the tests can count commits as well
        // as read them.
        QObject::connect(&panel, &CropSidePanel::fieldCommitted,
                         [this](Field field, double value) { commits.push_back({field, value}); });
        panel.show();
        panel.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
    }

    QString text(Field field) const { return panel.field(field)->text(); }

    CropSidePanel panel;
    std::vector<Commit> commits;
};

} // namespace

TEST(CropSidePanel, ShowsTheSelectionInTheLocaleAndAgainWhenItChanges)
{
    PanelWindow w;
    // The y of 20.4 is expected as 20, and the negative width is shown as given, not standardized.
    w.panel.showSelection({1250, 20.4, -5, 1080});
    EXPECT_EQ(w.text(Field::x), QStringLiteral("1,250"));
    EXPECT_EQ(w.text(Field::y), QStringLiteral("20"));
    EXPECT_EQ(w.text(Field::width), QStringLiteral("-5"));
    EXPECT_EQ(w.text(Field::height), QStringLiteral("1,080"));

    // Changing the locale alone is expected to redraw the fields with its separators.
    w.panel.setLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(w.text(Field::x), QStringLiteral("1.250"));
    EXPECT_TRUE(w.commits.empty()) << "showing is not entering";
}

TEST(CropSidePanel, KeepsWhatIsBeingTypedUntilItIsCommitted)
{
    PanelWindow w;
    w.panel.showSelection({10, 20, 30, 40});
    QLineEdit* width = w.panel.field(Field::width);
    width->setFocus();
    QTest::keyClick(width, Qt::Key_End);
    QTest::keyClicks(width, QStringLiteral("5"));
    // The width field has focus and holds 305, so this update is expected to change x but leave
    // the typed width.
    w.panel.showSelection({11, 20, 30, 40});
    EXPECT_EQ(w.text(Field::width), QStringLiteral("305")) << "a field being typed in is left alone";
    EXPECT_EQ(w.text(Field::x), QStringLiteral("11"));

    // Leaving the field commits it, as Return does.
    w.panel.field(Field::height)->setFocus();
    // Focus leaving width for height ends the edit: exactly one commit, carrying the parsed 305.
    ASSERT_EQ(w.commits.size(), 1u);
    EXPECT_EQ(w.commits[0].field, Field::width);
    EXPECT_EQ(w.commits[0].value, 305);

    // Focus passing through a field without an edit commits nothing.
    w.panel.field(Field::x)->setFocus();
    EXPECT_EQ(w.commits.size(), 1u);
}

TEST(CropSidePanel, NamesItsFieldsAndPreviewForScreenReaders)
{
    PanelWindow w;
    EXPECT_EQ(w.panel.field(Field::x)->accessibleName(), QStringLiteral("X"));
    EXPECT_EQ(w.panel.field(Field::height)->accessibleName(), QStringLiteral("Height"));
    EXPECT_EQ(w.panel.field(Field::width)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(w.panel.field(Field::width)->width(), 100);
    EXPECT_EQ(w.panel.selectWholeImageButton()->toolTip(), QStringLiteral("Set the crop area to the whole screenshot"));

    QImage preview(260, 140, QImage::Format_RGB32);
    preview.fill(Qt::red);
    w.panel.showPreview(preview, {1920, 1034});
    EXPECT_EQ(w.panel.previewImage()->accessibleName(), QStringLiteral("Cropped screenshot preview"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w.panel.previewImage())->role(), QAccessible::Graphic);
    EXPECT_EQ(w.panel.previewSize()->text(), QString::fromUtf8("1920 × 1034"));
    EXPECT_FALSE(w.panel.noPreviewNote()->isVisible());

    w.panel.showNoPreview();
    EXPECT_FALSE(w.panel.previewImage()->isVisible());
    EXPECT_TRUE(w.panel.noPreviewNote()->isVisible());

    // Labels are counted by their Heading role, so exactly the two section titles must carry it.
    int headings = 0;
    for (QLabel* label : w.panel.findChildren<QLabel*>()) {
        if (QAccessible::queryAccessibleInterface(label)->role() == QAccessible::Heading)
            ++headings;
    }
    EXPECT_EQ(headings, 2) << "Crop bounds in pixels, Result preview";
    EXPECT_GE(w.panel.minimumWidth(), 240);
    EXPECT_LE(w.panel.maximumWidth(), 340);
    EXPECT_EQ(w.panel.sizeHint().width(), 260);
}
