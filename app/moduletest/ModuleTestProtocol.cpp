/*
 * Turns the results of a module test into text: short phrases for a port, a verdict, a loop or an
 * outcome, an HTML page composed of them, and files on disk. The phrase methods return plain text,
 * which the test window also shows directly; html() escapes it while inserting it. The two writers
 * take the finished HTML string instead of the test, so the page on screen and both files can
 * share one content. All methods are static and keep no state between calls.
 */
#include "app/moduletest/ModuleTestProtocol.h"

#include "app/AppLanguage.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextDocument>

using zks::TestItem;
using zks::Verdict;

namespace {

QString esc(const QString &s) { return s.toHtmlEscaped(); }

// Escapes both cells itself, so callers pass plain text. The two-argument arg() fills both places
// in one pass, so a "%2" inside a name is not mistaken for a placeholder.
QString row(const QString &name, const QString &value)
{
    return QStringLiteral("<tr><th align=\"left\">%1</th><td>%2</td></tr>\n").arg(esc(name), esc(value));
}

} // namespace

QString ModuleTestProtocol::itemName(const TestItem &item)
{
    switch (item.kind) {
    case TestItem::Output: return tr("Výstup %1").arg(item.index);
    case TestItem::Input: return tr("Vstup %1").arg(item.index);
    case TestItem::Pot: return tr("Potenciometr %1").arg(item.index);
    case TestItem::Reg: return tr("Regulátor %1").arg(item.index);
    }
    return {};
}

QString ModuleTestProtocol::verdictText(const TestItem &item)
{
    switch (item.verdict) {
    case Verdict::Untested: return tr("netestováno");
    case Verdict::Ok: return tr("v pořádku");
    case Verdict::None: return tr("bez odezvy");
    case Verdict::Crossed: return tr("zkřížen s výstupem %1").arg(item.crossedWith);
    case Verdict::Stuck0: return tr("drží 0");
    case Verdict::Stuck1: return tr("drží 1");
    case Verdict::Chatter: return tr("zakmitává");
    case Verdict::Overload: return tr("přetížení");
    }
    return {};
}

// Module 0 means no loop, so it is tested before the comparison with the tested module. For module
// 5 with offset 2, loopModule 5 gives "vlastní vstupy modulu, posun 2" and loopModule 7 gives
// "vstupy modulu 7, posun 2".
QString ModuleTestProtocol::loopText(const zks::ModuleTestSetup &s)
{
    if (s.loopModule == 0)
        return tr("bez smyčky (posoudil uživatel)");
    if (s.loopModule == s.module)
        return tr("vlastní vstupy modulu, posun %1").arg(s.loopOffset);
    return tr("vstupy modulu %1, posun %2").arg(s.loopModule).arg(s.loopOffset);
}

// An interruption outranks the pass or fail verdict, so a test cut short is never reported as
// VYHOVUJE. With 7 of 8 ports in order, a cancelled test reads "PŘERUŠEN (7/8 v pořádku)".
QString ModuleTestProtocol::resultText(const zks::ModuleTest &t)
{
    if (t.problem() == zks::ModuleTest::Problem::Cancelled)
        return tr("PŘERUŠEN (%1/%2 v pořádku)").arg(t.okCount()).arg(t.allCount());
    if (t.problem() == zks::ModuleTest::Problem::StoppedRunning)
        return tr("PŘERUŠEN zastavením komunikace (%1/%2 v pořádku)").arg(t.okCount()).arg(t.allCount());
    return (t.passed() ? tr("VYHOVUJE (%1/%2)") : tr("NEVYHOVUJE (%1/%2)")).arg(t.okCount()).arg(t.allCount());
}

// The looked-up text goes in last, because a chained arg() would also replace a percent
// placeholder that an earlier value brought in.
QString ModuleTestProtocol::errorText(const zks::TestError &e)
{
    return tr("%1 chyba %2 (modul %3): %4")
        .arg(e.at.toString(QStringLiteral("HH:mm:ss.zzz")))
        .arg(e.code)
        .arg(e.addr)
        .arg(AppLanguage::errorText(e.code));
}

