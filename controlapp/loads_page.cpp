#include "loads_page.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace {

constexpr int kLoadHeight = 17;
constexpr int kRowPitch = 24;  // from the top of one row of loads to the next

QCheckBox* MakeLoad(QWidget* parent, int load, int left, int top) {
  auto* box = new QCheckBox(QStringLiteral("Канал %1").arg(load), parent);
  box->setObjectName(QStringLiteral("c%1").arg(load));
  box->setGeometry(left, top, 97, kLoadHeight);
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
  PlaceLoads();
}

void LoadsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    PlaceLoads();
  }
}

void LoadsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  PlaceLoads();
}

void LoadsPage::PlaceLoads() {
  // Laid out for a frame whose top line runs through the title; a style
  // that puts the title above the frame would have the first row on the
  // line. The rows keep their pitch, centred in what the frame holds.
  const QRect inside = GroupBox2->contentsRect();
  const int rows = kRowPitch + kLoadHeight;
  const int top = std::max(inside.top(), inside.top() + (inside.height() - rows) / 2);
  for (QCheckBox* load : Loads()) {
    const bool second = load == c2 || load == c4;
    load->move(load->x(), top + (second ? kRowPitch : 0));
  }
}
