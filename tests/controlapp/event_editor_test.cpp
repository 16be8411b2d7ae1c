// The overlay editors of the event grid, driven by mouse and keyboard.

#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>
#include <tuple>

#include "support/window_fixture.h"
#include "time_mask_edit.h"

namespace {

// The tests compare the whole text of the box, so the two spaces after the full stop count.
const QString kInvalidInput =
    QStringLiteral("Invalid input value.  Use escape key to abandon changes");

// Starts a test with a timer's image read into the window and the event page showing. Grid columns
// count from 0 (load, action, day, time) and event rows from 1, while the model's arrays count
// from 0: row 2 of the grid is day[1] in the model.
class EventEditor : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    StoreSettings(0, 0);
    TDeviceImage image = ToDeviceImage(virtualtimer::new_device_image(3, 9, 5, 0));
    // The load is passed counted from 0, then the action and the day code: (2, 1, 3) shows in the
    // grid as load 3, "вкл", "СР".
    SetEvent(image, 1, Control(2, 1, 3), 7, 5, 0);
    // Day code 12 has no item in the day list, so tests can tell a value kept as read from one
    // that an editor stored.
    SetEvent(image, 2, Control(3, 0, 12), 23, 59, 59);
    SetEvent(image, 3, Control(1, 1, 8), 6, 30, 0);
    virtualtimer::set_device_image(1, ToHarnessImage(image));
    Open();
    Read();
    // Rows 4 on: erased events, and time cells left empty.
    for (int row = 4; row <= model::kEventRows; ++row) {
      // This goes past the editors straight into the grid, and it counts as a change not yet
      // written: closing the window afterwards brings up a question.
      Grid().SetCell(3, row, QString());
    }
    ShowEventsPage();
  }

  EventsPage& Page() { return *Form().TabSheet2; }
  TimeMaskEdit& Time() { return *Page().me_time; }

  // Kept in column order, so that Editors()[col] is the editor that belongs to grid column col.
  std::vector<QWidget*> Editors() {
    return {Page().cb_chan, Page().cb_state, Page().cb_day, Page().me_time};
  }

  // The editor that is open, when exactly one is.
  QWidget* OpenEditor() {
    QWidget* open = nullptr;
    for (QWidget* editor : Editors()) {
      if (editor->isVisible()) {
        // Null stands for none open as well as for more than one, so comparing the result with a
        // particular editor also proves that no second one is showing.
        if (open) {
          return nullptr;
        }
        open = editor;
      }
    }
    return open;
  }

  // Where the editor of cell (col, row) belongs: over the cell, one pixel
  // in, one pixel wider and higher.
  QRect EditorPlace(int col, int row) {
    // The rectangle is taken in the page's coordinates to be comparable with the editor's
    // geometry(). A cell at (10, 20) of 60 by 18 gives an editor at (11, 21) of 61 by 19.
    const QRect cell = Grid().CellRect(col, row, &Page());
    return QRect(cell.left() + 1, cell.top() + 1, cell.width() + 1, cell.height() + 1);
  }

  void ExpectCurrent(int col, int row) {
    EXPECT_EQ(Grid().Col(), col);
    EXPECT_EQ(Grid().Row(), row);
  }

  // Opens the list of the focused list editor with `openKey` and picks its
  // last item there, as the user does with the keyboard.
  void PickLastItem(QComboBox* editor, Qt::Key openKey = Qt::Key_F4,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(editor, openKey, modifiers);
    // A failed ASSERT leaves just this helper; the calling test goes on with its own checks.
    ASSERT_TRUE(editor->view()->isVisible());
    // The opened list is a popup that takes the keys itself, so they go to the view and not to the
    // combo box.
    QTest::keyClick(editor->view(), Qt::Key_End);
    QTest::keyClick(editor->view(), Qt::Key_Return);
  }

  // Typed as the keyboard types it, letters beyond ASCII too.
  static void Type(QWidget* widget, const QString& text) {
    // QTest::keyClicks narrows each character to Latin-1, which would lose Cyrillic letters, so
    // the text is sent along with the key code here.
    for (const QChar ch : text) {
      const auto key = static_cast<Qt::Key>(ch.toUpper().unicode());
      QTest::sendKeyEvent(QTest::Press, widget, key, QString(ch), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, widget, key, QString(ch), Qt::NoModifier);
    }
  }

  // One notch of the mouse wheel towards the user, over `widget`.
  static void Scroll(QWidget* widget) {
    const QPointF pos = QRectF(widget->rect()).center();
    // Angle deltas count eighths of a degree: 120 is the 15 degrees of a usual notch, and the
    // minus sign turns the wheel towards the user.
    QWheelEvent wheel(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
  }

  // The event table as the timer holds it after a write of what the window
  // shows now.
  virtualtimer::Image WrittenTable() {
    // This is a real write, so it replaces what the timer held. A test that needs the earlier
    // table must copy it first.
    Write();
    EXPECT_TRUE(boxes_.shown.empty());
    return virtualtimer::device_image(1);
  }

  // Cut out of the image because the image also holds the timer's clock, which can differ between
  // two writes that send the same events.
  static std::vector<std::uint8_t> Events(const virtualtimer::Image& image) {
    return {image.begin() + LANVIK_OFS_EVENTS,
            image.begin() + LANVIK_OFS_EVENTS + LANVIK_TABLE_SIZE};
  }

  // The focus is checked along with the editor because the tests go on to leave it, and leaving
  // means that the focus goes elsewhere.
  void OpenTime(int row) {
    ClickCell(3, row);
    ASSERT_EQ(OpenEditor(), &Time());
    ASSERT_TRUE(Time().hasFocus());
  }
};

