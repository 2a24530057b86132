/*
 * Picks the language of the windows and switches the translators to it. choose decides from the
 * option, the stored code and the system, and apply then swaps the catalogues and records the
 * language that current reports. stored and store keep the code in app.ini; neither changes what
 * is shown, so a caller that wants both effects calls apply and store.
 */
#include "app/AppLanguage.h"

#include "app/AppIni.h"
#include "driver/ZKSusb.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace AppLanguage {

namespace {

// Czech fits the state before the first apply: with no catalogue installed the source texts show.
Lang g_current = Lang::Czech;

QTranslator &ownCatalogue()
{
    // Qt keeps only a pointer to an installed translator, so the object has to live as long as the
    // application uses it.
    static QTranslator t;
    return t;
}

QTranslator &qtCatalogue()
{
    static QTranslator t;
    return t;
}

const QString kSection = QStringLiteral("Main_app");
const QString kKey = QStringLiteral("lang");

} // namespace

std::optional<Lang> fromCode(const QString &code)
{
    if (code == QLatin1String("cs"))
        return Lang::Czech;
    if (code == QLatin1String("en"))
        return Lang::English;
    return std::nullopt;
}

QString code(Lang lang)
{
    return lang == Lang::English ? QStringLiteral("en") : QStringLiteral("cs");
}

Lang choose(const QString &option, const QString &stored, const QLocale &system)
{
    // The option is matched exactly, the stored code only after trimming and lower-casing.
    if (const auto l = fromCode(option))
        return *l;
    // A hand-edited app.ini may say " EN ".
    if (const auto l = fromCode(stored.trimmed().toLower()))
        return *l;
    // Czech for a Czech system; any other language reads English better.
    return system.language() == QLocale::Czech ? Lang::Czech : Lang::English;
}

void apply(Lang lang)
{
    // Both go first, whatever was installed: a change from English to Czech installs no own
    // catalogue that could cover the English one. Removing a translator that is not installed does
    // no harm.
    QCoreApplication::removeTranslator(&ownCatalogue());
    QCoreApplication::removeTranslator(&qtCatalogue());
    const QString qtDir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (lang == Lang::English) {
        if (ownCatalogue().load(QStringLiteral(":/i18n/zks-test_en.qm")))
            QCoreApplication::installTranslator(&ownCatalogue());
        // Loaded independently of the program's own catalogue, so one missing file does not cost
        // the other.
        if (qtCatalogue().load(QStringLiteral("qtbase_en"), qtDir))
            QCoreApplication::installTranslator(&qtCatalogue());
    } else if (qtCatalogue().load(QStringLiteral("qtbase_cs"), qtDir)) {
        QCoreApplication::installTranslator(&qtCatalogue());
    }
    g_current = lang;
}

Lang current()
{
    return g_current;
}

QString stored()
{
    // The empty default is no language code, so choose moves on to the system's language.
    return AppIni::ReadString(kSection, kKey, QString());
}

void store(Lang lang)
{
    AppIni::WriteString(kSection, kKey, code(lang));
}

QString errorText(uint16_t code)
{
    // The component's table marks its Czech texts for translation in this context.
    return QCoreApplication::translate("REVUvev", REVUvev::GetErrMsg(code).toUtf8().constData());
}

} // namespace AppLanguage
