// "Jazyk": the menu that switches the windows between Czech and English at
// once and keeps the choice in app.ini.
#pragma once

#include "app/AppLanguage.h"

#include <QObject>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class AppLanguageMenu : public QObject {
    Q_OBJECT

public:
    // Adds the menu to bar; messages about app.ini go to window.
    AppLanguageMenu(QMenuBar *bar, QWidget *window);

    QMenu *menu() const { return menu_; }
    QAction *czech() const { return czech_; }
    QAction *english() const { return english_; }

    // Shows the windows in lang and stores the choice.
    void choose(AppLanguage::Lang lang);
    // Marks the language in use (after a language change).
    void retranslate();

private:
    QWidget *window_;
    QMenu *menu_;
    QAction *czech_;
    QAction *english_;
};
