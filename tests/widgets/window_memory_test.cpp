// Windows open inside their screen and come back where the user left them.

#include <QHeaderView>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "widgets/grid_view.h"
#include "widgets/window_memory.h"

using namespace korva::widgets;

namespace {

TEST(WindowPlace, FittedInsideTheScreenAndCentred)
{
    const QRect laptop(0, 0, 1366, 728);     // 1366 x 768 less a task bar
    const QRect scaled(0, 0, 911, 485);      // the same at 150 %
    const QRect second(1366, 0, 1920, 1040); // a second screen on the right
    const struct {
        QSize wanted, minimum;
        QRect available, expected;
    } cases[] = {
        {{980, 745}, {0, 0}, laptop, {193, 0, 980, 728}},        // taller than the screen: shrunk
        {{700, 500}, {0, 0}, laptop, {333, 114, 700, 500}},     // fits: its own size, centred
        {{980, 745}, {0, 0}, scaled, {0, 0, 911, 485}},         // larger both ways
        {{980, 745}, {400, 300}, scaled, {0, 0, 911, 485}},     // the minimum is below the screen
        {{980, 745}, {950, 300}, scaled, {0, 0, 950, 485}},     // a minimum wider than the screen: the left edge shows
        {{700, 500}, {0, 0}, second, {1976, 270, 700, 500}},    // on the screen it belongs to
    };
    for (const auto &c : cases) {
        const QRect r = fittedFrame(c.wanted, c.minimum, c.available);
        EXPECT_EQ(r, c.expected) << c.wanted.width() << "x" << c.wanted.height() << " on " << c.available.width();
        EXPECT_TRUE(c.available.contains(r.topLeft()));
    }

    EXPECT_TRUE(restorable({100, 100, 800, 600}, laptop));
    EXPECT_FALSE(restorable({-14, -34, 980, 745}, laptop)) << "partly off the screen";
    EXPECT_FALSE(restorable({1500, 100, 800, 600}, laptop)) << "on a screen that is gone";
    EXPECT_FALSE(restorable({}, laptop)) << "nothing remembered";
}

TEST(WindowPlace, RememberedPerUserAndNeverOffScreen)
{
    const QRect screen(0, 0, 1366, 728);
    QWidget window;
    window.setObjectName(QStringLiteral("F_Teste"));
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new GridView(&window);
    grid->setObjectName(QStringLiteral("grdTeste"));
    layout->addWidget(grid);
    GridColumn *a = grid->addColumn(QStringLiteral("grdA"), QStringLiteral("A"), QStringLiteral("A"));
    GridColumn *b = grid->addColumn(QStringLiteral("grdB"), QStringLiteral("B"), QStringLiteral("B"));
    a->setWidth(80);
    b->setWidth(120);
    window.resize(700, 500);

    const WindowMemory ana(QStringLiteral("ANA.SILVA")), joao(QStringLiteral("JOAO.PEREIRA"));
    ana.place(window, screen);
    const QRect first = window.geometry();
    EXPECT_TRUE(screen.contains(first.marginsAdded(frameMargins(window))));

    // Moved and its columns widened by the user, then closed.
    window.setGeometry(first.translated(-200, 40));
    grid->header()->resizeSection(b->index(), 200);
    ana.remember(window);
    b->setWidth(120);
    ana.place(window, screen);
    EXPECT_EQ(window.geometry(), first.translated(-200, 40));
    EXPECT_EQ(b->width(), 200);

    // Another user has his own.
    b->setWidth(120);
    joao.place(window, screen);
    EXPECT_EQ(window.geometry(), first);
    EXPECT_EQ(b->width(), 120);

    // Left where a smaller screen no longer reaches: fitted again.
    window.setGeometry(1200, 600, 700, 500);
    ana.remember(window);
    ana.place(window, screen);
    EXPECT_TRUE(screen.contains(window.geometry().marginsAdded(frameMargins(window))));

    // The window's own values.
    ana.setValue(window, QStringLiteral("aba"), 2);
    EXPECT_EQ(ana.value(window, QStringLiteral("aba")).toInt(), 2);
    EXPECT_FALSE(joao.value(window, QStringLiteral("aba")).isValid());
}

}  // namespace
