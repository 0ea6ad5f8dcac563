/*
 * Shows a titled message with a fixed set of buttons and returns the result code of the one
 * chosen. The convenience functions pass through showMessage, which adds the title in the active
 * language and hands the request to an installed responder, or runs a modal QMessageBox when there
 * is none. Captions are looked up at each call, so a language change shows in the next message.
 */
#include "widgets/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "widgets/language.h"

namespace korva::widgets {

namespace {

MessageResponder &responder()
{
    static MessageResponder r;
    return r;
}

// The result of dismissing the dialog without choosing: the least committing one offered, so Esc
// on a YesNo question counts as No.
int escapeResult(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::YesNoCancel: return kResultCancel;
    case MessageButtons::YesNo: return kResultNo;
    default: return kResultOk;
    }
}

int runDialog(const MessageRequest &request)
{
    // A modal window comes first, so the box sits over the dialog that blocks the others; with no
    // window at all the parent stays null.
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    QMessageBox box(parent);
    box.setWindowTitle(request.title);
    box.setText(request.text);
    switch (request.kind) {
    case MessageKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageKind::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageKind::Information: box.setIcon(QMessageBox::Information); break;
    case MessageKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    // Pairs each button with its result code, since exec() returns no meaningful code for buttons
    // added with custom captions.
    std::vector<std::pair<QPushButton *, int>> buttons;
    auto add = [&](int result, QMessageBox::ButtonRole role) {
        QPushButton *b = box.addButton(buttonCaption(result), role);
        buttons.emplace_back(b, result);
        return b;
    };
    switch (request.buttons) {
    case MessageButtons::Ok: box.setDefaultButton(add(kResultOk, QMessageBox::AcceptRole)); break;
    case MessageButtons::YesNo:
        box.setDefaultButton(add(kResultYes, QMessageBox::YesRole));
        add(kResultNo, QMessageBox::NoRole);
        break;
    case MessageButtons::YesNoCancel:
        box.setDefaultButton(add(kResultYes, QMessageBox::YesRole));
        add(kResultNo, QMessageBox::NoRole);
        add(kResultCancel, QMessageBox::RejectRole);
        break;
    }
    const int escape = escapeResult(request.buttons);
    for (auto &[b, r] : buttons)
        if (r == escape) box.setEscapeButton(b);

    // A wait cursor left on by a long operation would hang over the question.
    const bool overridden = QApplication::overrideCursor() != nullptr;
    // Override cursors form a stack: the arrow covers the wait cursor while the box runs, and the
    // restore below pops just the arrow, leaving the operation its wait cursor.
    if (overridden) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (overridden) QApplication::restoreOverrideCursor();

    for (auto &[b, r] : buttons)
        if (box.clickedButton() == b) return r;
    return escape;
}

}  // namespace

QString messageTitle(MessageKind kind)
{
    static const Texts titles[] = {
        {"Advertência", "Advertencia", "Warning"},
        {"Erro", "Error", "Error"},
        {"Informação", "Información", "Information"},
        {"Confirmação", "Confirmación", "Confirm"},
    };
    // The enum's numeric value is the index, so the titles must keep the order in which
    // MessageKind declares its kinds.
    return titles[static_cast<int>(kind)].in(activeLanguage());
}

QString buttonCaption(int result)
{
    static const Texts ok{"OK", "OK", "OK"};
    static const Texts yes{"&Sim", "&Sí", "&Yes"};
    static const Texts no{"&Não", "&No", "&No"};
    static const Texts cancel{"Cancela", "Cancelar", "Cancel"};
    switch (result) {
    case kResultYes: return yes.in(activeLanguage());
    case kResultNo: return no.in(activeLanguage());
    case kResultCancel: return cancel.in(activeLanguage());
    default: return ok.in(activeLanguage());
    }
}

int showMessage(const QString &text, MessageKind kind, MessageButtons buttons)
{
    const MessageRequest request{kind, buttons, messageTitle(kind), text};
    if (responder()) {
        // A copy: the responder may be replaced while it answers.
        const MessageResponder r = responder();
        return r(request);
    }
    return runDialog(request);
}

void showWarning(const QString &text)
{
    showMessage(text, MessageKind::Warning, MessageButtons::Ok);
}

void showError(const QString &text)
{
    showMessage(text, MessageKind::Error, MessageButtons::Ok);
}

void showInformation(const QString &text)
{
    showMessage(text, MessageKind::Information, MessageButtons::Ok);
}

int askConfirmation(const QString &text, MessageButtons buttons)
{
    return showMessage(text, MessageKind::Confirmation, buttons);
}

MessageResponder setMessageResponder(MessageResponder r)
{
    // Handing back the previous responder lets a caller reinstall it later; passing an empty one
    // returns to real dialogs.
    return std::exchange(responder(), std::move(r));
}

}  // namespace korva::widgets
