// timer: reads and writes the four-channel load timer on a serial port.

#include <QApplication>

#include "about_box.h"
#include "close_on_signal.h"
#include "main_window.h"
#include "message_boxes.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QtMessageBoxes messages;
  TForm1 Form1(messages);
  TAboutBox AboutBox;
  Form1.SetAboutBox(&AboutBox);
  Form1.show();
  CloseOnSignal closeOnSignal(Form1);
  return QApplication::exec();
}
