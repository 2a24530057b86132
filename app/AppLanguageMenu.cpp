#include "app/AppLanguageMenu.h"

#include "app/AppDialogs.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

AppLanguageMenu::AppLanguageMenu(QMenuBar *bar, QWidget *window) : QObject(window), window_(window)
{
    menu_ = bar->addMenu(QString());
    menu_->setObjectName(QStringLiteral("mLanguage1"));
    // Each language is named in itself, so that it can be found whatever is shown.
    auto *languages = new QActionGroup(this);
    auto add = [&](const char *name, const QString &caption, AppLanguage::Lang lang) {
        QAction *a = menu_->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        languages->addAction(a);
        connect(a, &QAction::triggered, this, [this, lang] { choose(lang); });
        return a;
    };
    czech_ = add("mLangCs1", QStringLiteral("Čeština"), AppLanguage::Lang::Czech);
    english_ = add("mLangEn1", QStringLiteral("English"), AppLanguage::Lang::English);
}

void AppLanguageMenu::choose(AppLanguage::Lang lang)
{
    AppLanguage::apply(lang);
    // The new language shows even when app.ini cannot keep it.
    AppGuard(window_, [lang] { AppLanguage::store(lang); });
}

void AppLanguageMenu::retranslate()
{
    czech_->setChecked(AppLanguage::current() == AppLanguage::Lang::Czech);
    english_->setChecked(AppLanguage::current() == AppLanguage::Lang::English);
}
