/*
 * Fills the numbered placeholders of a message's source text, taken as written or translated
 * first; a null source gives an empty string.
 */
#include "driver/zkstrtext.h"

#include <QCoreApplication>

namespace zks {

QString fillArgs(const QString &pattern, const QStringList &args)
{
    QString out;
    out.reserve(pattern.size() + 16);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            // One digit is read, so %12 is argument 1 followed by a 2; a % without a matching
            // argument stays in the text.
            const int n = pattern.at(i + 1).digitValue();
            if (n >= 1 && n <= args.size()) {
                out += args.at(n - 1);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString TrText::text() const
{
    return source ? fillArgs(QString::fromUtf8(source), args) : QString();
}

QString TrText::translated() const
{
    return source ? fillArgs(QCoreApplication::translate("zks", source), args) : QString();
}

} // namespace zks
