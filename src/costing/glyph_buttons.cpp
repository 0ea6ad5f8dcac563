/*
 * Paints small pictures in code and builds the tool buttons that carry them. glyphIcon draws on a
 * transparent 24 by 24 pixmap, partly through bar and sheet, which set the pen and brush
 * themselves and leave them set for whatever is drawn next. glyphButton takes a finished icon, so
 * the two functions do not depend on each other. Pixmaps and widgets both need the application
 * object to exist before either is called.
 */
#include "costing/glyph_buttons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace korva::costing {

namespace {

const QColor kGreen(0, 128, 0);
const QColor kRed(180, 0, 0);
const QColor kNavy(0, 0, 128);

// Edges given at half pixels centre the 1-pixel outline on a pixel, which keeps it sharp under
// antialiasing: a left edge at 3.5 fills the column from 3 to 4.
void bar(QPainter &p, const QRectF &r, const QColor &colour)
{
    p.setPen(QPen(colour.darker(130), 1));
    p.setBrush(colour);
    p.drawRoundedRect(r, 1.5, 1.5);
}

// A sheet of paper with a folded corner, the base of the document pictures.
void sheet(QPainter &p, const QRectF &r)
{
    // The outline cuts 5 pixels off the top right corner; the two lines drawn last turn that cut
    // into the fold.
    QPainterPath page;
    page.moveTo(r.topLeft());
    page.lineTo(r.right() - 5, r.top());
    page.lineTo(r.right(), r.top() + 5);
    page.lineTo(r.bottomRight());
    page.lineTo(r.bottomLeft());
    page.closeSubpath();
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.drawLine(QPointF(r.right() - 5, r.top()), QPointF(r.right() - 5, r.top() + 5));
    p.drawLine(QPointF(r.right() - 5, r.top() + 5), QPointF(r.right(), r.top() + 5));
}

}  // namespace

QIcon glyphIcon(Glyph glyph)
{
    QPixmap pm(24, 24);
    // A new pixmap has undefined content, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (glyph) {
    case Glyph::Add:
        bar(p, QRectF(9.5, 3.5, 5, 17), kGreen);
        bar(p, QRectF(3.5, 9.5, 17, 5), kGreen);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(10, 10, 4, 4));
        break;
    case Glyph::Delete:
        bar(p, QRectF(3.5, 9.5, 17, 5), kRed);
        break;
    case Glyph::Modify: {
        // A pencil across the cell being changed.
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 13.5, 12, 7));
        QPainterPath pencil;
        pencil.moveTo(7, 19);
        pencil.lineTo(8, 15);
        pencil.lineTo(18, 5);
        pencil.lineTo(21, 8);
        pencil.lineTo(11, 18);
        pencil.closeSubpath();
        p.setPen(QPen(QColor(120, 80, 0), 1));
        p.setBrush(QColor(240, 180, 40));
        p.drawPath(pencil);
        break;
    }
    case Glyph::Icms: {
        sheet(p, QRectF(3.5, 1.5, 17, 21));
        QFont f = p.font();
        f.setBold(true);
        // Sized in pixels, not points, so the sign keeps its proportion to the sheet at any screen
        // resolution.
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(kNavy);
        p.drawText(QRectF(3.5, 5, 17, 16), Qt::AlignCenter, QStringLiteral("%"));
        break;
    }
    case Glyph::Import: {
        // A spreadsheet with an arrow coming out of it.
        sheet(p, QRectF(1.5, 1.5, 15, 19));
        p.setPen(QPen(kGreen.darker(110), 1));
        // Rows fall at 7.5, 11 and 14.5; the next step, 18, is past the limit.
        for (double y = 7.5; y <= 17.5; y += 3.5) p.drawLine(QPointF(3.5, y), QPointF(14.5, y));
        p.drawLine(QPointF(8.5, 5), QPointF(8.5, 18.5));
        // Painted after the sheet so that it covers the sheet's right edge at 16.5.
        QPainterPath arrow;
        arrow.moveTo(12, 14);
        arrow.lineTo(17, 14);
        arrow.lineTo(17, 11);
        arrow.lineTo(22.5, 16.5);
        arrow.lineTo(17, 22);
        arrow.lineTo(17, 19);
        arrow.lineTo(12, 19);
        arrow.closeSubpath();
        p.setPen(QPen(QColor(0, 60, 140), 1));
        p.setBrush(QColor(40, 110, 210));
        p.drawPath(arrow);
        break;
    }
    case Glyph::Layout: {
        // A printed page with its title and lines of text.
        sheet(p, QRectF(4.5, 1.5, 15, 21));
        p.setPen(QPen(kNavy, 2));
        p.drawLine(QPointF(7, 6), QPointF(14, 6));
        p.setPen(QPen(QColor(110, 110, 110), 1));
        for (double y = 10.5; y <= 19.5; y += 3) p.drawLine(QPointF(7, y), QPointF(17, y));
        break;
    }
    }
    // The painter lives until the function returns, so it is ended by hand before the pixmap goes
    // to the icon.
    p.end();
    return QIcon(pm);
}

// The parent owns the button; with a null parent the caller must delete it.
QToolButton *glyphButton(QWidget *parent, const QString &name, const QIcon &icon, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(30, 30);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace korva::costing
