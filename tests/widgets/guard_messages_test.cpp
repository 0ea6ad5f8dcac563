/*
 * Checks how exceptions and messages reach the user: guarded code passes its exceptions to a
 * replaceable handler, and without a handler the text becomes an error message. Messages take
 * titles and buttons from the active language and are answered either by a real dialog or by a
 * scripted responder standing in for it. Handler, language and responder are shared by the whole
 * process, so the tests put them back through scope objects or by hand.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

#include "support/scripted_responder.h"
#include "widgets/guard.h"
#include "widgets/language.h"
#include "widgets/messages.h"

using namespace korva::widgets;
using korva::test::ScriptedResponder;

namespace {

// Installs a handler that records what reaches it; restores the former one.
struct HandlerSpy {
    std::vector<std::string> seen;
    // Declared after the list it fills, so the list exists before the handler can run. The handler
    // holds this object's address, so a spy must stay where it was created.
    ExceptionHandler previous = setExceptionHandler([this](const std::exception &e) { seen.push_back(e.what()); });
    // Runs before the members are destroyed, so the handler is replaced while its list is still
    // alive.
    ~HandlerSpy() { setExceptionHandler(std::move(previous)); }
};

// Goes back to Portuguese, not to the language active before; the dialog tests below expect
// Portuguese texts.
struct LanguageScope {
    explicit LanguageScope(Language l) { setActiveLanguage(l); }
    ~LanguageScope() { setActiveLanguage(Language::Portuguese); }
};

}  // namespace

TEST(Guard, DropsTheSilentAbortAndHandsEverythingElseToTheHandler)
{
    HandlerSpy spy;
    guarded([] { throw Abort(); });
    guarded([] { throw std::runtime_error("tabela inexistente"); });
    guarded([] { throw 42; });
    guarded([] {});
    // Four calls leave two records: the Abort is dropped, the call that throws nothing reports
    // nothing, and the thrown int, which carries no text, arrives under a general message.
    ASSERT_EQ(spy.seen.size(), 2u);
    EXPECT_EQ(spy.seen[0], "tabela inexistente");
    EXPECT_EQ(spy.seen[1], "Erro desconhecido.");
}

TEST(Guard, AFailingHandlerStaysInside)
{
    // The handler itself throws, so this covers an exception raised while another is being
    // reported.
    const ExceptionHandler previous = setExceptionHandler([](const std::exception &) { throw std::logic_error("x"); });
    EXPECT_NO_THROW(guarded([] { throw std::runtime_error("y"); }));
    setExceptionHandler(previous);
}

TEST(Guard, WithoutAHandlerTheTextIsShownAsAnError)
{
    const ExceptionHandler previous = setExceptionHandler({});
    ScriptedResponder dialogs;
    guarded([] { throw std::runtime_error("falha ao gravar"); });
    // Restored before the assertions, since a failing ASSERT leaves the test at once and would
    // keep the empty handler for later tests.
    setExceptionHandler(previous);
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].kind, MessageKind::Error);
    EXPECT_EQ(dialogs.lastText(), "falha ao gravar");
}

TEST(Guard, WrapsSlotsSoNoExceptionCrossesTheEventLoop)
{
    HandlerSpy spy;
    QPushButton button;
    int runs = 0;
    // clicked(bool) feeds a handler that takes nothing, and one that takes the flag.
    QObject::connect(&button, &QPushButton::clicked, &button, guard([&] {
        ++runs;
        throw std::runtime_error("no handler");
    }));
    // Both slots run on one click although the first throws, and its exception does not stop the
    // second. The Abort leaves no record, so the spy holds one text.
    QObject::connect(&button, &QPushButton::clicked, &button, guard([&](bool) { ++runs; throw Abort(); }));
    button.click();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(spy.seen, std::vector<std::string>{"no handler"});
}

TEST(Messages, TitlesAndButtonsFollowTheLanguage)
{
    const struct {
        Language language;
        const char *titles[4];
        const char *buttons[4];  // OK, Yes, No, Cancel
    } cases[] = {
        {Language::Portuguese, {"Advertência", "Erro", "Informação", "Confirmação"}, {"OK", "&Sim", "&Não", "Cancela"}},
        {Language::Spanish, {"Advertencia", "Error", "Información", "Confirmación"}, {"OK", "&Sí", "&No", "Cancelar"}},
        {Language::English, {"Warning", "Error", "Information", "Confirm"}, {"OK", "&Yes", "&No", "Cancel"}},
    };
    for (const auto &c : cases) {
        LanguageScope scope(c.language);
        const MessageKind kinds[] = {MessageKind::Warning, MessageKind::Error, MessageKind::Information,
                                     MessageKind::Confirmation};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(messageTitle(kinds[i]), QString::fromUtf8(c.titles[i]));
        const int results[] = {kResultOk, kResultYes, kResultNo, kResultCancel};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(buttonCaption(results[i]), QString::fromUtf8(c.buttons[i]));
    }
    EXPECT_EQ(languageFromCode(2), Language::Spanish);
    EXPECT_EQ(languageFromCode(3), Language::English);
    // A code that matches no language falls back to Portuguese.
    EXPECT_EQ(languageFromCode(7), Language::Portuguese);
}

// The real dialog, answered by clicking a button or pressing Esc from inside its loop.
TEST(Messages, RealDialogReturnsTheButtonsResult)
{
    const struct {
        MessageButtons buttons;
        QString press;  // a button caption, or empty for Esc
        int expected;
        QStringList captions;
    } cases[] = {
        {MessageButtons::YesNo, "&Não", kResultNo, {"&Sim", "&Não"}},
        {MessageButtons::YesNo, "&Sim", kResultYes, {"&Sim", "&Não"}},
        {MessageButtons::YesNo, "", kResultNo, {"&Sim", "&Não"}},
        {MessageButtons::YesNoCancel, "", kResultCancel, {"&Sim", "&Não", "Cancela"}},
        {MessageButtons::Ok, "", kResultOk, {"OK"}},
    };
    for (const auto &c : cases) {
        QString title;
        QStringList captions;
        // Queued before the call because showMessage blocks until the dialog closes; the timer
        // fires inside the dialog's own event loop. The captured locals outlive it for the same
        // reason.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            QAbstractButton *target = nullptr;
            for (QAbstractButton *b : box->buttons()) {
                captions << b->text();
                // An empty caption matches no button, so the target stays null and the dialog is
                // rejected. Rejecting gives No for Yes/No, Cancel where that button exists, and OK
                // for a lone OK.
                if (b->text() == c.press) target = b;
            }
            if (target)
                target->click();
            else
                box->reject();  // what Esc and the close box do
        });
        const int r = showMessage("Deseja excluir registro?", MessageKind::Confirmation, c.buttons);
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(title, "Confirmação");
        // Both lists are sorted so that the check does not depend on the order in which the dialog
        // returns its buttons.
        captions.sort();
        QStringList want = c.captions;
        want.sort();
        EXPECT_EQ(captions, want);
    }
}

TEST(ScriptedResponder, AnswersFromItsScriptAndKeepsEveryText)
{
    {
        ScriptedResponder outer;
        {
            // Takes over from the outer responder for as long as it lives.
            ScriptedResponder r;
            r.answer(kResultNo);
            r.answer(kResultCancel);  // not a button of a Yes/No question
            // Uses up no scripted answer: the No queued first is still there for the next
            // question.
            showWarning("Atenção! Informe a conta contábil!");
            EXPECT_EQ(askConfirmation("Deseja fechar o Rateio?"), kResultNo);
            // Receives the scripted Cancel, which this question does not offer. It is counted as
            // invalid and the result is No.
            EXPECT_EQ(askConfirmation("Deseja reabrir o Rateio?"), kResultNo);
            // The script is empty by now, so the question counts as unanswered and yields Cancel.
            EXPECT_EQ(askConfirmation("Dados alterados. Deseja gravar o registro?", MessageButtons::YesNoCancel),
                      kResultCancel);
            EXPECT_EQ(r.texts(), (QStringList{"Atenção! Informe a conta contábil!", "Deseja fechar o Rateio?",
                                              "Deseja reabrir o Rateio?",
                                              "Dados alterados. Deseja gravar o registro?"}));
            EXPECT_EQ(r.requests()[0].title, "Advertência");
            EXPECT_EQ(r.invalidAnswers(), 1);
            EXPECT_EQ(r.unanswered(), 1);
            EXPECT_EQ(r.pendingAnswers(), 0);
        }
        // The inner responder is gone: the outer one answers again.
        showInformation("Importação concluída.");
        EXPECT_EQ(outer.lastText(), "Importação concluída.");
    }
}
