#include "events_page.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QWindow>
#include <initializer_list>

#include "event_grid.h"
#include "message_boxes.h"
#include "time_mask.h"
#include "time_mask_edit.h"

namespace {

constexpr int kEditorWidth = 57;
constexpr int kEditorHeight = 21;

// Focus that goes to another window or into a popup list comes back to the
// same editor; the editor has not been left.
bool LeavesEditor(const QFocusEvent& event) {
  return event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason;
}

// Whether a press on `target` moves the focus, as the platform gives it to
// the first enabled widget up the chain that takes it by click, or switches
// the page.
bool PressLeaves(const QWidget* target) {
  for (const QWidget* widget = target; widget; widget = widget->parentWidget()) {
    if (qobject_cast<const QTabBar*>(widget)) {
      return true;
    }
    if (widget->isEnabled() && (widget->focusPolicy() & Qt::ClickFocus)) {
      return true;
    }
    if (widget->isWindow()) {
      break;
    }
  }
  return false;
}

}  // namespace

EventsPage::EventsPage(timer::EventTableModel& EventModel, MessageBoxes& messages, QWidget* parent)
    : QWidget(parent),
      sg(new EventGrid(this)),
      cb_chan(MakeListEditor(QStringLiteral("cb_chan"), model::ChanItems())),
      cb_state(MakeListEditor(QStringLiteral("cb_state"), model::StateItems())),
      cb_day(MakeListEditor(QStringLiteral("cb_day"), model::DayItems())),
      me_time(new TimeMaskEdit(this)),
      EventModel_(EventModel),
      messages_(messages) {
  setObjectName(QStringLiteral("TabSheet2"));
  sg->setObjectName(QStringLiteral("sg"));
  sg->setGeometry(0, 0, 281, 172);
  connect(sg, &EventGrid::cellSelected, this, &EventsPage::sgSelectCell);
  connect(sg->verticalScrollBar(), &QScrollBar::valueChanged, this, &EventsPage::sgScrolled);
  sg->viewport()->installEventFilter(this);

  me_time->setObjectName(QStringLiteral("me_time"));
  me_time->resize(kEditorWidth, kEditorHeight);
  me_time->hide();
  me_time->installEventFilter(this);
  connect(me_time, &TimeMaskEdit::leaveRefused, this, &EventsPage::RefuseTimeLeave);
}

QComboBox* EventsPage::MakeListEditor(const QString& name, const QStringList& items) {
  auto* editor = new QComboBox(this);
  editor->setObjectName(name);
  // Pick-only: a typed text would be no item at all.
  editor->setEditable(false);
  editor->addItems(items);
  editor->resize(kEditorWidth, kEditorHeight);
  editor->hide();
  // Every pick by the user, never a choice made by code.
  connect(editor, &QComboBox::activated, this, [this, editor] { cb_chanChange(editor); });
  editor->installEventFilter(this);
  return editor;
}

bool EventsPage::IsListEditor(const QObject* object) const {
  return object == cb_chan || object == cb_state || object == cb_day;
}

void EventsPage::WriteHeaders() {
  const std::array<QString, EventGrid::kColumns> headers{
      QStringLiteral("Канал"), QStringLiteral("Действие"), QStringLiteral("День"),
      QStringLiteral("Время")};
  for (int col = 0; col < EventGrid::kColumns; ++col) {
    sg->SetCell(col, 0, headers[col]);
  }
}

std::array<QString, model::kEventRows> EventsPage::TimeCells() const {
  std::array<QString, model::kEventRows> cells;
  for (int row = 1; row <= model::kEventRows; ++row) {
    cells[row - 1] = sg->Cell(3, row);
  }
  return cells;
}

void EventsPage::ShowRows(const std::array<timer::EventRowTexts, model::kEventRows>& rows) {
  for (int row = 1; row <= model::kEventRows; ++row) {
    const timer::EventRowTexts& texts = rows[row - 1];
    sg->SetCell(3, row, texts.time);
    sg->SetCell(0, row, texts.chan);
    sg->SetCell(1, row, texts.state);
    sg->SetCell(2, row, texts.day);
  }
}

