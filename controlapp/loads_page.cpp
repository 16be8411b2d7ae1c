#include "loads_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

QCheckBox* MakeLoad(QWidget* parent, int load, int left, int top) {
  auto* box = new QCheckBox(QStringLiteral("Канал %1").arg(load), parent);
  box->setObjectName(QStringLiteral("c%1").arg(load));
  box->setGeometry(left, top, 97, 17);
  return box;
}

}  // namespace

LoadsPage::LoadsPage(QWidget* parent)
    : QWidget(parent),
      Label4(new QLabel(QStringLiteral("Часы в устройстве"), this)),
      e_time(new QLineEdit(this)),
      GroupBox2(new QGroupBox(QStringLiteral("Состояние нагрузок"), this)),
      c1(MakeLoad(GroupBox2, 1, 16, 16)),
      c2(MakeLoad(GroupBox2, 2, 16, 40)),
      c3(MakeLoad(GroupBox2, 3, 152, 16)),
      c4(MakeLoad(GroupBox2, 4, 152, 40)) {
  setObjectName(QStringLiteral("TabSheet1"));
  Label4->setObjectName(QStringLiteral("Label4"));
  Label4->move(8, 0);
  Label4->adjustSize();
  e_time->setObjectName(QStringLiteral("e_time"));
  e_time->setGeometry(8, 16, 265, 21);
  e_time->setEnabled(false);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(8, 48, 265, 73);
}
