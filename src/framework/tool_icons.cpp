/*
 * Draws the tool button pictures in code, so no image files are needed. toolIcon prepares a
 * transparent 32 by 32 pixmap and hands its painter to the one function that draws the requested
 * kind. The drawing functions use fixed pixel coordinates on that canvas and set the pens they
 * need. Later shapes cover earlier ones, so the order of the calls is part of each picture.
 */
#include "framework/tool_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace korva::framework {

namespace {

const QColor kNavy(0, 0, 128);

void drawExit(QPainter &p)
{
    // A door with an arrow leaving it.
    p.setPen(QPen(kNavy, 2));
    p.setBrush(QColor(220, 228, 245));
    p.drawRect(QRectF(4, 3, 14, 26));
    p.setPen(QPen(QColor(200, 40, 40), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The shaft and both strokes of the head end at (28, 16), so the round caps merge into one
    // point.
    p.drawLine(QPointF(13, 16), QPointF(28, 16));
    p.drawLine(QPointF(22, 10), QPointF(28, 16));
    p.drawLine(QPointF(22, 22), QPointF(28, 16));
}

void drawOk(QPainter &p)
{
    // No brush is set here: a new painter has none, so the open path stays a line and is not
    // filled as a triangle.
    p.setPen(QPen(QColor(0, 140, 60), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(5, 17);
    tick.lineTo(13, 25);
    tick.lineTo(27, 7);
    p.drawPath(tick);
}

void drawCancel(QPainter &p)
{
    p.setPen(QPen(QColor(200, 40, 40), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7, 7), QPointF(25, 25));
    p.drawLine(QPointF(25, 7), QPointF(7, 25));
}

void drawSearch(QPainter &p)
{
    p.setPen(QPen(kNavy, 3));
    p.setBrush(QColor(220, 235, 255));
    p.drawEllipse(QRectF(4, 4, 17, 17));
    // The handle comes after the lens and starts at its lower right rim, so its thicker stroke
    // covers the join.
    p.setPen(QPen(kNavy, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 19), QPointF(28, 28));
}

void drawPrint(QPainter &p)
{
    p.setPen(QPen(kNavy, 2));
    p.setBrush(Qt::white);
    // Drawn from back to front: the body covers the lower edge of the sheet going in, and the
    // sheet coming out covers the front of the body.
    p.drawRect(QRectF(9, 3, 14, 10));
    p.setBrush(QColor(170, 180, 200));
    p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 19, 14, 10));
    p.drawLine(QPointF(12, 23), QPointF(20, 23));
    p.drawLine(QPointF(12, 26), QPointF(20, 26));
}

void drawNew(QPainter &p)
{
    // A blank sheet with a folded corner and a plus sign.
    p.setPen(QPen(kNavy, 2));
    p.setBrush(Qt::white);
    QPainterPath sheet;
    sheet.moveTo(6, 3);
    sheet.lineTo(19, 3);
    // The step from (19, 3) to (26, 10) cuts the corner off at 45 degrees.
    sheet.lineTo(26, 10);
    sheet.lineTo(26, 29);
    sheet.lineTo(6, 29);
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.setPen(QPen(QColor(0, 140, 60), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 13), QPointF(16, 25));
    p.drawLine(QPointF(10, 19), QPointF(22, 19));
}

void drawEdit(QPainter &p)
{
    // A pencil across a sheet.
    p.setPen(QPen(kNavy, 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 4, 18, 24));
    p.setPen(QPen(QColor(200, 140, 20), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 24), QPointF(27, 9));
    p.setPen(QPen(kNavy, 2, Qt::SolidLine, Qt::RoundCap));
    // A thin navy stroke from the lower end of the thick one makes the pencil's point.
    p.drawLine(QPointF(10, 27), QPointF(12, 24));
}

void drawDelete(QPainter &p)
{
    // A sheet crossed out.
    p.setPen(QPen(kNavy, 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6, 3, 20, 26));
    p.setPen(QPen(QColor(200, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(22, 22));
    p.drawLine(QPointF(22, 10), QPointF(10, 22));
}

void drawFilter(QPainter &p)
{
    // A funnel.
    p.setPen(QPen(kNavy, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(220, 235, 255));
    QPainterPath funnel;
    funnel.moveTo(4, 5);
    funnel.lineTo(28, 5);
    funnel.lineTo(19, 16);
    funnel.lineTo(19, 27);
    // The left side of the spout stops four pixels above the right one, which gives it a slanted
    // end.
    funnel.lineTo(13, 23);
    funnel.lineTo(13, 16);
    funnel.closeSubpath();
    p.drawPath(funnel);
}

void drawSave(QPainter &p)
{
    // A diskette.
    p.setPen(QPen(kNavy, 2));
    p.setBrush(QColor(170, 180, 200));
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 4, 14, 9));
    p.drawRect(QRectF(8, 18, 16, 10));
}

void drawHistory(QPainter &p)
{
    // A clock face, its rim an arrow turning back.
    p.setPen(QPen(kNavy, 2));
    p.setBrush(QColor(220, 235, 255));
    p.drawEllipse(QRectF(5, 5, 22, 22));
    p.setPen(QPen(kNavy, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 16), QPointF(16, 9));
    p.drawLine(QPointF(16, 16), QPointF(21, 19));
    p.setPen(QPen(QColor(0, 140, 60), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The brush for the clock face must be switched off first, or the arrow head, an open path,
    // would be filled as well.
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc runs from 100 to 220 degrees, over the left side, and ends near (5, 25), where the arrow
    // head has its point at (6, 25).
    p.drawArc(QRectF(2, 2, 28, 28), 100 * 16, 120 * 16);
    QPainterPath head;
    head.moveTo(6.5, 19);
    head.lineTo(6, 25);
    head.lineTo(1, 23.5);
    p.drawPath(head);
}

void drawCompare(QPainter &p)
{
    // Two sheets side by side, the second one's lines in another colour.
    p.setPen(QPen(kNavy, 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 5, 12, 22));
    p.drawRect(QRectF(17, 5, 12, 22));
    p.setPen(QPen(kNavy, 2, Qt::SolidLine, Qt::RoundCap));
    // Both sheets use the same three heights, so their lines stand level and only the colour and
    // length differ.
    for (int y : {11, 16, 21}) p.drawLine(QPointF(6, y), QPointF(11, y));
    p.setPen(QPen(QColor(200, 140, 20), 2, Qt::SolidLine, Qt::RoundCap));
    for (int y : {11, 16, 21}) p.drawLine(QPointF(20, y), QPointF(26, y));
}

void drawChart(QPainter &p)
{
    // Axes and a line that rises.
    p.setPen(QPen(kNavy, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(4, 28));
    p.drawLine(QPointF(4, 28), QPointF(29, 28));
    p.setPen(QPen(QColor(0, 140, 60), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // One path rather than three separate lines, so the round joins apply at the bends; with no
    // brush set it is not filled.
    QPainterPath line;
    line.moveTo(7, 23);
    line.lineTo(13, 15);
    line.lineTo(19, 19);
    line.lineTo(27, 7);
    p.drawPath(line);
}

}  // namespace

QIcon toolIcon(ToolIcon kind)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // There is no default case: a kind without a case here gives a fully transparent icon, so a
    // new ToolIcon value needs its own drawing function and a line below.
    switch (kind) {
    case ToolIcon::Exit: drawExit(p); break;
    case ToolIcon::Ok: drawOk(p); break;
    case ToolIcon::Cancel: drawCancel(p); break;
    case ToolIcon::Search: drawSearch(p); break;
    case ToolIcon::Print: drawPrint(p); break;
    case ToolIcon::New: drawNew(p); break;
    case ToolIcon::Edit: drawEdit(p); break;
    case ToolIcon::Delete: drawDelete(p); break;
    case ToolIcon::Filter: drawFilter(p); break;
    case ToolIcon::Save: drawSave(p); break;
    case ToolIcon::History: drawHistory(p); break;
    case ToolIcon::Compare: drawCompare(p); break;
    case ToolIcon::Chart: drawChart(p); break;
    }
    // The painter is ended before the pixmap is handed on, so the icon is made from a finished
    // picture that is no longer being painted.
    p.end();
    return QIcon(pm);
}

}  // namespace korva::framework