bool EventsPage::CommitOpenEditor() {
  for (QComboBox* editor : {cb_chan, cb_state, cb_day}) {
    if (editor->isVisible()) {
      cb_chanExit(editor);
    }
  }
  if (me_time->isVisible()) {
    if (!me_time->MayLeave()) {
      RefuseTimeLeave();
      return false;
    }
    me_timeExit();
  }
  return true;
}

bool EventsPage::EditorChanged() const {
  return me_time->isVisible() && me_time->isModified();
}

void EventsPage::SetLocked(bool locked) {
  for (QWidget* widget : std::initializer_list<QWidget*>{sg, cb_chan, cb_state, cb_day, me_time}) {
    widget->setEnabled(!locked);
  }
}

bool EventsPage::sgSelectCell(int ACol, int ARow) {
  if (ARow == 0) {
    return true;
  }
  const std::size_t i = static_cast<std::size_t>(ARow - 1);
  QWidget* editor = nullptr;
  const auto prime = [](QComboBox* list, std::uint8_t value) {
    list->setCurrentIndex(value < list->count() ? value : -1);
    return list;
  };
  switch (ACol) {
    case 0:
      editor = prime(cb_chan, EventModel_.chan[i]);
      break;
    case 1:
      editor = prime(cb_state, EventModel_.state[i]);
      break;
    case 2:
      editor = prime(cb_day, EventModel_.day[i]);
      break;
    default:
      me_time->Prime(timer::LayIntoTimeMask(sg->Cell(3, ARow)));
      editor = me_time;
      break;
  }
  PlaceEditor(editor, ACol, ARow);
  editor->show();
  editor->raise();
  editor->setFocus();
  return true;
}

void EventsPage::PlaceEditor(QWidget* editor, int col, int row) {
  const QRect rect = sg->CellRect(col, row, this);
  editor->setGeometry(rect.left() + 1, rect.top() + 1, rect.width() + 1, rect.height() + 1);
}

void EventsPage::MoveFromEditor(const QKeyEvent& key) {
  const QModelIndex target = sg->KeyTarget(key);
  if (!target.isValid() || target == sg->currentIndex()) {
    return;
  }
  if (!CommitOpenEditor()) {
    return;
  }
  sg->setFocus();
  sg->setCurrentIndex(target);
}

bool EventsPage::ListEditorKey(const QKeyEvent& key) {
  // Alt+Up/Down, F4 and Space open and close the list; the combo box keeps
  // those.
  if (key.modifiers() & Qt::AltModifier) {
    return false;
  }
  switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      MoveFromEditor(key);
      return true;
    case Qt::Key_Space:
      return false;
    default:
      // A closed list would pick the next item starting with a typed letter;
      // only a pick from the opened list stores.
      return !key.text().isEmpty() && key.text().at(0).isPrint();
  }
}

bool EventsPage::TimeEditorKey(const QKeyEvent& key) {
  if (key.key() != Qt::Key_Up && key.key() != Qt::Key_Down) {
    return false;
  }
  MoveFromEditor(key);
  return true;
}

void EventsPage::sgScrolled() {
  for (QComboBox* editor : {cb_chan, cb_state, cb_day}) {
    if (editor->isVisible()) {
      cb_chanExit(editor);
    }
  }
  if (me_time->isVisible()) {
    if (me_time->MayLeave()) {
      me_timeExit();
    } else {
      // Scrolling that could not be refused: the editor stays with its cell.
      PlaceEditor(me_time, sg->Col(), sg->Row());
    }
  }
}

void EventsPage::cb_chanChange(QComboBox* sender) {
  const int k = sender->currentIndex();
  const int col = sg->Col();
  const int row = sg->Row();
  sg->SetCell(col, row, sender->itemText(k));
  // No item stores 255, the low byte of -1.
  EventModel_.at(col, row) = static_cast<std::uint8_t>(k);
  CloseEditor(sender);
}

// Only a pick changes a list editor's value, and a pick has stored it: an
// editor that opened as the focus passed over its cell stores nothing, so
// that a value the list does not name (day codes 9-15) stays as read.
void EventsPage::cb_chanExit(QComboBox* sender) {
  CloseEditor(sender);
}

// Unchanged, the editor stores nothing: what it showed was the cell's text
// laid into the mask, which for a field past two digits (a read's 200:0:0)
// is another time.
void EventsPage::me_timeExit() {
  if (me_time->isModified()) {
    sg->SetCell(sg->Col(), sg->Row(), me_time->displayText());
  }
  CloseEditor(me_time);
}

