#include "event_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "model/event_table.h"
#include "program_font.h"

EventGrid::EventGrid(QWidget* parent) : QTableWidget(model::kEventRows, kColumns, parent) {
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Tab leaves the grid for the next control.
  setTabKeyNavigation(false);
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  QHeaderView* header = horizontalHeader();
  // A click on a header cell only gives the grid the focus.
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setMinimumSectionSize(0);
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setDefaultSectionSize(kColumnWidth);
  header->setFixedHeight(kRowHeight);
  // A platform font for headers would win over the window's; the header
  // shows the program's font as the cells do.
  header->setFont(ProgramFont());
  for (int col = 0; col < kColumns; ++col) {
    setHorizontalHeaderItem(col, new QTableWidgetItem);
    for (int row = 0; row < model::kEventRows; ++row) {
      setItem(row, col, new QTableWidgetItem);
    }
  }
  // The first event cell is current from the start, so that the grid getting
  // the focus selects nothing by itself.
  setCurrentCell(0, 0);
  settingUp_ = false;
}

QString EventGrid::Cell(int col, int row) const {
  const QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(col) : item(row - 1, col);
  return cell ? cell->text() : QString();
}

void EventGrid::SetCell(int col, int row, const QString& text) {
  QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(col) : item(row - 1, col);
  if (cell) {
    cell->setText(text);
  }
}

int EventGrid::Col() const {
  return currentColumn();
}

int EventGrid::Row() const {
  return currentRow() + 1;
}

QRect EventGrid::CellRect(int col, int row, const QWidget* widget) const {
  const QRect rect = visualRect(model()->index(row - 1, col));
  return QRect(viewport()->mapTo(widget, rect.topLeft()), rect.size());
}

QModelIndex EventGrid::KeyTarget(const QKeyEvent& key) {
  CursorAction action{};
  switch (key.key()) {
    case Qt::Key_Up:
      action = MoveUp;
      break;
    case Qt::Key_Down:
      action = MoveDown;
      break;
    case Qt::Key_Left:
      action = MoveLeft;
      break;
    case Qt::Key_Right:
      action = MoveRight;
      break;
    case Qt::Key_Home:
      action = MoveHome;
      break;
    case Qt::Key_End:
      action = MoveEnd;
      break;
    case Qt::Key_PageUp:
      action = MovePageUp;
      break;
    case Qt::Key_PageDown:
      action = MovePageDown;
      break;
    default:
      return {};
  }
  return moveCursor(action, key.modifiers());
}

void EventGrid::keyboardSearch(const QString&) {}

void EventGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableWidget::currentChanged(current, previous);
  if (settingUp_ || !current.isValid()) {
    return;
  }
  // A mouse press defers scrolling; the overlay editor needs the cell in
  // view now.
  scrollTo(current);
  emit cellSelected(current.column(), current.row() + 1);
}

void EventGrid::mousePressEvent(QMouseEvent* event) {
  const QModelIndex before = currentIndex();
  QTableWidget::mousePressEvent(event);
  // A new current cell has been reported; the current one pressed again
  // opens its editor again.
  const QModelIndex pressed = indexAt(event->position().toPoint());
  if (pressed.isValid() && pressed == before && currentIndex() == before) {
    scrollTo(before);
    emit cellSelected(before.column(), before.row() + 1);
  }
}

void EventGrid::mouseMoveEvent(QMouseEvent* event) {
  // Dragging would make another cell current under the open editor, whose
  // exit would then store into the wrong cell; it selects nothing here.
  if (event->buttons() != Qt::NoButton) {
    event->accept();
    return;
  }
  QTableWidget::mouseMoveEvent(event);
}
