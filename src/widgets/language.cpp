/*
 * Keeps the session's language in one process-wide variable, signals when it really changes, and
 * picks the matching string from a set of three.
 */
#include "widgets/language.h"

namespace korva::widgets {

namespace {
Language current = Language::Portuguese;
}

Language activeLanguage()
{
    return current;
}

void setActiveLanguage(Language language)
{
    if (language == current) return;
    // Stored before the signal goes out, so slots that call activeLanguage() already get the new
    // value.
    current = language;
    Q_EMIT LanguageNotifier::instance().changed(language);
}

Language languageFromCode(int code)
{
    switch (code) {
    case 2: return Language::Spanish;
    case 3: return Language::English;
    default: return Language::Portuguese;
    }
}

const QString &Texts::in(Language language) const
{
    switch (language) {
    case Language::Spanish: return es;
    case Language::English: return en;
    default: return pt;
    }
}

LanguageNotifier &LanguageNotifier::instance()
{
    static LanguageNotifier notifier;
    return notifier;
}

}  // namespace korva::widgets
