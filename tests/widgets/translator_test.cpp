/*
 * Registers texts in Portuguese, Spanish and English order with a translator, then switches the
 * global language and checks that the widgets follow without further calls. Captions go to a
 * button, an action, a group box and a window title, while a setter function covers the tab label.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QAction>
#include <QGroupBox>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

#include "widgets/translator.h"

using namespace korva::widgets;

TEST(Translator, StringsAndCaptionsFollowTheActiveLanguage)
{
    // The language is global, so the test sets its starting point and returns to it at the end.
    setActiveLanguage(Language::Portuguese);
    QWidget window;
    auto *novo = new QToolButton(&window);
    auto *box = new QGroupBox(&window);
    auto *tabs = new QTabWidget(&window);
    auto *page = new QWidget;
    tabs->addTab(page, QString());
    auto *menu = new QAction(&window);
    Translator t(&window);
    t.addString("IDS_0", {"Deseja excluir registro?", "Desea borrar el registro?", "Do you delete record?"});
    t.addCaption(novo, {"&Novo", "&Nuevo", "&New"});
    t.addCaption(menu, {"&Sair", "&Salir", "E&xit"});
    t.addCaption(box, {"Distribuição", "Distribución", "Distribution"});
    t.addCaption(&window, {"Janela", "Ventana", "Window"});
    // Looks the tab up by its page, so the label does not depend on a fixed tab index.
    t.addSetter(tabs, [tabs, page](const QString &s) { tabs->setTabText(tabs->indexOf(page), s); },
                {"Período", "Período", "Period"});

    EXPECT_EQ(t.str("IDS_0"), "Deseja excluir registro?");
    // Registering a caption already applies it; no language change has happened since.
    EXPECT_EQ(novo->text(), "&Novo");
    EXPECT_EQ(window.windowTitle(), "Janela");

    setActiveLanguage(Language::English);
    EXPECT_EQ(t.str("IDS_0"), "Do you delete record?");
    EXPECT_EQ(novo->text(), "&New");
    EXPECT_EQ(menu->text(), "E&xit");
    EXPECT_EQ(box->title(), "Distribution");
    EXPECT_EQ(window.windowTitle(), "Window");
    EXPECT_EQ(tabs->tabText(0), "Period");

    // A component that is gone is skipped; an unknown id reads as nothing.
    delete novo;
    setActiveLanguage(Language::Spanish);
    EXPECT_EQ(menu->text(), "&Salir");
    EXPECT_EQ(t.str("IDS_9"), "");
    setActiveLanguage(Language::Portuguese);
    EXPECT_EQ(box->title(), "Distribuição");
}
