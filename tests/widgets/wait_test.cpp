/*
 * Checks that the wait cursor and the wait window last exactly as long as the outermost scope that
 * asked for them, including when an exception ends it.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QApplication>
#include <stdexcept>

#include "widgets/wait.h"

using namespace korva::widgets;

TEST(WaitCursor, IsRestoredOnEveryPath)
{
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    try {
        WaitCursor outer;
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            WaitCursor inner;
        }
        EXPECT_NE(QApplication::overrideCursor(), nullptr) << "an inner scope leaves the outer one's cursor";
        // Unwinding destroys the outer cursor scope before the catch block is entered.
        throw std::runtime_error("falha");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(WaitWindow, LaysItselfOverTheAnchorAndIsSharedWhileShowing)
{
    QWidget anchor;
    anchor.setGeometry(100, 120, 800, 500);
    anchor.show();
    TF_Wait *seen = nullptr;
    {
        WaitScope outer(&anchor, &anchor);
        seen = outer.window();
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(activeWaitWindow(), seen);
        EXPECT_TRUE(seen->isVisible());
        // The window leaves the anchor's top 20 pixels uncovered: 120 + 20 = 140 and 500 - 20 =
        // 480.
        EXPECT_EQ(seen->geometry(), QRect(100, 140, 800, 480));
        EXPECT_EQ(seen->Label1->text(), "Aguarde...");
        EXPECT_EQ(seen->Label1->geometry(), QRect(0, 202, 800, 83));
        EXPECT_NEAR(seen->windowOpacity(), 120.0 / 255.0, 0.01);
        {
            WaitScope inner(&anchor, &anchor);
            EXPECT_EQ(inner.window(), seen) << "a wait window already showing is reused";
        }
        EXPECT_EQ(activeWaitWindow(), seen) << "and left to its creator";
    }
    // The saved pointer is not used past this point, since its window ended with the outer scope.
    EXPECT_EQ(activeWaitWindow(), nullptr);

    // Built without a scope, so it shows its own default size instead of an anchor's.
    TF_Wait plain;
    EXPECT_EQ(plain.size(), QSize(862, 475));
    EXPECT_EQ(plain.Label1->font().pixelSize(), 64);
    EXPECT_TRUE(plain.Label1->font().bold());
}
