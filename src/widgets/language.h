#pragma once
// The language the windows speak, chosen once per session by the host's
// "LANGUAGE" connection parameter; translators follow its changes.

#include <QObject>
#include <QString>

namespace korva::widgets {

enum class Language { Portuguese = 1, Spanish = 2, English = 3 };

Language activeLanguage();
void setActiveLanguage(Language language);
// 1, 2 or 3 as the host writes it; anything else means Portuguese.
Language languageFromCode(int code);

// One text in the three languages.
struct Texts {
    QString pt;
    QString es;
    QString en;
    const QString &in(Language language) const;
};

// Emits `changed` after the active language changed.
class LanguageNotifier : public QObject {
    Q_OBJECT
public:
    static LanguageNotifier &instance();
Q_SIGNALS:
    void changed(korva::widgets::Language language);
};

}  // namespace korva::widgets
