/*
 * Lays out the page's controls at fixed pixel positions, with no port chosen at first; the page is
 * their parent, so Qt deletes them with it.
 */
#include "options_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "model/port_list.h"

OptionsPage::OptionsPage(QWidget* parent)
    : QWidget(parent),
      Label3(new QLabel(QStringLiteral("Порт"), this)),
      cbcom(new QComboBox(this)),
      cbonload(new QCheckBox(QStringLiteral("Считывать данные при запуске"), this)),
      Button9(new QPushButton(QStringLiteral("О программе"), this)) {
  setObjectName(QStringLiteral("TabSheet3"));
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->move(8, 0);
  Label3->adjustSize();
  // A pick-only list: a typed name would name no port.
  cbcom->setObjectName(QStringLiteral("cbcom"));
  cbcom->setEditable(false);
  cbcom->addItems(model::PortItems());
  // Filling an empty combo box selects its first item, so this has to follow addItems; otherwise
  // index 0, port 1, would look chosen.
  cbcom->setCurrentIndex(-1);
  cbcom->setGeometry(8, 16, 145, 21);
  cbonload->setObjectName(QStringLiteral("cbonload"));
  cbonload->setGeometry(8, 48, 265, 17);
  Button9->setObjectName(QStringLiteral("Button9"));
  Button9->setGeometry(200, 128, 75, 25);
}
