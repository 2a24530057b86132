// Every error code's message, and the codes that have none.
#include "driver/ZKSusb.h"

#include <QtTest>

// Checks GetErrMsg by table, in two data-driven pairs: each _data method fills rows and the method
// of the same name runs once per row. The first pair maps known codes to their exact Czech texts,
// the second sends codes from the gaps and edges of the range and expects one common fallback
// text. No component is created, as the lookup is called on the class itself. A code that gains a
// message has to move from the second list to the first table.
class TestErrors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void messages_data();
    void messages();
    void unknownCodes_data();
    void unknownCodes();
};

void TestErrors::messages_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // The comparison is exact, so accents, their absence and blanks count: the text for 3 ends in
    // a blank, while the similar one for 25 does not.
    const QList<QPair<int, const char *>> table{
        {1, "Zařízení ZKS-USB nelze otevřít"},
        {2, "Zařízení ZKS-USB nelze otevřít, není připojeno"},
        {3, "Zařízení ZKS-USB nelze použít - verze FW je menší 0.9.20 "},
        {4, "Zařízení ZKS-USB bylo odpojeno"},
        {11, "Zařízení ZKS-USB nelze uzavřít"},
        {21, "Nelze spustit komunikaci ZKS"},
        {22, "Nelze spustit komunikaci - nenalezeny žádné moduly"},
        {25, "Nelze spustit komunikaci ZKS - verze FW je menší 0.9.20"},
        {31, "Nelze ukončit komunikaci ZKS (není spuštěn)"},
        {101, "Modul neodpověděl na příkaz - CMD"},
        {102, "Modul neodpověděl na příkaz - CMD, poslední pokus"},
        {106, "Chybný SUM přijatých dat - CMD"},
        {107, "Chybný SUM přijatých dat - CMD, poslední pokus"},
        {108, "Chybný SUM odeslaných dat - CMD"},
        {109, "Chybný SUM odeslaných dat - CMD, poslední pokus"},
        {121, "Modul neodpověděl na příkaz - FB"},
        {122, "Modul neodpověděl na příkaz - FB, poslední pokus"},
        {125, "Chybný SUM - FB"},
        {126, "Chybný SUM přijatých dat - FB"},
        {127, "Chybný SUM přijatých dat - FB, poslední pokus"},
        {128, "Chybný SUM odeslaných dat - FB"},
        {129, "Chybný SUM odeslaných dat - FB, poslední pokus"},
        {131, "Modul neodpovídá - PWR_ON"},
        {136, "Chybný SUM přijatých dat - POWER ON - konfigurace"},
        {137, "Chybný SUM přijatých dat - POWER ON - konfigurace, posledni pokus"},
        {138, "Chybný SUM odeslaných dat - POWER ON - konfigurace"},
        {139, "Chybný SUM odeslaných dat - POWER ON - konfigurace, posledni pokus"},
        {141, "Modul nekomunikuje"},
        {142, "Modul komunikuje"},
        {145, "Chybný SUM - Modul obdržel chybná data"},
        {151, "Nelze spustit komunikaci - neproběhl scan sběrnice"},
        {162, "Chybný SUM přijatých dat - oživení modulu"},
        {163, "Chybný SUM odeslaných dat - oživení modulu"},
        {166, "Chybný SUM přijatých dat - SCAN sběrnice"},
        {167, "Chybný SUM přijatých dat - SCAN sběrnice - posledni pokus"},
        {168, "Chybný SUM odeslaných dat - SCAN sběrnice"},
        {169, "Chybný SUM odeslaných dat - SCAN sběrnice - posledni pokus"},
        {176, "Chybný SUM přijatých dat - SC konfigurace"},
        {177, "Chybný SUM přijatých dat - SC konfigurace - posledni pokus"},
        {178, "Chybný SUM odeslaných dat - SC konfigurace"},
        {179, "Chybný SUM odeslaných dat - SC konfigurace - posledni pokus"},
        {200, "Jiná chyba"},
        {201, "Chyba přijatého rámce - chybný paket (provoz)"},
        {202, "Chyba přijatého rámce - chybný paket (scan)"},
    };
    // The code doubles as the row name, so a failure shows which code broke and one row can be run
    // by itself. The literals hold UTF-8 bytes, hence fromUtf8.
    for (const auto &[code, text] : table)
        QTest::addRow("%d", code) << code << QString::fromUtf8(text);
}

void TestErrors::messages()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QCOMPARE(REVUvev::GetErrMsg(uint16_t(code)), message);
}

void TestErrors::unknownCodes_data()
{
    QTest::addColumn<int>("code");
    // Picks gaps between known codes (103 lies between 102 and 106), the neighbour just past the
    // last one (203 after 202), both sides of the one-byte limit (255, 256) and the largest 16-bit
    // value, 65535.
    for (int code : {0, 5, 10, 55, 100, 103, 150, 180, 199, 203, 255, 256, 1001, 65535})
        QTest::addRow("%d", code) << code;
}

void TestErrors::unknownCodes()
{
    QFETCH(int, code);
    // The cast to uint16_t loses nothing, because the largest code in the rows just fits.
    QCOMPARE(REVUvev::GetErrMsg(uint16_t(code)), QStringLiteral("Neznámá chyba"));
}

QTEST_GUILESS_MAIN(TestErrors)
#include "tst_errors.moc"
