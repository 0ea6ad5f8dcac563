#pragma once
// The title row of a grid view, with its band captions above the column
// titles, and the footer row under the view with the column summaries.

#include <QHeaderView>
#include <QWidget>

#include "widgets/grid_view.h"

namespace korva::widgets {

class GridHeader : public QHeaderView {
public:
    explicit GridHeader(GridView *view) : QHeaderView(Qt::Horizontal, view), view_(view)
    {
        setSectionsClickable(true);
        setHighlightSections(false);
        setStretchLastSection(false);
        setDefaultAlignment(Qt::AlignCenter);
    }
    int bandHeight() const
    {
        if (view_->bandCount() == 0) return 0;
        const QFont f = view_->gridStyle() ? view_->gridStyle()->bandHeaderFont : font();
        return QFontMetrics(f).height() + 6;
    }
    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        s.setHeight(s.height() + bandHeight());
        return s;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    GridView *view_;
};

class GridFooter : public QWidget {
public:
    GridFooter(GridView *view, QWidget *parent) : QWidget(parent), view_(view) {}
    QSize sizeHint() const override { return {100, QFontMetrics(view_->font()).height() + 10}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GridView *view_;
};

}  // namespace korva::widgets
