/*
 * Paints the two rows that frame a grid's data: the column titles with their bands above, and the
 * summary cells below. Both classes hold only a pointer to the view and ask it for columns, texts
 * and style at each repaint, falling back to palette colours when no style is set. The header
 * leaves a strip of bandHeight() free above the titles and fills it in a second pass, after the
 * base class has painted the sections.
 */
#include "widgets/grid_header.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include "widgets/grid_delegate.h"

namespace korva::widgets {

// ---------------------------------------------------------------- header

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logical) const
{
    const int band = bandHeight();
    // The section's rectangle covers the whole header height; the strip at the top is left for
    // paintEvent to draw the bands in. Without bands it is 0 pixels high and the title takes
    // everything.
    const QRect r = rect.adjusted(0, band, 0, 0);
    const auto &style = view_->gridStyle();
    GridColumn *column = view_->column(logical);
    painter->save();
    if (!style) {
        QHeaderView::paintSection(painter, r, logical);
    } else {
        painter->fillRect(r, style->header);
        // White on the top and left, grey on the bottom and right: the cell looks raised.
        painter->setPen(Qt::white);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.topLeft(), r.bottomLeft());
        painter->setPen(QColor(128, 128, 128));
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        QFont f = font();
        painter->setFont(f);
        painter->setPen(style->headerText);
        const QRect tr = r.adjusted(4, 0, -4, 0);
        const QString text = model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
        painter->drawText(tr, int(view_->headerAlignment() | Qt::AlignVCenter),
                          QFontMetrics(f).elidedText(text, Qt::ElideRight, tr.width()));
    }
    if (column && column->sortOrder() != SortOrder::None) {
        // The arrow is 8 pixels wide and 4 high, centred 8 pixels in from the right edge, and is
        // painted after the title so that it stays on top.
        const int s = 4, cx = r.right() - 8, cy = r.center().y();
        QPolygon arrow;
        if (column->sortOrder() == SortOrder::Ascending)
            arrow << QPoint(cx - s, cy + s / 2) << QPoint(cx + s, cy + s / 2) << QPoint(cx, cy - s / 2);
        else
            arrow << QPoint(cx - s, cy - s / 2) << QPoint(cx + s, cy - s / 2) << QPoint(cx, cy + s / 2);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(64, 64, 64));
        painter->drawPolygon(arrow);
    }
    painter->restore();
}

void GridHeader::paintEvent(QPaintEvent *event)
{
    // The sections come first, and the base class is done with its own painter before another one
    // is opened on the viewport.
    QHeaderView::paintEvent(event);
    const int h = bandHeight();
    if (h == 0) return;
    QPainter p(viewport());
    const auto &style = view_->gridStyle();
    const QColor fill = style && style->bandHeader ? *style->bandHeader : palette().color(QPalette::Button);
    const QFont f = style ? style->bandHeaderFont : font();
    p.setFont(f);
    // Bands in order, each over the visible columns assigned to it; columns in
    // no band get an empty cell above them.
    for (int visual = 0; visual < count();) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical)) {
            ++visual;
            continue;
        }
        GridColumn *c = view_->column(logical);
        const int band = c ? c->band() : -1;
        int left = sectionViewportPosition(logical);
        int right = left + sectionSize(logical);
        // Takes in the following visible columns as long as they share the band; hidden ones are
        // skipped without ending the run. Bands 0, 0, -1, -1 give one cell over two columns and
        // then two single empty cells, because a negative band stops at once.
        int next = visual + 1;
        for (; next < count(); ++next) {
            const int l = logicalIndex(next);
            if (isSectionHidden(l)) continue;
            GridColumn *nc = view_->column(l);
            if ((nc ? nc->band() : -1) != band || band < 0) break;
            right = sectionViewportPosition(l) + sectionSize(l);
        }
        const QRect r(left, 0, right - left, h);
        p.fillRect(r, fill);
        p.setPen(Qt::white);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(QColor(128, 128, 128));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        if (band >= 0) {
            p.setPen(style ? style->headerText : palette().color(QPalette::ButtonText));
            p.drawText(r, Qt::AlignCenter, view_->bandCaption(band));
        }
        visual = next;
    }
}

// ---------------------------------------------------------------- footer

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &style = view_->gridStyle();
    p.fillRect(rect(), style ? style->footer : palette().color(QPalette::Button));
    p.setFont(view_->font());
    QHeaderView *header = view_->header();
    // Section positions count from the view's viewport, not from this widget. The origin carries
    // the viewport's left edge over, and the clip cuts off cells of columns that are partly
    // scrolled out.
    const QPoint origin = mapFromGlobal(view_->viewport()->mapToGlobal(QPoint(0, 0)));
    p.setClipRect(QRect(origin.x(), 0, view_->viewport()->width(), height()));
    for (GridColumn *c : view_->columns()) {
        if (header->isSectionHidden(c->index())) continue;
        const QString text = view_->footerText(c);
        if (text.isEmpty()) continue;
        const int x = origin.x() + header->sectionViewportPosition(c->index());
        const QRect cell(x + 2, 3, header->sectionSize(c->index()) - 4, height() - 6);
        // The header's edges reversed, so the cell looks sunken.
        p.setPen(QColor(128, 128, 128));
        p.drawLine(cell.topLeft(), cell.topRight());
        p.drawLine(cell.topLeft(), cell.bottomLeft());
        p.setPen(Qt::white);
        p.drawLine(cell.bottomLeft(), cell.bottomRight());
        p.drawLine(cell.topRight(), cell.bottomRight());
        p.setPen(style ? style->text : palette().color(QPalette::ButtonText));
        p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, text);
    }
}

}  // namespace korva::widgets
