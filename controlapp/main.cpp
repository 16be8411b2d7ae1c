// timer: reads and writes the four-channel load timer on a serial port.

#include <QApplication>

#include "about_box.h"
#include "close_on_signal.h"
#include "main_window.h"
#include "message_boxes.h"
#include "program_font.h"
#include "running_mark.h"

int main(int argc, char* argv[]) {
  RunningMark running;
  QApplication app(argc, argv);
  // The message boxes are windows of their own and take the application's
  // font, not the main window's; Wine's default one is a serif face.
  QApplication::setFont(ProgramFont());
  QtMessageBoxes messages;
  TForm1 Form1(messages);
  TAboutBox AboutBox;
  Form1.SetAboutBox(&AboutBox);
  Form1.show();
  CloseOnSignal closeOnSignal(Form1);
  return QApplication::exec();
}
