// app.ini: reading and writing keys, positions kept on a screen, and stored
// numbers that an edited or broken file may hold.
#include "app/AppIni.h"
#include "driver/ZKSusb.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <sys/stat.h>
#include <memory>

// Drives AppIni's static calls against real files and compares returned values, exact file bytes,
// warnings and error text. AppIni takes its file from the current folder, so init() moves the
// process into a fresh temporary folder before each test or data row and cleanup() moves it back;
// no row sees another's app.ini. Tests either plant raw bytes with writeIni() or let AppIni create
// the file. The two _data() slots supply the rows that the slots of the same name fetch.
class TestAppIni : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> work;
    QString oldCwd;

    // Opened without the Text flag, so the bytes land exactly as given, \r\n and byte-order mark
    // included. The QFile closes on return, which flushes the data before the caller has AppIni
    // read it.
    void writeIni(const QByteArray &bytes)
    {
        QFile f(QDir::current().filePath(QStringLiteral("app.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private Q_SLOTS:
    void init()
    {
        oldCwd = QDir::currentPath();
        work = std::make_unique<QTemporaryDir>();
        QVERIFY(work->isValid());
        QVERIFY(QDir::setCurrent(work->path()));
    }
    void cleanup()
    {
        // Leave the folder first: some systems refuse to remove a process's current directory, and
        // later code would be left in a deleted one.
        QDir::setCurrent(oldCwd);
        work.reset();
    }

    void fileFollowsTheWorkingFolder()
    {
        QCOMPARE(AppIni::FileName(), QDir(work->path()).filePath(QStringLiteral("app.ini")));
        QTemporaryDir other;
        // The second folder shows that the name is worked out on each call and not kept from the
        // first.
        QVERIFY(QDir::setCurrent(other.path()));
        QCOMPARE(AppIni::FileName(), QDir(other.path()).filePath(QStringLiteral("app.ini")));
    }

    // An editor saved app.ini as UTF-8 with a mark: read as such, and the
    // first write puts it back in code page 1250 with one line saying so.
    void editorSavedFileIsReadAndConverted()
    {
        writeIni("\xEF\xBB\xBF" + QStringLiteral("[S]\r\ntop=150\r\nleft=200\r\n[Device]\r\nname=ZKS03002 č\r\n").toUtf8());
        QCOMPARE(AppIni::ReadPosition(QStringLiteral("S"), QSize(690, 550)), QPoint(200, 150));
        QCOMPARE(AppIni::ReadString(QStringLiteral("Device"), QStringLiteral("name"), QString()),
                 QStringLiteral("ZKS03002 č"));
        // Set after the reads, so only the write is held to it. The message expected next is let
        // through once; a repeat of it, or any other warning, fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QDir::toNativeSeparators(AppIni::FileName())
                                        + QStringLiteral(": converted from UTF-8 with a byte-order mark to code page 1250")));
        AppIni::WritePosition(QStringLiteral("S"), QPoint(210, 160));
        QFile f(AppIni::FileName());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The mark is gone and č, two bytes in UTF-8, is the single byte E8. Existing keys change
        // in place: top still comes before left.
        QCOMPARE(f.readAll(), QByteArray("[S]\r\ntop=160\r\nleft=210\r\n[Device]\r\nname=ZKS03002 \xE8\r\n"));
    }

    void writeThenRead()
    {
        QCOMPARE(AppIni::ReadInt(QStringLiteral("Main_app"), QStringLiteral("top"), 100), 100);
        // Reading a missing file gives the default and must not create it.
        QVERIFY(!QFile::exists(AppIni::FileName()));
        AppIni::WritePosition(QStringLiteral("Uni_edit"), QPoint(230, 140));
        AppIni::WriteString(QStringLiteral("Device"), QStringLiteral("name"), QStringLiteral("ZKS03002"));
        QFile f(AppIni::FileName());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // In a new section left is written before top, and sections follow in the order they were
        // first written.
        QCOMPARE(f.readAll(), QByteArray("[Uni_edit]\r\nleft=230\r\ntop=140\r\n[Device]\r\nname=ZKS03002\r\n"));
        QCOMPARE(AppIni::ReadPosition(QStringLiteral("Uni_edit"), QSize(264, 408)), QPoint(230, 140));
        QCOMPARE(AppIni::ReadString(QStringLiteral("Device"), QStringLiteral("name"), QString()),
                 QStringLiteral("ZKS03002"));
    }

    void writeThatFailsSaysWhy_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("why");
        QTest::newRow("folder") << "folder" << "je to složka, ne soubor";
        QTest::newRow("link") << "link" << "je to odkaz na jiný soubor";
        QTest::newRow("pipe") << "pipe" << "není to obyčejný soubor";
    }
    // The program's own file is named with the reason, in Czech like the rest
    // of its messages; nothing is written through a link or into a pipe.
    void writeThatFailsSaysWhy()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, why);
        // The blocker takes the place of app.ini itself. The link points at a file that does not
        // exist, so writing through it would create elsewhere.ini, which the last check looks for.
        const QString path = AppIni::FileName();
        if (blocker == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        else if (blocker == QLatin1String("link"))
            QVERIFY(QFile::link(QStringLiteral("elsewhere.ini"), path));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        try {
            AppIni::WriteInt(QStringLiteral("Main_app"), QStringLiteral("left"), 5);
            // QFAIL returns from the slot, so the final check runs only after an EZksError was
            // caught.
            QFAIL("no error");
        } catch (const EZksError &e) {
            QCOMPARE(e.Message(),
                     QStringLiteral("Nastavení programu nelze uložit do %1: %2.").arg(QDir::toNativeSeparators(path), why));
        }
        QVERIFY(!QFile::exists(QStringLiteral("elsewhere.ini")));
    }

    void storedPlaces_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QPoint>("expected");
        const QPoint def(100, 100);
        QTest::newRow("no file") << QByteArray() << def;
        QTest::newRow("on the screen") << QByteArray("[S]\r\ntop=150\r\nleft=200\r\n") << QPoint(200, 150);
        // With a 690x550 window, -400 + 690 leaves 290 pixels and -300 + 550 leaves 250 on a
        // screen that starts at 0,0, so the negative position is kept.
        QTest::newRow("partly on the screen") << QByteArray("[S]\r\ntop=-300\r\nleft=-400\r\n") << QPoint(-400, -300);
        // Adding the window size to this value would overflow int.
        QTest::newRow("largest int") << QByteArray("[S]\r\ntop=2147483647\r\nleft=2147483647\r\n") << def;
        QTest::newRow("largest int left only") << QByteArray("[S]\r\ntop=100\r\nleft=2147483647\r\n") << def;
        QTest::newRow("smallest int") << QByteArray("[S]\r\ntop=-2147483648\r\nleft=-2147483648\r\n") << def;
        // Each coordinate falls back alone: the unreadable top becomes 100 while left stays 7.
        QTest::newRow("beyond int") << QByteArray("[S]\r\ntop=99999999999\r\nleft=7\r\n") << QPoint(7, 100);
        QTest::newRow("no number") << QByteArray("[S]\r\ntop=abc\r\nleft=\r\n") << def;
    }
    // Whatever the file says, the window opens where a screen shows it.
    void storedPlaces()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QPoint, expected);
        // Empty bytes mean that no file is written at all, not an empty one.
        if (!ini.isEmpty())
            writeIni(ini);
        QCOMPARE(AppIni::ReadPosition(QStringLiteral("S"), QSize(690, 550)), expected);
    }

    void extremeSizes()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(AppIni::OnScreenPosition(screen.topLeft(), QSize(INT_MAX, INT_MAX)), screen.topLeft());
        // On a screen starting at 0,0, INT_MIN + INT_MAX is -1, so even this height ends just
        // above it, while the right edge does not fit in an int.
        QCOMPARE(AppIni::OnScreenPosition(QPoint(INT_MAX, INT_MIN), QSize(INT_MAX, INT_MAX)), QPoint(100, 100));
    }
};

// Supplies the GUI application object that primaryScreen() depends on. The moc include has to
// follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestAppIni)
#include "tst_appini.moc"
