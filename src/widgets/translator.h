#pragma once
// A window's texts in Portuguese, Spanish and English: strings fetched by id
// ("IDS_0") and captions of the window's own components, relabelled whenever
// the active language changes.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "widgets/language.h"

namespace korva::widgets {

class Translator : public QObject {
    Q_OBJECT
public:
    explicit Translator(QObject *owner);

    void addString(const QString &id, Texts texts);
    // The string in the active language; empty for an id never added.
    QString str(const QString &id) const;

    // Relabels the target's caption: its "text" property (buttons, actions,
    // labels), else "title" (group boxes, menus), else the window title.
    void addCaption(QObject *target, Texts texts);
    void addProperty(QObject *target, const char *property, Texts texts);
    // For captions that are no property (a tab's text).
    void addSetter(QObject *context, std::function<void(const QString &)> setter, Texts texts);

    // Relabels every registered caption in the active language (done on every
    // change of language and when a caption is added).
    void apply();

private:
    struct Caption {
        QPointer<QObject> target;
        QByteArray property;  // empty: use setter
        std::function<void(const QString &)> setter;
        Texts texts;
    };
    void applyOne(const Caption &c, Language language);

    QHash<QString, Texts> strings_;
    std::vector<Caption> captions_;
};

}  // namespace korva::widgets
