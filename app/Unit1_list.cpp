// Page "Seznam modulů": the module list.
#include "Unit1.h"

#include <QLabel>
#include <QTreeWidget>

void TForm1::BuildListPage()
{
    ListView1 = new QTreeWidget(TabSheet1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(8, 8, 665, 380);
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("Adresa"), QStringLiteral("Typ")});

    lblModuleCnt = new QLabel(TabSheet1);
    lblModuleCnt->setObjectName(QStringLiteral("lblModuleCnt"));
    lblModuleCnt->setGeometry(8, 396, 300, 18);
}

void TForm1::FillModuleList()
{
    ListView1->clear();
    for (int a = 1; a <= 191; ++a) {
        if (!ZKSusb1->GetModuleInfo(uint8_t(a)).Found)
            continue;
        auto *row = new QTreeWidgetItem(ListView1);
        row->setText(0, QString::number(a));
        row->setText(1, ZKSusb1->GetModuleTypeName(uint8_t(a)));
    }
}

void TForm1::ClearModuleList()
{
    ListView1->clear();
}
