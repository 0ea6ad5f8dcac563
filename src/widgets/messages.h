#pragma once
// The one way the module shows a message dialog. Titles and button captions
// follow the active language; tests answer the dialogs through a responder.

#include <QString>
#include <functional>

namespace korva::widgets {

enum class MessageKind { Warning, Error, Information, Confirmation };
enum class MessageButtons { Ok, YesNo, YesNoCancel };

// Results as the ERP's code compares them.
inline constexpr int kResultOk = 1;
inline constexpr int kResultCancel = 2;
inline constexpr int kResultYes = 6;
inline constexpr int kResultNo = 7;

struct MessageRequest {
    MessageKind kind;
    MessageButtons buttons;
    QString title;
    QString text;
};

// Shows the dialog modally over the active window and returns the result.
// Closing it without a button gives the answer of its escape button: Cancel
// when there is one, else No, else OK.
int showMessage(const QString &text, MessageKind kind, MessageButtons buttons);

void showWarning(const QString &text);
void showError(const QString &text);
void showInformation(const QString &text);
// A confirmation with Yes and No (or Yes, No and Cancel); returns 6, 7 or 2.
int askConfirmation(const QString &text, MessageButtons buttons = MessageButtons::YesNo);

// The title of a dialog kind and the caption of a result's button in the active language.
QString messageTitle(MessageKind kind);
QString buttonCaption(int result);

// Answers dialogs instead of showing them; returns the previous responder.
// An empty responder restores the real dialogs.
using MessageResponder = std::function<int(const MessageRequest &)>;
MessageResponder setMessageResponder(MessageResponder responder);

}  // namespace korva::widgets