struct ListCase {
  const char* name;
  int col;
  int row;
  const char* editor;
  // -1 is the QComboBox index for no selection and goes with an empty current text.
  int index;
  const char16_t* text;
};

// Names the case in a failure message, where GoogleTest would otherwise print raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.name;
}

class ListEditorOpens : public EventEditor, public testing::WithParamInterface<ListCase> {};

TEST_P(ListEditorOpens, PrimedAtTheRowsValueOverTheCell) {
  const ListCase& c = GetParam();
  ClickCell(c.col, c.row);

  // Looked up by object name, so the names in the table below must match those the form gives its
  // widgets.
  auto* editor = Form().findChild<QComboBox*>(QString::fromLatin1(c.editor));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(OpenEditor(), editor);
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(editor->currentIndex(), c.index);
  EXPECT_EQ(editor->currentText(), QString::fromUtf16(c.text));
  EXPECT_EQ(editor->geometry(), EditorPlace(c.col, c.row));
  ExpectCurrent(c.col, c.row);
}

// The day list's index is the day code itself: 3 is "СР" and 8, the last item, is "любой". Code 12
// lies past the end and selects nothing. An erased event opens its load list at the first item.
INSTANTIATE_TEST_SUITE_P(Cells, ListEditorOpens,
                         testing::Values(ListCase{"Load", 0, 1, "cb_chan", 2, u"3"},
                                         ListCase{"Action", 1, 1, "cb_state", 1, u"вкл"},
                                         ListCase{"Day", 2, 1, "cb_day", 3, u"СР"},
                                         ListCase{"EveryDay", 2, 3, "cb_day", 8, u"любой"},
                                         ListCase{"DayCodeWithNoItem", 2, 2, "cb_day", -1, u""},
                                         ListCase{"ErasedEvent", 0, 6, "cb_chan", 0, u"1"}),
                         [](const testing::TestParamInfo<ListCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(EventEditor, PickingAnItemStoresCellAndModelAndCloses) {
  ClickCell(2, 5);
  PickLastItem(Page().cb_day);  // "любой"

  EXPECT_EQ(Grid().Cell(2, 5), QStringLiteral("любой"));
  std::array<std::uint8_t, 48> model{};
  std::memcpy(model.data(), &Form().EventModel, model.size());
  // The day codes start at byte 32 of the model, one byte for each event. Row 5 is index 4, so its
  // day is byte 32 + 4 = 36, and "любой" is code 8.
  EXPECT_EQ(model[36], 8);
  EXPECT_EQ(OpenEditor(), nullptr);
  EXPECT_TRUE(Grid().hasFocus());
}

TEST_F(EventEditor, LeavingStoresIntoTheCellThatWasCurrent) {
  OpenTime(4);
  QTest::keyClicks(&Time(), QStringLiteral("101112"));
  // This one click both leaves the time editor and selects a cell in row 3. If the selection moved
  // before the text was stored, 10:11:12 would land in row 3, which is why that row's time is
  // checked as well.
  ClickCell(1, 3);

  EXPECT_EQ(Grid().Cell(3, 4), QStringLiteral("10:11:12"));
  EXPECT_EQ(Grid().Cell(3, 3), QStringLiteral("6:30:0"));
  // Only then was the new cell selected, and its editor primed from it.
  EXPECT_EQ(OpenEditor(), Page().cb_state);
  EXPECT_EQ(Page().cb_state->currentIndex(), 1);
  ExpectCurrent(1, 3);
  EXPECT_EQ(Grid().Cell(1, 3), QStringLiteral("вкл"));
}

// An editor left without a pick stores nothing: a day code that names no
// item stays as read.
TEST_F(EventEditor, ListEditorLeftWithoutAPickStoresNothing) {
  ClickCell(2, 2);  // day code 12: no item selected
  EXPECT_EQ(Page().cb_day->currentIndex(), -1);
  ClickCell(1, 3);

  // The cell is empty because code 12 has no text to show. The model alone still holds the 12, so
  // storing the blank selection would lose it.
  EXPECT_EQ(Grid().Cell(2, 2), QString());
  EXPECT_EQ(Form().EventModel.day[1], 12);
}

TEST_F(EventEditor, ClickingTheCurrentCellAgainReopensItsEditor) {
  ClickCell(0, 1);
  PickLastItem(Page().cb_chan);
  ASSERT_EQ(OpenEditor(), nullptr);
  EXPECT_EQ(Grid().Cell(0, 1), QStringLiteral("4"));

  // The cell is current already, so no change of selection happens here; the click itself has to
  // open the editor.
  ClickCell(0, 1);

  EXPECT_EQ(OpenEditor(), Page().cb_chan);
  EXPECT_EQ(Page().cb_chan->currentIndex(), 3);
}

TEST_F(EventEditor, HeaderClickOnlyLeavesTheEditor) {
  ClickCell(0, 2);
  // A header click takes the focus from an open editor without selecting a cell. Other tests use
  // it for just that before they look at the result.
  ClickHeader(3);

  EXPECT_EQ(OpenEditor(), nullptr);
  EXPECT_TRUE(Grid().hasFocus());
  ExpectCurrent(0, 2);
}

TEST_F(EventEditor, DraggingLeavesTheCurrentCellAndItsEditor) {
  const QRect from = Grid().CellRect(0, 1, &Form());
  const QRect to = Grid().CellRect(1, 2, &Form());
  // The events go to the window's handle, so Qt finds the widget under the pointer as it does for
  // a real mouse. The points are therefore in the form's coordinates.
  QTest::mousePress(Form().windowHandle(), Qt::LeftButton, Qt::NoModifier, from.center());
  QTest::mouseMove(Form().windowHandle(), to.center());
  QTest::mouseRelease(Form().windowHandle(), Qt::LeftButton, Qt::NoModifier, to.center());

  EXPECT_EQ(OpenEditor(), Page().cb_chan);
  ExpectCurrent(0, 1);
  // Neither the cell pressed nor the one the button was released over has taken the other's value.
  EXPECT_EQ(Grid().Cell(0, 1), QStringLiteral("3"));
  EXPECT_EQ(Grid().Cell(1, 2), QStringLiteral("выкл"));
}

TEST_F(EventEditor, KeyboardSelectionPlacesTheEditorOverTheScrolledCell) {
  Grid().setFocus();
  ASSERT_EQ(OpenEditor(), nullptr);  // focus alone opens nothing

  QTest::keyClick(&Grid(), Qt::Key_PageDown);

  QWidget* editor = OpenEditor();
  ASSERT_EQ(editor, Page().cb_chan);
  const int row = Grid().Row();
  EXPECT_GE(row, 8);  // below what showed whole at first
  EXPECT_GT(Grid().verticalScrollBar()->value(), 0);
  const QRect cell = Grid().CellRect(0, row, Grid().viewport());
  EXPECT_TRUE(Grid().viewport()->rect().contains(cell)) << row;
  // The expected place is worked out after the scroll, so an editor positioned before the grid had
  // scrolled would fail here.
  EXPECT_EQ(editor->geometry(), EditorPlace(0, row));

  // The load list opened by PageDown has the focus now; it goes back to the grid because Ctrl+End
  // is meant for the grid.
  Grid().setFocus();
  QTest::keyClick(&Grid(), Qt::Key_End, Qt::ControlModifier);
  ASSERT_EQ(OpenEditor(), &Time());
  ExpectCurrent(3, 16);
  EXPECT_TRUE(Grid().viewport()->rect().contains(Grid().CellRect(3, 16, Grid().viewport())));
  EXPECT_EQ(Time().geometry(), EditorPlace(3, 16));
}

// A text put into the grid cell and the mask text the editor should show for it, with blanks in
// the places left unfilled.
struct TimeCase {
  const char* name;
  const char16_t* cell;
  const char16_t* primed;
};

void PrintTo(const TimeCase& c, std::ostream* os) {
  *os << c.name;
}

class TimeEditorRoundTrip : public EventEditor, public testing::WithParamInterface<TimeCase> {};

TEST_P(TimeEditorRoundTrip, PrimesTheMaskTextAndLeavesTheCellAlone) {
  const TimeCase& c = GetParam();
  // Set directly because a text such as 123:4:5 could not be typed through a mask with two places
  // for each field.
  Grid().SetCell(3, 4, QString::fromUtf16(c.cell));
  OpenTime(4);
  EXPECT_EQ(Time().displayText(), QString::fromUtf16(c.primed));
  EXPECT_EQ(Time().geometry(), EditorPlace(3, 4));

  ClickCell(0, 1);  // leaving it unchanged

  EXPECT_TRUE(boxes_.shown.empty());
  // The cell keeps its own spelling: 7:5:0 was shown padded and is still 7:5:0, and 123:4:5 has
  // not shrunk to the digits that fitted the mask.
  EXPECT_EQ(Grid().Cell(3, 4), QString::fromUtf16(c.cell));
  EXPECT_TRUE(Time().isHidden());
}

// A field is set to the right of its two places, with a blank in front if it is short. One that is
// too long loses its front: 123 gives 23.
INSTANTIATE_TEST_SUITE_P(
    Cells, TimeEditorRoundTrip,
    testing::Values(TimeCase{"EmptyLeavesTheBlankMask", u"", u"  :  :  "},
                    TimeCase{"ReadTextGetsPadded", u"7:5:0", u" 7: 5: 0"},
                    TimeCase{"TwoDigitFields", u"12:34:56", u"12:34:56"},
                    TimeCase{"LongFieldKeepsItsLastDigits", u"123:4:5", u"23: 4: 5"}),
    [](const testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

TEST_F(EventEditor, PaddedReadTimeStillWritesAsRead) {
  OpenTime(1);
  EXPECT_EQ(Time().displayText(), QStringLiteral(" 7: 5: 0"));
  ClickCell(0, 2);
  Write();
  const virtualtimer::Image sent = virtualtimer::device_image(1);
  // Row 1 is the first record, so its bytes lie at the start of the table. The blanks in " 7: 5:
  // 0" must not reach the timer as anything but 7, 5 and 0.
  EXPECT_EQ(sent[LANVIK_OFS_EVENTS + LANVIK_EV_CONTROL], Control(2, 1, 3));
  EXPECT_EQ(sent[LANVIK_OFS_EVENTS + LANVIK_EV_HOURS], 7);
  EXPECT_EQ(sent[LANVIK_OFS_EVENTS + LANVIK_EV_MINUTES], 5);
  EXPECT_EQ(sent[LANVIK_OFS_EVENTS + LANVIK_EV_SECONDS], 0);
}

TEST_F(EventEditor, TypedDigitsFillThePlacesAndNothingElseGoesIn) {
  OpenTime(4);
  // The blank, the letter and the dash are dropped and use up no place, so the 1 and the 2 stand
  // side by side as the hours.
  QTest::keyClicks(&Time(), QStringLiteral("1 a-2"));
  EXPECT_EQ(Time().displayText(), QStringLiteral("12:  :  "));
  QTest::keyClicks(&Time(), QStringLiteral("3456"));
  EXPECT_EQ(Time().displayText(), QStringLiteral("12:34:56"));

  ClickCell(0, 1);

  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(Grid().Cell(3, 4), QStringLiteral("12:34:56"));
}

TEST_F(EventEditor, LastSecondOfTheDayMayBeLeftAndIsWritten) {
  OpenTime(4);
  // The highest time accepted; 24:00:00, one second on, is among the refused ones below.
  QTest::keyClicks(&Time(), QStringLiteral("235959"));
  ClickCell(0, 1);

  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(Grid().Cell(3, 4), QStringLiteral("23:59:59"));
  const virtualtimer::Image held = WrittenTable();
  // Records count from 0, so row 4 starts three records into the table: 3 times 4 bytes, 12 in
  // all.
  const int event = LANVIK_OFS_EVENTS + 3 * LANVIK_EVENT_SIZE;
  EXPECT_EQ(held[event + LANVIK_EV_HOURS], 23);
  EXPECT_EQ(held[event + LANVIK_EV_MINUTES], 59);
  EXPECT_EQ(held[event + LANVIK_EV_SECONDS], 59);
}

// Typed into the empty time editor of row 4: texts that are no time the
// timer can reach.
struct RefusedTimeCase {
  const char* name;
  const char16_t* typed;
  // The mask's text once the typing is done. It must still be there, unaltered, after the attempt
  // to leave has been refused.
  const char16_t* shown;
};

void PrintTo(const RefusedTimeCase& c, std::ostream* os) {
  *os << c.name;
}

// One text with places left blank, one just past the last second of the day, and one in which
// hours, minutes and seconds are all too high.
const RefusedTimeCase kRefusedTimes[] = {
    {"PartlyFilled", u"1", u"1 :  :  "},
    {"PastTheDay", u"240000", u"24:00:00"},
    {"AllFieldsOutOfRange", u"256161", u"25:61:61"},
};

// The attempts a user can make to get away from the time editor. A new value needs its own branch
// in the switch of MayNotBeLeft and a named case in the instantiation; without the branch nothing
// is tried and the missing box fails the test.
enum class WayOut {
  click_cell,
  click_button,
  click_tab,
  tab_key,
  ctrl_tab,
  enter_key,
  down_key,
  wheel
};

struct WayOutCase {
  const char* name;
  WayOut way;
};

void PrintTo(const WayOutCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedTime : public EventEditor,
                    public testing::WithParamInterface<std::tuple<RefusedTimeCase, WayOutCase>> {};

TEST_P(RefusedTime, MayNotBeLeft) {
  const auto& [time, way] = GetParam();
  OpenTime(4);
  QTest::keyClicks(&Time(), QString::fromUtf16(time.typed));
  ASSERT_EQ(Time().displayText(), QString::fromUtf16(time.shown));

  switch (way.way) {
    case WayOut::click_cell:
      ClickCell(0, 2);
      break;
    case WayOut::click_button:
      // This button starts a read. The check that no exchange is running, at the end, shows that
      // the click did not get that far.
      ClickAt(Form().Button7, QPoint(10, 10));
      break;
    case WayOut::click_tab: {
      QTabBar* tabs = Form().PageControl1->tabBar();
      ClickAt(tabs, tabs->tabRect(2).center());
      break;
    }
    case WayOut::tab_key:
      QTest::keyClick(&Time(), Qt::Key_Tab);
      break;
    case WayOut::ctrl_tab:
      QTest::keyClick(&Time(), Qt::Key_Tab, Qt::ControlModifier);
      break;
    case WayOut::enter_key:
      QTest::keyClick(&Time(), Qt::Key_Return);
      break;
    case WayOut::down_key:
      QTest::keyClick(&Time(), Qt::Key_Down);
      break;
    case WayOut::wheel:
      // The wheel would scroll the row away from under the editor, so the refusal has to come
      // before the grid moves: its scroll bar must still stand at 0.
      Scroll(Grid().viewport());
      break;
  }

  // Exactly one box: giving the focus back to the editor must not count as a further attempt to
  // leave and bring up a second one.
  EXPECT_EQ(boxes_.shown, std::vector<QString>{kInvalidInput});
  EXPECT_EQ(OpenEditor(), &Time());
  EXPECT_TRUE(Time().hasFocus());
  EXPECT_EQ(Time().displayText(), QString::fromUtf16(time.shown));
  // Still empty from the set-up, so the refused text was not stored on the way.
  EXPECT_EQ(Grid().Cell(3, 4), QString());
  ExpectCurrent(3, 4);
  EXPECT_EQ(Form().PageControl1->currentWidget(), &Page());
  EXPECT_EQ(Grid().verticalScrollBar()->value(), 0);
  // Enter in an editor normally writes and the button reads; with a refused time neither may
  // start.
  EXPECT_FALSE(Form().ExchangeRunning());
}

// Three texts times eight ways make 24 tests.
INSTANTIATE_TEST_SUITE_P(
    TimesAndWays, RefusedTime,
    testing::Combine(testing::ValuesIn(kRefusedTimes),
                     testing::Values(WayOutCase{"ClickAnotherCell", WayOut::click_cell},
                                     WayOutCase{"ClickReadButton", WayOut::click_button},
                                     WayOutCase{"ClickAnotherPage", WayOut::click_tab},
                                     WayOutCase{"TabKey", WayOut::tab_key},
                                     WayOutCase{"CtrlTab", WayOut::ctrl_tab},
                                     WayOutCase{"EnterKey", WayOut::enter_key},
                                     WayOutCase{"DownKey", WayOut::down_key},
                                     WayOutCase{"WheelOverTheGrid", WayOut::wheel})),
    [](const testing::TestParamInfo<RefusedTime::ParamType>& info) {
      // Joins both names, as in PastTheDay_TabKey, since test names must be unique within the
      // suite and may hold only letters, digits and underscores.
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST_F(EventEditor, PressThatMovesNoFocusIsNoAttemptToLeave) {
  OpenTime(4);
  QTest::keyClick(&Time(), Qt::Key_1);
  // The click lands on the form itself, which takes no focus. The unfinished time is judged when
  // the focus goes, so here it may stay as it is.
  ClickAt(&Form(), QPoint(190, 220));  // between two buttons
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(Time().hasFocus());
  EXPECT_EQ(Time().displayText(), QStringLiteral("1 :  :  "));
}

TEST_F(EventEditor, EscRestoresTheTextAndThenTheEditorMayBeLeft) {
  for (const RefusedTimeCase& time : kRefusedTimes) {
    SCOPED_TRACE(time.name);
    // Row 3 has a time from the set-up, so there is a text to go back to; row 4 would go back to a
    // blank mask.
    OpenTime(3);
    QTest::keyClicks(&Time(), QString::fromUtf16(time.typed));
    // The typing must really have altered the text, because Esc in an unchanged editor closes it
    // and restores nothing.
    ASSERT_NE(Time().displayText(), QStringLiteral(" 6:30: 0"));

    QTest::keyClick(&Time(), Qt::Key_Escape);

    EXPECT_EQ(Time().displayText(), QStringLiteral(" 6:30: 0"));
    EXPECT_TRUE(Form().isVisible());  // Esc was the editor's
    ClickCell(0, 1);
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(Grid().Cell(3, 3), QStringLiteral("6:30:0"));  // as read: nothing changed
  }
}

// Esc in an open editor is the editor's: it closes, with its cell and the
// model as they were, the focus back in the grid, and the window stays. Row
// 2's day code 12 names no item; closing its day list by Esc keeps it.
TEST_F(EventEditor, EscClosesEachEditorAndKeepsTheWindow) {
  const WindowContents before = Contents();
  const std::vector<std::uint8_t> held = Events(virtualtimer::device_image(1));
  for (int col = 0; col < EventGrid::kColumns; ++col) {
    SCOPED_TRACE(col);
    ClickCell(col, 2);
    QWidget* editor = OpenEditor();
    ASSERT_EQ(editor, Editors()[col]);
    ASSERT_TRUE(editor->hasFocus());

    QTest::keyClick(editor, Qt::Key_Escape);

    EXPECT_TRUE(Form().isVisible());
    EXPECT_EQ(OpenEditor(), nullptr);
    EXPECT_TRUE(Grid().hasFocus());
    ExpectCurrent(col, 2);
    EXPECT_EQ(Contents(), before);
  }
  // Esc with no editor open closes the window, as ever, after the question
  // the set-up's emptied time cells bring.
  QTest::keyClick(&Grid(), Qt::Key_Escape);
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(boxes_.asked, std::vector<QString>{kCloseUnwrittenQuestion});
  // Closing has not written anything: the timer holds the table it had before the first Esc.
  EXPECT_EQ(Events(virtualtimer::device_image(1)), held);
}

// A changed time editor takes the first Esc back to its text, the second
// closes it.
TEST_F(EventEditor, EscInAChangedTimeEditorRestoresThenCloses) {
  OpenTime(3);
  QTest::keyClicks(&Time(), QStringLiteral("1"));
  QTest::keyClick(&Time(), Qt::Key_Escape);
  EXPECT_EQ(OpenEditor(), &Time());
  EXPECT_EQ(Time().displayText(), QStringLiteral(" 6:30: 0"));
  // The text is again what the editor opened with, so this Esc meets an unchanged editor and
  // closes it.
  QTest::keyClick(&Time(), Qt::Key_Escape);
  EXPECT_EQ(OpenEditor(), nullptr);
  EXPECT_TRUE(Grid().hasFocus());
  EXPECT_EQ(Grid().Cell(3, 3), QStringLiteral("6:30:0"));
  EXPECT_TRUE(Form().isVisible());
}

// Esc in an opened list closes the list; the editor stays open.
TEST_F(EventEditor, EscInAnOpenedListClosesOnlyTheList) {
  ClickCell(0, 2);
  QComboBox* list = Page().cb_chan;
  QTest::keyClick(list, Qt::Key_F4);
  ASSERT_TRUE(list->view()->isVisible());
  QTest::keyClick(list->view(), Qt::Key_Escape);
  EXPECT_FALSE(list->view()->isVisible());
  EXPECT_EQ(OpenEditor(), list);
  EXPECT_TRUE(Form().isVisible());
}

TEST_F(EventEditor, EnterInAnOpenEditorWritesWhatItShows) {
  OpenTime(1);
  // Six digits fill all six places, so nothing of the time read, 7:5:0, is left between them.
  QTest::keyClicks(&Time(), QStringLiteral("083000"));

  QTest::keyClick(&Time(), Qt::Key_Return);
  // Enter merely starts the exchange; the timer's image is worth looking at once the exchange has
  // finished.
  FinishExchange();

  EXPECT_TRUE(boxes_.shown.empty());
  // The cell takes the typed text with its zeros. The same time read from the timer would show as
  // 8:30:0.
  EXPECT_EQ(Grid().Cell(3, 1), QStringLiteral("08:30:00"));
  EXPECT_TRUE(Time().isHidden());
  const virtualtimer::Image sent = virtualtimer::device_image(1);
  EXPECT_EQ(sent[LANVIK_OFS_EVENTS + LANVIK_EV_HOURS], 8);
  EXPECT_EQ(sent[LANVIK_OFS_EVENTS + LANVIK_EV_MINUTES], 30);
  EXPECT_EQ(sent[LANVIK_OFS_EVENTS + LANVIK_EV_SECONDS], 0);
}

// However the time editor closed, the focus is back on its cell: the next
// Enter writes again, never reads over what the user typed.
enum class ClosedBy { enter, page_switch };

class TimeEditorClosed : public EventEditor, public testing::WithParamInterface<ClosedBy> {
 protected:
  // A refused leave keeps the page where it is, so the index check also proves that the editor let
  // go.
  void ClickTab(int index) {
    QTabBar* tabs = Form().PageControl1->tabBar();
    ClickAt(tabs, tabs->tabRect(index).center());
    ASSERT_EQ(Form().PageControl1->currentIndex(), index);
  }
};

TEST_P(TimeEditorClosed, TheFocusIsOnItsCellAndEnterWritesAgain) {
  OpenTime(2);
  QTest::keyClicks(&Time(), QStringLiteral("083000"));
  if (GetParam() == ClosedBy::enter) {
    QTest::keyClick(&Time(), Qt::Key_Return);
    FinishExchange();
    // The first Enter wrote.
    ASSERT_EQ(virtualtimer::device_image(1)[LANVIK_OFS_EVENTS + 4 + LANVIK_EV_HOURS], 8);
  } else {
    ClickTab(0);
    // Back on the event page, the grid must have the focus again without a click into it.
    ClickTab(1);
  }
  EXPECT_EQ(OpenEditor(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), &Grid());
  ExpectCurrent(3, 2);

  // A timer with its events erased: a read would show them.
  virtualtimer::set_device_image(1, virtualtimer::new_device_image(1, 0, 0, 0));
  // Sent to whatever has the focus, as a real key would be, so a focus that strayed to another
  // widget shows up here.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  FinishExchange();

  EXPECT_EQ(Grid().Cell(3, 2), QStringLiteral("08:30:00"));
  EXPECT_EQ(boxes_.asked, std::vector<QString>{}) << "no read, no question";
  // The fresh image put in above held no such time, so the 8 and the 30 can only have come from
  // this Enter.
  EXPECT_EQ(virtualtimer::device_image(1)[LANVIK_OFS_EVENTS + 4 + LANVIK_EV_HOURS], 8);
  EXPECT_EQ(virtualtimer::device_image(1)[LANVIK_OFS_EVENTS + 4 + LANVIK_EV_MINUTES], 30);
}

INSTANTIATE_TEST_SUITE_P(Ways, TimeEditorClosed,
                         testing::Values(ClosedBy::enter, ClosedBy::page_switch),
                         [](const testing::TestParamInfo<ClosedBy>& info) {
                           return info.param == ClosedBy::enter ? "ByEnter" : "ByAPageSwitch";
                         });

TEST_F(EventEditor, EnterInAnOpenListEditorWritesTheRowAsItIs) {
  ClickCell(2, 2);  // day code 12 shows no item; nothing was picked
  QTest::keyClick(Page().cb_day, Qt::Key_Return);
  FinishExchange();

  EXPECT_EQ(OpenEditor(), nullptr);
  // Had the empty selection been stored on Enter, code 12 would be gone from the model here and
  // from the timer's control byte below.
  EXPECT_EQ(Form().EventModel.day[1], 12);
  EXPECT_EQ(virtualtimer::device_image(1)[LANVIK_OFS_EVENTS + 4], Control(3, 0, 12));
}

TEST_F(EventEditor, TypedTextChangesNothing) {
  // Written once at the start to learn which bytes the window sends for its present contents,
  // emptied time cells included. The write at the end is then compared with like.
  const std::vector<std::uint8_t> before = Events(WrittenTable());
  ClickHeader(0);  // the grid has the focus, no editor is open
  ASSERT_TRUE(Grid().hasFocus());

  // The letters begin "вкл", "выкл" and "любой", and 4 is a load, so a grid that took typed text
  // as a choice would react.
  Type(&Grid(), QStringLiteral("вв4л"));
  EXPECT_EQ(OpenEditor(), nullptr);
  ClickCell(1, 7);  // "выкл", and the closed list has the focus
  // A plain QComboBox jumps to an item by its first letters even while its list is closed. The
  // index of 0 below shows that this editor does not.
  Type(Page().cb_state, QStringLiteral("вв"));
  EXPECT_EQ(OpenEditor(), Page().cb_state);
  EXPECT_EQ(Page().cb_state->currentIndex(), 0);
  ClickHeader(0);

  EXPECT_EQ(Grid().Cell(1, 7), QStringLiteral("выкл"));
  EXPECT_EQ(Events(WrittenTable()), before);
}

// One key press and where it must lead. A step starts from the cell the step before it reached, so
// the order of the list matters.
struct MoveStep {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  int col;  // the current cell afterwards, its editor open
  int row;
};

TEST_F(EventEditor, NavigationKeysMoveThroughTheGridAndChangeNothing) {
  const std::vector<std::uint8_t> before = Events(WrittenTable());
  ClickCell(1, 5);
  // The list editors move in all four directions and page; the time editor
  // takes Left, Right, Home and End for its own text, and moves up and down.
  const std::vector<MoveStep> steps{
      {Qt::Key_Down, Qt::NoModifier, 1, 6},      {Qt::Key_Up, Qt::NoModifier, 1, 5},
      {Qt::Key_Up, Qt::NoModifier, 1, 4},        {Qt::Key_Right, Qt::NoModifier, 2, 4},
      {Qt::Key_Up, Qt::NoModifier, 2, 3},        {Qt::Key_Left, Qt::NoModifier, 1, 3},
      {Qt::Key_Left, Qt::NoModifier, 0, 3},      {Qt::Key_Left, Qt::NoModifier, 0, 3},
      {Qt::Key_PageDown, Qt::NoModifier, 0, 10}, {Qt::Key_Home, Qt::ControlModifier, 0, 1},
      {Qt::Key_Down, Qt::NoModifier, 0, 2},      {Qt::Key_Right, Qt::NoModifier, 1, 2},
      {Qt::Key_PageDown, Qt::NoModifier, 1, 9},  {Qt::Key_PageUp, Qt::NoModifier, 1, 2},
      {Qt::Key_End, Qt::NoModifier, 3, 2},       {Qt::Key_Down, Qt::NoModifier, 3, 3},
      {Qt::Key_Left, Qt::NoModifier, 3, 3},      {Qt::Key_Up, Qt::NoModifier, 3, 2},
      {Qt::Key_Up, Qt::NoModifier, 3, 1},        {Qt::Key_Up, Qt::NoModifier, 3, 1},
  };

  // Left in column 0 and Up in row 1 stay where they are. A page is seven rows here: PageDown goes
  // from 3 to 10 and from 2 to 9, and PageUp from 9 back to 2.
  for (const MoveStep& step : steps) {
    // Looked up afresh for every step, since a move can hand the focus to the editor of another
    // column.
    QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
    SCOPED_TRACE(testing::Message() << "after moving to " << step.col << "," << step.row);
    ExpectCurrent(step.col, step.row);
    QWidget* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->geometry(), EditorPlace(step.col, step.row));
  }
  // Closes the last editor, so that anything it would store is in the grid before the cells and
  // the table are checked.
  ClickHeader(0);

  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(Grid().Cell(1, 5), QStringLiteral("выкл"));
  EXPECT_EQ(Grid().Cell(2, 3), QStringLiteral("любой"));
  EXPECT_EQ(Events(WrittenTable()), before);
}

struct OpenKeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

void PrintTo(const OpenKeyCase& c, std::ostream* os) {
  *os << c.name;
}

class ListOpensWith : public EventEditor, public testing::WithParamInterface<OpenKeyCase> {};

TEST_P(ListOpensWith, AndAPickThereStores) {
  ClickCell(0, 1);  // "3"
  PickLastItem(Page().cb_chan, GetParam().key, GetParam().modifiers);

  EXPECT_EQ(OpenEditor(), nullptr);
  EXPECT_EQ(Grid().Cell(0, 1), QStringLiteral("4"));
  // Load 4 is stored as 3. The action and the day share its byte and must come through the pick
  // unchanged.
  EXPECT_EQ(Events(WrittenTable())[LANVIK_EV_CONTROL], Control(3, 1, 3));
}

INSTANTIATE_TEST_SUITE_P(Keys, ListOpensWith,
                         testing::Values(OpenKeyCase{"AltDown", Qt::Key_Down, Qt::AltModifier},
                                         OpenKeyCase{"F4", Qt::Key_F4, Qt::NoModifier},
                                         OpenKeyCase{"Space", Qt::Key_Space, Qt::NoModifier}),
                         [](const testing::TestParamInfo<OpenKeyCase>& info) {
                           return std::string(info.param.name);
                         });

// Bytes the grid cannot show as they are: hours 200 and seconds 123, which
// the time editor would show as 00: 0: 0 and  5: 7:23, and day codes 9 and 15
// (the latter with the spare bit set), which no day item names.
class OddBytes : public EventEditor {
 protected:
  void SetUp() override {
    // Opens the window on the base image first; the read further down replaces that image's
    // events, and the emptied time cells, with the odd ones.
    EventEditor::SetUp();
    TDeviceImage image = ToDeviceImage(virtualtimer::new_device_image(2, 10, 0, 0));
    // The control bytes are given whole: 0x21 is load 1, on, day 1, and 0x3f is load 1, on, the
    // spare bit 0x10 and day 15.
    SetEvent(image, 1, 0x21, 200, 0, 0);
    SetEvent(image, 2, 0x28, 5, 7, 123);
    SetEvent(image, 3, 0x09, 1, 2, 3);
    SetEvent(image, 4, 0x3f, 4, 5, 6);
    virtualtimer::set_device_image(1, ToHarnessImage(image));
    Read();
    // Reading over the cells emptied by the base set-up brings up a question. It is dropped here
    // so that a test can expect none of its own.
    boxes_.asked.clear();
    held_ = Events(virtualtimer::device_image(1));
  }

  // The arrow keys down every column, each editor opening on its way.
  void BrowseEveryColumn() {
    for (int col = 0; col < EventGrid::kColumns; ++col) {
      // The column before ended at row 16 with the grid scrolled down, so row 1 has to be brought
      // back into view before it can be clicked.
      Grid().verticalScrollBar()->setValue(0);
      ClickCell(col, 1);
      for (int row = 2; row <= model::kEventRows; ++row) {
        // The key goes to the open editor, which passes the move on to the grid. On the way it is
        // left unchanged, and that must store nothing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
      }
      ExpectCurrent(col, model::kEventRows);
      // Leaves the editor of the last row too, so that row 16 is tested like the others.
      ClickHeader(0);
    }
    EXPECT_TRUE(boxes_.shown.empty());
  }

  std::vector<std::uint8_t> held_;
};

TEST_F(OddBytes, StayAsReadHoweverTheGridIsBrowsed) {
  const WindowContents shown = Contents();
  // The cells are indexed by row and then column, the other way round from Grid().Cell(col, row).
  EXPECT_EQ(shown.cells[1][3], QStringLiteral("200:0:0"));
  EXPECT_EQ(shown.cells[2][3], QStringLiteral("5:7:123"));

  BrowseEveryColumn();

  EXPECT_EQ(Contents(), shown);
  // The bytes must go out as they came in: hours of 200 stay 200 and do not become the 00 that the
  // mask had room for.
  EXPECT_EQ(Events(WrittenTable()), held_);

  // Nothing changed, so nothing to ask about before a close.
  BrowseEveryColumn();
  // Closing asks when something is unwritten, so the absence of a question shows that browsing
  // marked nothing as changed.
  Form().close();
  EXPECT_FALSE(Form().isVisible());
  EXPECT_TRUE(boxes_.asked.empty());
}

TEST_F(EventEditor, FilledTimeStoresAndMovesOnWithTheArrow) {
  OpenTime(4);
  QTest::keyClicks(&Time(), QStringLiteral("101112"));
  // The same key that is refused with an unfinished time stores a complete one and opens the
  // editor of the row below.
  QTest::keyClick(&Time(), Qt::Key_Down);

  ExpectCurrent(3, 5);
  EXPECT_EQ(OpenEditor(), &Time());
  EXPECT_EQ(Grid().Cell(3, 4), QStringLiteral("10:11:12"));
  const virtualtimer::Image held = WrittenTable();
  EXPECT_EQ(held[LANVIK_OFS_EVENTS + 3 * LANVIK_EVENT_SIZE + LANVIK_EV_HOURS], 10);
}

TEST_F(EventEditor, WheelScrollingLeavesTheOpenEditorWithWhatItShows) {
  const std::vector<std::uint8_t> before = Events(WrittenTable());
  // Tried over the bare grid and over the open list itself, where the wheel would make a plain
  // QComboBox step to another item.
  for (QWidget* over :
       {static_cast<QWidget*>(Grid().viewport()), static_cast<QWidget*>(Page().cb_chan)}) {
    // The first turn left the grid scrolled, so row 2 is brought back into view for the second.
    Grid().verticalScrollBar()->setValue(0);
    ClickCell(0, 2);  // "4"
    ASSERT_EQ(OpenEditor(), Page().cb_chan);

    Scroll(over);

    EXPECT_GT(Grid().verticalScrollBar()->value(), 0);
    EXPECT_EQ(OpenEditor(), nullptr);  // nothing floats over another row
    EXPECT_EQ(Grid().Cell(0, 2), QStringLiteral("4"));
  }
  // The cell's text alone would not prove it: the table sent to the timer must be the same as
  // well.
  EXPECT_EQ(Events(WrittenTable()), before);
}

}  // namespace
