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
    p.drawLine(QPointF(13, 16), QPointF(28, 16));
    p.drawLine(QPointF(22, 10), QPointF(28, 16));
    p.drawLine(QPointF(22, 22), QPointF(28, 16));
}

void drawOk(QPainter &p)
{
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
    p.setPen(QPen(kNavy, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 19), QPointF(28, 28));
}

void drawPrint(QPainter &p)
{
    p.setPen(QPen(kNavy, 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 3, 14, 10));
    p.setBrush(QColor(170, 180, 200));
    p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 19, 14, 10));
    p.drawLine(QPointF(12, 23), QPointF(20, 23));
    p.drawLine(QPointF(12, 26), QPointF(20, 26));
}

}  // namespace

QIcon toolIcon(ToolIcon kind)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case ToolIcon::Exit: drawExit(p); break;
    case ToolIcon::Ok: drawOk(p); break;
    case ToolIcon::Cancel: drawCancel(p); break;
    case ToolIcon::Search: drawSearch(p); break;
    case ToolIcon::Print: drawPrint(p); break;
    }
    p.end();
    return QIcon(pm);
}

}  // namespace korva::framework