void EventsPage::LeaveTimeEditor() {
  // A way out the editor could not stop drops an unfinished change rather
  // than storing it.
  if (!me_time->MayLeave()) {
    me_time->Restore();
  }
  me_timeExit();
}

void EventsPage::CloseEditor(QWidget* editor) {
  // The focus goes back to the cell the editor was over, not on to the
  // next control: that is a button, which Enter would then press.
  if (editor->hasFocus()) {
    closingEditor_ = true;
    sg->setFocus();
    closingEditor_ = false;
  }
  editor->hide();
}

bool EventsPage::RefusesPress(const QEvent& event) const {
  if (event.type() != QEvent::MouseButtonPress && event.type() != QEvent::MouseButtonDblClick) {
    return false;
  }
  if (!me_time->isVisible() || me_time->MayLeave()) {
    return false;
  }
  const auto& press = static_cast<const QMouseEvent&>(event);
  const QWidget* target = window()->childAt(press.position().toPoint());
  return target != me_time && !me_time->isAncestorOf(target) && PressLeaves(target);
}

bool EventsPage::EscapeKey(QObject* editor, const QKeyEvent& key) {
  if (key.key() != Qt::Key_Escape || key.modifiers() != Qt::NoModifier) {
    return false;
  }
  if (editor == me_time && me_time->isModified()) {
    return false;  // the editor's own: back to the text it was opened with
  }
  CloseEditor(static_cast<QWidget*>(editor));
  return true;
}

void EventsPage::RefuseTimeLeave() {
  QApplication::beep();
  messages_.ShowPlatformError(
      this, QStringLiteral("Invalid input value.  Use escape key to abandon changes"));
  me_time->setFocus();
}

bool EventsPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_) {
    // Presses are caught at the window, before any widget takes the focus or
    // the click.
    if (RefusesPress(*event)) {
      RefuseTimeLeave();
      return true;
    }
    return false;
  }
  if (watched == sg->viewport()) {
    // The wheel would scroll the grid away from a time editor that may not
    // be left.
    if (event->type() == QEvent::Wheel && me_time->isVisible() && !me_time->MayLeave()) {
      RefuseTimeLeave();
      return true;
    }
    return false;
  }
  if (event->type() == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if ((IsListEditor(watched) || watched == me_time) && EscapeKey(watched, key)) {
      return true;
    }
    if (IsListEditor(watched)) {
      return ListEditorKey(key);
    }
    return watched == me_time && TimeEditorKey(key);
  }
  if (event->type() == QEvent::Wheel && IsListEditor(watched)) {
    // The wheel over a closed list scrolls the grid, as over any other
    // cell; it does not step the list.
    QCoreApplication::sendEvent(sg->viewport(), event);
    return true;
  }
  if (event->type() != QEvent::FocusOut || closingEditor_ ||
      !LeavesEditor(static_cast<QFocusEvent&>(*event))) {
    return false;
  }
  if (IsListEditor(watched)) {
    auto* list = static_cast<QComboBox*>(watched);
    // Its own opened list takes the focus from it, in steps of which not
    // all say so; the editor is still in use.
    if (!list->view()->isVisible()) {
      cb_chanExit(list);
    }
  } else if (watched == me_time && !me_time->isHidden()) {
    LeaveTimeEditor();
  }
  return false;
}

void EventsPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Another page is chosen while an editor has the focus: the editor is
  // left, and the grid takes the focus before the page goes, so that the
  // page gives it back to the grid, not to a hidden editor, when it is
  // shown again.
  QWidget* focus = QApplication::focusWidget();
  if (event->spontaneous() || !focus || !isAncestorOf(focus)) {
    return;
  }
  for (QComboBox* editor : {cb_chan, cb_state, cb_day}) {
    if (editor->isAncestorOf(focus) || editor == focus) {
      cb_chanExit(editor);
    }
  }
  if (focus == me_time) {
    LeaveTimeEditor();
  }
}

void EventsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QWindow* handle = window()->windowHandle();
  if (handle && handle != watchedWindow_) {
    if (watchedWindow_) {
      watchedWindow_->removeEventFilter(this);
    }
    watchedWindow_ = handle;
    watchedWindow_->installEventFilter(this);
  }
}
