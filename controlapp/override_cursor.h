#pragma once

// The application-wide cursor for as long as the guard lives; every path
// that set it restores it.

#include <QCursor>
#include <QGuiApplication>

class OverrideCursor {
 public:
  explicit OverrideCursor(Qt::CursorShape shape) {
    QGuiApplication::setOverrideCursor(QCursor(shape));
  }
  ~OverrideCursor() { QGuiApplication::restoreOverrideCursor(); }

  OverrideCursor(const OverrideCursor&) = delete;
  OverrideCursor& operator=(const OverrideCursor&) = delete;
};
