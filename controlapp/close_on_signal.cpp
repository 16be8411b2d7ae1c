#include "close_on_signal.h"

#include <QApplication>

void CloseOnSignal::Close() {
  if (!window_) {
    return;
  }
  // Nobody is there to answer a box on the way out: each one open now is
  // dismissed as its OK would, and what waited for it goes on.
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (modal == window_) {
      break;
    }
    modal->close();
    if (QApplication::activeModalWidget() == modal) {
      break;
    }
  }
  window_->CloseWithoutAsking();
}
