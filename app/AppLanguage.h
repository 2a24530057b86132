// The language of the GUI: Czech (the source texts) or English. The choice
// covers the program's own catalogue and Qt's; the component's texts (log
// lines, files, GetErrMsg) never change.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

namespace AppLanguage {

enum class Lang { Czech, English };

// "cs" / "en"; anything else has no language.
std::optional<Lang> fromCode(const QString &code);
QString code(Lang lang);

// The command line wins, then the choice stored in app.ini, then the system:
// Czech picks Czech, any other language (de_DE, C) English. A code that is no
// language counts as not given.
Lang choose(const QString &option, const QString &stored, const QLocale &system);

// Installs the catalogues of lang (Czech has none of its own: its texts are
// the sources). Every window gets QEvent::LanguageChange. A missing Qt
// catalogue leaves Qt's texts in English.
void apply(Lang lang);
Lang current();

// The choice in app.ini ([Main_app] lang); empty when none is stored.
QString stored();
// Throws EZksError when app.ini cannot be written.
void store(Lang lang);

// The component's message for an error code, in the GUI's language.
QString errorText(uint16_t code);

} // namespace AppLanguage
