// The protocol of a module test: what was tested, on which adapter, when,
// with which loopback, and each port's verdict; as HTML and as PDF.
#pragma once

#include "moduletest/ModuleTest.h"

#include <QCoreApplication>
#include <QString>

class ModuleTestProtocol {
    Q_DECLARE_TR_FUNCTIONS(ModuleTestProtocol)

public:
    // The protocol of a finished (or cut short) test, in the language shown.
    static QString html(const zks::ModuleTest &test);
    // "Výstup 3", "Vstup 12", "Potenciometr 1", "Regulátor 0".
    static QString itemName(const zks::TestItem &item);
    static QString verdictText(const zks::TestItem &item);
    static QString loopText(const zks::ModuleTestSetup &setup);
    static QString resultText(const zks::ModuleTest &test);
    // "23:05:12.345 chyba 141 (modul 5): Modul nekomunikuje", in the language shown.
    static QString errorText(const zks::TestError &error);
    // "test-modulu-5-2026_12_24_230512" in folder, without suffix.
    static QString baseName(const zks::ModuleTest &test);

    // Written whole through a temporary file; false and *error when not.
    static bool writeHtml(const QString &html, const QString &path, QString *error);
    static bool writePdf(const QString &html, const QString &path, QString *error);
};
