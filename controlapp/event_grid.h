#pragma once

// `sg`: the event table as a grid of texts. Grid row 0 is the header row,
// rows 1-16 the events; the cells are never edited in place, and typed text
// does nothing here. Every selection of a cell by mouse or keyboard is
// reported, also of the current cell again, once the cell has been scrolled
// into view.

#include <QTableWidget>

class QKeyEvent;

class EventGrid final : public QTableWidget {
  Q_OBJECT

 public:
  static constexpr int kColumns = 4;
  static constexpr int kColumnWidth = 64;
  static constexpr int kRowHeight = 20;

  explicit EventGrid(QWidget* parent);

  QString Cell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);

  // The current cell.
  int Col() const;
  int Row() const;

  // Cell (col, row) of an event row, in the coordinates of `widget`.
  QRect CellRect(int col, int row, const QWidget* widget) const;

  // The cell a navigation key (arrows, PageUp/PageDown, Home/End) would make
  // current; invalid for any other key.
  QModelIndex KeyTarget(const QKeyEvent& key);

  // Typing would jump to a cell whose text starts with it and open its
  // editor; the grid is not searched by typing.
  void keyboardSearch(const QString& search) override;

 signals:
  void cellSelected(int col, int row);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  bool settingUp_ = true;
};
