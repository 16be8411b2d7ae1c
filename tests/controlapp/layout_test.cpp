// Every control where the window's form puts it, with room for its text.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTimer>

#include "about_box.h"
#include "support/window_fixture.h"

namespace {

// A control's object name and the rectangle expected of it. The rectangle is in the parent's
// coordinates, so e_time at (8, 16) is measured from its own parent and Button7 at (8, 208) from
// another.
struct Place {
  const char* name;
  QRect rect;
};

// googletest finds this by argument-dependent lookup and prints the case's name in a failure,
// where it would otherwise dump the raw bytes of the struct.
void PrintTo(const Place& c, std::ostream* os) {
  *os << c.name;
}

// WindowTest is already the test fixture, so the parameter comes in through WithParamInterface.
// TestWithParam would bring a second testing::Test base.
class MainWindowPlaces : public WindowTest, public testing::WithParamInterface<Place> {};

TEST_P(MainWindowPlaces, ControlSitsWhereTheFormPutsIt) {
  Open();
  // findChild searches the whole tree below the window, so controls on tab pages that are not
  // showing are found too. It returns one match, so an object name listed here has to be unique in
  // the window.
  const QWidget* control = Form().findChild<QWidget*>(QString::fromLatin1(GetParam().name));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->geometry(), GetParam().rect);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, MainWindowPlaces,
    testing::Values(
        Place{"PageControl1", QRect(0, 0, 290, 201)}, Place{"e_time", QRect(8, 16, 265, 21)},
        Place{"GroupBox2", QRect(8, 48, 265, 73)}, Place{"sg", QRect(0, 0, 281, 172)},
        Place{"cbcom", QRect(8, 16, 145, 21)}, Place{"cbonload", QRect(8, 48, 265, 17)},
        Place{"Button9", QRect(200, 128, 75, 25)}, Place{"Button7", QRect(8, 208, 75, 25)},
        Place{"Button8", QRect(96, 208, 75, 25)}, Place{"Button1", QRect(208, 208, 75, 25)}),
    [](const testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

class Layout : public WindowTest {};

// The load check boxes keep the form's columns, widths and row pitch; their
// rows sit inside the group box's frame, below its top line, whatever the
// style makes of the title (the suite runs again at other scale factors).
TEST_F(Layout, LoadsSitInsideTheirFrame) {
  Open();
  const QGroupBox& box = *Form().TabSheet1->GroupBox2;
  const std::array<QCheckBox*, model::kLoads> loads = Form().TabSheet1->Loads();
  // The contents rectangle is in the box's own coordinates, and so is the geometry of its
  // children, so the two compare directly without mapping.
  const QRect inside = box.contentsRect();
  // Expected left edges in load order: loads 1 and 2 share the left column, 3 and 4 the right one.
  // A left box ends at 16 + 97 = 113, clear of 152. The array is indexed by load, so it needs as
  // many entries as Loads() returns.
  const int lefts[] = {16, 16, 152, 152};
  for (std::size_t k = 0; k < loads.size(); ++k) {
    SCOPED_TRACE(k + 1);
    const QRect place = loads[k]->geometry();
    EXPECT_EQ(loads[k]->parentWidget(), &box);
    EXPECT_EQ(place.left(), lefts[k]);
    EXPECT_EQ(place.size(), QSize(97, 17));
    EXPECT_TRUE(inside.contains(place)) << "inside " << inside.top() << "-" << inside.bottom()
                                        << ", load at " << place.top() << "-" << place.bottom();
  }
  // Only the distances between rows are fixed, since the top of the first row depends on the
  // style. Two rows take 24 + 17 = 41 of the box's 73 pixels.
  EXPECT_EQ(loads[1]->y() - loads[0]->y(), 24);
  EXPECT_EQ(loads[2]->y(), loads[0]->y());
  EXPECT_EQ(loads[3]->y(), loads[1]->y());
}

TEST_F(Layout, WindowIsFixedAndShowsItsTexts) {
  Open();
  EXPECT_EQ(Form().windowTitle(), QStringLiteral("Таймер"));
  EXPECT_EQ(Form().size(), QSize(290, 240));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(Form().minimumSize(), Form().maximumSize());
  EXPECT_EQ(Form().font().pixelSize(), 11);
  EXPECT_EQ(Form().PageControl1->currentIndex(), 0);
  EXPECT_EQ(Form().PageControl1->tabText(0), QStringLiteral("Нагрузки"));
  EXPECT_EQ(Form().PageControl1->tabText(1), QStringLiteral("События"));
  EXPECT_EQ(Form().PageControl1->tabText(2), QStringLiteral("Параметры"));
  EXPECT_TRUE(Form().Button8->isDefault());
  EXPECT_FALSE(Form().findChild<QWidget*>(QStringLiteral("e_time"))->isEnabled());
  for (int col = 0; col < 4; ++col) {
    EXPECT_EQ(Grid().columnWidth(col), 64);
  }
  EXPECT_EQ(Grid().rowCount(), 16);
  EXPECT_EQ(Grid().rowHeight(0), 20);
  EXPECT_EQ(Grid().horizontalHeader()->height(), 20);
  // Cell takes the column first, and its row 0 holds the column titles.
  EXPECT_EQ(Grid().Cell(0, 0), QStringLiteral("Канал"));
  EXPECT_EQ(Grid().Cell(1, 0), QStringLiteral("Действие"));
  EXPECT_EQ(Grid().Cell(2, 0), QStringLiteral("День"));
  EXPECT_EQ(Grid().Cell(3, 0), QStringLiteral("Время"));
  EXPECT_EQ(Form().TabSheet2->cb_day->count(), 9);
  EXPECT_EQ(Form().TabSheet2->cb_day->itemText(8), QStringLiteral("любой"));
  for (const char* editor : {"cb_chan", "cb_state", "cb_day", "me_time"}) {
    const QWidget* widget = Form().findChild<QWidget*>(QString::fromLatin1(editor));
    ASSERT_NE(widget, nullptr) << editor;
    // isHidden tells whether the editor itself was hidden. isVisible would be false for anything
    // on a page that is not current, and so would prove nothing here, with the first tab showing.
    EXPECT_TRUE(widget->isHidden()) << editor;
    EXPECT_EQ(widget->size(), QSize(57, 21)) << editor;
  }
}

TEST_F(Layout, AboutBoxOpensModallyFromItsButton) {
  Open();
  TAboutBox AboutBox;
  Form().SetAboutBox(&AboutBox);
  EXPECT_EQ(AboutBox.windowTitle(), QStringLiteral("О программе"));
  EXPECT_EQ(AboutBox.size(), QSize(239, 141));
  EXPECT_EQ(AboutBox.Panel1->geometry(), QRect(8, 8, 217, 89));
  EXPECT_EQ(AboutBox.OKButton->geometry(), QRect(79, 108, 75, 25));
  EXPECT_EQ(AboutBox.ProductName->text(), QStringLiteral("Программа управления таймером"));
  EXPECT_EQ(AboutBox.Version->text(), QStringLiteral("Версия 1.2"));
  EXPECT_EQ(AboutBox.Version->pos(), QPoint(16, 32));
  EXPECT_FALSE(AboutBox.isVisible());

  bool modal = false;
  // Queued before the click on Button9, because that click does not return until the box is
  // closed. The timer fires inside the modal box's own event loop, notes which widget is modal and
  // presses OK to let the click return.
  QTimer::singleShot(0, [&] {
    modal = QApplication::activeModalWidget() == &AboutBox;
    AboutBox.OKButton->click();
  });
  Form().PageControl1->setCurrentIndex(2);
  Form().findChild<QPushButton*>(QStringLiteral("Button9"))->click();

  EXPECT_TRUE(modal);
  // 1 is QDialog::Accepted, so OK accepted the box and did not merely close it.
  EXPECT_EQ(AboutBox.result(), 1);
  EXPECT_FALSE(AboutBox.isVisible());
}

// A text and the width it may take in its control.
struct TextRoom {
  QString control;
  QString text;
  int width = 0;
  int room = 0;
};

// Measured in the control's own font, so a control with a different or larger font is judged by
// what it really draws, in pixels.
int TextWidth(const QWidget& control, const QString& text) {
  return control.fontMetrics().horizontalAdvance(text);
}

int Metric(const QWidget& control, QStyle::PixelMetric metric) {
  return control.style()->pixelMetric(metric, nullptr, &control);
}

// The control's width less the frame and the margin the style puts round a
// button's text.
TextRoom ButtonRoom(const QPushButton& button) {
  // The button margin counts once, as the total for both sides, while the frame is counted for
  // each side. If the style gave a margin of 6 and a frame of 2, a button 75 wide would have 75 -
  // 10 = 65 left for its text.
  int margins =
      Metric(button, QStyle::PM_ButtonMargin) + 2 * Metric(button, QStyle::PM_DefaultFrameWidth);
  // A style may draw a default indicator round such buttons, which takes its width from both sides
  // as well.
  if (button.isDefault() || button.autoDefault()) {
    margins += 2 * Metric(button, QStyle::PM_ButtonDefaultIndicator);
  }
  return {button.objectName(), button.text(), TextWidth(button, button.text()),
          button.width() - margins};
}

// What is left of the box beside its indicator and the spacing after it.
TextRoom CheckBoxRoom(const QCheckBox& box) {
  QStyleOptionButton option;
  // Copies the box's rectangle, state and direction into the option. The style computes the
  // contents rectangle from these, so without this call it would work on an empty one.
  option.initFrom(&box);
  option.text = box.text();
  const QRect contents = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
  return {box.objectName(), box.text(), TextWidth(box, box.text()), contents.width()};
}

// From where the text starts to the parent's inside, less the margin the
// style keeps from a container's edge.
int RoomInParent(const QWidget& parent, int left) {
  // QRect::right() is the last pixel inside, hence the + 1. With contents from 0 to 264, a margin
  // of 9 and text starting at 16, the room is 264 + 1 - 9 - 16 = 240.
  return parent.contentsRect().right() + 1 - Metric(parent, QStyle::PM_LayoutRightMargin) - left;
}

// Uses the parent's edge and not the label's own width, so a label narrower than its text passes
// as long as the text would still fit inside the parent.
TextRoom LabelRoom(const QLabel& label) {
  return {label.objectName(), label.text(), TextWidth(label, label.text()),
          RoomInParent(*label.parentWidget(), label.x())};
}

TextRoom GroupBoxRoom(const QGroupBox& box) {
  QStyleOptionGroupBox option;
  option.initFrom(&box);
  option.text = box.title();
  option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
  // The style decides where the title starts, so the room is counted from the left edge it
  // reports. That rectangle is in the box's coordinates, which is why the box itself is passed on
  // as the parent.
  const QRect title =
      box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
  return {box.objectName(), box.title(), TextWidth(box, box.title()),
          RoomInParent(box, title.left())};
}

// Every button, check box, label and group box title below `top`.
std::vector<TextRoom> ControlTexts(const QWidget& top) {
  std::vector<TextRoom> texts;
  // findChildren is recursive, so the controls of all tab pages are gathered, whichever page is
  // current.
  for (const QPushButton* button : top.findChildren<QPushButton*>()) {
    texts.push_back(ButtonRoom(*button));
  }
  for (const QCheckBox* box : top.findChildren<QCheckBox*>()) {
    texts.push_back(CheckBoxRoom(*box));
  }
  for (const QLabel* label : top.findChildren<QLabel*>()) {
    texts.push_back(LabelRoom(*label));
  }
  for (const QGroupBox* box : top.findChildren<QGroupBox*>()) {
    texts.push_back(GroupBoxRoom(*box));
  }
  return texts;
}

TEST_F(Layout, EveryTextFitsItsControl) {
  Open();
  TAboutBox AboutBox;

  std::vector<TextRoom> texts = ControlTexts(Form());
  const std::vector<TextRoom> about = ControlTexts(AboutBox);
  texts.insert(texts.end(), about.begin(), about.end());
  // Tabs take the width of their texts; the bar must not need scrolling.
  const QTabBar* tabs = Form().PageControl1->tabBar();
  const int tabMargins = Metric(*tabs, QStyle::PM_TabBarTabHSpace);
  for (int tab = 0; tab < tabs->count(); ++tab) {
    texts.push_back({QStringLiteral("tab %1").arg(tab), tabs->tabText(tab),
                     TextWidth(*tabs, tabs->tabText(tab)),
                     tabs->tabRect(tab).width() - tabMargins});
  }
  // The right edge of the last tab, made exclusive by the + 1, is the width the whole row of tabs
  // needs.
  EXPECT_LE(tabs->tabRect(tabs->count() - 1).right() + 1, Form().PageControl1->width());
  // The header's own measure of a section's text with its margins, in the
  // bold it would give a highlighted section.
  const QHeaderView* header = Grid().horizontalHeader();
  // Unlike the other entries, the width here already includes the margins, so it is compared with
  // the full section size and nothing is taken off the room.
  for (int col = 0; col < EventGrid::kColumns; ++col) {
    texts.push_back({QStringLiteral("header %1").arg(col), Grid().Cell(col, 0),
                     header->sectionSizeHint(col), header->sectionSize(col)});
  }

  // The texts are gathered first and checked with EXPECT, so one run reports all that do not fit,
  // by control name and text.
  for (const TextRoom& text : texts) {
    EXPECT_LE(text.width, text.room)
        << text.control.toStdString() << " \"" << text.text.toStdString() << "\"";
  }
}

}  // namespace
