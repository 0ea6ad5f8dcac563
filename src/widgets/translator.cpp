/*
 * Keeps captions with their targets and texts, writes the active language's text when one is
 * registered, and writes them all again when LanguageNotifier reports a change. A caption goes out
 * through a Qt property or a setter function, whereas a plain string is looked up when str() is
 * called, so a caller that keeps the result must ask again after a change.
 */
#include "widgets/translator.h"

#include <QVariant>

namespace korva::widgets {

Translator::Translator(QObject *owner) : QObject(owner)
{
    connect(&LanguageNotifier::instance(), &LanguageNotifier::changed, this, [this] { apply(); });
}

void Translator::addString(const QString &id, Texts texts)
{
    strings_.insert(id, std::move(texts));
}

QString Translator::str(const QString &id) const
{
    const auto it = strings_.constFind(id);
    return it == strings_.cend() ? QString() : it->in(activeLanguage());
}

void Translator::addCaption(QObject *target, Texts texts)
{
    // The property is chosen once, at registration; apply() reuses the stored name.
    const QMetaObject *mo = target->metaObject();
    const char *property = mo->indexOfProperty("text") >= 0    ? "text"
                           : mo->indexOfProperty("title") >= 0 ? "title"
                                                               : "windowTitle";
    addProperty(target, property, std::move(texts));
}

void Translator::addProperty(QObject *target, const char *property, Texts texts)
{
    captions_.push_back({target, property, {}, std::move(texts)});
    applyOne(captions_.back(), activeLanguage());
}

void Translator::addSetter(QObject *context, std::function<void(const QString &)> setter, Texts texts)
{
    captions_.push_back({context, {}, std::move(setter), std::move(texts)});
    applyOne(captions_.back(), activeLanguage());
}

void Translator::apply()
{
    const Language language = activeLanguage();
    for (const Caption &c : captions_) applyOne(c, language);
}

void Translator::applyOne(const Caption &c, Language language)
{
    // The QPointer is null once the target is destroyed, so its entry is passed over. For a setter
    // the context plays this part, and should live no longer than what the function captures.
    if (!c.target) return;
    const QString &text = c.texts.in(language);
    if (c.setter)
        c.setter(text);
    else
        c.target->setProperty(c.property.constData(), text);
}

}  // namespace korva::widgets
