/*
 * Builds label texts from a translated source and values, and keeps those ingredients on the label
 * itself as dynamic properties. set() stores them and has apply() format the text; retranslate()
 * runs apply() again on the labels that still carry a source, so no separate list of labels is
 * needed.
 */
#include "app/AppText.h"

#include "driver/zkstrtext.h"

#include <QCoreApplication>
#include <QLabel>

namespace AppText {

namespace {

const char kContext[] = "zksTrContext";
const char kSource[] = "zksTrSource";
const char kArgs[] = "zksTrArgs";

void apply(QLabel *label)
{
    const QByteArray context = label->property(kContext).toByteArray();
    const QByteArray source = label->property(kSource).toByteArray();
    const QString text = format(context.constData(), source.constData(), label->property(kArgs).toStringList());
    if (label->text() != text)
        label->setText(text);
}

} // namespace

QString format(const char *context, const char *source, const QStringList &args)
{
    return zks::fillArgs(QCoreApplication::translate(context, source), args);
}

void set(QLabel *label, const char *context, const char *source, const QStringList &args)
{
    label->setProperty(kContext, QByteArray(context));
    label->setProperty(kSource, QByteArray(source));
    label->setProperty(kArgs, args);
    apply(label);
}

void setPlain(QLabel *label, const QString &text)
{
    // An invalid QVariant removes the property, and that absence makes retranslate() pass over
    // this label.
    label->setProperty(kSource, QVariant());
    if (label->text() != text)
        label->setText(text);
}

void retranslate(QWidget *root)
{
    QList<QLabel *> labels = root->findChildren<QLabel *>();
    // findChildren() does not return root itself.
    if (auto *self = qobject_cast<QLabel *>(root))
        labels.prepend(self);
    for (QLabel *l : labels)
        if (l->property(kSource).isValid())
            apply(l);
}

} // namespace AppText
