// Page "Nastavení" and the diagnostics page.
#include "Unit1.h"

#include "TRadioGroup.h"

#include <QSpinBox>
#include <QTabWidget>

void TForm1::BuildSettingsPage()
{
    radioZksSpeed = new TRadioGroup(TabSheet3);
    radioZksSpeed->setObjectName(QStringLiteral("radioZksSpeed"));
    radioZksSpeed->setTitle(QStringLiteral("Rychlost sběrnice"));
    radioZksSpeed->setGeometry(16, 24, 169, 81);
    radioZksSpeed->setItems({QStringLiteral("38400 b/s"), QStringLiteral("57600 b/s"), QStringLiteral("115200 b/s")});
    radioZksSpeed->setItemIndex(0);

    radioZksScanSpeed = new TRadioGroup(TabSheet3);
    radioZksScanSpeed->setObjectName(QStringLiteral("radioZksScanSpeed"));
    radioZksScanSpeed->setTitle(QStringLiteral("Rychlost kontroly příjmutých dat"));
    radioZksScanSpeed->setGeometry(16, 128, 169, 105);
    radioZksScanSpeed->setItems(
        {QStringLiteral("50 ms"), QStringLiteral("100 ms"), QStringLiteral("200 ms"), QStringLiteral("250 ms")});
    radioZksScanSpeed->setItemIndex(1);

    spin1 = new QSpinBox(TabSheet3);
    spin1->setObjectName(QStringLiteral("spin1"));
    spin1->setGeometry(232, 48, 65, 22);
    spin1->setRange(0, 25);
    spin1->setValue(0);
}

void TForm1::BuildXramPage()
{
}

void TForm1::ShowDiagnostics()
{
    const int index = PageControl1->indexOf(tsXram1);
    PageControl1->setTabVisible(index, true);
    PageControl1->setCurrentIndex(index);
}
