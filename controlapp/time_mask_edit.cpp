#include "time_mask_edit.h"

#include <QKeyEvent>

#include "time_mask.h"

namespace {

// Keys the tab widget takes to switch pages, which would carry the focus
// away.
bool SwitchesPage(const QKeyEvent& event) {
  if (!(event.modifiers() & Qt::ControlModifier)) {
    return false;
  }
  switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

}  // namespace

TimeMaskEdit::TimeMaskEdit(QWidget* parent) : QLineEdit(parent) {
  // Optional digit places with a blank for "no digit", so that a primed
  // " 7: 5: 0" keeps its blanks; whether the places make a time is our check.
  setInputMask(QStringLiteral("00:00:00; "));
  setMaxLength(8);
  Prime(QStringLiteral("  :  :  "));
}

void TimeMaskEdit::Prime(const QString& maskText) {
  setText(maskText);
  primed_ = displayText();
  Restore();
}

bool TimeMaskEdit::MayLeave() const {
  return !isModified() || timer::TimeMaskComplete(displayText());
}

void TimeMaskEdit::Restore() {
  setText(primed_);
  setModified(false);
  // Typing starts over the whole text, from the first place.
  setCursorPosition(0);
  selectAll();
}

void TimeMaskEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && isModified()) {
    Restore();
    event->accept();
    return;
  }
  if (SwitchesPage(*event) && !MayLeave()) {
    event->accept();
    emit leaveRefused();
    return;
  }
  // A blank would pass the mask as "no digit"; only digits are typed.
  if (event->text() == QStringLiteral(" ")) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

bool TimeMaskEdit::focusNextPrevChild(bool next) {
  if (!MayLeave()) {
    emit leaveRefused();
    return true;
  }
  return QLineEdit::focusNextPrevChild(next);
}
