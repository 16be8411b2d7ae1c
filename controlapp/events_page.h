#pragma once

// `TabSheet2`, "События": the event grid `sg` and its overlay editors. A
// selected event cell opens the editor of its column over it, primed from
// the event model or, for the time, from the cell's text. A pick in a list
// stores the choice in the cell and the model, leaving a changed time
// editor stores its text in the cell; an editor left unchanged stores
// nothing. A closed editor hands the focus back to the grid.

#include <QPointer>
#include <QWidget>
#include <array>

#include "window_image.h"

class EventGrid;
class MessageBoxes;
class QComboBox;
class QKeyEvent;
class QWindow;
class TimeMaskEdit;

class EventsPage final : public QWidget {
  Q_OBJECT

 public:
  EventsPage(timer::EventTableModel& EventModel, MessageBoxes& messages, QWidget* parent);

  // "Канал", "Действие", "День", "Время" in row 0.
  void WriteHeaders();

  // The texts of the time cells, grid row 1 first.
  std::array<QString, model::kEventRows> TimeCells() const;

  // The cells of all sixteen event rows.
  void ShowRows(const std::array<timer::EventRowTexts, model::kEventRows>& rows);

  // Closes an open editor as leaving it would, storing a changed time,
  // before Enter starts a write. False when the time editor may not be
  // left; the user has been told so.
  bool CommitOpenEditor();

  // The time editor is open with a text the user typed that is not in its
  // cell yet.
  bool EditorChanged() const;

  // While an exchange runs neither the grid nor its editors take input.
  void SetLocked(bool locked);

  EventGrid* sg;
  QComboBox* cb_chan;
  QComboBox* cb_state;
  QComboBox* cb_day;
  TimeMaskEdit* me_time;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QComboBox* MakeListEditor(const QString& name, const QStringList& items);
  bool IsListEditor(const QObject* object) const;

  bool sgSelectCell(int ACol, int ARow);
  void PlaceEditor(QWidget* editor, int col, int row);
  // A navigation key in an open editor moves to the cell the grid would
  // move to, leaving the editor as the user leaves it; the key does not
  // change the editor's value.
  void MoveFromEditor(const QKeyEvent& key);
  bool ListEditorKey(const QKeyEvent& key);
  bool TimeEditorKey(const QKeyEvent& key);
  // An open editor whose cell scrolls away is left as the user leaves it.
  void sgScrolled();
  void cb_chanChange(QComboBox* sender);
  void cb_chanExit(QComboBox* sender);
  void me_timeExit();
  // Leaves the time editor as a way out it cannot refuse does.
  void LeaveTimeEditor();
  // Hides an editor, the focus back on the grid when the editor had it.
  void CloseEditor(QWidget* editor);
  // Esc in an open editor: it closes and the focus goes back to the grid;
  // the cell and the model keep what they held. Esc in a changed time
  // editor first brings back its text, as before.
  bool EscapeKey(QObject* editor, const QKeyEvent& key);
  // A press outside a changed time editor that may not be left: it keeps
  // the focus.
  bool RefusesPress(const QEvent& event) const;
  void RefuseTimeLeave();

  timer::EventTableModel& EventModel_;
  MessageBoxes& messages_;
  QPointer<QWindow> watchedWindow_;
  // The editor being closed stores nothing more as it loses the focus.
  bool closingEditor_ = false;
};
