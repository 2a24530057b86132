// Page "Stav": the live view of one module.
#include "Unit1.h"

#include "TShape.h"

#include <QComboBox>
#include <QGroupBox>

void TForm1::BuildStatusPage()
{
    ComboBox1 = new QComboBox(TabSheet2);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(8, 8, 200, 22);

    auto makeBox = [this](const char *name, const QString &title, QRect geometry) {
        auto *box = new QGroupBox(title, TabSheet2);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(geometry);
        box->hide();
        return box;
    };
    GroupBoxIn = makeBox("GroupBoxIn", QStringLiteral("Vstupy"), {8, 40, 660, 80});
    GroupBoxOut = makeBox("GroupBoxOut", QStringLiteral("Výstupy"), {8, 130, 660, 80});
    GroupBoxPot = makeBox("GroupBoxPot", QStringLiteral("Potenciometry"), {8, 40, 660, 160});
    GroupBoxReg = makeBox("GroupBoxReg", QStringLiteral("Regulátory"), {8, 40, 660, 160});
}

void TForm1::ZKSusb1Change(REVUvev *Sender)
{
    if (Sender->CmdRateNew) {
        SetPanelText(2, QStringLiteral("CMD/s: ") + QString::number(Sender->CmdRate));
        shControl->setBrushColor(shControl->brushColor() == zkscolor::Red ? zkscolor::Yellow : zkscolor::Red);
    }
}