// The date parts have fixed widths and run from year to second, so the names of one module's
// protocols sort by time.
QString ModuleTestProtocol::baseName(const zks::ModuleTest &t)
{
    return QStringLiteral("test-modulu-%1-%2").arg(t.setup().module).arg(t.startedAt().toString(QStringLiteral("yyyy_MM_dd_HHmmss")));
}

QString ModuleTestProtocol::html(const zks::ModuleTest &t)
{
    const zks::ModuleTestSetup &s = t.setup();
    QString h = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>\n<h2>%1</h2>\n<table cellspacing=\"0\" cellpadding=\"3\">\n")
                    .arg(esc(tr("Protokol testu modulu %1").arg(s.module)));
    h += row(tr("Adresa modulu"), QString::number(s.module));
    h += row(tr("Typ modulu"), t.typeName());
    // Two upper-case hex digits with a leading zero: 10 becomes "0Ah".
    h += row(tr("Typový bajt"), QString::asprintf("%02Xh", unsigned(t.rawType())));
    h += row(tr("Firmware modulu"), t.moduleFirmware());
    h += row(tr("Adaptér"), t.adapterSerial());
    h += row(tr("Firmware adaptéru"), t.adapterFirmware());
    h += row(tr("Datum"), t.startedAt().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    h += row(tr("Smyčka"), loopText(s));
    h += row(tr("Výsledek"), resultText(t));
    h += QStringLiteral("</table>\n<h3>%1</h3>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<tr><th>%2</th><th>%3</th></tr>\n")
             .arg(esc(tr("Porty")), esc(tr("Port")), esc(tr("Výsledek")));
    for (const TestItem &it : t.items()) {
        const bool ok = it.verdict == Verdict::Ok;
        // The style text starts with its own space because it lands directly after "<td"; an Ok
        // row gets an empty string and a plain cell. Untested ports are red here too, while the
        // window shows them in the normal text colour.
        h += QStringLiteral("<tr><td>%1</td><td%2>%3</td></tr>\n")
                 .arg(esc(itemName(it)), ok ? QString() : QStringLiteral(" style=\"color:#b00000\""), esc(verdictText(it)));
    }
    h += QStringLiteral("</table>\n<h3>%1</h3>\n").arg(esc(tr("Chyby během testu")));
    if (t.errors().isEmpty()) {
        h += QStringLiteral("<p>%1</p>\n").arg(esc(tr("žádné")));
    } else {
        h += QStringLiteral("<ul>\n");
        for (const zks::TestError &e : t.errors())
            h += QStringLiteral("<li>%1</li>\n").arg(esc(errorText(e)));
        h += QStringLiteral("</ul>\n");
    }
    h += QStringLiteral("</body></html>\n");
    return h;
}

// The steps short-circuit, so commit() runs only after a successful write, and until then an older
// file at path stays as it was. error may be null and is left untouched on success.
bool ModuleTestProtocol::writeHtml(const QString &html, const QString &path, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(html.toUtf8()) < 0 || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

bool ModuleTestProtocol::writePdf(const QString &html, const QString &path, QString *error)
{
    // The writer reports no failure of its own: it writes a temporary file
    // beside the target, which is renamed over it once it is whole.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    {
        // The inner block destroys the document and the writer before the size is checked and the
        // file committed, so nothing is still writing to the device by then.
        QPdfWriter pdf(&out);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        pdf.setTitle(QFileInfo(path).completeBaseName());
        pdf.setCreator(QStringLiteral("zks-test"));
        QTextDocument doc;
        doc.setHtml(html);
        doc.print(&pdf);
    }
    // An empty result counts as a failure and is caught before commit(), which would otherwise
    // replace an existing protocol with an empty file. cancelWriting() then discards the temporary
    // file.
    if (out.size() == 0 || !out.commit()) {
        if (error)
            *error = out.errorString().isEmpty() ? tr("PDF se nepodařilo zapsat") : out.errorString();
        out.cancelWriting();
        return false;
    }
    return true;
}
